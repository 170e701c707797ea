#pragma once

#include "windows/twips_placement.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <vector>

// The rows of a grid, row 0 included; with one fixed row, row 0 is shown as
// the column heading that stays at the top while the other rows scroll.
class GridModel : public QAbstractTableModel {
public:
    GridModel(int columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int Rows() const { return static_cast<int>(rows_.size()); }
    int FixedRows() const { return fixed_; }
    void SetFixedRows(int fixed); // 0 or 1
    void Insert(const QString& text, int row);
    void Remove(int row);
    // Batches, each one change of the view: many rows appended, or `count`
    // rows from `first` removed.
    void Append(const std::vector<QString>& texts);
    void Remove(int first, int count);
    QString Cell(int row, int column) const;

private:
    QStringList Cells(const QString& text) const;
    std::vector<QStringList> rows_;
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
    // The same for many rows at once, in time linear in the rows moved.
    void AddItems(const std::vector<QString>& texts) { model_.Append(texts); }
    void RemoveItems(int first, int count) { model_.Remove(first, count); }
    void SetColWidth(int column, double twips);
    double ColWidth(int column) const;
    int FixedRows() const { return model_.FixedRows(); }
    void SetFixedRows(int fixed) { model_.SetFixedRows(fixed); }
    QString Cell(int row, int column) const { return model_.Cell(row, column); }
    QString RowText(int row) const; // the cells joined by tabs

protected:
    // Ctrl+Tab leaves the grid as Tab does (the cells are not tab stops).
    void keyPressEvent(QKeyEvent* event) override;
    // A new current cell is announced to assistive technology only while the
    // grid has the focus: a load moves it without the user being there.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    GridModel model_;
    std::vector<double> widths_;
};
