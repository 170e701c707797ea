/*
 * Keeps tab-separated text rows in a table model and shows them in a view. Callers count stored
 * rows, heading included, while the view counts from the first row below the heading, so the model
 * adds or subtracts fixed_ to get from one to the other. Changes go from the grid to the model,
 * which brackets them with Qt's begin and end calls so that the view follows. The heading is not a
 * row of the view, so a change that reaches it resets the whole model.
 */
#include "windows/grid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <stdexcept>

GridModel::GridModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // Table cells have no children, so a valid parent gives 0. Three stored rows with one fixed
    // show as 2; with none stored, max turns -1 into 0.
    return parent.isValid() ? 0 : std::max(0, Rows() - fixed_);
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QString GridModel::Cell(int row, int column) const
{
    // A row out of range throws, a negative one too, since it converts to a huge index. A column
    // past the stored cells reads as empty, but it must not be negative.
    const QStringList& cells = rows_.at(static_cast<std::size_t>(row));
    return column < cells.size() ? cells[column] : QString();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return Cell(index.row() + fixed_, index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || fixed_ == 0 || rows_.empty())
        return {};
    return Cell(0, section);
}

void GridModel::SetFixedRows(int fixed)
{
    beginResetModel();
    fixed_ = std::clamp(fixed, 0, 1);
    endResetModel();
}

QStringList GridModel::Cells(const QString& text) const
{
    QStringList cells = text.split('\t');
    // With 4 columns, a text of two cells gets two empty ones added. Cells beyond the column count
    // are kept but not shown, and RowText leaves them out.
    while (cells.size() < columns_)
        cells << QString();
    return cells;
}

void GridModel::Insert(const QString& text, int row)
{
    if (row < 0 || row > Rows())
        throw std::out_of_range("grid row " + std::to_string(row));
    QStringList cells = Cells(text);
    if (row < fixed_) {
        // The heading row changes and every shown row moves down: redo the view.
        beginResetModel();
        rows_.insert(rows_.begin() + row, cells);
        endResetModel();
        return;
    }
    // Qt must hear of the insertion before rows_ changes, and in the view's numbering: under one
    // fixed row, stored row 3 is view row 2. A row equal to Rows() appends.
    beginInsertRows({}, row - fixed_, row - fixed_);
    rows_.insert(rows_.begin() + row, cells);
    endInsertRows();
}

void GridModel::Append(const std::vector<QString>& texts)
{
    if (texts.empty())
        return;
    // Taken before the rows go in, to number the new ones. With 5 rows stored, one of them fixed,
    // 3 more are announced as view rows 4 to 6.
    const int first = Rows();
    const bool shown = first + static_cast<int>(texts.size()) > fixed_;
    if (first < fixed_)
        beginResetModel(); // the heading arrives with them
    else if (shown)
        beginInsertRows({}, first - fixed_, first - fixed_ + static_cast<int>(texts.size()) - 1);
    rows_.reserve(rows_.size() + texts.size());
    for (const QString& text : texts)
        rows_.push_back(Cells(text));
    if (first < fixed_)
        endResetModel();
    else if (shown)
        endInsertRows();
}

void GridModel::Remove(int row) { Remove(row, 1); }

void GridModel::Remove(int first, int count)
{
    if (count <= 0)
        return;
    // Written as a subtraction because first + count could overflow. A count above Rows() makes
    // the right side negative, so every first is refused.
    if (first < 0 || first > Rows() - count)
        throw std::out_of_range("grid rows " + std::to_string(first) + " + " + std::to_string(count));
    const auto from = rows_.begin() + first;
    if (first < fixed_) {
        // The heading row changes: redo the view.
        beginResetModel();
        rows_.erase(from, from + count);
        endResetModel();
        return;
    }
    beginRemoveRows({}, first - fixed_, first - fixed_ + count - 1);
    rows_.erase(from, from + count);
    endRemoveRows();
}

// The model is a member and also a QObject child of the grid. Members are destroyed before the
// QObject base deletes its children, and the model then leaves the child list, so it is not
// deleted twice.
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
    // The twips are stored as given, so ColWidth does not return a value rounded to pixels or
    // stretched with the last column. A bad column throws here, before the view changes.
    widths_.at(static_cast<std::size_t>(column)) = twips;
    setColumnWidth(column, TwipsToPixels(twips));
}

double Grid::ColWidth(int column) const { return widths_.at(static_cast<std::size_t>(column)); }

QString Grid::RowText(int row) const
{
    QStringList cells;
    for (int c = 0; c < model_.columnCount(); ++c)
        cells << Cell(row, c);
    return cells.join('\t');
}

void Grid::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Going back can arrive as Backtab or as Tab with Shift; both give false here.
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QTableView::keyPressEvent(event);
}

void Grid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // all but the announcement
}
