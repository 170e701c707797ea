/*
 * Makes archives from lists of entries with libarchive's writer, into a byte vector or a sparse
 * file. NewWriter sets the format and its own filters, a caller may add further layers, and only
 * then is the writer opened on a callback that receives the output; WriteEntries writes the
 * members and closes it. Format and filters have to be settled before the opening. A failing
 * library status ends in an exception. WithSharedNames works differently: it edits the bytes of a
 * finished zip.
 */
#include "archive/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace archive_fixture {

namespace {

struct WriterCloser {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
using WriterHandle = std::unique_ptr<struct archive, WriterCloser>;

// Warnings pass, as ARCHIVE_WARN itself is not below the limit; ARCHIVE_FAILED and ARCHIVE_FATAL
// throw with the reason stored in the writer.
void Check(struct archive* a, int status)
{
    if (status < ARCHIVE_WARN) {
        const char* reason = archive_error_string(a);
        throw std::runtime_error(std::string("archive writer: ") + (reason ? reason : "failed"));
    }
}

void AddLayer(struct archive* w, Layer layer)
{
    switch (layer) {
    case Layer::gzip:
        Check(w, archive_write_add_filter_gzip(w));
        Check(w, archive_write_set_filter_option(w, "gzip", "compression-level", "1"));
        break;
    case Layer::bzip2:
        Check(w, archive_write_add_filter_bzip2(w));
        break;
    case Layer::xz:
        Check(w, archive_write_add_filter_xz(w));
        break;
    case Layer::zstd:
        Check(w, archive_write_add_filter_zstd(w));
        break;
    }
}

WriterHandle NewWriter(Format format)
{
    WriterHandle a(archive_write_new());
    struct archive* w = a.get();
    switch (format) {
    case Format::iso9660:
    case Format::iso9660_zisofs:
        Check(w, archive_write_set_format_iso9660(w));
        // No 300 KiB of zeros after the image: seeds and test images stay small.
        Check(w, archive_write_set_format_option(w, "iso9660", "pad", nullptr));
        if (format == Format::iso9660_zisofs)
            Check(w, archive_write_set_format_option(w, "iso9660", "zisofs", "1"));
        break;
    case Format::zip_stored:
        Check(w, archive_write_set_format_zip(w));
        Check(w, archive_write_set_format_option(w, "zip", "compression", "store"));
        break;
    case Format::zip_deflated:
        Check(w, archive_write_set_format_zip(w));
        Check(w, archive_write_set_format_option(w, "zip", "compression", "deflate"));
        break;
    case Format::zip_encrypted:
        Check(w, archive_write_set_format_zip(w));
        Check(w, archive_write_set_format_option(w, "zip", "encryption", "zipcrypt"));
        Check(w, archive_write_set_passphrase(w, "secret"));
        break;
    case Format::sevenzip:
        Check(w, archive_write_set_format_7zip(w));
        break;
    case Format::tar:
        // The restricted variant keeps to plain ustar headers and adds pax records only for
        // entries that need them.
        Check(w, archive_write_set_format_pax_restricted(w));
        break;
    case Format::tar_gz:
        Check(w, archive_write_set_format_pax_restricted(w));
        Check(w, archive_write_add_filter_gzip(w));
        break;
    case Format::tar_bz2:
        Check(w, archive_write_set_format_pax_restricted(w));
        Check(w, archive_write_add_filter_bzip2(w));
        break;
    case Format::tar_xz:
        Check(w, archive_write_set_format_pax_restricted(w));
        Check(w, archive_write_add_filter_xz(w));
        break;
    }
    // One output block per write call: no padding beyond what the format needs.
    Check(w, archive_write_set_bytes_in_last_block(w, 1));
    return a;
}

void WriteEntries(struct archive* w, const std::vector<Entry>& entries)
{
    for (const auto& member : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.path.c_str());
        // A link carries no data, so it is done after its header. A non-empty link takes
        // precedence over the directory flag, the bytes and the zeros. A hard link is declared a
        // regular file and differs only by the target set on it.
        if (!member.link.empty()) {
            archive_entry_set_filetype(entry.get(), member.hardLink ? AE_IFREG : AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0644);
            if (member.hardLink)
                archive_entry_set_hardlink(entry.get(), member.link.c_str());
            else
                archive_entry_set_symlink(entry.get(), member.link.c_str());
            Check(w, archive_write_header(w, entry.get()));
            continue;
        }
        archive_entry_set_filetype(entry.get(), member.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), member.directory ? 0755 : 0644);
        // A constant instead of the clock, so this field is the same on each run.
        archive_entry_set_mtime(entry.get(), 946684800, 0);
        // The size goes into the header before any data, so it must equal what is written below: 3
        // bytes and 5 zeros are declared as 8.
        archive_entry_set_size(entry.get(),
                               member.directory ? 0 : static_cast<la_int64_t>(member.bytes.size() + member.zeros));
        Check(w, archive_write_header(w, entry.get()));
        // archive_write_data returns a count, or a negative value on failure. That is turned into
        // ARCHIVE_FATAL so that Check throws with the writer's own reason.
        if (!member.directory && !member.bytes.empty()
            && archive_write_data(w, member.bytes.data(), member.bytes.size()) < 0)
            Check(w, ARCHIVE_FATAL);
        // One shared block of 1 MiB serves every run of zeros, so a huge member needs no memory of
        // its size. A run of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        static const Bytes zeros(std::size_t{1} << 20);
        for (std::size_t left = member.directory ? 0 : member.zeros; left > 0;) {
            const std::size_t count = std::min(left, zeros.size());
            if (archive_write_data(w, zeros.data(), count) < 0)
                Check(w, ARCHIVE_FATAL);
            left -= count;
        }
    }
    // Closing writes the format's end records and flushes the filters. Done here, a failure is
    // thrown; left to WriterCloser, its status would be dropped.
    Check(w, archive_write_close(w));
}

