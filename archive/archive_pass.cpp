#include "archive/archive_pass.h"

#include "archive/archive_names.h"
#include "archive/archive_or_image.h"
#include "archive/archive_reader.h"
#include "archive/member_source.h"
#include "platform/path_rules.h"
#include "text/utf8.h"

#include <langinfo.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace archive_pass {

void Closer::operator()(struct archive* a) const { archive_read_free(a); }

Failure FailureOf(struct archive* a, const char* fallback)
{
    if (archive_errno(a) == ENOMEM)
        return SystemFailure(ENOMEM); // the library's own words for it vary
    const char* text = archive_error_string(a);
    return {FailureKind::damagedArchive, text && *text ? text : fallback};
}

Utf8Names::Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
{
    if (utf8_)
        previous_ = uselocale(utf8_);
}

Utf8Names::~Utf8Names()
{
    if (utf8_) {
        uselocale(previous_);
        freelocale(utf8_);
    }
}

// Only formats the library decodes itself: no external programs, and no
// format (such as mtree) that reads other files.
Handle NewReader(Formats formats)
{
    Handle a(archive_read_new());
    if (!a)
        throw std::bad_alloc();
    archive_read_support_format_iso9660(a.get());
    if (formats == Formats::seekable) {
        archive_read_support_format_zip_seekable(a.get());
        return a;
    }
    archive_read_support_format_zip(a.get()); // seekable, or streamable when the central directory is gone
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_lha(a.get());
    return a;
}

Opener OpenerOn(ArchiveStream& stream, Formats formats)
{
    return [&stream, formats](Handle& a) {
        a = NewReader(formats);
        return stream.Open(a.get());
    };
}

namespace {

// Consecutive failed or retried headers after which an archive is given up.
constexpr int kMaxHeaderFailures = 16;
// How often an archive is opened again to go on past a member that the
// library could not read and after which it reads nothing more.
constexpr int kMaxReopenings = 8;
// Directories a member path may have; deeper ones are reported, not walked.
constexpr std::size_t kMaxPathDepth = 256;
// A zip's header is handed to the library in pieces this small, so that it
// holds few bytes of the member's data when that is read (see MemberSource).
constexpr std::size_t kHeaderPiece = 64;
// A zip's header whose member the library does not read is read in a
// block this small.
constexpr std::size_t kPassRead = 512;

class Pass {
public:
    // Into `tree` when given, else into records.
    Pass(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, int depth, Selection selection,
         std::shared_ptr<const ZipAliases> aliases, ArchiveTreeBuilder* tree, const Locate* locate = nullptr)
        : stream_(stream), input_(stream.Input()), plain_(!stream.Layered()), zipAliases_(std::move(aliases)),
          open_(std::move(open)), handle_(std::move(a)), a_(handle_.get()), shownPath_(shownPath), depth_(depth),
          selection_(selection), tree_(tree), locate_(locate),
          utf8Locale_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    {
    }

    // Everything read before memory runs out stays, followed by the archive's error.
    PassResult Run()
    {
        try {
            Headers();
        } catch (const std::bad_alloc&) {
            if (!Trouble())
                Error(SystemFailure(ENOMEM));
        }
        input_.LimitPieces(0);
        return std::move(result_);
    }

private:
    void Headers()
    {
        int failures = 0;
        int reopenings = 0;
        const std::size_t end = selection_.End();
        while (headers_ < end) {
            PrepareHeader();
            struct archive_entry* entry = nullptr;
            const int r = archive_read_next_header(a_, &entry);
            inMember_ = r == ARCHIVE_OK || r == ARCHIVE_WARN;
            warned_ = r == ARCHIVE_WARN;
            if (r == ARCHIVE_EOF)
                break;
            if (r == ARCHIVE_FATAL) {
                if (!Trouble())
                    Error(Why(a_, "the archive is damaged"));
                break;
            }
            if (r == ARCHIVE_RETRY || r == ARCHIVE_FAILED) {
                if (Trouble())
                    break;
                if (++failures >= kMaxHeaderFailures) {
                    Error(Why(a_, "the archive is damaged"));
                    break;
                }
                if (r == ARCHIVE_FAILED) {
                    Error(FailureOf(a_, "a member's header is damaged"));
                    ++headers_;
                }
                continue;
            }
            failures = 0;
            zip_ = archive_format(a_) == ARCHIVE_FORMAT_ZIP;
            const std::size_t header = headers_++;
            if (!selection_.Has(header))
                continue;
            // A member the library failed on leaves it unable to read on;
            // a fresh reader skips to the member after it, unless the
            // stream was cut (it would be again).
            if (Entry(entry))
                continue;
            if (stream_.Failed()) {
                if (!Trouble())
                    Error(stream_.Failed());
                break;
            }
            if (Trouble() || ++reopenings > kMaxReopenings || !SkipTo(headers_))
                break;
        }
    }

