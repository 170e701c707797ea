/*
 * Holds the rows found and serves them to a table view as text, sorted by the chosen column or,
 * with none, in the order they came. Replace and Append take in a search's parts and then sort
 * again, so the chosen order outlasts each new search. Sort moves the rows themselves, so a view's
 * row number is also the place in rows_, and it must run between the two layout signals that sort
 * sends.
 */
#include "finder/found_table_model.h"

#include "text/shown_name.h"

#include <algorithm>
#include <numeric>

namespace {

QString Shown(const std::string& bytes)
{
    const std::string shown = ShownName(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// Indexed by column number, so the order must match the columns the class declares.
const char* const kHeadings[] = {"Object", "Type", "File", "Disc", "Present"};

} // namespace

FoundTableModel::FoundTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int FoundTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FoundTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QString FoundTableModel::Text(int row, int column) const
{
    const FoundRow& found = Row(row);
    switch (column) {
    case object:
        return found.object ? Shown(found.name) : QString();
    case type:
        return found.object ? Shown(found.type) : QString(".KRZ file");
    case file:
        return Shown(found.path);
    case disc:
        return Shown(found.volume);
    case present:
        return found.present ? "Yes" : "No";
    default:
        return {};
    }
}

QVariant FoundTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role != Qt::ToolTipRole)
        return {};
    // The whole of it: where the file opens now, and the object's number and size.
    const FoundRow& found = Row(index.row());
    QString tip = found.present ? Shown(found.openPath) : Shown(found.path) + " on " + Shown(found.volume) + ", not present";
    if (found.object)
        tip += "\n" + Shown(found.type) + " " + QString::number(found.number) + ", " + QString::number(found.size) + " bytes";
    return tip;
}

QVariant FoundTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns)
        return {};
    return QString(kHeadings[section]);
}

bool FoundTableModel::Before(const FoundRow& a, const FoundRow& b) const
{
    const auto texts = [&](const std::string& x, const std::string& y) {
        return Shown(x).compare(Shown(y), Qt::CaseInsensitive);
    };
    int order = 0;
    switch (column_) {
    case object:
        order = a.object != b.object ? (a.object ? 1 : -1) : texts(a.name, b.name); // files first, as they have no object
        break;
    case type:
        order = a.object != b.object ? (a.object ? 1 : -1) : texts(a.type, b.type);
        break;
    case file:
        order = texts(a.path, b.path);
        break;
    case disc:
        order = texts(a.volume, b.volume);
        break;
    case present:
        // Ascending puts No before Yes, as 0 - 1 is below 0.
        order = int(a.present) - int(b.present);
        break;
    default:
        break;
    }
    // Ties keep the catalogue's order in both directions; a column that is none of the five ends
    // here too, which brings that order back for the whole table.
    if (order == 0)
        return a.found < b.found;
    return order_ == Qt::AscendingOrder ? order < 0 : order > 0;
}

// Sorts places first and moves the rows afterwards, once each, since Before reads rows_ during the
// sort. Example: names C, A, B ascending give places 1, 2, 0, so moved is 2, 0, 1: old row 0 is
// now row 2.
void FoundTableModel::Sort()
{
    // The views' persistent places (the current and selected rows) follow their rows.
    std::vector<std::size_t> places(rows_.size());
    std::iota(places.begin(), places.end(), 0);
    std::stable_sort(places.begin(), places.end(), [this](std::size_t a, std::size_t b) { return Before(rows_[a], rows_[b]); });
    std::vector<int> moved(rows_.size()); // old row -> new row
    std::vector<FoundRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        moved[places[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[places[i]]));
    }
    rows_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(moved[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
}

void FoundTableModel::sort(int column, Qt::SortOrder order)
{
    // Views store their current and selected places as persistent indexes on this signal, so it
    // must come before the rows move.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    column_ = column;
    order_ = order;
    Sort();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FoundTableModel::Replace(std::vector<FoundRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // Waits until the reset has ended, as sort sends layout signals of its own; a negative column_
    // means none is chosen.
    if (column_ >= 0)
        sort(column_, order_);
}

void FoundTableModel::Append(std::vector<FoundRow> rows)
{
    // beginInsertRows needs a last row that is not before the first. With 200 rows held and 100
    // new, it gets 200 and 299.
    if (rows.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
    endInsertRows();
    // The new rows stand at the end until this sorts the whole table, carrying the selection
    // along.
    if (column_ >= 0)
        sort(column_, order_);
}
