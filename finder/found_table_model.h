#pragma once

#include "finder/find_worker.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of the find window's table: object, type, file, disc, present;
// in the order the catalogue gave them, or sorted by a column. Rows that
// come while it is sorted go to their places.
class FoundTableModel : public QAbstractTableModel {
public:
    enum Column { object, type, file, disc, present, columns };

    explicit FoundTableModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // By `column`, or for -1 in the catalogue's order; rows alike in the
    // column keep the catalogue's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The rows of a search: the first part replaces what the table held,
    // the others join it.
    void Replace(std::vector<FoundRow> rows);
    void Append(std::vector<FoundRow> rows);
    void Clear() { Replace({}); }

    const FoundRow& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // A cell's text, as the table shows it.
    QString Text(int row, int column) const;

private:
    bool Before(const FoundRow& a, const FoundRow& b) const;
    void Sort();

    std::vector<FoundRow> rows_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};
