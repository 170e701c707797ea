#include "windows/toolkit/simple_controls.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

void SetMousePointer(QWidget* widget, int code)
{
    if (code == kHourglass)
        widget->setCursor(Qt::WaitCursor);
    else
        widget->unsetCursor();
}

namespace {

// Styles draw the focus mark only once the keyboard has moved the focus, and
// showing a window forgets that it has; this tells the window again each
// time it is shown, so that the mark is there from the start.
class FocusMarkOnShow : public QObject {
public:
    explicit FocusMarkOnShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

} // namespace

void GiveStartFocus(QWidget* control)
{
    control->setFocus();
    new FocusMarkOnShow(control->window());
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent), TwipsPlacement(this) {}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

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

void Label::ElideStart()
{
    elideStart_ = true;
    update();
}

QString Label::ShownText() const
{
    if (!elideStart_)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
}

void Label::paintEvent(QPaintEvent* event)
{
    if (!elideStart_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent), TwipsPlacement(this) {}

Picture::Picture(const QString& resource, QWidget* parent) : QLabel(parent), TwipsPlacement(this)
{
    setPixmap(QPixmap(resource));
    setScaledContents(true);
    setFocusPolicy(Qt::NoFocus);
}