    // A pass over some members leaves what it cannot handle alone to a
    // pass over the whole archive: true (and it is not clean) for such a pass.
    bool Trouble()
    {
        if (!selection_.inParts)
            return false;
        result_.clean = false;
        return true;
    }

    // The library's failure, or the stream's when the stream failed.
    Failure Why(struct archive* a, const char* fallback) const
    {
        return stream_.Failed() ? stream_.Failed() : FailureOf(a, fallback);
    }

    void Error(Failure failure) { Error(shownPath_, std::move(failure)); }
    void Error(const std::string& path, Failure failure)
    {
        if (tree_)
            tree_->AddError({path, std::move(failure)});
        else
            Keep({}, ArchiveError{path, std::move(failure)});
    }
    void Error(const std::string& path, FailureKind kind, std::string message) { Error(path, {kind, std::move(message)}); }
    void Error(FailureKind kind, std::string message) { Error(shownPath_, {kind, std::move(message)}); }

    void AddMember(const std::string& memberPath, ArchiveMember member)
    {
        if (tree_)
            tree_->AddMember(memberPath, std::move(member));
        else
            Keep(memberPath, std::move(member));
    }

    void AddArchive(const std::string& memberPath, ArchiveDirectory archive)
    {
        if (tree_)
            tree_->AddArchive(memberPath, std::move(archive));
        else
            Keep(memberPath, std::move(archive));
    }

    void AddLink(const std::string& memberPath, std::string target)
    {
        if (tree_)
            tree_->AddLink(memberPath, target);
        else
            Keep(memberPath, ArchiveLink{std::move(target)});
    }

    void Keep(const std::string& memberPath, std::variant<ArchiveMember, ArchiveDirectory, ArchiveError, ArchiveLink> item)
    {
        // The header being handled; an error of the archive's own comes after it.
        result_.records.push_back({headers_ > 0 ? headers_ - 1 : 0, memberPath, std::move(item)});
    }

    // A zip's next header: read in small pieces (whatever the library is
    // handed with it, it holds when the member is loaded), and in a small
    // block when the library is not to read the member's data. What is
    // left of the member before is skipped first, in whole blocks (a zip
    // read without its central directory passes a deflated member by
    // inflating it).
    void PrepareHeader()
    {
        if (!zip_ || !plain_)
            return;
        input_.LimitPieces(0);
        if (inMember_ && archive_read_data_skip(a_) != ARCHIVE_OK)
            return; // the next header says what failed
        input_.LimitPieces(kHeaderPiece);
        // The library's reading of a zip as a stream goes by the blocks it is
        // handed, so every pass hands them alike; one read by its central
        // directory has its members found in the file and read from there.
        input_.SetJumpRead(selection_.Has(headers_) && !input_.Sought() ? ArchiveInput::kHeadRead : kPassRead);
    }

    // Opens the archive again and passes `headers` headers without reading
    // their data; false (with the reason recorded) when that fails.
    bool SkipTo(std::size_t headers)
    {
        if (open_(handle_) != ARCHIVE_OK) {
            Error(Why(handle_.get(), "the archive cannot be opened again"));
            return false;
        }
        a_ = handle_.get();
        inMember_ = false; // the next header's reading skips what is left
        int retries = 0;
        while (headers > 0) {
            struct archive_entry* entry = nullptr;
            const int r = archive_read_next_header(a_, &entry);
            if (r == ARCHIVE_RETRY && ++retries < kMaxHeaderFailures)
                continue;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN && r != ARCHIVE_FAILED) {
                if (r != ARCHIVE_EOF)
                    Error(Why(a_, "the archive is damaged"));
                return false;
            }
            --headers;
        }
        return true;
    }

