/*
 * Lists a path's ancestors and subdirectories as rows, and moves to another directory when a row
 * is opened. SetPath and Show both load view_ and end in PathChanged, which remembers the path,
 * refills the rows or leaves them stale, and raises Change. Path and entries are read from view_,
 * so they are current even while the rows of a hidden list wait for showEvent.
 */
#include "windows/toolkit/directory_list.h"

#include "platform/path_rules.h"
#include "windows/toolkit/current_while_focused.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <system_error>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1; // levels below the drive's root
constexpr double kIndentTwips = 96;           // per level

// Draws each entry indented by its depth, so that its text is the bare name
// (typing a name's first letters finds it) and the tree still shows.
class IndentedEntries : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(indented.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
    }

private:
    static int Indent(const QModelIndex& index) { return TwipsToPixels(kIndentTwips) * index.data(kDepthRole).toInt(); }
};

void AddEntry(const QIcon& icon, const std::string& name, const std::string& path, int depth, QListWidget* list)
{
    auto* item = new QListWidgetItem(icon, QString::fromUtf8(name), list);
    // Kept as bytes, since a name that is not valid UTF-8 would not survive the decoding done for
    // the row's text.
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setData(kDepthRole, depth);
}

} // namespace

DirectoryList::DirectoryList(Drives& drives, QWidget* parent)
    : QListWidget(parent), TwipsPlacement(this), drives_(drives), view_(drives.Directories())
{
    setUniformItemSizes(true);
    new CurrentWhileFocused(this);
    setItemDelegate(new IndentedEntries(this));
    connect(this, &QListWidget::itemActivated, this, &DirectoryList::Open);
}

std::string DirectoryList::List(int index) const
{
    return JoinPath(Path(), Entry(index).name);
}

void DirectoryList::SetDrive(const std::string& driveText)
{
    const Volume* volume = drives_.FindMounted(driveText);
    if (!volume) // no longer mounted: its mount point is only an empty folder now
        throw std::system_error(std::make_error_code(std::errc::no_such_device), driveText);
    const std::string current = drives_.CurrentDirectory(*volume);
    const std::string root = volume->root;
    try {
        SetPath(current);
    } catch (const std::system_error&) {
        // The root itself failed, so there is nothing left to fall back to and the caller gets the
        // error.
        if (current == root)
            throw;
        SetPath(root);
    }
}

void DirectoryList::SetPath(const std::string& path)
{
    // A failed read throws here, before PathChanged, so the rows stay and no Change is raised.
    view_.SetPath(path);
    PathChanged();
}

void DirectoryList::Show(std::string path, std::shared_ptr<const DirectoryEntries> entries)
{
    view_.Show(std::move(path), std::move(entries));
    PathChanged();
}

void DirectoryList::PathChanged()
{
    // Shown() leaves the window's own visibility out, so a path set before the window opens is
    // remembered, although its rows wait for isVisible().
    if (Shown())
        drives_.Remember(Path());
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
    const Volume* volume = drives_.VolumeOfPath(Path());
    const std::string root = volume ? volume->root : std::string("/");
    int depth = 0;
    for (const std::string& ancestor : Ancestors(Path())) {
        // Drops the folders above the mount point by length: for a drive at /media/a (8
        // characters), / and /media are shorter, and /media/a becomes depth 0 with its full path
        // as text.
        if (ancestor.size() < root.size())
            continue;
        AddEntry(open, depth == 0 ? ancestor : LastComponent(ancestor), ancestor, depth, this);
        ++depth;
    }
    // Done before the subdirectories are added, while the last row is still the deepest ancestor.
    if (count() > 0)
        setCurrentRow(count() - 1);
    // depth is now one more than the last ancestor's, which indents these rows beneath it.
    for (int i = 0; i < ListCount(); ++i)
        AddEntry(closed, Entry(i).name, List(i), depth, this);
}

void DirectoryList::showEvent(QShowEvent* event)
{
    if (stale_)
        Fill();
    QListWidget::showEvent(event);
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    // Not passed on after opening, because the base class may emit itemActivated for the same key
    // and open whichever row is current by then.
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
    // Copied out before SetPath, which can refill the list; clear() deletes the item.
    const std::string target = item->data(kPathRole).toByteArray().toStdString();
    if (target == Path())
        return;
    try {
        SetPath(target);
    } catch (const std::system_error&) {
        // The entry vanished or became unreadable since it was listed: show
        // what is there now.
        try {
            // If this fails too, the error ends here and the list keeps its path and rows.
            SetPath(Path());
        } catch (const std::system_error&) {
        }
    }
}
