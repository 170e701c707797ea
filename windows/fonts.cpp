/*
 * Builds fonts from ordered lists of families and recolours single widgets through their palettes.
 * Both colour functions start from the widget's present palette, so a background and a foreground
 * set one after the other both last.
 */
#include "windows/fonts.h"

#include <QPalette>
#include <QWidget>

namespace {

QFont Face(const QStringList& families, double points, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

QFont SansSerif(double points, bool bold)
{
    return Face({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, points, bold);
}

QFont SmallFonts(double points) { return Face({"Small Fonts", "Liberation Sans", "DejaVu Sans"}, points, false); }

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    // Without this a plain child widget lets its parent show through, and the new Window colour is
    // not painted.
    widget->setAutoFillBackground(true);
}

void SetForeground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}
