#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file that each line of the sweep list belongs to, kept beside the list
// so that a line's file is known without parsing its text: a file's line and
// its summary and object lines know its path; the other lines know none.
class LineFiles {
public:
    void Clear()
    {
        files_.clear();
        lines_.clear();
        next_.clear();
        nextKept_ = false;
    }

    // The file whose lines come next; kept once one of them is listed.
    void NextFile(std::string path)
    {
        next_ = std::move(path);
        nextKept_ = false;
    }
    // The list has gained a line: one of the next file's (`ofFile`), the
    // line of its object `object` (1-based; 0 for the file's own lines), or
    // one belonging to no file.
    void Add(bool ofFile, std::int32_t object = 0)
    {
        if (!ofFile) {
            lines_.push_back({-1, 0});
            return;
        }
        if (!nextKept_) {
            files_.push_back(std::move(next_));
            nextKept_ = true;
        }
        lines_.push_back({static_cast<std::int32_t>(files_.size() - 1), object});
    }

    // The files that have lines in the list.
    std::size_t Files() const { return files_.size(); }

    // The path of the file that line `index` belongs to; nullptr for none.
    const std::string* Path(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= lines_.size() || lines_[static_cast<std::size_t>(index)].file < 0)
            return nullptr;
        return &files_[static_cast<std::size_t>(lines_[static_cast<std::size_t>(index)].file)];
    }
    // The object whose line `index` is; 0 for other lines.
    std::int32_t Object(int index) const
    {
        return Path(index) ? lines_[static_cast<std::size_t>(index)].object : 0;
    }

private:
    struct Line {
        std::int32_t file;   // index into files_, or -1
        std::int32_t object; // the object's index in its file's catalogue, or 0
    };
    std::vector<std::string> files_; // in the order of their first line
    std::vector<Line> lines_;
    std::string next_;      // the next file's path, not yet in files_
    bool nextKept_ = false; // it is files_.back() already
};