    // Handles one member; false when the archive cannot go on.
    bool Entry(struct archive_entry* entry)
    {
        const bool symbolic = archive_entry_filetype(entry) == AE_IFLNK;
        // Another name for a member listed before, its data not here again.
        const bool hard = archive_entry_hardlink(entry) &&
                          (!archive_entry_size_is_set(entry) || archive_entry_size(entry) == 0);
        if (symbolic || hard) {
            Link(entry, symbolic);
            return true;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            return true; // directories and devices hold no file of their own
        const char* stored = StoredName(entry);
        if (!stored) {
            Error(FailureKind::damagedArchive, "a member's name cannot be read: skipped");
            return true;
        }
        std::string memberPath = MemberPath(stored);
        std::vector<std::string> aliases = KrzAliases(stored);
        std::string name = LastComponent(memberPath);
        if (!IsKrzName(name) && !aliases.empty()) {
            memberPath = aliases.front(); // the member is a .KRZ file under another of its names
            aliases.erase(aliases.begin());
            name = LastComponent(memberPath);
        }
        const bool krz = IsKrzName(name);
        if (!krz && !IsArchiveName(name))
            return true;
        std::string shown = JoinPath(shownPath_, memberPath);
        if (std::count(memberPath.begin(), memberPath.end(), '/') > static_cast<std::ptrdiff_t>(kMaxPathDepth)) {
            Error(shown, FailureKind::passedBy, "the member lies too many directories deep");
            return true;
        }
        if (archive_entry_is_encrypted(entry)) {
            if (krz)
                AddMember(memberPath, ArchiveMember{name, shown, {}, {FailureKind::damagedArchive, "the member is encrypted"}});
            else
                Error(shown, FailureKind::damagedArchive, "the archive is encrypted");
            return true;
        }
        return krz ? Member(entry, memberPath, std::move(name), std::move(shown), aliases) : Nested(entry, memberPath, shown);
    }

    // The member's name in UTF-8, or as stored when it is not. In a UTF-8
    // locale (Utf8Names) the library's own form of it is UTF-8 when valid;
    // asking for UTF-8 would convert it again at every header.
    const char* StoredName(struct archive_entry* entry) const
    {
        if (utf8Locale_)
            if (const char* name = archive_entry_pathname(entry); name && IsUtf8(name))
                return name;
        const char* name = archive_entry_pathname_utf8(entry);
        return name ? name : archive_entry_pathname(entry);
    }

    // A link named like a .KRZ file is listed as the member it leads to.
    void Link(struct archive_entry* entry, bool symbolic)
    {
        const char* stored = StoredName(entry);
        const std::string memberPath = stored ? MemberPath(stored) : std::string();
        if (!IsKrzName(LastComponent(memberPath)))
            return;
        const char* target = symbolic ? archive_entry_symlink_utf8(entry) : archive_entry_hardlink_utf8(entry);
        if (!target)
            target = symbolic ? archive_entry_symlink(entry) : archive_entry_hardlink(entry);
        if (!target) {
            Error(JoinPath(shownPath_, memberPath), FailureKind::damagedArchive, "a link whose target cannot be read: skipped");
            return;
        }
        AddLink(memberPath, symbolic ? LinkTarget(memberPath, target) : MemberPath(target));
    }

    // The other .KRZ names of the member stored as `stored` (as MemberPath
    // gives them), when the archive is a zip whose names share data.
    std::vector<std::string> KrzAliases(const char* stored)
    {
        if (!zip_ || !plain_)
            return {};
        if (!zipAliases_)
            zipAliases_ = std::make_shared<const ZipAliases>(ZipAliases::Read(
                [this](std::int64_t offset, std::size_t count) { return input_.ReadAt(offset, count); },
                input_.Size()));
        std::vector<std::string> names;
        if (const auto* others = zipAliases_->Of(stored))
            for (const std::string& other : *others)
                if (const std::string path = MemberPath(other); IsKrzName(LastComponent(path)))
                    names.push_back(path);
        return names;
    }

    // Where the library found the data of the member at `entry` in the
    // file itself; nothing for data it must unpack otherwise or gather from
    // several places, or whose size it does not know.
    std::optional<LocatedData> Located(struct archive_entry* entry) const
    {
        if (!plain_ || warned_ || !archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
            return std::nullopt; // a layered stream's positions are not the file's
        LocatedData data{archive_filter_bytes(a_, 0), archive_entry_size(entry), false};
        switch (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_ISO9660:
            return data;
        case ARCHIVE_FORMAT_TAR:
            if (archive_entry_sparse_reset(entry) > 0)
                return std::nullopt; // its data lies between holes
            return data;
        case ARCHIVE_FORMAT_ZIP: { // the library names the member's method in the format's name
            if (!input_.Sought())
                return std::nullopt; // read as a stream: reading a member's data to its end moves the reader on
            const char* format = archive_format_name(a_);
            data.deflated = format && std::strstr(format, "(deflation)");
            if (!data.deflated && !(format && std::strstr(format, "(uncompressed)")))
                return std::nullopt;
            return data;
        }
        default:
            return std::nullopt;
        }
    }

    // Loads a .KRZ member, listed as `memberPath` and as each of `aliases`.
    bool Member(struct archive_entry* entry, const std::string& memberPath, std::string name, std::string shown,
                const std::vector<std::string>& aliases)
    {
        const auto data = Located(entry);
        if (data && locate_) {
            LocatedMember located{*data, headers_ - 1, 0, aliases.size() + 1};
            for (const std::string& alias : aliases)
                tree_->AddPending(alias, {LastComponent(alias), JoinPath(shownPath_, alias), {}, {}});
            located.firstPlace =
                tree_->AddPending(memberPath, {std::move(name), std::move(shown), {}, {}}) - aliases.size();
            (*locate_)(located);
            return true;
        }
        ArchiveMember member{name, shown, {}, {}};
        MemberSource::Pieces pieces{nullptr, false};
        if (zip_ && plain_) { // the library names the member's method in the format's name
            const char* format = archive_format_name(a_);
            pieces = {&input_, format && std::strstr(format, "(uncompressed)")};
        }
        MemberSource source(a_, archive_entry_size_is_set(entry) != 0, archive_entry_size(entry), pieces);
        bool goOn = true;
        try {
            member.file.Load(shown, source);
        } catch (const std::system_error& e) {
            member.file = KRZFile();
            member.failure = {FailureKind::damagedArchive, source.Failure().empty() ? e.code().message() : source.Failure()};
            goOn = !source.Fatal();
            if (stream_.Failed())
                return false; // the archive's own error says why
        }
        AddWithAliases(memberPath, std::move(member), aliases);
        return goOn;
    }

    // Lists `member` as `memberPath` and as each of `aliases`.
    void AddWithAliases(const std::string& memberPath, ArchiveMember member, const std::vector<std::string>& aliases)
    {
        for (const std::string& alias : aliases) {
            ArchiveMember copy = member;
            copy.name = LastComponent(alias);
            copy.path = JoinPath(shownPath_, alias);
            if (!copy.failure)
                copy.file.FileName = copy.path;
            AddMember(alias, std::move(copy));
        }
        AddMember(memberPath, std::move(member));
    }

    bool Nested(struct archive_entry* entry, const std::string& memberPath, const std::string& shown)
    {
        if (depth_ >= kMaxDepth) {
            Error(shown, FailureKind::passedBy, "an archive nested more than four deep: skipped");
            return true;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kNestedLimit) {
            Error(shown, FailureKind::passedBy, "an archive inside an archive larger than 256 MiB: skipped");
            return true;
        }
        input_.LimitPieces(0); // read in whole blocks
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
                    Error(shown, Why(a_, "the archive cannot be read"));
                    return n != ARCHIVE_FATAL;
                }
                if (std::ssize(bytes) + n > kNestedLimit) {
                    Error(shown, FailureKind::passedBy, "an archive inside an archive larger than 256 MiB: skipped");
                    return true;
                }
                bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
            }
        } catch (const std::bad_alloc&) {
            Error(shown, SystemFailure(ENOMEM)); // the archive goes on past it
            return true;
        }
        ThreadBudget alone(1); // one pass lends no threads to what it holds
        auto inner = ReadArchiveOrImage(Source::Bytes(bytes, shown, depth_ + 1), alone);
        AddArchive(memberPath, std::move(inner.root));
        return true;
    }

    ArchiveStream& stream_;
    ArchiveInput& input_;
    bool plain_; // the stream is the file itself: its blocks can be cut to pieces, its zip's central directory read
    std::shared_ptr<const ZipAliases> zipAliases_; // read at the first member of a zip
    Opener open_;
    Handle handle_;
    struct archive* a_;
    std::string shownPath_;
    int depth_;
    Selection selection_;
    std::size_t headers_ = 0; // headers taken so far, failed ones included
    bool zip_ = false;        // the archive is a zip (known after its first header)
    bool inMember_ = false;   // the library is at a member's data
    bool warned_ = false;     // the library warned of the header it gave last
    ArchiveTreeBuilder* tree_;
    const Locate* locate_;
    bool utf8Locale_;      // the thread's character set is UTF-8
    PassResult result_;
};

} // namespace

