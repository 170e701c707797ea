#include "platform/directory_walk.h"

#include "platform/directory_chain.h"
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
        : filePattern_(filePattern), archiveName_(archiveName), visitor_(visitor), chain_(openBudget), guard_(root),
          path_(root)
    {
        int error = chain_.OpenRoot(root);
        if (!error)
            error = Read();
        if (error)
            throw std::system_error(error, std::generic_category(), root);
    }

    void Run()
    {
        if (!visitor_.Directory(path_, dir_, files_))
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
            if (!visitor_.Wanted(path_)) {
                path_.resize(parentLength);
                continue;
            }
            if (!(sub.archive ? VisitArchive(sub) : Descend(sub)))
                return;
            if (levels_.size() == depth)
                path_.resize(parentLength); // not entered
        }
    }

private:
    // What is left to do in one directory of the chain.
    struct Level {
        std::size_t pathLength = 0;
        std::vector<WalkSubdirectory> subdirectories;
        std::size_t next = 0;
    };

    // Opens and reads the subdirectory whose path path_ now holds.
    bool Descend(const WalkSubdirectory& sub)
    {
        if (sub.refused)
            return visitor_.Unreadable(path_, sub.refused, true);
        int error = chain_.Enter(sub.entry.name, sub.entry.device, sub.entry.inode);
        if (!error && (error = Read()))
            chain_.Leave();
        if (error)
            return visitor_.Unreadable(path_, error, false);
        return visitor_.Directory(path_, dir_, files_);
    }

    // Hands the archive whose path path_ now holds to the visitor, with its
    // directory open.
    bool VisitArchive(const WalkSubdirectory& sub)
    {
        int error = 0;
        const auto dir = chain_.Deepest(error);
        if (!dir)
            return visitor_.Unreadable(path_, error, false);
        return visitor_.Archive(path_, dir, sub.entry.name);
    }

    // Reads the chain's deepest directory into a new level.
    int Read()
    {
        int error = 0;
        dir_ = chain_.Deepest(error);
        if (!dir_)
            return error;
        files_.clear();
        std::vector<WalkSubdirectory> subdirectories;
        visitor_.Reading(path_, dir_->Fd());
        if ((error = ReadDirectoryAt(dir_->Fd(), filePattern_, files_, subdirectories, archiveName_)))
            return error;
        visitor_.Read(path_, subdirectories);
        levels_.push_back({path_.size(), std::move(subdirectories), 0});
        return 0;
    }

    void Leave()
    {
        levels_.pop_back();
        // The parent is needed open again only when it has subdirectories left.
        chain_.Leave(!levels_.empty() && levels_.back().next < levels_.back().subdirectories.size());
        if (!levels_.empty())
            path_.resize(levels_.back().pathLength);
    }

    std::string_view filePattern_;
    ArchiveNamePredicate archiveName_;
    WalkVisitor& visitor_;
    DirectoryChain chain_;
    SweepGuard guard_;
    std::string path_;
    std::vector<Level> levels_;
    std::shared_ptr<const DirectoryHandle> dir_; // of the directory just entered,
    std::vector<std::string> files_;             // and its files
};

} // namespace


int ReadDirectoryAt(int fd, std::string_view filePattern, std::vector<std::string>& files,
                    std::vector<WalkSubdirectory>& subdirectories, ArchiveNamePredicate archiveName)
{
    // The directory stream gets a descriptor of its own, opened anew so that
    // it reads from the start however often `fd` was read before; `fd`
    // stays open for the *at calls after the stream is closed.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
