/*
 * Fills a combo box with the drives that a shared Drives object holds, followed by the image files
 * offered for opening. Each item carries its drive text as data, and an offered image also its
 * path under a second role, by which a pick tells the two apart. A fill makes all items anew with
 * signals blocked and finds the current one again by its text. The user's pick goes through
 * Picked, which may open an image first and then raises Change, while SetDrive moves the selection
 * silently. A watch on the shared drives fills the list again when a refresh finds others.
 */
#include "windows/toolkit/drive_list.h"

#include "platform/path_rules.h"
#include "windows/toolkit/current_while_focused.h"
#include "windows/toolkit/simple_controls.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// Qt::UserRole itself holds the item's drive text, which addItem stores there and findData looks
// up.
constexpr int kOfferedRole = Qt::UserRole + 1; // an offered image's path

} // namespace

DriveList::DriveList(Drives& drives, QWidget* parent) : QComboBox(parent), TwipsPlacement(this), drives_(drives)
{
    view()->setAccessibleName("Drives"); // the drop-down, as assistive technology reads it
    // Its current drive is its selected item, read as such also while the
    // drop-down is closed; only the open drop-down has an item in focus.
    new CurrentWhileFocused(view());
    view()->setTextElideMode(Qt::ElideLeft); // a drive wider than the screen keeps its label
    connect(this, &QComboBox::currentIndexChanged, this, [this] { SelectCurrentInView(); });
    drives_.Refresh();
    Fill();
    SetDrive(drives_.StartDrive());
    // The watch is set last, so the refresh above does not reach this list and the drives are
    // filled in by hand.
    watch_ = drives_.Watch([this] { Fill(); });
    // `activated` comes from the user's choice alone, so an index set by code does not reach
    // Picked.
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void DriveList::SetOffers(std::function<std::vector<std::string>()> offers)
{
    offers_ = std::move(offers);
    Fill();
}

std::vector<std::pair<std::string, std::string>> DriveList::Offers() const
{
    std::vector<std::pair<std::string, std::string>> offered;
    const auto offer = [&](const std::string& path, std::string text) {
        // Items are looked up by their text, so no two offers may share one. What `offers_` gives
        // goes first: `/a/X.ISO` from there is listed as `X.ISO [Image]`, and the same path among
        // the recent images is then skipped.
        if (drives_.FindByText(path) || drives_.FindByText(text))
            return;
        for (const auto& [before, shown] : offered)
            if (before == path || shown == text)
                return;
        offered.emplace_back(path, std::move(text));
    };
    if (offers_)
        for (const std::string& path : offers_())
            offer(path, Drives::DriveText(Volume{LastComponent(path), {}, false, true}));
    for (const std::string& path : drives_.RecentImages())
        offer(path, Drives::DriveText(Volume{path, {}, false, true}));
    return offered;
}

void DriveList::OffersChanged()
{
    if (Offers() != listedOffers_)
        Fill();
}

bool DriveList::IsOffered(int index) const { return !itemData(index, kOfferedRole).toByteArray().isEmpty(); }

void DriveList::Picked(int index)
{
    // The combo box has already moved to the picked item by now; shown_ still holds the index from
    // before, so picking the same drive again raises nothing.
    if (index == shown_)
        return;
    const QByteArray offered = itemData(index, kOfferedRole).toByteArray();
    if (!offered.isEmpty()) {
        QWidget* shownOn = window();
        SetMousePointer(shownOn, kHourglass); // the image's whole tree is read now
        const auto outcome = drives_.OpenImage(offered.toStdString());
        SetMousePointer(shownOn, kDefaultPointer);
        if (outcome == ImageRegistry::Outcome::image)
            SetDrive(offered.toStdString());
        // Opening the image refreshes the drives, which can fill this list again through the
        // watch, and SetDrive may move the item too: the index passed in may be out of date.
        index = currentIndex();
    }
    shown_ = index;
    if (Change)
        Change();
}

// The watch's function holds `this`, so it must end with the list.
DriveList::~DriveList() { drives_.Unwatch(watch_); }

void DriveList::showPopup()
{
    drives_.Refresh();
    // The refresh fills the list only when the drives differ; the offers may have changed without
    // that.
    Fill();
    QComboBox::showPopup();
    // The drop-down's frame (its window) as wide as its widest drive needs, within the screen.
    QWidget* popup = view()->window();
    // The second part is what the frame and a scroll bar take beside the items: a hint of 300, a
    // popup of 200 and a viewport of 180 give 320.
    const int wanted = view()->sizeHintForColumn(0) + (popup->width() - view()->viewport()->width());
    // A view without a popup of its own lies in the list's window, which must not be resized here.
    if (popup == window() || popup->width() >= wanted)
        return;
    QRect frame = popup->geometry();
    frame.setWidth(wanted);
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        // The width is cut before the frame is moved: moving a frame wider than the screen would
        // push its left edge out.
        frame.setWidth(std::min(frame.width(), room.width()));
        if (frame.right() > room.right())
            frame.moveRight(room.right());
    }
    popup->setGeometry(frame);
}