ArchiveDirectory RunWhole(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, int depth)
{
    ArchiveTreeBuilder tree(shownPath);
    RunInto(tree, stream, std::move(open), std::move(a), shownPath, depth, nullptr);
    return tree.Finish();
}

void RunInto(ArchiveTreeBuilder& tree, ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath,
             int depth, const Locate* locate)
{
    Pass(stream, std::move(open), std::move(a), shownPath, depth, {}, nullptr, &tree, locate).Run();
}

PassResult RunPart(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, Selection selection,
                   std::shared_ptr<const ZipAliases> aliases)
{
    return Pass(stream, std::move(open), std::move(a), shownPath, 1, selection, std::move(aliases), nullptr).Run();
}

void AddTo(ArchiveTreeBuilder& tree, Record& record)
{
    if (auto* member = std::get_if<ArchiveMember>(&record.item))
        tree.AddMember(record.memberPath, std::move(*member));
    else if (auto* archive = std::get_if<ArchiveDirectory>(&record.item))
        tree.AddArchive(record.memberPath, std::move(*archive));
    else if (auto* link = std::get_if<ArchiveLink>(&record.item))
        tree.AddLink(record.memberPath, link->target);
    else
        tree.AddError(std::move(std::get<ArchiveError>(record.item)));
}

} // namespace archive_pass
