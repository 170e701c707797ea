#pragma once

// Builds archives and disc images with the archive library's own writer, for
// the tests, the benchmarks and the fuzzer's seeds. Not part of the program.

#include <cstdint>
#include <string>
#include <vector>

namespace archive_fixture {

using Bytes = std::vector<std::uint8_t>;

// zip_encrypted: deflated, every member encrypted with the passphrase "secret".
enum class Format { iso9660, zip_stored, zip_deflated, zip_encrypted, sevenzip, tar, tar_gz, tar_bz2, tar_xz };

// A member: a regular file with `bytes`, or a directory when `directory` is set.
struct Entry {
    std::string path;
    Bytes bytes;
    bool directory = false;
};

Bytes WriteArchive(Format format, const std::vector<Entry>& entries);

// The same, written to `path`; throws std::system_error on failure.
void WriteArchiveFile(const std::string& path, Format format, const std::vector<Entry>& entries);

} // namespace archive_fixture
