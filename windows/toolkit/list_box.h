#pragma once

#include "windows/toolkit/twips_placement.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QTimer>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// An unsorted list box. Lines are held as their UTF-8 bytes (a file name that
// is not valid UTF-8 is kept exactly and only shown with a replacement
// character). Appending a line is constant work and painting touches only
// the visible lines, so a sweep can append tens of thousands of lines while
// the window keeps processing events; item views re-lay out every row then.
// Assistive technology reads it as a list with one item per line; Ctrl+C
// copies the current line.
class ListBox : public QAbstractScrollArea, public TwipsPlacement {
public:
    explicit ListBox(QWidget* parent);
    ~ListBox() override;

    // While the list shows its last line it follows the new ones; once the
    // user has scrolled away it stays where it is, until scrolled back.
    void AddItem(std::string line);
    void Clear();
    // Shows the lines added so far at once, the last of them in view.
    void ShowLastLine();
    int ListCount() const { return static_cast<int>(lines_.size()); }
    const std::string& List(int index) const { return lines_[static_cast<std::size_t>(index)]; } // 0-based
    int ListIndex() const { return current_; } // the current line, -1 when there is none

    // A double click on a line, or Enter on the current line.
    std::function<void(int index)> Activate;

    // For the accessible interface: a line's place in the viewport, the line
    // at a point of the viewport (-1 for none), and a line's interface.
    QRect LineRect(int index) const;
    int LineAt(QPoint point) const;
    QAccessibleInterface* AccessibleLine(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int LineHeight() const;
    int VisibleLines() const;
    void UpdateScrollBars();
    void Select(int index);
    void ShowNewLines();
    int ApproximateWidth(const std::string& line);
    void ForgetAccessibleLines();

    std::vector<std::string> lines_;
    std::size_t measured_ = 0; // lines whose width is in widest_
    std::size_t announced_ = 0; // lines that assistive technology has been told of
    QTimer repaint_;           // new lines are shown in batches, a few dozen times a second
    int current_ = -1;
    int widest_ = 0; // pixels, for the horizontal scroll bar
    std::vector<int> advances_; // of the ASCII characters in the list's font
    int widestCharacter_ = 0;
    // The lines that assistive technology asked for, by index; made on demand.
    mutable std::unordered_map<int, QAccessible::Id> accessibleLines_;
};
