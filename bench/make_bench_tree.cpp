// Makes the 20,000-file benchmark tree in $KRZ_BENCH_TREES (once), sets the
// times of its directories to SECONDS_AGO seconds before now, and prints
// its path: for measuring sweeps from outside (bench/syscalls_per_file).
//   KRZ_BENCH_TREES=DIR make_bench_tree SECONDS_AGO
#include "bench_trees.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const char* home = std::getenv("KRZ_BENCH_TREES");
    if (argc != 2 || !home || !*home) {
        std::cerr << "usage: KRZ_BENCH_TREES=DIR make_bench_tree SECONDS_AGO\n";
        return 2;
    }
    const auto root = bench_trees::FileTree();
    bench_trees::SetDirectoryTimes(root, std::atoi(argv[1]));
    std::cout << root.string() << '\n';
    return 0;
}
