#pragma once

#include "platform/directory_entries.h"
#include "windows/drives.h"
#include "windows/twips_placement.h"

#include <QListWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

// A classic directory box: the path's ancestors from the root down, then the
// subdirectories of the path. Opening an entry (double click or Enter) makes
// it the path.
class DirectoryList : public QListWidget, public TwipsPlacement {
public:
    DirectoryList(Drives& drives, QWidget* parent);

    const std::string& Path() const { return path_; }
    // Re-reads the directory `path` and raises the change event; throws
    // std::system_error when it cannot be read, and then keeps the path it had.
    void SetPath(const std::string& path);
    // The same for the current directory of the drive with this drive text;
    // where that directory has gone, the drive's root.
    void SetDrive(const std::string& driveText);

    int ListCount() const { return static_cast<int>(entries_->subdirectories.size()); }
    std::string List(int index) const; // full path of subdirectory `index`, 0-based
    const Subdirectory& Entry(int index) const { return entries_->subdirectories[static_cast<std::size_t>(index)]; }

    std::function<void()> Change;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Entries = std::shared_ptr<const DirectoryEntries>;
    struct Cached {
        DirectoryIdentity identity;
        Entries entries;
    };
    Entries Read(const std::string& path);
    void Fill();
    void Open(QListWidgetItem* item);

    Drives& drives_;
    std::string path_;
    Entries entries_ = std::make_shared<DirectoryEntries>();
    std::map<std::string, Cached> cache_; // the path and its ancestors only
    bool stale_ = true;
};
