#pragma once

#include "windows/toolkit/drives.h"
#include "windows/toolkit/twips_placement.h"

#include <QComboBox>

#include <functional>
#include <string>

// The drives of the machine; the user picks one. The drives are read again
// when the list is made and whenever it opens its drop-down, so that a
// volume mounted later appears and one taken away goes; whenever any list
// finds other drives (an image opened in the browser) every list shows them.
class DriveList : public QComboBox, public TwipsPlacement {
public:
    DriveList(Drives& drives, QWidget* parent);
    ~DriveList() override;

    // The current drive text: the mount point, then the label in brackets.
    std::string Drive() const;
    // Selects the drive whose text or root is `text`; raises no change event.
    void SetDrive(const std::string& text);

    std::function<void()> Change; // the user picked another drive

    // The current drive as the closed list draws it: whole where it fits,
    // else shortened at its start with its bracketed label (" [Image]",
    // " [Home]", " [SAMPLES]") kept whole.
    QString ShownText() const;

    // The drop-down opens as wide as its longest drive, within the screen.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Fill() { Fill(currentData().toByteArray()); }
    // The drives, and `shown` among them as the current one, also when it has gone.
    void Fill(const QByteArray& shown);
    void SelectCurrentInView();
    Drives& drives_;
    int shown_ = -1;
    int watch_ = -1;
};
