#pragma once

// The trees the benchmarks walk, all made in one home so that the window,
// krz, the walkers and the archive reader see the same bytes. A tree is made
// once per home: under a name of its own, then renamed into place, so a tree
// left half made by an interrupted run is made again.

#include "krz_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench_trees {

// The bytes of every .KRZ file of the trees: three objects, 2 KiB of samples.
const fixture::Bytes& FileBytes();
// The same three objects without samples: the start of the files of the
// sample trees below.
const fixture::Bytes& HeadBytes();

// Where the trees are: $KRZ_BENCH_TREES when set (`./dev bench` gives its
// programs one, so they make each tree once), else a folder of this process
// removed at exit.
const std::filesystem::path& Home();

// Sets the times of every directory of the tree at `root` to `secondsAgo`
// seconds before now. A library on a drive was not written a moment ago,
// and a directory changed within the last seconds is read with more care
// (see DirectoryCache); 0 makes the tree look as if made just now.
void SetDirectoryTimes(const std::filesystem::path& root, int secondsAgo);
inline constexpr int kHourOld = 3600;

// The paths of the files of a tree of `directories` directories, ten .KRZ
// files in each, a hundred directories to a bank: "bankB/dirD/FILEF.KRZ".
std::vector<std::string> TreeFiles(int directories);

// 20,000 .KRZ files in 2,000 directories in 20 banks, an hour old.
std::filesystem::path FileTree();
// A second copy of it whose times the benchmarks set to now before each run
// (SetDirectoryTimes(root, 0)): a tree made seconds before.
std::filesystem::path FreshFileTree();
// 1,000,000 .KRZ files in 100,000 directories in 1,000 banks, an hour old:
// about 4 GB, made in a minute or two.
std::filesystem::path MillionFileTree();
// The files of FileTree's layout in `directories` directories, each
// HeadBytes() and then `sampleBytes` of samples that are holes (so 20,000
// files of 1 MiB take 80 MB), an hour old.
std::filesystem::path SampleTree(int directories, std::size_t sampleBytes);

// A chain of `depth` directories named "level", one .KRZ file in each (or
// none), an hour old; made relative to each level, as its paths outgrow
// what the system takes.
std::filesystem::path Chain(int depth, bool files = true);
// One directory with `subdirectories` empty subdirectories, an hour old.
std::filesystem::path WideTree(int subdirectories);
// 10,000 .KRZ files in one directory, for `krz list`.
std::vector<std::string> ListFiles();

} // namespace bench_trees
