#include "archive/archive_reader.h"

#include "archive/archive_input.h"
#include "archive/archive_or_image.h"
#include "archive/archive_names.h"
#include "archive/member_source.h"
#include "archive/zip_aliases.h"
#include "platform/path_rules.h"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Consecutive failed or retried headers after which an archive is given up.
constexpr int kMaxHeaderFailures = 16;
// How often an archive is opened again to go on past a member that the
// library could not read and after which it reads nothing more.
constexpr int kMaxReopenings = 8;
// Directories a member path may have; deeper ones are reported, not walked.
constexpr std::size_t kMaxPathDepth = 256;

struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveCloser>;

std::string Reason(struct archive* a, const char* fallback)
{
    if (archive_errno(a) == ENOMEM)
        return "out of memory"; // the library's own words for it vary
    const char* text = archive_error_string(a);
    return text && *text ? text : fallback;
}

// Member names reach us as UTF-8 whatever the program's locale: the library
// converts names to the thread's character set, and in the "C" locale it
// cannot convert a zip's or 7z's non-ASCII names at all. So the thread reads
// archives under C.UTF-8 and goes back to its own locale afterwards.
class Utf8Names {
public:
    Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (utf8_)
            previous_ = uselocale(utf8_);
    }
    ~Utf8Names()
    {
        if (utf8_) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The formats and filters we read. Only ones the library decodes itself:
// no external programs, and no format (such as mtree) that reads other files.
ArchiveHandle NewReader()
{
    ArchiveHandle a(archive_read_new());
    if (!a)
        throw std::bad_alloc();
    archive_read_support_format_iso9660(a.get());
    archive_read_support_format_zip(a.get()); // seekable, or streamable when the central directory is gone
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_lha(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_zstd(a.get());
    return a;
}

// Opens a fresh reader on the archive's input; the library's status.
using Opener = std::function<int(ArchiveHandle&)>;

class ArchivePass {
public:
    ArchivePass(const ArchiveInput& input, Opener open, ArchiveHandle a, const std::string& shownPath, int depth)
        : input_(input), open_(std::move(open)), handle_(std::move(a)), a_(handle_.get()), shownPath_(shownPath),
          depth_(depth), tree_(shownPath)
    {
    }

    // Everything read before memory runs out stays in the tree, followed by
    // the archive's error.
    ArchiveDirectory Run()
    {
        try {
            Pass();
        } catch (const std::bad_alloc&) {
            tree_.AddError({shownPath_, "out of memory"});
        }
        return tree_.Finish();
    }

private:
    void Pass()
    {
        int failures = 0;
        int reopenings = 0;
        std::size_t headers = 0; // headers taken so far, failed ones included
        for (;;) {
            struct archive_entry* entry = nullptr;
            const int r = archive_read_next_header(a_, &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r == ARCHIVE_FATAL) {
                tree_.AddError({shownPath_, Reason(a_, "the archive is damaged")});
                break;
            }
            if (r == ARCHIVE_RETRY || r == ARCHIVE_FAILED) {
                if (++failures >= kMaxHeaderFailures) {
                    tree_.AddError({shownPath_, Reason(a_, "the archive is damaged")});
                    break;
                }
                if (r == ARCHIVE_FAILED) {
                    ++headers;
                    tree_.AddError({shownPath_, Reason(a_, "a member's header is damaged")});
                }
                continue;
            }
            failures = 0;
            ++headers;
            // A member the library failed on leaves it unable to read on;
            // a fresh reader skips to the member after it.
            if (!Entry(entry) && (++reopenings > kMaxReopenings || !SkipTo(headers)))
                break;
        }
    }

    // Opens the archive again and passes `headers` headers without reading
    // their data; false (with the reason recorded) when that fails.
    bool SkipTo(std::size_t headers)
    {
        if (open_(handle_) != ARCHIVE_OK) {
            tree_.AddError({shownPath_, Reason(handle_.get(), "the archive cannot be opened again")});
            return false;
        }
        a_ = handle_.get();
        int retries = 0;
        while (headers > 0) {
            struct archive_entry* entry = nullptr;
            const int r = archive_read_next_header(a_, &entry);
            if (r == ARCHIVE_RETRY && ++retries < kMaxHeaderFailures)
                continue;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN && r != ARCHIVE_FAILED) {
                if (r != ARCHIVE_EOF)
                    tree_.AddError({shownPath_, Reason(a_, "the archive is damaged")});
                return false;
            }
            --headers;
        }
        return true;
    }

    // Handles one member; false when the archive cannot go on.
    bool Entry(struct archive_entry* entry)
    {
        if (archive_entry_filetype(entry) != AE_IFREG)
            return true; // directories, links and devices hold no file of their own
        if (archive_entry_hardlink(entry) && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) == 0))
            return true; // another name for a member listed before: its data is not here again
        const char* stored = archive_entry_pathname_utf8(entry);
        if (!stored)
            stored = archive_entry_pathname(entry);
        if (!stored) {
            tree_.AddError({shownPath_, "a member's name cannot be read: skipped"});
            return true;
        }
        std::string memberPath = MemberPath(stored);
        std::vector<std::string> aliases = KrzAliases(stored);
        if (!IsKrzName(LastComponent(memberPath)) && !aliases.empty()) {
            memberPath = aliases.front(); // the member is a .KRZ file under another of its names
            aliases.erase(aliases.begin());
        }
        const std::string name = LastComponent(memberPath);
        const bool krz = IsKrzName(name);
        if (!krz && !IsArchiveName(name))
            return true;
        const std::string shown = tree_.PathOf(memberPath);
        if (std::count(memberPath.begin(), memberPath.end(), '/') > static_cast<std::ptrdiff_t>(kMaxPathDepth)) {
            tree_.AddError({shown, "the member lies too many directories deep"});
            return true;
        }
        if (archive_entry_is_encrypted(entry)) {
            if (krz)
                tree_.AddMember(memberPath, {name, shown, {}, "the member is encrypted"});
            else
                tree_.AddError({shown, "the archive is encrypted"});
            return true;
        }
        return krz ? Member(entry, memberPath, name, shown, aliases) : Nested(entry, memberPath, shown);
    }

    // The other .KRZ names of the member stored as `stored` (as MemberPath
    // gives them), when the archive is a zip whose names share data.
    std::vector<std::string> KrzAliases(const char* stored)
    {
        if (archive_format(a_) != ARCHIVE_FORMAT_ZIP)
            return {};
        if (!zipAliases_)
            zipAliases_ = ZipAliases::Read(
                [this](std::int64_t offset, std::size_t count) { return input_.ReadAt(offset, count); },
                input_.Size());
        std::vector<std::string> names;
        if (const auto* others = zipAliases_->Of(stored))
            for (const std::string& other : *others)
                if (const std::string path = MemberPath(other); IsKrzName(LastComponent(path)))
                    names.push_back(path);
        return names;
    }

    // Loads a .KRZ member, listed as `memberPath` and as each of `aliases`.
    bool Member(struct archive_entry* entry, const std::string& memberPath, const std::string& name,
                const std::string& shown, const std::vector<std::string>& aliases)
    {
        ArchiveMember member{name, shown, {}, {}};
        MemberSource source(a_, archive_entry_size_is_set(entry) != 0, archive_entry_size(entry));
        bool goOn = true;
        try {
            member.file.Load(shown, source);
        } catch (const std::system_error& e) {
            member.file = KRZFile();
            member.error = source.Failure().empty() ? e.code().message() : source.Failure();
            goOn = !source.Fatal();
        }
        for (const std::string& alias : aliases) {
            ArchiveMember copy = member;
            copy.name = LastComponent(alias);
            copy.path = tree_.PathOf(alias);
            if (copy.error.empty())
                copy.file.FileName = copy.path;
            tree_.AddMember(alias, std::move(copy));
        }
        tree_.AddMember(memberPath, std::move(member));
        return goOn;
    }

    bool Nested(struct archive_entry* entry, const std::string& memberPath, const std::string& shown)
    {
        if (depth_ >= kMaxDepth) {
            tree_.AddError({shown, "an archive nested more than four deep: skipped"});
            return true;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kNestedLimit) {
            tree_.AddError({shown, "an archive inside an archive larger than 256 MiB: skipped"});
            return true;
        }
        std::vector<std::uint8_t> bytes;
        try {
            if (archive_entry_size_is_set(entry))
                bytes.reserve(static_cast<std::size_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)));
            std::array<std::uint8_t, 65536> chunk;
            for (;;) {
                const la_ssize_t n = archive_read_data(a_, chunk.data(), chunk.size());
                if (n == 0)
                    break;
                if (n < 0) {
                    tree_.AddError({shown, Reason(a_, "the archive cannot be read")});
                    return n != ARCHIVE_FATAL;
                }
                if (std::ssize(bytes) + n > kNestedLimit) {
                    tree_.AddError({shown, "an archive inside an archive larger than 256 MiB: skipped"});
                    return true;
                }
                bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
            }
        } catch (const std::bad_alloc&) {
            tree_.AddError({shown, "out of memory"}); // the archive goes on past it
            return true;
        }
        auto inner = ReadArchiveOrImageBytes(shown, bytes, depth_ + 1);
        tree_.AddArchive(memberPath, std::move(inner.root));
        return true;
    }

    const ArchiveInput& input_;
    std::optional<ZipAliases> zipAliases_; // read at the first member of a zip
    Opener open_;
    ArchiveHandle handle_;
    struct archive* a_;
    std::string shownPath_;
    int depth_;
    ArchiveTreeBuilder tree_;
};

