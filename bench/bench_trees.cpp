/*
 * Makes trees of .KRZ files on disk and hands out their paths. Each tree function gives Made a
 * name and a lambda that fills a folder, and Made runs the lambda only when the home has no tree
 * of that name. File contents come from two byte blocks, built once and shared by all writers.
 * Adding an entry to a directory updates its modification time, so the times are set back after
 * the entries are made.
 */
#include "bench_trees.h"

#include "bench_dir.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bench_trees {

namespace {

// Built with the program's other statics, so FileBytes and HeadBytes, which read it, must not be
// called from another file's static initialisers.
const std::vector<fixture::Object> kObjects = {{0x9001, 120, "Program"}, {0x9401, 200, "Keymap"}, {0x9801, 96, "Sample"}};

void Check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::system_error(errno, std::generic_category(), what);
}

timespec Ago(int seconds)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= seconds;
    return now;
}

void SetTimes(int fd, int secondsAgo)
{
    const timespec times[2] = {Ago(secondsAgo), Ago(secondsAgo)};
    Check(::futimens(fd, times) == 0, "futimens");
}

void SetTimes(const fs::path& dir, int secondsAgo)
{
    const timespec times[2] = {Ago(secondsAgo), Ago(secondsAgo)};
    Check(::utimensat(AT_FDCWD, dir.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, dir.string());
}

// Every directory of the tree at `root`, the root last.
std::vector<fs::path> DirectoriesOf(const fs::path& root)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.symlink_status().type() == fs::file_type::directory)
            found.push_back(entry.path());
    found.push_back(root);
    return found;
}

// Makes the tree `name` in the home by `make` (which fills the folder it is
// given and sets its times) unless it is there, then returns its path.
template <typename Make>
fs::path Made(const std::string& name, Make make)
{
    // Each caller's lambda has its own type and so its own copy of this lock: two calls for one
    // tree wait for each other, while FileTree and FreshFileTree may build at the same time.
    static std::mutex lock; // benchmarks of one program may run on several threads
    const std::lock_guard hold(lock);
    const fs::path root = Home() / name;
    // Only the name is tested, so a tree in a shared home stays in use after the bytes or the
    // layout here change, until it is removed or renamed.
    if (!fs::exists(root)) {
        const fs::path partial = Home() / (name + ".partial");
        fs::remove_all(partial);
        fs::create_directories(partial);
        make(partial);
        fs::rename(partial, root);
        SetTimes(root, kHourOld); // the rename may have touched it
    }
    return root;
}

// FileBytes(), or HeadBytes() and `holes` bytes of samples that are holes.
void WriteKrz(int dirFd, const std::string& name, std::size_t holes = 0)
{
    const fixture::Bytes& bytes = holes > 0 ? HeadBytes() : FileBytes();
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, name);
    // ftruncate lengthens the file past what was written, and the added part reads as zeros;
    // without holes the size stays as it is.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(bytes.size() + holes)) == 0;
    ::close(fd);
    Check(written, name);
}

// Directories `first` to `last` (exclusive) of a file tree below `root`.
void MakeDirectories(const fs::path& root, int first, int last, std::size_t holes)
{
    for (int d = first; d < last; ++d) {
        const fs::path dir = root / ("bank" + std::to_string(d / 100)) / ("dir" + std::to_string(d));
        fs::create_directories(dir);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(fd >= 0, dir.string());
        for (int f = 0; f < 10; ++f)
            WriteKrz(fd, "FILE" + std::to_string(f) + ".KRZ", holes);
        ::close(fd);
    }
}

// A file tree of `directories` directories, made on a few threads.
void MakeFileTree(const fs::path& root, int directories, std::size_t holes = 0)
{
    // One thread per 2,000 directories, four at most: 100,000 give 50, cut to 4, with a share of
    // 25,000 each. The share is rounded up so that no directory is left over.
    const int threads = std::clamp(directories / 2000, 1, 4);
    std::vector<std::thread> pool;
    const int share = (directories + threads - 1) / threads;
    std::atomic<bool> failed{false}; // set by any thread that could not make its share
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // An exception leaving a thread's function would end the program, so it becomes a flag
            // that is turned back into an exception after the join.
            try {
                MakeDirectories(root, t * share, std::min(directories, (t + 1) * share), holes);
            } catch (const std::exception&) {
                failed = true;
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    if (failed)
        throw std::runtime_error("cannot make the tree " + root.string());
    for (const fs::path& dir : DirectoriesOf(root))
        SetTimes(dir, kHourOld);
}

} // namespace

