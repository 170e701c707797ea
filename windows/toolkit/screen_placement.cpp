#include "windows/toolkit/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QPoint FitInside(const QRect& available, const QSize& frame, const QPoint& wanted)
{
    const auto fit = [](int wanted, int first, int room, int size) {
        return std::max(first, std::min(wanted, first + room - size));
    };
    return {fit(wanted.x(), available.x(), available.width(), frame.width()),
            fit(wanted.y(), available.y(), available.height(), frame.height())};
}

void PlaceOnScreen(QWidget* window, QPoint wanted)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(wanted);
        return;
    }
    // The window manager's frame is known only once the window is shown;
    // until then the style's idea of a title bar and border stands for it.
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        frame = QMargins(border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
    }
    const QSize outer = window->size().grownBy(frame);
    window->move(FitInside(screen->availableGeometry(), outer, screen->geometry().topLeft() + wanted));
}