QString DriveList::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int width = field.width() - 2; // the style's own margin around the text
    const QString text = currentText();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // In `/media/k2000 [SAMPLES]` the label starts at 12, and ` [SAMPLES]` is kept with its
    // leading space.
    const qsizetype label = text.endsWith(']') ? text.lastIndexOf(" [") : -1;
    const QString kept = label > 0 ? text.mid(label) : QString();
    const int left = width - metrics.horizontalAdvance(kept);
    // With less room than three wide letters for the path, the text is shortened as a whole
    // instead; its end stays in sight as far as it fits.
    if (kept.isEmpty() || left < metrics.horizontalAdvance(QString(3, QChar('M'))))
        return metrics.elidedText(text, Qt::ElideLeft, width);
    return metrics.elidedText(text.left(label), Qt::ElideLeft, left) + kept;
}

void DriveList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the option's copy is shortened; the item's text and data stay whole for lookups.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveList::Fill(const QByteArray& shown)
{
    // Clearing and adding would emit currentIndexChanged for passing states. As that signal also
    // drives the view's selection, SelectCurrentInView is called by hand at the end.
    const QSignalBlocker blocker(this);
    clear();
    for (const Volume& volume : drives_.Volumes())
        addItem(QString::fromUtf8(Drives::DriveText(volume)), QByteArray::fromStdString(Drives::DriveText(volume)));
    listedOffers_ = Offers();
    // The drive the window is on stays shown, also when it has gone: picking
    // another one is then a change, and the drive handlers report the gone one.
    const bool offered = std::any_of(listedOffers_.begin(), listedOffers_.end(),
                                     [&](const auto& offer) { return QByteArray::fromStdString(offer.second) == shown; });
    if (!shown.isEmpty() && !offered && findData(shown) < 0)
        addItem(QString::fromUtf8(shown), shown);
    // A gone drive added above is counted too: with 3 drives read this is then 4, and the mismatch
    // makes SetDrive fill again without it.
    volumesListed_ = static_cast<std::size_t>(count());
    for (const auto& [path, text] : listedOffers_) {
        addItem(QString::fromUtf8(text), QByteArray::fromStdString(text));
        setItemData(count() - 1, QByteArray::fromStdString(path), kOfferedRole);
    }
    // Nothing is shown on the first fill; the constructor then selects the start drive.
    if (!shown.isEmpty()) {
        setCurrentIndex(findData(shown));
        shown_ = currentIndex();
    }
    SelectCurrentInView();
}

std::string DriveList::Drive() const
{
    return currentData().toByteArray().toStdString();
}

void DriveList::SetDrive(const std::string& text)
{
    // A text that is no drive leaves the selection as it is. The pointer leads into the drives'
    // own list and holds until their next refresh.
    const Volume* volume = drives_.FindByText(text);
    if (!volume)
        return;
    const QSignalBlocker blocker(this);
    const QByteArray wanted = QByteArray::fromStdString(Drives::DriveText(*volume));
    // A drive read since this list was filled, or a drive gone that it still showed.
    if (findData(wanted) < 0 || volumesListed_ != drives_.Volumes().size())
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
