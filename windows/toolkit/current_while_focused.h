#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

// Gives an item view a current entry (the keyboard's place in it, which
// assistive technology reads as having the focus) only while the view has
// the focus: without it, the entry a list shows as selected or a grid's
// last cell would be read as focused beside the control that is. The
// selection stays as it is; the place comes back with the focus.
class CurrentWhileFocused : public QObject {
public:
    explicit CurrentWhileFocused(QAbstractItemView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Put();
    QAbstractItemView* view_;
    QPersistentModelIndex kept_;
};
