#pragma once

#include "windows/twips_placement.h"

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

// The files of one directory whose names match a pattern (letter case
// ignored). Selecting a file, by mouse or keyboard, raises the click event.
class FileList : public QListWidget, public TwipsPlacement {
public:
    explicit FileList(QWidget* parent);

    const std::string& Pattern() const { return pattern_; }
    void SetPattern(const std::string& pattern) { pattern_ = pattern; }

    const std::string& Path() const { return path_; }
    // Re-reads the directory; throws std::system_error when it cannot be
    // read, and then keeps what it had.
    void SetPath(const std::string& path);

    int ListCount() const { return static_cast<int>(files_.size()); }
    const std::string& List(int index) const { return files_[static_cast<std::size_t>(index)]; } // 0-based
    // The selected file's name without directory; empty when none is selected.
    std::string FileName() const;

    std::function<void()> Click;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void RaiseClick();

    std::string pattern_ = "*.*";
    std::string path_;
    std::vector<std::string> files_;
    bool stale_ = true;
};
