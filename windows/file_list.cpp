/*
 * Reads a directory's names into a vector at once but builds the widget's rows only when the list
 * is visible or about to be shown. A list that stays hidden can still be asked for its names by
 * index.
 */
#include "windows/file_list.h"

#include "platform/directory_entries.h"
#include "platform/path_rules.h"

FileList::FileList(QWidget* parent) : QListWidget(parent), TwipsPlacement(this)
{
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this] { RaiseClick(); });
}

void FileList::SetPath(const std::string& path)
{
    const std::string clean = WithoutTrailingSlash(path);
    // The read comes before the member changes, so an exception leaves files, path and stale mark
    // alone.
    files_ = ReadDirectoryEntries(clean, pattern_, false).files;
    path_ = clean;
    stale_ = true;
    if (isVisible())
        Fill();
}

std::string FileList::FileName() const
{
    const int row = currentRow();
    if (row < 0 || row >= ListCount() || !currentItem() || !currentItem()->isSelected())
        return {};
    return List(row);
}

void FileList::Fill()
{
    stale_ = false;
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string& name : files_)
        addItem(QString::fromUtf8(name)); // invalid bytes show as replacement characters
}

void FileList::showEvent(QShowEvent* event)
{
    if (stale_)
        Fill();
    QListWidget::showEvent(event);
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    // The click connection covers only the mouse; for keys, a moved current row counts as the
    // click.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        RaiseClick();
}

void FileList::RaiseClick()
{
    if (Click)
        Click();
}
