#pragma once

#include "platform/directory_entries.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/directory_reading.h"

// One subdirectory as a sweep meets it: `refused` holds the reason (errno)
// when the user may not enter or read it, which the directory lists leave out.
// `archive` marks a regular file that the walk treats as a subdirectory of
// its own name (an archive or disc image), sorted among the others.
struct WalkSubdirectory {
    Subdirectory entry;
    int refused = 0;
    bool archive = false;
};


// The entries of the open directory `fd` under the rules of ReadDirectoryEntries
// (same entries, same order), plus the subdirectories those rules leave out
// because they cannot be entered, plus the regular files (also through links)
// whose names `archiveName` accepts, among the subdirectories. Returns an
// errno value, 0 on success.
int ReadDirectoryAt(int fd, std::string_view filePattern, std::vector<std::string>& files,
                    std::vector<WalkSubdirectory>& subdirectories, ArchiveNamePredicate archiveName = nullptr);

// What a walk tells its user, in walk order.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // A directory entered, with the names of its matching files in list order;
    // `dir` is open for loading them. Returns false to end the walk.
    virtual bool Directory(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                           const std::vector<std::string>& files) = 0;
    // Whether the walk goes into the subdirectory (or archive) at `path`,
    // and so into all that lies below it; a visitor that needs only what
    // comes after some point in the walk lets it skip what lies before.
    virtual bool Wanted(const std::string& /*path*/) { return true; }
    // The directory at `path`, open as `fd`, is about to be read: a visitor
    // that keeps what the walk reads looks at its state here, before the read.
    virtual void Reading(const std::string& /*path*/, int /*fd*/) {}
    // What the walk read of that directory: its subdirectories in list order
    // (those the user may not enter marked `refused`), given just before
    // Directory.
    virtual void Read(const std::string& /*path*/, const std::vector<WalkSubdirectory>& /*subdirectories*/) {}
    // A directory that could not be opened or read (`refused`: that the user
    // may not enter, so that the lists leave it out). Returns false to end the walk.
    virtual bool Unreadable(const std::string& path, int error, bool refused) = 0;
    // An archive at `path`, named `name` in the directory open as `dir`, at
    // its place among the subdirectories. Returns false to end the walk.
    virtual bool Archive(const std::string& /*path*/, const std::shared_ptr<const DirectoryHandle>& /*dir*/,
                         const std::string& /*name*/)
    {
        return true;
    }
};

// The walk of a sweep from `root` down: depth first, a directory's own files
// before its subdirectories, both in list order; on the root's device only,
// following no link to a directory and entering no directory twice
// (SweepGuard). With `archiveName`, the files it accepts go to
// WalkVisitor::Archive in the order of the subdirectories. Each directory is opened relative to its parent. At most
// `openBudget` directories stay open for the walk (files still being
// loaded may hold more); one that was closed is opened again from its
// nearest open ancestor, together with the levels between, so that time
// stays linear in the depth of the tree. Throws std::system_error naming
// `root` when the root cannot be read.
void WalkDirectories(const std::string& root, std::string_view filePattern, WalkVisitor& visitor,
                     ArchiveNamePredicate archiveName = nullptr, std::size_t openBudget = 64);
