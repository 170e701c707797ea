/*
 * Keeps a set of controls hidden while the widget covering them is shown, by filtering that
 * widget's events.
 */
#include "windows/toolkit/covered_controls.h"

#include <QEvent>
#include <QWidget>

CoveredControls::CoveredControls(QWidget* cover, std::vector<QWidget*> covered) : QObject(cover)
{
    for (QWidget* control : covered)
        covered_.emplace_back(control);
    cover->installEventFilter(this);
    if (!cover->isHidden())
        Show(false);
}

bool CoveredControls::eventFilter(QObject*, QEvent* event)
{
    // These events follow the cover's own show or hide, even while its window is not visible.
    if (event->type() == QEvent::ShowToParent)
        Show(false);
    else if (event->type() == QEvent::HideToParent)
        Show(true);
    return false;
}

void CoveredControls::Show(bool shown)
{
    for (const QPointer<QWidget>& control : covered_)
        if (control)
            control->setVisible(shown);
}
