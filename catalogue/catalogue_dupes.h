#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Database;

struct DupeCopy {
    std::string volume;
    std::string path; // its bytes
};

// Files whose catalogues are the same: the same size, the same objects in
// the same order with the same numbers, types, names and lengths.
struct DupeGroup {
    std::int64_t size = 0;
    std::int64_t objects = 0;
    std::vector<DupeCopy> copies; // by volume and path
};

// Every group of two or more copies of K2000 files of at least `minSize`
// bytes, the largest groups first (then the largest files).
std::vector<DupeGroup> FindDupes(Database& db, std::int64_t minSize);
