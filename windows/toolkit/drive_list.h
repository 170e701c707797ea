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

    // Images offered beside the drives, to open when picked: the recent
    // ones as "PATH [Image]", and those `offers` gives (absolute paths), a
    // window's folder's, as "NAME [Image]". An image picked is opened and
    // becomes the drive; one that cannot be is a drive that cannot be read
    // (the window's drive change reports it).
    void SetOffers(std::function<std::vector<std::string>()> offers);
    // What `offers` gives may have changed: the list is made again if it has.
    void OffersChanged();
    bool IsOffered(int index) const; // an image offered, not a drive yet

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
    void Picked(int index);
    // The images to offer now: each one's path and text.
    std::vector<std::pair<std::string, std::string>> Offers() const;
    std::function<std::vector<std::string>()> offers_;
    std::vector<std::pair<std::string, std::string>> listedOffers_;
    Drives& drives_;
    int shown_ = -1;
    std::size_t volumesListed_ = 0; // the drives of the last reading listed, offers left out
    int watch_ = -1;
};
