// The least a sweep must do, as the anchor of `krz sweep`: every .KRZ file
// below DIR opened, its first 4 KiB read, closed; nothing printed but a count.
//
//   floor_walker [-j N] [--shared-table] DIR
//     N threads (default: one per core) take directories from one queue:
//     openat and fdopendir per directory, openat, pread 4 KiB and close per
//     file, relative to the directory. Each thread first gets a descriptor
//     table of its own (unshare(CLONE_FILES)), so that opening and closing
//     take no lock shared with the other threads; --shared-table leaves
//     them one table, as threads have by default. A refused unshare falls
//     back to the shared table and says so on stderr.
//     --walk-only opens no file: the walk alone, every .KRZ name counted
//     (the anchor of `krz sweep --no-summary --no-objects`).
//   floor_walker --iterator DIR
//     One thread: the directories walked by std::filesystem's recursive
//     iterator, each file opened by its whole path.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sched.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool IsKrz(const char* name)
{
    const std::size_t length = std::char_traits<char>::length(name);
    return length >= 4 && ::strcasecmp(name + length - 4, ".krz") == 0;
}

// 4 KiB of the file `name` in the directory open as `dir`; false when it
// cannot be opened.
bool ReadStart(int dir, const char* name)
{
    char buffer[4096];
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    [[maybe_unused]] const ssize_t bytes = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    return true;
}

// The directories not yet read, shared by every thread; a thread that finds
// it empty waits until another adds to it or every thread is waiting.
class DirectoryQueue {
public:
    explicit DirectoryQueue(std::string root) : waiting_{std::move(root)} {}

    // The next directory to read; false when the walk is over.
    bool Take(std::string& dir)
    {
        std::unique_lock hold(lock_);
        wake_.wait(hold, [this] { return !waiting_.empty() || busy_ == 0; });
        if (waiting_.empty())
            return false;
        dir = std::move(waiting_.back());
        waiting_.pop_back();
        ++busy_;
        return true;
    }
    // The subdirectories found in the directory taken last, which is done.
    void Done(std::vector<std::string>& found)
    {
        {
            const std::lock_guard hold(lock_);
            for (std::string& dir : found)
                waiting_.push_back(std::move(dir));
            --busy_;
        }
        found.clear();
        wake_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::string> waiting_; // written by every thread under lock_
    std::size_t busy_ = 0;             // threads reading a directory; written by every thread under lock_
};

void Work(DirectoryQueue& queue, bool ownTable, bool walkOnly, std::atomic<std::size_t>& files,
          std::atomic<bool>& refused)
{
    if (ownTable && ::unshare(CLONE_FILES) != 0)
        refused = true;
    std::string path;
    std::vector<std::string> found;
    std::size_t read = 0;
    while (queue.Take(path)) {
        const int fd = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                }
                if (type == DT_DIR)
                    found.push_back(path + "/" + name);
                else if (type == DT_REG && IsKrz(name) && (walkOnly || ReadStart(fd, name)))
                    ++read;
            }
            ::closedir(dir);
        } else if (fd >= 0) {
            ::close(fd);
        }
        queue.Done(found);
    }
    files += read;
}

std::size_t WalkQueue(const std::string& root, unsigned threads, bool ownTable, bool walkOnly)
{
    DirectoryQueue queue(root);
    std::atomic<std::size_t> files{0};   // added to by each thread as it ends
    std::atomic<bool> refused{false};    // set by any thread whose unshare failed
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] { Work(queue, ownTable, walkOnly, files, refused); });
    for (std::thread& thread : pool)
        thread.join();
    if (refused)
        std::cerr << "floor_walker: unshare(CLONE_FILES) refused; the threads share one descriptor table\n";
    return files;
}

std::size_t WalkIterator(const std::string& root)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && IsKrz(entry.path().filename().c_str()) &&
            ReadStart(AT_FDCWD, entry.path().c_str()))
            ++files;
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool ownTable = true;
    bool iterator = false;
    bool walkOnly = false;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-j" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (word == "--shared-table")
            ownTable = false;
        else if (word == "--iterator")
            iterator = true;
        else if (word == "--walk-only")
            walkOnly = true;
        else if (root.empty() && !word.starts_with("-"))
            root = word;
        else {
            root.clear();
            break;
        }
    }
    if (root.empty()) {
        std::cerr << "usage: floor_walker [-j N] [--shared-table] [--walk-only] DIR\n       floor_walker --iterator DIR\n";
        return 2;
    }
    const std::size_t files = iterator ? WalkIterator(root) : WalkQueue(root, threads, ownTable, walkOnly);
    std::cout << files << " files read\n";
    return files > 0 ? 0 : 1;
}
