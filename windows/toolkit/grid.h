#pragma once

#include "windows/toolkit/twips_placement.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

// The text of row k of a run of rows made on demand, its cells separated by tabs.
using RowMaker = std::function<QString(int k)>;

// The rows of a grid, row 0 included; with one fixed row, row 0 is shown as
// the column heading that stays at the top while the other rows scroll.
// Rows are held as stretches: rows of their own, or runs whose texts are made
// only when a row is shown or read, so that a catalogue of 65,537 entries
// costs the grid a few bytes instead of a string per cell.
class GridModel : public QAbstractTableModel {
public:
    GridModel(int columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int Rows() const { return rows_; }
    int FixedRows() const { return fixed_; }
    void SetFixedRows(int fixed); // 0 or 1
    void Insert(const QString& text, int row);
    void Remove(int row);
    // Batches, each one change of the view: `count` rows appended whose texts
    // `maker` makes when they are needed, or `count` rows from `first` removed.
    void AppendMade(int count, RowMaker maker);
    void Remove(int first, int count);
    QString Cell(int row, int column) const;

private:
    struct Stretch {
        std::vector<QStringList> own;        // rows of their own, when `made` is empty
        std::shared_ptr<const RowMaker> made; // else rows first .. first + count - 1 of the maker
        int first = 0;
        int count = 0;
    };
    QStringList Cells(const QString& text) const;
    // The stretch that holds `row` (the end when row == Rows()), and the row's place in it.
    std::pair<std::size_t, int> Find(int row) const;
    // Splits the stretch that holds `row` so that a stretch begins there; its index.
    std::size_t SplitAt(int row);
    void Change(bool heading, int first, int last, bool inserting, const std::function<void()>& step);

    std::vector<Stretch> stretches_;
    int rows_ = 0;
    int columns_;
    int fixed_ = 1;
};

// A grid of text rows. Each row arrives as one text, its cells separated by tabs.
class Grid : public QTableView, public TwipsPlacement {
public:
    // A new grid holds `rows` empty rows, the first of them fixed.
    Grid(int columns, int rows, QWidget* parent);

    int Rows() const { return model_.Rows(); } // fixed rows included
    void AddItem(const QString& text) { model_.Insert(text, model_.Rows()); }
    void AddItem(const QString& text, int row); // the rows from `row` on move down
    void RemoveItem(int row);                   // the rows below move up
    // Many rows at once: `count` rows appended whose texts `rowText(k)` makes,
    // k = 0 .. count - 1, only when they are shown or read (it must stay
    // valid until they are removed); `count` rows removed from `first`.
    void AddRows(int count, RowMaker rowText) { model_.AppendMade(count, std::move(rowText)); }
    void RemoveItems(int first, int count) { model_.Remove(first, count); }
    // Selects row `row` (a row below the fixed ones) and scrolls it into view.
    void ShowRow(int row);
    void SetColWidth(int column, double twips);
    double ColWidth(int column) const;
    int FixedRows() const { return model_.FixedRows(); }
    void SetFixedRows(int fixed) { model_.SetFixedRows(fixed); }
    QString Cell(int row, int column) const { return model_.Cell(row, column); }
    QString RowText(int row) const; // the cells joined by tabs

protected:
    // Ctrl+Tab leaves the grid as Tab does (LeaveOnControlTab).
    void keyPressEvent(QKeyEvent* event) override;
    // A new current cell is announced to assistive technology only while the
    // grid has the focus: a load moves it without the user being there.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    GridModel model_;
    std::vector<double> widths_;
};
