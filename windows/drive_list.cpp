/*
 * Offers the drives in a combo box and raises Change when the user picks a row other than shown_.
 * SetDrive moves the selection without raising it. The constructor fills the rows first, since
 * SetDrive searches them.
 */
#include "windows/drive_list.h"

#include <QSignalBlocker>

DriveList::DriveList(Drives& drives, QWidget* parent) : QComboBox(parent), TwipsPlacement(this), drives_(drives)
{
    Fill();
    SetDrive(drives_.StartDrive());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == shown_)
            return;
        shown_ = index;
        if (Change)
            Change();
    });
}

void DriveList::Fill()
{
    const QSignalBlocker blocker(this);
    clear();
    for (const Volume& volume : drives_.Volumes())
        addItem(QString::fromUtf8(Drives::DriveText(volume)), QByteArray::fromStdString(Drives::DriveText(volume)));
}

std::string DriveList::Drive() const
{
    return currentData().toByteArray().toStdString();
}

void DriveList::SetDrive(const std::string& text)
{
    const Volume* volume = drives_.FindByText(text);
    if (!volume)
        return;
    const QSignalBlocker blocker(this);
    // Searches by the volume's own drive text, so a bare root passed as text finds its row too.
    const int index = findData(QByteArray::fromStdString(Drives::DriveText(*volume)));
    setCurrentIndex(index);
    shown_ = index;
}
