#pragma once

#include "archive/forward_source.h"
#include "krz/byte_source.h"
#include "krz/krz_file.h"

#include <cstdint>
#include <memory>
#include <vector>

class ArchiveInput;
struct z_stream_s;

// The data of a member that the archive library has found in the
// archive's file (an ISO 9660 image's file, a zip's member stored as it is
// or deflated), read straight from the file where the library found it, by
// any thread: so members load on several threads while the library passes
// on to the next headers. Only the bytes the load asks for are read (and
// inflated, by zlib, whose tables for a block are quicker made than
// ISA-L's: a member's first block is most of what is inflated); nothing of
// the archive library is used, and its checks of a member's data (a zip's
// checksum) are only ever made at the data's end, which a load never
// reaches.
struct LocatedData {
    std::int64_t offset = 0; // of the data's first byte in the file
    std::int64_t size = 0;   // the member's size as the library gives it
    bool deflated = false;
};

// Stored data: a window on the file's bytes. Throws std::system_error
// where the file ends before the data does.
class StoredMember final : public ByteSource {
public:
    StoredMember(const ArchiveInput& input, const LocatedData& data) : input_(input), data_(data) {}
    std::int64_t Size() override { return data_.size; }
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

private:
    const ArchiveInput& input_;
    LocatedData data_;
};

// One thread's inflater, used for one member after another.
class RawInflater {
public:
    RawInflater();
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

private:
    friend class InflatedMember;
    std::unique_ptr<z_stream_s> stream_;
    bool ready_ = false;           // inflateInit2 succeeded
    std::vector<std::uint8_t> in_; // compressed bytes read, not all inflated yet
};

// Deflated data, inflated as far as the bytes asked for need; the
// compressed bytes are read in blocks that start small and grow. Throws
// std::system_error when the data cannot be inflated (the archive
// library's reading then says why).
class InflatedMember final : public ForwardSource {
public:
    InflatedMember(const ArchiveInput& input, const LocatedData& data, RawInflater& inflater);
    std::int64_t Size() override { return data_.size; }
    std::size_t FirstRead() const override;

private:
    std::size_t Pull(std::uint8_t* out, std::size_t count) override;
    void Refill();

    const ArchiveInput& input_;
    LocatedData data_;
    RawInflater& inflater_;
    std::int64_t read_ = 0;     // compressed bytes read so far
    std::size_t nextRead_;      // how many the next read takes
    bool inputEnded_ = false;   // the file ended
    bool ended_ = false;        // the deflated stream ended
};

// Loads the member at `data` into `file` (named later by the caller),
// inflating with `inflater`, made here at the first deflated member; true
// when it reads as a sound K2000 file. A member that does not (a file of
// another kind, a damaged one, data the library unpacks otherwise, as a
// compressed ISO file), or whose bytes cannot be read or inflated, is for
// the archive library to load, as it reads it: so every reading of an
// archive lists each member alike, whichever thread loads it.
bool LoadLocated(const ArchiveInput& input, const LocatedData& data, std::unique_ptr<RawInflater>& inflater,
                 KRZFile& file);
