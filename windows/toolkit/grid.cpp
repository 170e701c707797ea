/*
 * Feeds a table view from rows kept in stretches, each of which either holds its rows' cells or
 * has their text made by a function when a cell is read, so that a long run need not be stored.
 * Row numbers given to the model count the heading row, if there is one, while the view's rows
 * start after it; fixed_ is the difference. A change first splits the stretches at its borders,
 * then goes through Change, which tells the view before and after the data alters. Grid adds the
 * look, the widths in twips and the selection.
 */
#include "windows/toolkit/grid.h"

#include "windows/toolkit/control_tab.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

GridModel::GridModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, which has no rows below it. The lower bound matters for an empty
    // grid with a heading row, where the difference is -1.
    return parent.isValid() ? 0 : std::max(0, Rows() - fixed_);
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QString GridModel::Cell(int row, int column) const
{
    if (row < 0 || row >= rows_)
        throw std::out_of_range("grid row " + std::to_string(row));
    const auto [i, at] = Find(row);
    const Stretch& stretch = stretches_[i];
    if (!stretch.made) {
        const QStringList& cells = stretch.own[static_cast<std::size_t>(at)];
        return column < cells.size() ? cells[column] : QString();
    }
    // The text is made anew for each cell read. From `a` tab `b`, column 1 gives `b` and column 5
    // an empty text, as a short stored row does.
    return (*stretch.made)(stretch.first + at).section('\t', column, column);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // With a heading row, view row 0 is row 1 here.
    return Cell(index.row() + fixed_, index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || fixed_ == 0 || rows_ == 0)
        return {};
    return Cell(0, section);
}

void GridModel::SetFixedRows(int fixed)
{
    // Every view row shifts and the heading comes or goes, so the view starts afresh. There is one
    // heading row at most: 3 becomes 1.
    beginResetModel();
    fixed_ = std::clamp(fixed, 0, 1);
    endResetModel();
}

QStringList GridModel::Cells(const QString& text) const
{
    QStringList cells = text.split('\t');
    // Short rows are filled up with empty cells; cells beyond the last column are kept but not
    // shown.
    while (cells.size() < columns_)
        cells << QString();
    return cells;
}

std::pair<std::size_t, int> GridModel::Find(int row) const
{
    std::size_t i = 0;
    // With stretches of 3 and 5 rows, row 4 gives stretch 1, place 1. Row 8, one past the end,
    // gives stretch 2, place 0, which callers must not read but can use as an end.
    for (; i < stretches_.size() && row >= stretches_[i].count; ++i)
        row -= stretches_[i].count;
    return {i, row};
}