const fixture::Bytes& FileBytes()
{
    // Threads of MakeFileTree may get here together; one builds the local static while the others
    // wait.
    static const auto bytes = fixture::KrzBytes(fixture::Layout::single_block, kObjects, 2048);
    return bytes;
}

const fixture::Bytes& HeadBytes()
{
    static const auto bytes = fixture::KrzBytes(fixture::Layout::single_block, kObjects);
    return bytes;
}

const fs::path& Home()
{
    static const fs::path home = [] {
        if (const char* shared = std::getenv("KRZ_BENCH_TREES"); shared && *shared) {
            fs::create_directories(shared);
            return fs::path(shared);
        }
        // Static, so that the folder's owner outlives this lambda.
        static const BenchDir own("krz_bench_trees");
        return own.path();
    }();
    return home;
}

void SetDirectoryTimes(const fs::path& root, int secondsAgo)
{
    // The directories of a tree are found once: setting the times of a tree
    // before each run must not read the whole tree again.
    static std::mutex lock;
    static std::map<fs::path, std::vector<fs::path>> directories; // written under `lock`
    std::vector<fs::path> found;
    {
        const std::lock_guard hold(lock);
        auto& known = directories[root];
        // Empty can only mean a root not seen before, as DirectoriesOf always adds the root
        // itself. Directories added to a known tree later are not picked up.
        if (known.empty())
            known = DirectoriesOf(root);
        found = known;
    }
    for (const fs::path& dir : found)
        SetTimes(dir, secondsAgo);
}

// Computed by the same arithmetic as in MakeDirectories, without reading the disk, so both must
// change together: directory 1234 and file 7 give bank12/dir1234/FILE7.KRZ.
std::vector<std::string> TreeFiles(int directories)
{
    std::vector<std::string> files;
    for (int d = 0; d < directories; ++d)
        for (int f = 0; f < 10; ++f)
            files.push_back("bank" + std::to_string(d / 100) + "/dir" + std::to_string(d) + "/FILE" + std::to_string(f) +
                            ".KRZ");
    return files;
}

fs::path FileTree()
{
    return Made("tree", [](const fs::path& root) { MakeFileTree(root, 2000); });
}

fs::path FreshFileTree()
{
    return Made("fresh_tree", [](const fs::path& root) { MakeFileTree(root, 2000); });
}

fs::path MillionFileTree()
{
    return Made("million_tree", [](const fs::path& root) { MakeFileTree(root, 100000); });
}

fs::path SampleTree(int directories, std::size_t sampleBytes)
{
    // Both sizes are in the name, or Made would take a tree of other sizes for this one.
    return Made("samples" + std::to_string(directories) + "_" + std::to_string(sampleBytes),
                [&](const fs::path& root) { MakeFileTree(root, directories, sampleBytes); });
}

fs::path Chain(int depth, bool files)
{
    return Made((files ? "chain" : "empty_chain") + std::to_string(depth), [&](const fs::path& root) {
        int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(dir >= 0, root.string());
        // At depth 2,000 the path below the root is 12,000 bytes, past Linux's limit of 4,096, so
        // each level is reached from its parent's descriptor. The parent is then closed, so at
        // most two are open at once.
        for (int i = 0; i < depth; ++i) {
            Check(::mkdirat(dir, "level", 0755) == 0, "level");
            // Making the subdirectory undid the times set at the end of the round before; the
            // deepest level, which gets none, keeps those.
            SetTimes(dir, kHourOld);
            const int next = ::openat(dir, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
            dir = next;
            Check(dir >= 0, "level");
            if (files)
                WriteKrz(dir, "FILE.KRZ");
            SetTimes(dir, kHourOld);
        }
        ::close(dir);
    });
}

fs::path WideTree(int subdirectories)
{
    return Made("wide" + std::to_string(subdirectories), [&](const fs::path& root) {
        for (int d = 0; d < subdirectories; ++d) {
            fs::create_directories(root / ("sub" + std::to_string(d)));
            SetTimes(root / ("sub" + std::to_string(d)), kHourOld);
        }
        SetTimes(root, kHourOld);
    });
}

std::vector<std::string> ListFiles()
{
    const fs::path dir = Made("list", [](const fs::path& root) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(fd >= 0, root.string());
        for (int i = 0; i < 10000; ++i)
            WriteKrz(fd, "FILE" + std::to_string(i) + ".KRZ");
        ::close(fd);
    });
    // Built from the names alone, so the list is the same whether the files were made now or
    // found; unlike the paths of TreeFiles, these include the home.
    std::vector<std::string> files;
    for (int i = 0; i < 10000; ++i)
        files.push_back((dir / ("FILE" + std::to_string(i) + ".KRZ")).string());
    return files;
}

} // namespace bench_trees
