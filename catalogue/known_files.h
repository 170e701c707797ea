#pragma once

#include "catalogue/name_index.h"
#include "sweep/sweep_engine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Database;

// A file (or archive, or member) of a volume as it was catalogued.
struct KnownFile {
    std::int64_t id = 0;
    FileStamp stamp;         // a member's: its size only
    std::int64_t archive = 0; // a member's archive
    bool failed = false;     // catalogued with an error: read it again, whatever its stamp
    bool stampless = false;  // catalogued before the whole stamp was kept: read it again once

    // Whether the file, `now` as the sweep found it, is as it was catalogued.
    bool Unchanged(const FileStamp& now) const { return !failed && !stampless && stamp == now; }
};

// The files (or archives) of a volume at or below a path inside it, as they
// were catalogued, by path: read before a sweep, then looked up by the
// sweep's threads at once, and marked seen by the thread that takes its
// entries.
class KnownFiles {
public:
    enum class Of { files, archives, members }; // files on disk, archives, members of archives
    void Read(Database& db, Of what, std::int64_t volumeId, const std::string& prefix);

    // Null when `path` was not catalogued. Any thread.
    const KnownFile* Find(std::string_view path) const;
    // Marks the file at `path` seen in this sweep: null when it was not
    // catalogued; `before` tells whether it was seen already. One thread.
    const KnownFile* See(std::string_view path, bool& before);

    // Marks the file at `path`, if catalogued, as one that another comes in
    // place of (a member for a file on disk, or the other way round, when a
    // disc was added from its image before and mounted now). One thread.
    void Replace(std::string_view path);

    std::size_t Size() const { return files_.size(); }
    const KnownFile& At(std::size_t i) const { return files_[i]; }
    std::string_view Path(std::size_t i) const;
    bool Seen(std::size_t i) const { return seen_[i]; }
    bool Replaced(std::size_t i) const { return replaced_[i]; }

private:
    std::vector<KnownFile> files_;
    std::vector<std::size_t> ends_; // of each file's path in paths_
    std::string paths_;
    NameIndex index_;               // into files_
    std::vector<bool> seen_;        // the sweep's taking thread only
    std::vector<bool> replaced_;    // the same
};

// Whether `path` is `dir` or lies below it ("" holds every path).
bool Within(std::string_view path, std::string_view dir);
