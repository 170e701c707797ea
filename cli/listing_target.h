#pragma once

#include <memory>
#include <string>

// Where `krz sweep` writes its listing: stdout, or the file given with -o.
// A regular file (or a new one) is written as a temporary file beside it
// that replaces it only by Commit, so that a failed or interrupted sweep
// leaves the old file exactly as it was; the temporary file is removed on
// every other way out, also by every signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, ...). Anything else
// (/dev/null, a FIFO) is written directly.
class ListingTarget {
public:
    // Throws std::system_error (without the path) when FILE cannot be opened.
    // Must be made before other threads start, which then inherit the
    // blocked signals that the temporary file's guard waits for.
    explicit ListingTarget(const std::string& path);
    ~ListingTarget();
    ListingTarget(const ListingTarget&) = delete;
    ListingTarget& operator=(const ListingTarget&) = delete;

    int Fd() const { return fd_; }
    // FILE as given; empty for stdout.
    const std::string& Name() const { return path_; }
    // The listing is complete: the temporary file, synced to disk, replaces
    // FILE; a directly written file is closed. Throws WriteError.
    void Commit();

private:
    class InterruptGuard;

    std::string path_;
    std::string target_;    // the file that is replaced (a link's target)
    std::string temporary_; // empty when FILE is written directly
    int fd_ = 1;
    std::unique_ptr<InterruptGuard> guard_;
};
