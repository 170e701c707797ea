#include "platform/directory_walk.h"

#include "platform/path_rules.h"
#include "platform/sweep_guard.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A subdirectory is never a link here (the guard refuses those): O_NOFOLLOW
// keeps a link swapped in meanwhile from leading the walk elsewhere.
constexpr int kSubdirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Files and subdirectories as ReadDirectoryEntries picks them: the entry's
// type decides when it can, a stat through links otherwise.
void Classify(int fd, const dirent& entry, std::string_view filePattern, ArchiveNamePredicate archiveName,
              std::vector<std::string>& files, std::vector<WalkSubdirectory>& subdirectories)
{
    const std::string_view name = entry.d_name;
    if (name == "." || name == "..")
        return;
    const unsigned char type = entry.d_type;
    const bool directory = type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
    const bool file = type != DT_DIR && !filePattern.empty() && MatchesPattern(name, filePattern);
    const bool archive = type != DT_DIR && !file && archiveName && archiveName(name);
    if (type == DT_REG) {
        if (file)
            files.emplace_back(name);
        else if (archive)
            subdirectories.push_back({{std::string(name)}, 0, true});
        return;
    }
    if (!directory && !file && !archive)
        return;
    struct stat info {};
    if (::fstatat(fd, entry.d_name, &info, 0) != 0)
        return; // a dangling link, or an entry that vanished meanwhile
    if (S_ISDIR(info.st_mode) && directory) {
        WalkSubdirectory sub{{std::string(name), type == DT_LNK, static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)}};
        if (::faccessat(fd, entry.d_name, R_OK | X_OK, 0) != 0)
            sub.refused = errno != 0 ? errno : EACCES;
        subdirectories.push_back(std::move(sub));
    } else if (S_ISREG(info.st_mode) && file) {
        files.emplace_back(name); // only regular files: a FIFO named *.KRZ could block
    } else if (S_ISREG(info.st_mode) && archive) {
        subdirectories.push_back({{std::string(name), type == DT_LNK}, 0, true});
    }
}

class Walk {
public:
    Walk(const std::string& root, std::string_view filePattern, ArchiveNamePredicate archiveName, WalkVisitor& visitor,
         std::size_t openBudget)
        : filePattern_(filePattern), archiveName_(archiveName), visitor_(visitor),
          budget_(std::max<std::size_t>(openBudget, 2)), guard_(root), path_(root)
    {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), root);
        if (const int error = Enter(fd, {}))
            throw std::system_error(error, std::generic_category(), root);
    }

    void Run()
    {
        if (!visitor_.Directory(path_, levels_.back().dir, files_))
            return;
        while (!levels_.empty()) {
            Level& top = levels_.back();
            if (top.next == top.subdirectories.size()) {
                Leave();
                continue;
            }
            const WalkSubdirectory sub = top.subdirectories[top.next++]; // a copy: entering moves the levels
            if (!sub.archive && !guard_.MayEnter(sub.entry))
                continue;
            const std::size_t parentLength = path_.size();
            const std::size_t depth = levels_.size();
            if (path_.back() != '/')
                path_ += '/'; // in place: a deep path is not copied per directory
            path_ += sub.entry.name;
            if (!(sub.archive ? VisitArchive(sub) : Descend(sub)))
                return;
            if (levels_.size() == depth)
                path_.resize(parentLength); // not entered
        }
    }

