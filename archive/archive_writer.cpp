#include "archive/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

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

void Check(struct archive* a, int status)
{
    if (status < ARCHIVE_WARN) {
        const char* reason = archive_error_string(a);
        throw std::runtime_error(std::string("archive writer: ") + (reason ? reason : "failed"));
    }
}

WriterHandle NewWriter(Format format)
{
    WriterHandle a(archive_write_new());
    struct archive* w = a.get();
    switch (format) {
    case Format::iso9660:
        Check(w, archive_write_set_format_iso9660(w));
        // No 300 KiB of zeros after the image: seeds and test images stay small.
        Check(w, archive_write_set_format_option(w, "iso9660", "pad", nullptr));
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
        archive_entry_set_filetype(entry.get(), member.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), member.directory ? 0755 : 0644);
        archive_entry_set_mtime(entry.get(), 946684800, 0);
        archive_entry_set_size(entry.get(), member.directory ? 0 : static_cast<la_int64_t>(member.bytes.size()));
        Check(w, archive_write_header(w, entry.get()));
        if (!member.directory && !member.bytes.empty()
            && archive_write_data(w, member.bytes.data(), member.bytes.size()) < 0)
            Check(w, ARCHIVE_FATAL);
    }
    Check(w, archive_write_close(w));
}

la_ssize_t Append(struct archive*, void* client, const void* buffer, std::size_t length)
{
    auto* out = static_cast<Bytes*>(client);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + length);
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

void WriteArchiveFile(const std::string& path, Format format, const std::vector<Entry>& entries)
{
    const auto a = NewWriter(format);
    if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK)
        throw std::system_error(archive_errno(a.get()) ? archive_errno(a.get()) : EIO, std::generic_category(), path);
    WriteEntries(a.get(), entries);
}

} // namespace archive_fixture
