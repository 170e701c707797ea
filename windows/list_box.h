#pragma once

#include "windows/twips_placement.h"

#include <QAbstractListModel>
#include <QListView>

#include <string>
#include <vector>

// Lines in the order of arrival, held as their UTF-8 bytes in a plain vector
// (a file name that is not valid UTF-8 is kept exactly and only shown with a
// replacement character). Appending one line costs one row insertion, and
// the view measures only one row for all.
class LineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Append(std::string line);
    void Clear();
    const std::string& Line(int index) const { return lines_[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::string> lines_;
};

// An unsorted list box.
class ListBox : public QListView, public TwipsPlacement {
public:
    explicit ListBox(QWidget* parent);
    void AddItem(std::string line) { model_.Append(std::move(line)); }
    void Clear() { model_.Clear(); }
    int ListCount() const { return model_.rowCount(); }
    const std::string& List(int index) const { return model_.Line(index); } // 0-based

private:
    LineModel model_;
};
