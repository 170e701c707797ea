#pragma once

// The tree the catalogue's benchmarks share, made once per home of the
// trees (bench_trees::Home): 200,000 .KRZ files holding 1,000,000 objects,
// each file one of 40,000 distinct sets and every set on five "discs", as a
// library of copies is, with object names as sample libraries have them;
// and its catalogue, made by `krz catalogue add` (which puts a new one in
// place once it is whole).

#include <cstdint>
#include <filesystem>
#include <string>

namespace catalogue_tree {

inline constexpr int kFiles = 200000;
inline constexpr int kSets = 40000;

// Where the tree, its catalogue and what the benchmarks write lie.
const std::filesystem::path& Scratch();
// The tree's root, made on the first call.
const std::string& Tree();
// The objects the tree holds.
std::int64_t Objects();
// The tree's catalogue, made on the first call by the krz at `krz`.
const std::string& Catalogue(const std::string& krz);

} // namespace catalogue_tree
