#pragma once

#include "windows/toolkit/twips_placement.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// Mouse pointer codes of the windows: 0 the default pointer, 11 the hourglass.
inline constexpr int kDefaultPointer = 0;
inline constexpr int kHourglass = 11;
void SetMousePointer(QWidget* widget, int code);

// Puts the focus on `control` for when its window is first shown, with the
// focus mark drawn from the start, as keyboard focus is shown.
void GiveStartFocus(QWidget* control);

// Enter on a focused button presses it, as Space does.
class PushButton : public QPushButton, public TwipsPlacement {
public:
    PushButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class Label : public QLabel, public TwipsPlacement {
public:
    explicit Label(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // A caption too long for the label is shown by its end, "…" in place of
    // its start, so that a path shows its file name; the caption itself, and
    // so what assistive technology reads, stays whole.
    void ElideStart();
    QString ShownText() const; // the caption as drawn

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elideStart_ = false;
};

class CheckBox : public QCheckBox, public TwipsPlacement {
public:
    CheckBox(const QString& caption, QWidget* parent);
    int Value() const { return isChecked() ? 1 : 0; } // 1 = checked
    void SetValue(int value) { setChecked(value == 1); }
};

class Picture : public QLabel, public TwipsPlacement {
public:
    Picture(const QString& resource, QWidget* parent);
};
