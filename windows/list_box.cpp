/*
 * Paints a scrolling list of text lines itself. An added line is stored at once and starts a
 * one-shot timer; when that fires, the lines not yet measured widen the scroll range and one
 * repaint is requested. The vertical scroll bar counts whole lines and the horizontal one pixels,
 * and painting, mouse clicks and selection all convert through the vertical one.
 */
#include "windows/list_box.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMargin = 3; // pixels left of the text
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine;
constexpr int kBatchMilliseconds = 40;

} // namespace

ListBox::ListBox(QWidget* parent) : QAbstractScrollArea(parent), TwipsPlacement(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    repaint_.setSingleShot(true);
    repaint_.setInterval(kBatchMilliseconds);
    connect(&repaint_, &QTimer::timeout, this, [this] { ShowNewLines(); });
}

int ListBox::LineHeight() const { return fontMetrics().height() + 1; }

// Whole lines only: 100 pixels at 16 a line give 6. The minimum of 1 keeps the page keys moving in
// a very low window.
int ListBox::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

void ListBox::UpdateScrollBars()
{
    verticalScrollBar()->setPageStep(VisibleLines());
    // The value is the index of the top line: 100 lines with 20 visible scroll from 0 to 80, and a
    // list that fits gets 0.
    verticalScrollBar()->setRange(0, std::max(0, ListCount() - VisibleLines()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
}

void ListBox::AddItem(std::string line)
{
    lines_.push_back(std::move(line));
    // A running timer is left alone. Restarting it for each line would push the timeout back, and
    // a steady stream of lines would not show until it paused.
    if (!repaint_.isActive())
        repaint_.start();
}

int ListBox::ApproximateWidth(const std::string& line)
{
    // The scroll range needs a width, not a laid-out line: add up cached
    // character widths (a tab at its widest, other scripts at the widest
    // character). Shaping every line would cost more than the sweep itself.
    if (advances_.empty()) {
        const QFontMetrics metrics = fontMetrics();
        for (int c = 0; c < 128; ++c)
            advances_.push_back(metrics.horizontalAdvance(QChar(c)));
        advances_['\t'] = 8 * metrics.horizontalAdvance(QLatin1Char('x'));
        widestCharacter_ = metrics.maxWidth();
    }
    int width = 0;
    for (const char c : line) {
        // Where char is signed, a byte such as 0xC3 would be negative, pass the ASCII test and
        // index before the table. For the pair 0xC3 0xA9 the first byte adds one widest character
        // and the second nothing.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            width += advances_[byte];
        else if (byte >= 0xC0) // the first byte of a character; continuation bytes add nothing
            width += widestCharacter_;
    }
    return width;
}

void ListBox::ShowNewLines()
{
    // Starting from measured_ means each line is measured once: after 500 lines, 30 new ones cost
    // 30 measurements.
    for (; measured_ < lines_.size(); ++measured_)
        widest_ = std::max(widest_, ApproximateWidth(lines_[measured_]));
    UpdateScrollBars();
    viewport()->update();
}

void ListBox::Clear()
{
    lines_.clear();
    lines_.shrink_to_fit();
    repaint_.stop();
    // Left at its old value, this would keep that many lines of the next content from being
    // measured.
    measured_ = 0;
    current_ = -1;
    widest_ = 0;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int height = LineHeight();
    const int first = verticalScrollBar()->value() + event->rect().top() / height;
    const int last = std::min(ListCount() - 1, verticalScrollBar()->value() + event->rect().bottom() / height);
    const int left = kMargin - horizontalScrollBar()->value();
    for (int i = first; i <= last; ++i) {
        const QRect row(0, (i - verticalScrollBar()->value()) * height, viewport()->width(), height);
        if (i == current_) {
            painter.fillRect(row, palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        painter.drawText(row.adjusted(left, 0, 0, 0), kTextFlags, QString::fromStdString(lines_[static_cast<std::size_t>(i)]));
    }
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void ListBox::Select(int index)
{
    if (ListCount() == 0)
        return;
    // Callers may pass an index out of range. With no current line, Up asks for -2 and Down for 0,
    // and both select the first line.
    current_ = std::clamp(index, 0, ListCount() - 1);
    QScrollBar* bar = verticalScrollBar();
    if (current_ < bar->value())
        bar->setValue(current_);
    else if (current_ >= bar->value() + VisibleLines())
        bar->setValue(current_ - VisibleLines() + 1);
    viewport()->update();
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    const int index = verticalScrollBar()->value() + event->position().toPoint().y() / LineHeight();
    // A click below the last line keeps the selection.
    if (index < ListCount())
        Select(index);
    QAbstractScrollArea::mousePressEvent(event);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // Keys handled here do not reach the base class, which would scroll on its own account.
    switch (event->key()) {
    case Qt::Key_Up: Select(current_ - 1); break;
    case Qt::Key_Down: Select(current_ + 1); break;
    case Qt::Key_PageUp: Select(current_ - VisibleLines()); break;
    case Qt::Key_PageDown: Select(current_ + VisibleLines()); break;
    case Qt::Key_Home: Select(0); break;
    case Qt::Key_End: Select(ListCount() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}
