#include "windows/simple_controls.h"

#include <QCursor>
#include <QPixmap>

void SetMousePointer(QWidget* widget, int code)
{
    if (code == kHourglass)
        widget->setCursor(Qt::WaitCursor);
    else
        widget->unsetCursor();
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent), TwipsPlacement(this) {}

Label::Label(QWidget* parent) : QLabel(parent), TwipsPlacement(this)
{
    setTextFormat(Qt::PlainText); // file names are shown as they are, never as markup
    setFocusPolicy(Qt::NoFocus);
}

void Label::SetCaption(const QString& caption)
{
    setText(caption);
    repaint(); // a written text shows at once, also in the middle of a handler
}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent), TwipsPlacement(this) {}

Picture::Picture(const QString& resource, QWidget* parent) : QLabel(parent), TwipsPlacement(this)
{
    setPixmap(QPixmap(resource));
    setScaledContents(true);
    setFocusPolicy(Qt::NoFocus);
}