// `client` is the Bytes given to archive_write_open. Returning the full length tells the library
// that nothing is left to hand over again.
la_ssize_t Append(struct archive*, void* client, const void* buffer, std::size_t length)
{
    auto* out = static_cast<Bytes*>(client);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + length);
    return static_cast<la_ssize_t>(length);
}

// A file written page by page, leaving out the pages that are all zeros.
struct SparseFile {
    int fd = -1;
    // Counts skipped pages too, so it is both the offset of the next byte and, at the end, the
    // file's full length.
    std::int64_t size = 0;
};

la_ssize_t WriteSparse(struct archive* a, void* client, const void* buffer, std::size_t length)
{
    constexpr std::int64_t kPage = 4096;
    auto& file = *static_cast<SparseFile*>(client);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::size_t done = 0; done < length;) {
        // Each piece ends at a page boundary of the file, not of the buffer. With size at 4000 and
        // 5000 bytes to write, the pieces are 96, 4096 and 808 bytes.
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length - done), kPage - file.size % kPage));
        const bool zero = std::all_of(bytes + done, bytes + done + count, [](std::uint8_t b) { return b == 0; });
        // A piece of zeros is passed over and leaves a hole, which reads back as zeros. pwrite
        // takes its offset explicitly, so no seek is needed after a hole.
        if (!zero && ::pwrite(file.fd, bytes + done, count, file.size) != static_cast<ssize_t>(count)) {
            archive_set_error(a, errno, "write failed");
            return -1;
        }
        file.size += static_cast<std::int64_t>(count);
        done += count;
    }
    return static_cast<la_ssize_t>(length);
}

} // namespace

Bytes WriteArchive(Format format, const std::vector<Entry>& entries)
{
    Bytes out;
    const auto a = NewWriter(format);
    Check(a.get(), archive_write_open(a.get(), &out, nullptr, Append, nullptr));
    WriteEntries(a.get(), entries);
    return out;
}

// A filter belonging to the format is added first and so stays innermost: tar_gz with the layer xz
// becomes xz around gzip around tar.
Bytes WriteArchive(Format format, const std::vector<Entry>& entries, const std::vector<Layer>& layers)
{
    Bytes out;
    const auto a = NewWriter(format);
    for (const Layer layer : layers) // the writer's last filter is the outermost
        AddLayer(a.get(), layer);
    Check(a.get(), archive_write_open(a.get(), &out, nullptr, Append, nullptr));
    WriteEntries(a.get(), entries);
    return out;
}

