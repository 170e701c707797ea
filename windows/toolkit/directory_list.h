#pragma once

#include "platform/directory_cache.h"
#include "windows/toolkit/drives.h"
#include "windows/toolkit/twips_placement.h"

#include <QListWidget>

#include <functional>
#include <string>

// A classic directory box: the path's ancestors from the root down, then the
// subdirectories of the path. Opening an entry (double click or Enter) makes
// it the path. It reads through the run's directory cache; a list the user
// can see remembers its path as its drive's current directory, a hidden one
// (the sweep's enumerator) changes no drive's memory.
class DirectoryList : public QListWidget, public TwipsPlacement {
public:
    DirectoryList(Drives& drives, QWidget* parent);

    const std::string& Path() const { return view_.Path(); }
    // Re-reads the directory `path` (unless it is unchanged since it was
    // read) and raises the change event; throws std::system_error when it
    // cannot be read, and then keeps the path it had.
    void SetPath(const std::string& path);
    // Shows `entries`, as a sweep read them, as the directory `path`; reads nothing.
    void Show(std::string path, std::shared_ptr<const DirectoryEntries> entries);
    // The same for the current directory of the drive with this drive text;
    // where that directory has gone, the drive's root. The drives are read
    // again first: a drive no longer mounted throws, as an unreadable one does.
    void SetDrive(const std::string& driveText);

    int ListCount() const { return static_cast<int>(view_.Entries().subdirectories.size()); }
    std::string List(int index) const; // full path of subdirectory `index`, 0-based
    const Subdirectory& Entry(int index) const { return view_.Entries().subdirectories[static_cast<std::size_t>(index)]; }
    const DirectoryView& View() const { return view_; }

    std::function<void()> Change;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Shown() const { return isVisibleTo(window()); }
    void PathChanged();
    void Fill();
    void Open(QListWidgetItem* item);

    Drives& drives_;
    DirectoryView view_;
    bool stale_ = true;
};
