/*
 * Shows the files of one directory whose names match a pattern. Each way of setting the directory
 * ends in Match, which collects pointers to the matching names and leaves the items stale; they
 * are made at once when the list is visible, else when it is next shown. Counts and names are
 * answered from the matches, so they are right before any item exists.
 */
#include "windows/toolkit/file_list.h"

#include "platform/path_rules.h"
#include "windows/toolkit/current_while_focused.h"
#include "windows/toolkit/directory_list.h"

FileList::FileList(QWidget* parent)
    : QListWidget(parent), TwipsPlacement(this), own_(std::make_unique<DirectoryCache>()),
      view_(std::make_unique<DirectoryView>(*own_))
{
    setUniformItemSizes(true);
    new CurrentWhileFocused(this);
    connect(this, &QListWidget::itemClicked, this, [this] { RaiseClick(); });
}

FileList::~FileList() = default;

void FileList::UseDirectories(DirectoryCache& directories)
{
    auto view = std::make_unique<DirectoryView>(directories);
    if (!view_->Path().empty())
        view->ShowSameAs(*view_);
    // The old view reads through own_, so it is replaced before that cache goes.
    view_ = std::move(view);
    own_.reset();
}

void FileList::SetPath(const std::string& path)
{
    view_->SetPath(path);
    Match();
}

void FileList::SetPath(const DirectoryList& dir)
{
    view_->ShowSameAs(dir.View());
    Match();
}

void FileList::Show(std::string path, std::shared_ptr<const DirectoryEntries> entries)
{
    view_->Show(std::move(path), std::move(entries));
    Match();
}

void FileList::Match()
{
    // The pointers lead into the view's entries and must be collected anew whenever it shows
    // others.
    matches_.clear();
    for (const std::string& name : view_->Entries().files)
        if (MatchesPattern(name, pattern_))
            matches_.push_back(&name);
    stale_ = true;
    if (isVisible())
        Fill();
}

std::string FileList::FileName() const
{
    // The selection, not the current entry: the list keeps that only while it has the focus.
    const QList<QListWidgetItem*> selected = selectedItems();
    const int index = selected.size() == 1 ? row(selected.front()) : -1;
    // While the list is hidden its items may be older than the matches: a selected row 7 with 3
    // matches gives no name.
    if (index < 0 || index >= ListCount())
        return {};
    return List(index);
}

void FileList::Fill()
{
    stale_ = false;
    // Making the items anew moves the current row and the selection, which is no choice of the
    // user's.
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string* name : matches_)
        addItem(QString::fromUtf8(*name)); // invalid bytes show as replacement characters
}

void FileList::showEvent(QShowEvent* event)
{
    if (stale_)
        Fill();
    QListWidget::showEvent(event);
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // A key that leaves the current row where it was, such as Down on the last file, raises no
    // click.
    if (currentRow() != before && currentRow() >= 0)
        RaiseClick();
}

void FileList::RaiseClick()
{
    if (Click)
        Click();
}