Bytes Compress(Layer layer, const Bytes& plain)
{
    WriterHandle a(archive_write_new());
    struct archive* w = a.get();
    // The raw format writes the one entry's data without any header, so the result is just the
    // compressed stream; the entry's name below is not stored.
    Check(w, archive_write_set_format_raw(w));
    AddLayer(w, layer);
    Check(w, archive_write_set_bytes_in_last_block(w, 1));
    Bytes out;
    Check(w, archive_write_open(w, &out, nullptr, Append, nullptr));
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), "data");
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(plain.size()));
    Check(w, archive_write_header(w, entry.get()));
    if (!plain.empty() && archive_write_data(w, plain.data(), plain.size()) < 0)
        Check(w, ARCHIVE_FATAL);
    Check(w, archive_write_close(w));
    return out;
}

// Adds a central directory entry for each name in `more`, copied from the existing one, so that
// all of them point at the same local header and data. The zip must hold exactly one entry:
// everything from the directory's start to the end record is taken as that entry.
Bytes WithSharedNames(const Bytes& zip, const std::vector<std::string>& more)
{
    const auto little = [&](std::size_t at, int width) {
        std::uint32_t value = 0;
        // Little-endian, so it starts at the highest byte: the bytes 34 12 (hex) give 0x12 and
        // then 0x1234. A position past the end throws through at().
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | zip.at(at + static_cast<std::size_t>(i));
        return value;
    };
    const auto put = [](Bytes& to, std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            to.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::uint8_t endSignature[] = {'P', 'K', 5, 6};
    // The last match is wanted, since a member's data may contain the same four bytes earlier in
    // the file.
    const auto found = std::find_end(zip.begin(), zip.end(), std::begin(endSignature), std::end(endSignature));
    if (found == zip.end())
        throw std::runtime_error("archive writer: not a zip");
    const auto end = static_cast<std::size_t>(found - zip.begin());
    const std::size_t directory = little(end + 16, 4);
    const std::size_t nameLength = little(directory + 28, 2);
    const Bytes first(zip.begin() + static_cast<std::ptrdiff_t>(directory), found);
    Bytes entries = first;
    for (const std::string& name : more) {
        // The fixed part of a directory entry is 46 bytes, followed by the name and then the extra
        // field and comment. Only the name is exchanged, so its length at offset 28 must be set
        // anew.
        Bytes entry(first.begin(), first.begin() + 46);
        entry.insert(entry.end(), name.begin(), name.end());
        entry.insert(entry.end(), first.begin() + 46 + static_cast<std::ptrdiff_t>(nameLength), first.end());
        put(entry, 28, static_cast<std::uint32_t>(name.size()), 2);
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    Bytes tail(found, zip.end());
    // Both entry counts and the directory's size change; its offset does not, as the directory
    // still starts at the same place. The counts are two bytes wide, so 1 + more.size() must not
    // exceed 65535.
    put(tail, 8, static_cast<std::uint32_t>(1 + more.size()), 2);
    put(tail, 10, static_cast<std::uint32_t>(1 + more.size()), 2);
    put(tail, 12, static_cast<std::uint32_t>(entries.size()), 4);
    Bytes out(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(directory));
    out.insert(out.end(), entries.begin(), entries.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void WriteArchiveFile(const std::string& path, Format format, const std::vector<Entry>& entries)
{
    SparseFile file;
    // O_TRUNC is essential to the sparse writing: pages of zeros are never written, so old
    // contents would show through in their place.
    file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    // Declared before the writer and so run after it: freeing an unclosed writer, as when an
    // exception passes, may still write to the descriptor.
    const std::unique_ptr<int, void (*)(int*)> closer(&file.fd, [](int* fd) { ::close(*fd); });
    const auto a = NewWriter(format);
    if (archive_write_open(a.get(), &file, nullptr, WriteSparse, nullptr) != ARCHIVE_OK)
        throw std::system_error(archive_errno(a.get()) ? archive_errno(a.get()) : EIO, std::generic_category(), path);
    WriteEntries(a.get(), entries);
    // WriteEntries has closed the writer, so the size is final. If the last of three full pages is
    // all zeros, writing stopped at 8192 and this extends the file to 12288.
    if (::ftruncate(file.fd, file.size) != 0) // the holes at the end
        throw std::system_error(errno, std::generic_category(), path);
}

} // namespace archive_fixture
