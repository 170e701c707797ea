#pragma once

#include "windows/toolkit/twips_placement.h"

#include <QTableView>

#include <functional>

// A table of rows in columns, its rows and their order the window's model's
// (a QAbstractItemModel that sorts itself): a click on a column's heading
// sorts by that column, a second one the other way, and the rows come in
// the model's own order until then. One row is selected at a time; a
// double click or Enter on a row opens it. Tab and Ctrl+Tab leave it.
class SortedTable : public QTableView, public TwipsPlacement {
public:
    explicit SortedTable(QWidget* parent);

    // The model's order again, as before any heading was clicked.
    void Unsort();

    std::function<void(int row)> Activate; // a double click, or Enter on the current row

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
