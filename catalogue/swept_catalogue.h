#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class KRZFile;

// A file's catalogue as the catalogue takes it from a sweep: its totals and
// its objects with their names already in UTF-8 and hashed, packed in one
// string by the thread that read the file, so that the thread writing the
// catalogue does nothing per object but look its name up. The
// "(Invalid Stuff)" entry that ends a damaged catalogue is not an object
// here: `Damaged` stands for it.
class SweptCatalogue {
public:
    // Packs `krz` into `bytes`.
    static void Pack(const KRZFile& krz, std::string& bytes);

    SweptCatalogue() = default;
    explicit SweptCatalogue(std::string bytes) : bytes_(std::move(bytes)) {}
    // Nothing was read (a file with an error, or not read at all).
    bool Empty() const { return bytes_.empty(); }
    // The bytes it holds.
    std::size_t Size() const { return bytes_.size(); }

    bool Valid() const;
    bool FarmFile() const;
    bool Damaged() const;
    std::int64_t SizeOfFile() const;
    std::int64_t SizeOfObjects() const;
    std::int64_t SizeOfSamples() const;
    int ObjectCount() const;
    // What tells this file's objects from other files': the same for every
    // file with the same objects (numbers, types, names and lengths in
    // order), and only for those.
    std::string_view ObjectBytes() const { return std::string_view(bytes_).substr(std::min(bytes_.size(), kHeaderBytes)); }
    // FNV-1a (64 bits) of each object's number, type, name and length in
    // order (ContentHash in swept_catalogue.cpp): the catalogue's `hash` of
    // a file's contents, the same in every krz.
    std::int64_t ContentHash() const;

    struct Object {
        std::int64_t number = 0;
        std::int64_t length = 0;
        std::string_view type; // its name, "Program", ...
        std::string_view name; // UTF-8
        std::size_t nameHash = 0; // std::hash of `name`
    };
    // Calls `visit(const Object&)` for each object in the file's order.
    template <class Visit> void ForEachObject(Visit&& visit) const
    {
        std::size_t at = kHeaderBytes;
        Object object;
        while (at < bytes_.size()) {
            at = Read(at, object);
            visit(object);
        }
    }

private:
    static constexpr std::size_t kHeaderBytes = 1 + 3 * 8 + 4 + 8;
    std::size_t Read(std::size_t at, Object& object) const;

    std::string bytes_;
};

// The hash of a list of objects (what ContentHash gives), made one object
// at a time.
class ContentHasher {
public:
    void Add(std::int64_t number, std::string_view type, std::string_view name, std::int64_t length)
    {
        Add(number);
        Add(type);
        Add(name);
        Add(length);
    }
    std::int64_t Value() const { return static_cast<std::int64_t>(hash_); }

private:
    void Add(std::string_view bytes)
    {
        for (const char c : bytes)
            Byte(static_cast<unsigned char>(c));
        Add(std::int64_t{-1}); // ends the text, so that "ab"+"c" and "a"+"bc" differ
    }
    void Add(std::int64_t value)
    {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint64_t>(value >> (8 * i)) & 0xFF);
    }
    void Byte(std::uint64_t byte)
    {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};
