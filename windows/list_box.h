#pragma once

#include "windows/twips_placement.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <string>
#include <vector>

// An unsorted list box. Lines are held as their UTF-8 bytes (a file name that
// is not valid UTF-8 is kept exactly and only shown with a replacement
// character). Appending a line is constant work and painting touches only
// the visible lines, so a sweep can append tens of thousands of lines while
// the window keeps processing events; item views re-lay out every row then.
class ListBox : public QAbstractScrollArea, public TwipsPlacement {
public:
    explicit ListBox(QWidget* parent);

    void AddItem(std::string line);
    void Clear();
    int ListCount() const { return static_cast<int>(lines_.size()); }
    const std::string& List(int index) const { return lines_[static_cast<std::size_t>(index)]; } // 0-based

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int LineHeight() const;
    int VisibleLines() const;
    void UpdateScrollBars();
    void Select(int index);
    void ShowNewLines();
    int ApproximateWidth(const std::string& line);

    std::vector<std::string> lines_;
    std::size_t measured_ = 0; // lines whose width is in widest_
    QTimer repaint_;           // new lines are shown in batches, a few dozen times a second
    int current_ = -1;
    int widest_ = 0; // pixels, for the horizontal scroll bar
    std::vector<int> advances_; // of the ASCII characters in the list's font
    int widestCharacter_ = 0;
};