// Whether the bytes begin as gzip, bzip2, xz or zstd data do.
bool CompressionMagic(const std::string& start)
{
    for (const std::string_view magic : {std::string_view("\x1F\x8B", 2), std::string_view("BZh"),
                                         std::string_view("\xFD" "7zXZ\0", 6), std::string_view("\x28\xB5\x2F\xFD")})
        if (start.compare(0, magic.size(), magic) == 0)
            return true;
    return false;
}

ArchiveListing ReadFrom(ArchiveInput& input, const std::string& shownPath, int depth)
{
    const Utf8Names names;
    Opener open = [&input](ArchiveHandle& a) {
        a = NewReader();
        return input.Open(a.get());
    };
    ArchiveHandle a;
    ArchiveListing listing;
    if (open(a) != ARCHIVE_OK) {
        ArchiveTreeBuilder tree(shownPath);
        tree.AddError({shownPath, Reason(a.get(), "not an archive that can be read")});
        listing.root = tree.Finish();
        listing.recognised = IsArchiveName(LastComponent(shownPath)) || CompressionMagic(input.ReadAt(0, 6));
        return listing;
    }
    listing.opened = listing.recognised = true;
    listing.root = ArchivePass(input, std::move(open), std::move(a), shownPath, depth).Run();
    return listing;
}

} // namespace

ArchiveListing ReadArchive(const std::string& path)
{
    ArchiveInput input(path);
    return ReadFrom(input, path, 1);
}

ArchiveListing ReadArchiveAt(int dirFd, const std::string& name, const std::string& shownPath)
{
    ArchiveInput input(dirFd, name, shownPath);
    return ReadFrom(input, shownPath, 1);
}

ArchiveListing ReadArchiveBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth)
{
    ArchiveInput input(bytes);
    return ReadFrom(input, shownPath, depth);
}