private:
    struct Level {
        std::string name; // below the parent; empty for the root
        std::size_t pathLength = 0;
        std::shared_ptr<DirectoryHandle> dir; // null once closed for the budget
        std::vector<WalkSubdirectory> subdirectories;
        std::size_t next = 0;
    };

    // Opens and reads the subdirectory whose path path_ now holds.
    bool Descend(const WalkSubdirectory& sub)
    {
        if (sub.refused)
            return visitor_.Unreadable(path_, sub.refused, true);
        int error = Reopen(levels_.size() - 1);
        const int fd = error ? -1 : ::openat(levels_.back().dir->Fd(), sub.entry.name.c_str(), kSubdirectoryFlags);
        if (!error && fd < 0)
            error = errno;
        if (!error)
            error = Enter(fd, sub.entry.name);
        if (error)
            return visitor_.Unreadable(path_, error, false);
        return visitor_.Directory(path_, levels_.back().dir, files_);
    }

    // Hands the archive whose path path_ now holds to the visitor, with its
    // directory open.
    bool VisitArchive(const WalkSubdirectory& sub)
    {
        if (const int error = Reopen(levels_.size() - 1))
            return visitor_.Unreadable(path_, error, false);
        return visitor_.Archive(path_, levels_.back().dir, sub.entry.name);
    }

    // Reads the directory open as `fd` into a new level; takes the descriptor.
    int Enter(int fd, const std::string& name)
    {
        auto dir = std::make_shared<DirectoryHandle>(fd);
        files_.clear();
        std::vector<WalkSubdirectory> subdirectories;
        if (const int error = ReadDirectoryAt(fd, filePattern_, files_, subdirectories, archiveName_))
            return error;
        levels_.push_back({name, path_.size(), std::move(dir), std::move(subdirectories), 0});
        Opened();
        return 0;
    }

    void Leave()
    {
        Close(levels_.back());
        levels_.pop_back();
        if (!levels_.empty())
            path_.resize(levels_.back().pathLength);
        firstOpen_ = std::min(firstOpen_, std::max<std::size_t>(levels_.size(), 1));
    }

    // Makes level `at` open again, opening each closed level between it and
    // its nearest open ancestor (the root is never closed).
    int Reopen(std::size_t at)
    {
        if (levels_[at].dir)
            return 0;
        std::size_t open = at;
        while (!levels_[open].dir)
            --open;
        for (std::size_t i = open + 1; i <= at; ++i) {
            const int fd = ::openat(levels_[i - 1].dir->Fd(), levels_[i].name.c_str(), kSubdirectoryFlags);
            if (fd < 0)
                return errno;
            levels_[i].dir = std::make_shared<DirectoryHandle>(fd);
            firstOpen_ = std::min(firstOpen_, i);
            Opened(i);
        }
        return 0;
    }

    // Counts a newly opened level and closes the shallowest ones (other than
    // the root and `keep`) beyond the budget: the deepest are needed soonest.
    void Opened(std::size_t keep = 0)
    {
        ++open_;
        while (open_ > budget_ && firstOpen_ < levels_.size()) {
            Level& level = levels_[firstOpen_];
            if (level.dir && firstOpen_ != keep && firstOpen_ + 1 != levels_.size())
                Close(level);
            else if (!level.dir)
                ++firstOpen_;
            else
                break;
        }
    }

    void Close(Level& level)
    {
        if (level.dir) {
            level.dir.reset();
            --open_;
        }
    }

    std::string_view filePattern_;
    ArchiveNamePredicate archiveName_;
    WalkVisitor& visitor_;
    std::size_t budget_;
    SweepGuard guard_;
    std::string path_;
    std::vector<Level> levels_;
    std::vector<std::string> files_; // of the directory just entered
    std::size_t open_ = 0;
    std::size_t firstOpen_ = 1; // no open level other than the root lies above it
};

} // namespace

DirectoryHandle::~DirectoryHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int ReadDirectoryAt(int fd, std::string_view filePattern, std::vector<std::string>& files,
                    std::vector<WalkSubdirectory>& subdirectories, ArchiveNamePredicate archiveName)
{
    // The directory stream gets a descriptor of its own: `fd` stays open
    // for the *at calls after the stream is closed.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return errno;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return errno;
            break;
        }
        Classify(fd, *entry, filePattern, archiveName, files, subdirectories);
    }
    std::sort(subdirectories.begin(), subdirectories.end(),
              [](const WalkSubdirectory& a, const WalkSubdirectory& b) { return NameLess(a.entry.name, b.entry.name); });
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return 0;
}

void WalkDirectories(const std::string& root, std::string_view filePattern, WalkVisitor& visitor,
                     ArchiveNamePredicate archiveName, std::size_t openBudget)
{
    Walk(root, filePattern, archiveName, visitor, openBudget).Run();
}
