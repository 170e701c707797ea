#include "windows/toolkit/control_tab.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

bool LeaveOnControlTab(QWidget* table, QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !(event->modifiers() & Qt::ControlModifier))
        return false;
    // The widget moves the focus on for a plain Tab before its control sees the key.
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ControlModifier, event->text());
    QCoreApplication::sendEvent(table, &plain);
    return true;
}
