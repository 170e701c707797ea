#include "windows/toolkit/drive_list.h"

#include "windows/toolkit/current_while_focused.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

DriveList::DriveList(Drives& drives, QWidget* parent) : QComboBox(parent), TwipsPlacement(this), drives_(drives)
{
    view()->setAccessibleName("Drives"); // the drop-down, as assistive technology reads it
    // Its current drive is its selected item, read as such also while the
    // drop-down is closed; only the open drop-down has an item in focus.
    new CurrentWhileFocused(view());
    connect(this, &QComboBox::currentIndexChanged, this, [this] { SelectCurrentInView(); });
    drives_.Refresh();
    Fill();
    SetDrive(drives_.StartDrive());
    watch_ = drives_.Watch([this] { Fill(); });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == shown_)
            return;
        shown_ = index;
        if (Change)
            Change();
    });
}

DriveList::~DriveList() { drives_.Unwatch(watch_); }

void DriveList::showPopup()
{
    drives_.Refresh();
    Fill();
    QComboBox::showPopup();
}

void DriveList::Fill(const QByteArray& shown)
{
    const QSignalBlocker blocker(this);
    clear();
    for (const Volume& volume : drives_.Volumes())
        addItem(QString::fromUtf8(Drives::DriveText(volume)), QByteArray::fromStdString(Drives::DriveText(volume)));
    if (shown.isEmpty()) {
        SelectCurrentInView();
        return;
    }
    // The drive the window is on stays shown, also when it has gone: picking
    // another one is then a change, and the drive handlers report the gone one.
    if (findData(shown) < 0)
        addItem(QString::fromUtf8(shown), shown);
    setCurrentIndex(findData(shown));
    shown_ = currentIndex();
    SelectCurrentInView();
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
    const QByteArray wanted = QByteArray::fromStdString(Drives::DriveText(*volume));
    // A drive read since this list was filled, or a drive gone that it still showed.
    if (findData(wanted) < 0 || count() != static_cast<int>(drives_.Volumes().size()))
        Fill(wanted);
    const int index = findData(wanted);
    setCurrentIndex(index);
    shown_ = index;
    SelectCurrentInView();
}

void DriveList::SelectCurrentInView()
{
    if (QItemSelectionModel* selection = view()->selectionModel())
        selection->select(model()->index(currentIndex(), modelColumn()), QItemSelectionModel::ClearAndSelect);
}
