#include "windows/toolkit/fonts.h"

#include <QApplication>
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

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The toolkit's palette for the control's class, with the roles the control
// set itself, every role marked as set: nothing is inherited any more.
void KeepOwnColours(QWidget* control)
{
    const QPalette own = control->palette();
    QPalette kept = QApplication::palette(control);
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r != QPalette::NoRole)
                kept.setBrush(g, r, own.isBrushSet(g, r) ? own.brush(g, r) : kept.brush(g, r));
        }
    control->setPalette(kept);
}

} // namespace

QFont SansSerif(double points, bool bold)
{
    return Face({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, points, bold);
}

QFont SmallFonts(double points) { return Face({"Small Fonts", "Liberation Sans", "DejaVu Sans"}, points, false); }

void SetBackground(QWidget* widget, const QColor& colour)
{
    // Labels fill with the window colour, buttons and check boxes with the button colour.
    SetColour(widget, widget->backgroundRole(), colour);
    widget->setAutoFillBackground(true);
}

void SetForeground(QWidget* widget, const QColor& colour) { SetColour(widget, QPalette::WindowText, colour); }

void SetCellColours(QWidget* widget, const QColor& cells, const QColor& text)
{
    SetColour(widget, QPalette::Base, cells);
    SetColour(widget, QPalette::Text, text);
}

void SetFixedColours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette(background); // its light and dark edges too, made from the background
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, background);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    widget->setPalette(palette);
}

void SetWindowBackground(QWidget* window, const QColor& colour)
{
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        KeepOwnColours(control);
    SetBackground(window, colour);
}
