#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The names of a zip that share one member's data. A zip's central
// directory may give several names the same local header; the archive
// library lists only the first of them and drops the others without a word,
// so they are read here from the central directory itself, to list the
// member under each of its names as unpacking it would.
class ZipAliases {
public:
    // `read(offset, count)` gives up to `count` bytes of the archive at
    // `offset`; `size` is its length. A zip this cannot make sense of (no end
    // record, ZIP64, names in a legacy code page) simply has no aliases.
    using Reader = std::function<std::string(std::int64_t offset, std::size_t count)>;
    static ZipAliases Read(const Reader& read, std::int64_t size);

    // The other names of the member the library lists as `name`; nullptr for none.
    const std::vector<std::string>* Of(const std::string& name) const;
    // How many members the central directory lists (each of its members
    // once); 0 when it could not be read.
    std::size_t Members() const { return members_; }

private:
    std::map<std::string, std::vector<std::string>> aliases_;
    std::size_t members_ = 0;
};
