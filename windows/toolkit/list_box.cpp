/*
 * Keeps lines of text as strings and draws just those in the exposed part of the viewport, all at
 * one height. Adding a line stores it and starts a one-shot timer; when that fires, the new lines
 * are measured, the scroll ranges set, the view repainted and assistive technology told. The
 * vertical scroll bar counts lines, so its value is the index of the top line, while the
 * horizontal one counts pixels. Mouse and keys move the current line through Select, which first
 * shows lines still waiting for the timer.
 */
#include "windows/toolkit/list_box.h"

#include "windows/toolkit/list_box_accessible.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMargin = 3; // pixels left of the text
// Single-line drawing keeps a text with a line break in it to one row, which the fixed line height
// relies on.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine;
constexpr int kBatchMilliseconds = 40;

// Taken by reference, so a derived event such as the model reset keeps its type on the way to
// QAccessible.
void Announce(QAccessibleEvent&& event)
{
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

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

    QAccessible::installFactory(&ListBoxInterfaceFactory); // a factory already installed is kept once
}

// The line interfaces have no QObject behind them, so destroying the list would not remove them by
// itself.
ListBox::~ListBox() { ForgetAccessibleLines(); }

int ListBox::LineHeight() const { return fontMetrics().height() + 1; }

// Whole lines only: 100 pixels at 18 a line give 5. At least 1, so that paging still moves in a
// very low viewport.
int ListBox::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

void ListBox::UpdateScrollBars()
{
    verticalScrollBar()->setPageStep(VisibleLines());
    // The maximum is the top line that leaves the last line fully in view: 100 lines with 5
    // visible give 0 to 95.
    verticalScrollBar()->setRange(0, std::max(0, ListCount() - VisibleLines()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
}

void ListBox::AddItem(std::string line)
{
    lines_.push_back(std::move(line));
    // A running timer is not restarted, otherwise a steady stream of lines would keep putting off
    // the repaint.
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
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the ASCII test and index before the table.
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
    // Continues where the last batch stopped, so each line is measured once; the widest width only
    // grows until Clear.
    for (; measured_ < lines_.size(); ++measured_)
        widest_ = std::max(widest_, ApproximateWidth(lines_[measured_]));
    QScrollBar* bar = verticalScrollBar();
    // Read before the ranges change: a bar at 95 of 95 would stand at 95 of 105 after ten more
    // lines and look scrolled away.
    const bool following = bar->value() >= bar->maximum();
    UpdateScrollBars();
    if (following)
        bar->setValue(bar->maximum());
    viewport()->update();
    if (announced_ < lines_.size() && QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::RowsInserted);
        event.setFirstRow(static_cast<int>(announced_));
        event.setLastRow(ListCount() - 1);
        QAccessible::updateAccessibility(&event);
    }
    // Advanced even when nobody listens, so that assistive technology started later is told only
    // of rows added from then on.
    announced_ = lines_.size();
}

void ListBox::ShowLastLine()
{
    repaint_.stop();
    ShowNewLines();
    // Unlike a timed batch, this scrolls down even if the user had scrolled away.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ListBox::Clear()
{
    lines_.clear();
    lines_.shrink_to_fit();
    repaint_.stop();
    measured_ = 0;
    announced_ = 0;
    current_ = -1;
    widest_ = 0;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // The interfaces know their line by index alone, so kept ones would speak for whatever lines
    // are added next.
    ForgetAccessibleLines();
    Announce(QAccessibleTableModelChangeEvent(this, QAccessibleTableModelChangeEvent::ModelReset));
}

void ListBox::ForgetAccessibleLines()
{
    for (const auto& [index, id] : accessibleLines_)
        QAccessible::deleteAccessibleInterface(id);
    accessibleLines_.clear();
}

// Gives the same interface for an index until the lines are forgotten. Registering hands ownership
// to QAccessible; the list keeps just the id, which ForgetAccessibleLines needs to delete it.
QAccessibleInterface* ListBox::AccessibleLine(int index) const
{
    if (const auto found = accessibleLines_.find(index); found != accessibleLines_.end())
        return QAccessible::accessibleInterface(found->second);
    QAccessibleInterface* line = NewListLineInterface(const_cast<ListBox*>(this), index);
    accessibleLines_[index] = QAccessible::registerAccessibleInterface(line);
    return line;
}

QRect ListBox::LineRect(int index) const
{
    const int height = LineHeight();
    return {0, (index - verticalScrollBar()->value()) * height, viewport()->width(), height};
}

int ListBox::LineAt(QPoint point) const
{
    if (point.y() < 0 || !viewport()->rect().contains(point))
        return -1;
    const int index = verticalScrollBar()->value() + point.y() / LineHeight();
    // Below the last line of a short list there is no line to hit.
    return index < ListCount() ? index : -1;
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int height = LineHeight();
    const int first = verticalScrollBar()->value() + event->rect().top() / height;
    // The bottom pixel belongs to the exposed area, so a partly exposed line is drawn too. An
    // empty list gives -1 and the loop does not run.
    const int last = std::min(ListCount() - 1, verticalScrollBar()->value() + event->rect().bottom() / height);
    const int left = kMargin - horizontalScrollBar()->value();
    // The current line is highlighted as the focus has it: its text in the same group as its fill.
    const QPalette::ColorGroup current = !isEnabled()                     ? QPalette::Disabled
                                         : hasFocus() && isActiveWindow() ? QPalette::Active
                                                                          : QPalette::Inactive;
    for (int i = first; i <= last; ++i) {
        const QRect row = LineRect(i);
        if (i == current_) {
            painter.fillRect(row, palette().brush(current, QPalette::Highlight));
            painter.setPen(palette().color(current, QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        // Only the text moves with the horizontal scroll; the highlight always spans the viewport.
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
    if (repaint_.isActive()) {
        // Lines still waiting to be shown: scroll over them too.
        repaint_.stop();
        ShowNewLines();
    }
    const int before = current_;
    current_ = std::clamp(index, 0, ListCount() - 1);
    QScrollBar* bar = verticalScrollBar();
    if (current_ < bar->value())
        bar->setValue(current_);
    else if (current_ >= bar->value() + VisibleLines())
        bar->setValue(current_ - VisibleLines() + 1);
    viewport()->update();
    // Choosing the current line again, such as End on the last line, announces nothing.
    if (current_ != before && QAccessible::isActive()) {
        // As a stock list tells of a new current item.
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(current_);
        Announce(std::move(selection));
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(current_);
            Announce(std::move(focus));
        }
    }
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    if (const int index = LineAt(event->position().toPoint()); index >= 0)
        Select(index);
    QAbstractScrollArea::mousePressEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = LineAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // Selected first, so that ListIndex() already gives this line while Activate runs.
    Select(index);
    if (Activate)
        Activate(index);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        if (current_ >= 0)
            QGuiApplication::clipboard()->setText(QString::fromStdString(List(current_)));
        // The key counts as handled even when there is no current line to copy.
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0 && Activate)
            Activate(current_);
        break;
    case Qt::Key_Up: Select(current_ - 1); break;
    case Qt::Key_Down: Select(current_ + 1); break;
    case Qt::Key_PageUp: Select(current_ - VisibleLines()); break;
    case Qt::Key_PageDown: Select(current_ + VisibleLines()); break;
    case Qt::Key_Home: Select(0); break;
    case Qt::Key_End: Select(ListCount() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}
