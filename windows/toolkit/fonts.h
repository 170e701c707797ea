#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// "MS Sans Serif" and "Small Fonts" stand for a classic sans-serif; ask for
// them first and fall back to faces that Debian ships.
QFont SansSerif(double points, bool bold = false);
QFont SmallFonts(double points);

// A control's background (filled) and text colour.
void SetBackground(QWidget* widget, const QColor& colour);
void SetForeground(QWidget* widget, const QColor& colour);
// A grid's or list's cells and their text.
void SetCellColours(QWidget* widget, const QColor& cells, const QColor& text);
// A control drawn in these two colours whichever part of the palette the
// style paints it with (a grid's heading is drawn as buttons by some styles,
// as the window or the cells by others).
void SetFixedColours(QWidget* widget, const QColor& background, const QColor& text);

// The window's background. Call it once the controls exist: each of them
// keeps the colours it was given and the toolkit's defaults for the rest,
// so that the window's colour does not reach its buttons, lists and scroll
// bars, which styles draw from the window colour they inherit.
void SetWindowBackground(QWidget* window, const QColor& colour);

inline const QColor kFormGrey(128, 128, 128);
