/*
 * Shows the ancestors and subdirectories of a directory in a list and moves between them. Changes
 * of directory go through SetPath, which reads the entries, takes over the path, tells Drives and
 * then refills the rows, or leaves them stale while the widget is hidden. SetDrive and Open both
 * lead there. Each row carries its full path as bytes, so Open does not depend on the indented
 * text.
 */
#include "windows/directory_list.h"

#include "platform/path_rules.h"

#include <QKeyEvent>
#include <QStyle>

#include <system_error>

namespace {

constexpr int kPathRole = Qt::UserRole;

} // namespace

DirectoryList::DirectoryList(Drives& drives, QWidget* parent) : QListWidget(parent), TwipsPlacement(this), drives_(drives)
{
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemActivated, this, &DirectoryList::Open);
}

std::string DirectoryList::List(int index) const
{
    return JoinPath(path_, Entry(index).name);
}

DirectoryList::Entries DirectoryList::Read(const std::string& path)
{
    // An unchanged directory (same identity and modification time) is not
    // read again: a walk that returns to a directory after each of its
    // subdirectories would otherwise read it once per subdirectory.
    const DirectoryIdentity identity = IdentifyDirectory(path);
    // Drops the cached directories that do not contain the new path, which keeps the cache no
    // larger than one chain of ancestors.
    for (auto it = cache_.begin(); it != cache_.end();)
        it = PathContains(it->first, path) ? std::next(it) : cache_.erase(it);
    if (const auto found = cache_.find(path); found != cache_.end() && found->second.identity == identity)
        return found->second.entries;
    auto entries = std::make_shared<const DirectoryEntries>(ReadDirectoryEntries(path, "", true));
    // The identity was taken before the entries were read, so a change in between that alters it
    // makes the next call read again.
    cache_[path] = {identity, entries};
    return entries;
}

void DirectoryList::SetDrive(const std::string& driveText)
{
    const Volume* volume = drives_.FindByText(driveText);
    if (!volume)
        throw std::system_error(std::make_error_code(std::errc::no_such_device), driveText);
    const std::string current = drives_.CurrentDirectory(*volume);
    try {
        SetPath(current);
    } catch (const std::system_error&) {
        // Having failed at the root itself, there is nothing left to fall back to; otherwise the
        // root is tried, and its error reaches the caller.
        if (current == volume->root)
            throw;
        SetPath(volume->root);
    }
}

void DirectoryList::SetPath(const std::string& path)
{
    const std::string clean = WithoutTrailingSlash(path);
    // Must precede the assignments below: when Read throws, path_ and entries_ still describe the
    // previous directory.
    entries_ = Read(clean);
    path_ = clean;
    drives_.Remember(path_);
    stale_ = true;
    if (isVisible())
        Fill();
    if (Change)
        Change();
}

void DirectoryList::Fill()
{
    stale_ = false;
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // From the drive's root down, as a directory box shows a drive.
    const Volume* volume = drives_.VolumeOfPath(path_);
    const std::string root = volume ? volume->root : std::string("/");
    int depth = 0;
    for (const std::string& ancestor : Ancestors(path_)) {
        // Skips what lies above the drive's root: for /media/disk/a with root /media/disk, both /
        // and /media are shorter than the root.
        if (ancestor.size() < root.size())
            continue;
        const std::string text = depth == 0 ? ancestor : LastComponent(ancestor);
        auto* item = new QListWidgetItem(open, QString(depth * 2, ' ') + QString::fromUtf8(text), this);
        item->setData(kPathRole, QByteArray::fromStdString(ancestor));
        ++depth;
    }
    // Done before the subdirectories are added, while the last row is still the end of the
    // ancestor chain.
    if (count() > 0)
        setCurrentRow(count() - 1);
    for (int i = 0; i < ListCount(); ++i) {
        auto* item = new QListWidgetItem(closed, QString(depth * 2, ' ') + QString::fromUtf8(Entry(i).name), this);
        item->setData(kPathRole, QByteArray::fromStdString(List(i)));
    }
}

void DirectoryList::showEvent(QShowEvent* event)
{
    // However many directories were set while the list was hidden, the rows are built once, here.
    if (stale_)
        Fill();
    QListWidget::showEvent(event);
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base class keeps the same key press from also activating the item
    // there.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        Open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryList::Open(QListWidgetItem* item)
{
    if (!item)
        return;
    // Copied out first, because SetPath may refill the list, and that deletes the item.
    const std::string target = item->data(kPathRole).toByteArray().toStdString();
    if (target == path_)
        return;
    try {
        SetPath(target);
    } catch (const std::system_error&) {
        // The entry vanished or became unreadable since it was listed: show
        // what is there now.
        try {
            SetPath(path_);
        } catch (const std::system_error&) {
        }
    }
}
