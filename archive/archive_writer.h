#pragma once

// Builds archives and disc images with the archive library's own writer, for
// the tests, the benchmarks and the fuzzer's seeds. Not part of the program.

#include <cstdint>
#include <string>
#include <vector>

namespace archive_fixture {

using Bytes = std::vector<std::uint8_t>;

// zip_encrypted: deflated, every member encrypted with the passphrase "secret".
// iso9660_zisofs: each file compressed (the reader unpacks it, as Linux does).
enum class Format { iso9660, iso9660_zisofs, zip_stored, zip_deflated, zip_encrypted, sevenzip, tar, tar_gz, tar_bz2,
                    tar_xz };

// A member: a regular file with `bytes` and then `zeros` zero bytes (which
// are not held in memory), or a directory when `directory` is set.
struct Entry {
    std::string path;
    Bytes bytes;
    bool directory = false;
    std::size_t zeros = 0;
    // A link instead: symbolic to `link` as stored, or a hard link to the
    // member at that path.
    std::string link = {};
    bool hardLink = false;
};

Bytes WriteArchive(Format format, const std::vector<Entry>& entries);

// A compression layer, made by the writer's filter of that name (gzip at
// its fastest level, so that long runs of zeros are made quickly).
enum class Layer { gzip, bzip2, xz, zstd };

// The archive under `layers`, the first applied first: {gzip, xz} is a
// .tar.gz.xz of a tar.
Bytes WriteArchive(Format format, const std::vector<Entry>& entries, const std::vector<Layer>& layers);

// `plain` under one more layer.
Bytes Compress(Layer layer, const Bytes& plain);

// A zip of one member (as WriteArchive makes it) whose central directory
// gives its local header the names `more` too, after its own, as some
// archivers store names that share one member's data.
Bytes WithSharedNames(const Bytes& zip, const std::vector<std::string>& more);

// The same, written to `path`, with holes where whole pages of zeros would
// be (an image of a tree with large samples then takes little room);
// throws std::system_error on failure.
void WriteArchiveFile(const std::string& path, Format format, const std::vector<Entry>& entries);

} // namespace archive_fixture
