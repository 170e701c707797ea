#pragma once

#include "platform/directory_cache.h"
#include "windows/toolkit/twips_placement.h"

#include <QListWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DirectoryList;

// The files of one directory whose names match a pattern (letter case
// ignored). Selecting a file, by mouse or keyboard, raises the click event.
class FileList : public QListWidget, public TwipsPlacement {
public:
    // Reads through a directory cache of its own until UseDirectories gives
    // it the run's shared one.
    explicit FileList(QWidget* parent);
    ~FileList() override;
    void UseDirectories(DirectoryCache& directories);

    const std::string& Pattern() const { return pattern_; }
    void SetPattern(const std::string& pattern) { pattern_ = pattern; }

    const std::string& Path() const { return view_->Path(); }
    // Re-reads the directory (unless it is unchanged since it was read);
    // throws std::system_error when it cannot be read, and then keeps what
    // it had.
    void SetPath(const std::string& path);
    // Lists the directory that `dir` shows, from the read that `dir` made.
    void SetPath(const DirectoryList& dir);
    // Lists the matching ones of `entries`, as a sweep read them, as the files of `path`.
    void Show(std::string path, std::shared_ptr<const DirectoryEntries> entries);

    int ListCount() const { return static_cast<int>(matches_.size()); }
    const std::string& List(int index) const { return *matches_[static_cast<std::size_t>(index)]; } // 0-based
    // The selected file's name without directory; empty when none is selected.
    std::string FileName() const;

    std::function<void()> Click;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Match();
    void Fill();
    void RaiseClick();

    std::string pattern_ = "*.*";
    std::unique_ptr<DirectoryCache> own_;
    std::unique_ptr<DirectoryView> view_;
    std::vector<const std::string*> matches_; // into the view's entries
    bool stale_ = true;
};
