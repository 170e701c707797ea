/*
 * Sets up a read-only table view that selects whole rows and leaves sorting to its model. Double
 * click and Enter both end in the Activate callback, which may be unset and gets the row as the
 * view shows it, after sorting.
 */
#include "windows/toolkit/sorted_table.h"

#include "windows/toolkit/control_tab.h"

#include <QHeaderView>
#include <QKeyEvent>

SortedTable::SortedTable(QWidget* parent) : QTableView(parent), TwipsPlacement(this)
{
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Must come before setSortingEnabled, which sorts at once by whatever column the indicator
    // names.
    Unsort();
    setSortingEnabled(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (Activate && index.isValid())
            Activate(index.row());
    });
}

void SortedTable::Unsort()
{
    // A section of -1 is no column: the model gives its own order.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // There is no model yet when the constructor calls this.
    if (model())
        model()->sort(-1);
}

void SortedTable::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (Activate && currentIndex().isValid())
            Activate(currentIndex().row());
        // Enter is used up even when no row is current, so it does not reach the base class.
        return;
    }
    if (!LeaveOnControlTab(this, event))
        QTableView::keyPressEvent(event);
}
