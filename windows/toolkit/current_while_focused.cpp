#include "windows/toolkit/current_while_focused.h"

#include <QAbstractItemView>
#include <QEvent>

CurrentWhileFocused::CurrentWhileFocused(QAbstractItemView* view) : QObject(view), view_(view)
{
    view->installEventFilter(this);
    // A current entry set while the view has no focus (a directory shown, a
    // file selected by a program) is put aside once the change is over.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && !view_->hasFocus())
            QMetaObject::invokeMethod(this, [this] { Put(); }, Qt::QueuedConnection);
    });
    Put();
}

void CurrentWhileFocused::Put()
{
    if (view_->hasFocus() || !view_->currentIndex().isValid())
        return;
    kept_ = view_->currentIndex();
    view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool CurrentWhileFocused::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && kept_.isValid() && !view_->currentIndex().isValid())
        view_->selectionModel()->setCurrentIndex(kept_, QItemSelectionModel::NoUpdate);
    else if (event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(this, [this] { Put(); }, Qt::QueuedConnection); // once the view has let go
    return false;
}
