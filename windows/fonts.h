#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// "MS Sans Serif" and "Small Fonts" stand for a classic sans-serif; ask for
// them first and fall back to faces that Debian ships.
QFont SansSerif(double points, bool bold = false);
QFont SmallFonts(double points);

void SetBackground(QWidget* widget, const QColor& colour);
void SetForeground(QWidget* widget, const QColor& colour);

inline const QColor kFormGrey(128, 128, 128);
