#include "windows/list_box.h"

int LineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LineModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return QString::fromStdString(lines_[static_cast<std::size_t>(index.row())]);
}

void LineModel::Append(std::string line)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
}

void LineModel::Clear()
{
    beginResetModel();
    lines_.clear();
    endResetModel();
}

ListBox::ListBox(QWidget* parent) : QListView(parent), TwipsPlacement(this), model_(this)
{
    setModel(&model_);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
