#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window whose frame is `frame` large goes when it is wanted at
// `wanted`: there if it fits in `available`, else moved as little as it
// takes for as much of it as fits to lie inside, its top-left corner first.
QPoint FitInside(const QRect& available, const QSize& frame, const QPoint& wanted);

// Moves `window` to `wanted` (pixels from its screen's top-left corner),
// fitted into the screen's available area: at a large display scale the
// fixed-size windows would otherwise reach past the screen's edge, out of
// the user's reach.
void PlaceOnScreen(QWidget* window, QPoint wanted);
