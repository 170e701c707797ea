/*
 * Presents a list box to assistive technology as a list with one child per line. A line's
 * interface stores no text or position: it holds the list and an index, and asks the list afresh
 * on each call, so scrolling needs no update here. The list's interface checks an index and then
 * takes the child from ListBox::AccessibleLine, which makes it on first request through
 * NewListLineInterface and keeps it registered. Points and rectangles are in screen coordinates
 * for the caller and in viewport coordinates for the list.
 */
#include "windows/toolkit/list_box_accessible.h"

#include "windows/toolkit/list_box.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace {

class LineInterface : public QAccessibleInterface {
public:
    LineInterface(ListBox* list, int index) : list_(list), index_(index) {}

    ListBox* List() const { return list_; }
    int Index() const { return index_; }

    // Fails once the list is destroyed or has fewer lines than the index needs; the methods that
    // read a line check this first.
    bool isValid() const override { return list_ && index_ < list_->ListCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        // The name is the one text a line has; other kinds, such as a description, come back
        // empty.
        if (t != QAccessible::Name || !isValid())
            return {};
        return QString::fromStdString(list_->List(index_));
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect line = list_->LineRect(index_);
        return {list_->viewport()->mapToGlobal(line.topLeft()), line.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Returns before list_ is used, as it may be null here.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = index_ == list_->ListIndex();
        state.focused = state.selected && list_->hasFocus(); // as one control has the focus
        // A line that is partly in view counts as on screen.
        state.offscreen = !list_->viewport()->rect().intersects(list_->LineRect(index_));
        return state;
    }

private:
    // Becomes null by itself when the list is destroyed, as an interface may still be held then.
    QPointer<ListBox> list_;
    int index_;
};

class ListBoxInterface : public QAccessibleWidget {
public:
    explicit ListBoxInterface(ListBox* list) : QAccessibleWidget(list, QAccessible::List) {}

    ListBox* List() const { return static_cast<ListBox*>(widget()); }

    // Only the lines: the viewport and the scroll bars are the list's own parts.
    int childCount() const override { return List()->ListCount(); }

    QAccessibleInterface* child(int index) const override
    {
        // Also catches the -1 that LineAt and ListIndex give for no line, so childAt and
        // focusChild need no check of their own.
        if (index < 0 || index >= List()->ListCount())
            return nullptr;
        return List()->AccessibleLine(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface of another kind casts to null and a line of another list fails the
        // comparison; both give -1.
        const auto* line = dynamic_cast<const LineInterface*>(child);
        return line && line->List() == List() && line->isValid() ? line->Index() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        return child(List()->LineAt(List()->viewport()->mapFromGlobal(QPoint(x, y))));
    }

    QAccessibleInterface* focusChild() const override
    {
        return List()->hasFocus() ? child(List()->ListIndex()) : nullptr;
    }
};

} // namespace

QAccessibleInterface* ListBoxInterfaceFactory(const QString&, QObject* object)
{
    // ListBox has no Q_OBJECT macro, so the class name passed in would be that of a Qt base class;
    // the dynamic_cast tells the real type. Null leaves other objects to other factories.
    if (auto* list = dynamic_cast<ListBox*>(object))
        return new ListBoxInterface(list);
    return nullptr;
}

QAccessibleInterface* NewListLineInterface(ListBox* list, int index) { return new LineInterface(list, index); }