// Makes a stretch begin at `row` and returns its index, or the number of stretches when `row` is
// the end. Splitting a made stretch of 10 at 4 leaves 4 rows and a tail of 6 that starts 4 further
// on in the maker's numbering. No row changes its number or text, so the view is not told.
std::size_t GridModel::SplitAt(int row)
{
    const auto [i, at] = Find(row);
    if (i == stretches_.size() || at == 0)
        return i;
    // Everything that can fail comes first, so that a failure changes nothing.
    stretches_.reserve(stretches_.size() + 1);
    // Taken after the reserve, which may move the stretches.
    Stretch& head = stretches_[i];
    Stretch tail;
    tail.made = head.made;
    tail.count = head.count - at;
    if (head.made) {
        tail.first = head.first + at;
    } else {
        tail.own.reserve(static_cast<std::size_t>(tail.count));
        std::move(head.own.begin() + at, head.own.end(), std::back_inserter(tail.own));
        head.own.resize(static_cast<std::size_t>(at));
    }
    head.count = at;
    stretches_.insert(stretches_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
    return i + 1;
}

// One change of the rows, told to the view: rows inserted or removed from
// `first` to `last` (view rows), or a reset when the heading row changes too.
void GridModel::Change(bool heading, int first, int last, bool inserting, const std::function<void()>& step)
{
    if (heading) {
        beginResetModel();
        step();
        endResetModel();
    } else if (inserting) {
        beginInsertRows({}, first, last);
        step();
        endInsertRows();
    } else {
        beginRemoveRows({}, first, last);
        step();
        endRemoveRows();
    }
}

void GridModel::Insert(const QString& text, int row)
{
    if (row < 0 || row > Rows())
        throw std::out_of_range("grid row " + std::to_string(row));
    // The cells are cut and the room reserved before Change, so that a failure to get memory for
    // them cannot strike between the view's two notices.
    QStringList cells = Cells(text);
    const std::size_t i = SplitAt(row);
    // The row joins the rows of their own before it, or starts a stretch.
    const bool joins = i > 0 && !stretches_[i - 1].made;
    Stretch single;
    if (joins) {
        stretches_[i - 1].own.reserve(stretches_[i - 1].own.size() + 1);
    } else {
        stretches_.reserve(stretches_.size() + 1);
        single.own.reserve(1);
        single.count = 1;
    }
    // A row put in at 0 becomes the heading and pushes the old one down among the view's rows,
    // hence the reset.
    Change(row < fixed_, row - fixed_, row - fixed_, true, [&] {
        if (joins) {
            stretches_[i - 1].own.push_back(std::move(cells));
            ++stretches_[i - 1].count;
        } else {
            single.own.push_back(std::move(cells));
            stretches_.insert(stretches_.begin() + static_cast<std::ptrdiff_t>(i), std::move(single));
        }
        ++rows_;
    });
}

void GridModel::AppendMade(int count, RowMaker maker)
{
    if (count <= 0)
        return;
    Stretch run;
    // Shared, since both halves of a split stretch go on using the same maker.
    run.made = std::make_shared<const RowMaker>(std::move(maker));
    run.count = count;
    stretches_.reserve(stretches_.size() + 1);
    const int first = Rows();
    // In an empty grid with a heading row, the first made row becomes the heading.
    Change(first < fixed_, first - fixed_, first - fixed_ + count - 1, true, [&] {
        stretches_.push_back(std::move(run));
        rows_ += count;
    });
}

void GridModel::Remove(int row) { Remove(row, 1); }

void GridModel::Remove(int first, int count)
{
    if (count <= 0)
        return;
    // Compared by subtraction, as `first + count` could overflow. A count above the number of rows
    // makes the right side negative and is refused as well.
    if (first < 0 || first > Rows() - count)
        throw std::out_of_range("grid rows " + std::to_string(first) + " + " + std::to_string(count));
    SplitAt(first + count);
    SplitAt(first);
    // Looked up after both splits, which insert stretches and would invalidate the iterators.
    // Removing 3 rows at 2 from a stretch of 10 leaves parts of 2, 3 and 5, and the middle one is
    // erased whole.
    const auto from = stretches_.begin() + static_cast<std::ptrdiff_t>(Find(first).first);
    const auto to = stretches_.begin() + static_cast<std::ptrdiff_t>(Find(first + count).first);
    Change(first < fixed_, first - fixed_, first - fixed_ + count - 1, false, [&] {
        stretches_.erase(from, to);
        rows_ -= count;
    });
}

Grid::Grid(int columns, int rows, QWidget* parent)
    : QTableView(parent), TwipsPlacement(this), model_(columns, this), widths_(static_cast<std::size_t>(columns), 0)
{
    setModel(&model_);
    for (int i = 0; i < rows; ++i)
        model_.Insert(QString(), i);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Narrow by default, so that the last column stretches to the grid's edge
    // once the others have their widths.
    horizontalHeader()->setDefaultSectionSize(TwipsToPixels(600));
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    for (int c = 0; c < columns; ++c)
        widths_[static_cast<std::size_t>(c)] = columnWidth(c) * kTwipsPerPixel;
}

void Grid::AddItem(const QString& text, int row) { model_.Insert(text, row); }

void Grid::RemoveItem(int row) { model_.Remove(row); }

void Grid::SetColWidth(int column, double twips)
{
    // The width is kept as given, since the view holds whole pixels only. A column out of range
    // throws here, before the view is touched.
    widths_.at(static_cast<std::size_t>(column)) = twips;
    setColumnWidth(column, TwipsToPixels(twips));
}

double Grid::ColWidth(int column) const { return widths_.at(static_cast<std::size_t>(column)); }

void Grid::ShowRow(int row)
{
    // The heading row gives -1 and so no valid index; it is not selected.
    const QModelIndex index = model_.index(row - model_.FixedRows(), 0);
    if (!index.isValid())
        return;
    selectRow(index.row());
    scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString Grid::RowText(int row) const
{
    QStringList cells;
    for (int c = 0; c < model_.columnCount(); ++c)
        cells << Cell(row, c);
    return cells.join('\t');
}

void Grid::keyPressEvent(QKeyEvent* event)
{
    // The base class sees the key only when it did not move the focus out of the grid.
    if (!LeaveOnControlTab(this, event))
        QTableView::keyPressEvent(event);
}

void Grid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The table view's handler also announces the new current cell as the focused one, which would
    // be untrue while the focus is elsewhere.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // all but the announcement
}
