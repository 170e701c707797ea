#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts by their bytes, each with the number it was added with: open
// addressing over one array of 16-byte slots, the texts' bytes (each after
// its length in LEB128 bytes) in one buffer, so that the million lookups of
// an add cost a probe and a compare each. The caller gives each text's hash
// (std::hash of its bytes), made elsewhere.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::uint32_t Find(std::string_view text, std::size_t hash) const
    {
        if (slots_.empty())
            return kNone;
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.value == kNone)
                return kNone;
            if (slot.hash == hash && Text(slot) == text)
                return slot.value;
        }
    }
    // `text` must not be in yet.
    void Add(std::string_view text, std::size_t hash, std::uint32_t value)
    {
        if (2 * (count_ + 1) > slots_.size())
            Resize(slots_.empty() ? 1024 : 2 * slots_.size());
        const Slot slot{hash, static_cast<std::uint32_t>(bytes_.size()), value};
        std::size_t size = text.size();
        for (; size >= 0x80; size >>= 7)
            bytes_ += static_cast<char>((size & 0x7F) | 0x80);
        bytes_ += static_cast<char>(size);
        bytes_.append(text);
        Place(slot);
        ++count_;
    }
    // Room for `count` texts in all, so that adding them moves none.
    void Reserve(std::size_t count)
    {
        std::size_t size = 1024;
        while (size < 2 * count)
            size *= 2;
        if (size > slots_.size())
            Resize(size);
    }
    void Clear()
    {
        slots_.clear();
        bytes_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t offset = 0; // of the text's length in bytes_
        std::uint32_t value = kNone;
    };
    std::string_view Text(const Slot& slot) const
    {
        std::size_t at = slot.offset, size = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at++]);
            size |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return std::string_view(bytes_).substr(at, size);
    }
    void Place(const Slot& slot)
    {
        std::size_t at = slot.hash & (slots_.size() - 1);
        while (slots_[at].value != kNone)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = slot;
    }
    void Resize(std::size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.value != kNone)
                Place(slot);
    }

    std::vector<Slot> slots_; // a power of two of them, at most half full
    std::string bytes_;
    std::size_t count_ = 0;
};
