#pragma once

// The trees the sweep benchmarks walk, made once per run below a scratch
// folder: the same bytes for the window and for krz.

#include "krz_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace bench_trees {

inline const fixture::Bytes& FileBytes()
{
    static const auto bytes = fixture::KrzBytes(
        fixture::Layout::single_block, {{0x9001, 120, "Program"}, {0x9401, 200, "Keymap"}, {0x9801, 96, "Sample"}}, 2048);
    return bytes;
}

// Sets a directory's times an hour back: a library on a drive was not
// written a moment ago, and a directory changed within the last seconds is
// read with more care (see DirectoryCache).
inline void AgeDirectory(int fd)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::futimens(fd, times);
}

inline void AgeDirectory(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    AgeDirectory(fd);
    ::close(fd);
}

// 20,000 .KRZ files, ten in each of 2,000 directories in 20 banks.
inline std::filesystem::path FileTree(const std::filesystem::path& scratch)
{
    const std::filesystem::path root = scratch / "tree";
    if (!std::filesystem::exists(root))
        for (int d = 0; d < 2000; ++d) {
            const std::filesystem::path dir = root / ("bank" + std::to_string(d / 100)) / ("dir" + std::to_string(d));
            std::filesystem::create_directories(dir);
            for (int f = 0; f < 10; ++f)
                fixture::WriteFile((dir / ("FILE" + std::to_string(f) + ".KRZ")).string(), FileBytes());
        }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_directory())
            AgeDirectory(entry.path());
    AgeDirectory(root);
    return root;
}

// A chain of `depth` directories named "level", one .KRZ file in each (or
// none); made relative to each level, as its paths outgrow what the system
// takes.
inline std::filesystem::path Chain(const std::filesystem::path& scratch, int depth, bool files = true)
{
    const std::filesystem::path root = scratch / ((files ? "chain" : "empty_chain") + std::to_string(depth));
    if (!std::filesystem::exists(root)) {
        std::filesystem::create_directories(root);
        int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < depth; ++i) {
            ::mkdirat(dir, "level", 0755);
            AgeDirectory(dir);
            const int next = ::openat(dir, "level", O_RDONLY | O_DIRECTORY);
            ::close(dir);
            dir = next;
            if (files) {
                const int file = ::openat(dir, "FILE.KRZ", O_WRONLY | O_CREAT, 0644);
                [[maybe_unused]] const auto written = ::write(file, FileBytes().data(), FileBytes().size());
                ::close(file);
            }
            AgeDirectory(dir);
        }
        ::close(dir);
    }
    return root;
}

} // namespace bench_trees
