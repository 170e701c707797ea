#pragma once

#include "archive/forward_source.h"

#include <cstdint>
#include <string>
#include <vector>

struct archive;
class ArchiveInput;

// The data of the archive member that `archive` is positioned at, as a
// ByteSource for KRZFile: a forward-only stream over archive_read_data, so
// that only the bytes up to the last one asked for are decompressed.
//
// A member whose size the archive does not store (a zip read without its
// central directory) is read through once to learn its size; its first
// kHeadLimit bytes are kept to serve the reads.
//
// Given the input the archive reads from, the source hands the library
// the member's data in pieces no larger than the bytes asked for need: a
// zip's reader checks a member's checksum over every byte it is handed,
// and inflates as far as the input it holds reaches (up to 256 KiB at
// once). Pieces as large as the bytes asked for (for data stored as it
// is), or too small to inflate to more than them, keep both to about the
// bytes the load asks for.
class MemberSource : public ForwardSource {
public:
    static constexpr std::int64_t kHeadLimit = 4 << 20;

    struct Pieces {
        ArchiveInput* input; // none: the library takes what it reads
        bool stored;         // the data is stored as it is, not compressed
    };

    MemberSource(struct archive* archive, bool sizeKnown, std::int64_t size, Pieces pieces = {nullptr, false});

    std::int64_t Size() override;
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    // Each byte taken passes through the library (copied, and for a zip
    // checked or inflated): the header first, then the area alone.
    std::size_t FirstRead() const override;

    // Why the last read failed, in the archive library's words; empty when
    // nothing failed. `Fatal` tells whether the archive cannot go on.
    const std::string& Failure() const { return failure_; }
    bool Fatal() const { return fatal_; }

private:
    std::size_t Pull(std::uint8_t* out, std::size_t count) override;
    std::size_t Take(std::uint8_t* out, std::size_t count);
    void ReadWholeMember();

    struct archive* archive_;
    Pieces pieces_;
    bool sizeKnown_;
    std::int64_t size_;
    bool ended_ = false;
    bool headOnly_ = false; // the member was read through; reads are served from head_
    std::vector<std::uint8_t> head_; // a member of unstored size: its first bytes
    std::string failure_;
    bool fatal_ = false;
};
