#include "cli/list_command.h"

#include "text/shown_name.h"

#include "archive/archive_names.h"
#include "archive/archive_or_image.h"
#include "text/catalogue_text.h"
#include "cli/json_record.h"
#include "cli/memory_reserve.h"
#include "cli/output_sink.h"
#include "krz/krz_file.h"
#include "platform/failure.h"
#include "platform/path_rules.h"
#include "platform/thread_budget.h"
#include "text/listing.h"
#include "sweep/sweep_engine.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>
#include <system_error>
#include <vector>

namespace {

void AppendText(std::string& out, const KRZFile& krz, ShownFor shownFor)
{
    using namespace catalogue_text;
    const std::string path = ShownName(krz.FileName, shownFor);
    if (!krz.Valid) {
        out += NotK2000Message(path);
        out += '\n';
        return;
    }
    for (const std::string& line : {path, FileSize(krz.SizeOfFile), ObjectsSize(krz.SizeOfObjects),
                                    SamplesSize(krz.SizeOfSamples), ObjectCount(krz.OBJCount)}) {
        out += line;
        out += '\n';
    }
    for (int i = 1; i <= krz.OBJCount; ++i) {
        Row row = CatalogueRow(krz, i);
        row[1] = listing::ShownObjectName(krz.Name(i));
        out += RowText(row);
        out += '\n';
    }
}

// One file's part of the listing, made on the thread that loaded it: its
// text, in pieces (for an archive, one per member and per error, in walk
// order), each failure with its message.
struct ListOptions {
    bool json = false;
    ShownFor shownFor = ShownFor::text;
    ThreadBudget* threads = nullptr; // the listing's, which the files' loads and the readers of images draw on
};

void AddFile(SweptText& listed, const std::string& path, const KRZFile& krz, const ListOptions& options)
{
    listed.pieces.push_back({listed.text.size(), path, {}});
    if (options.json)
        json_record::AppendFile(listed.text, path, krz);
    else
        AppendText(listed.text, krz, options.shownFor);
}

void AddError(SweptText& listed, const std::string& path, Failure failure, const ListOptions& options)
{
    listed.pieces.push_back({listed.text.size(), path, std::move(failure)});
    if (options.json)
        json_record::AppendError(listed.text, path, listed.pieces.back().failure.message);
}

// A file that is not a K2000 file may be an archive or disk image: then its
// members are listed as files named ARCHIVE/member/path (a disk image's
// loaded on as many of `threads` as its loader takes, an ISO image's or a
// zip's read in a few parts). One that gives nothing to list stays a file
// that is not a K2000 file: a file of zeros reads as an empty tar archive,
// and must not vanish from the listing; nor must an archive that holds only
// archives without a .KRZ member. One that is an archive by its name or its
// compression magic and cannot be read is an error.
bool AddArchive(SweptText& listed, const std::string& path, const ListOptions& options)
{
    const ArchiveListing archive = ReadArchiveOrImage(Source::Path(path), *options.threads);
    if (!archive.recognised && !archive.opened)
        return false;
    ForEachMember(
        archive.root, [&](const KRZFile& krz) { AddFile(listed, krz.FileName, krz, options); },
        [&](const ArchiveError& error) { AddError(listed, error.path, error.failure, options); });
    return !listed.pieces.empty();
}

// The longest part of `path` before one of its "/" that is a regular file,
// when the parts after it name no directory on disk.
std::optional<std::string> FileAbove(const std::string& path)
{
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
        struct stat info {};
        const std::string above = path.substr(0, slash);
        if (::stat(above.c_str(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            return above;
        break;
    }
    return std::nullopt;
}

// A path inside an image or archive, as `krz find` names a file there
// ("DISK02.IMG/CHOIR/AAHS.KRZ"): the members at that path (the file, or
// every member below a directory of it) as `krz list IMAGE` lists them,
// with what could not be read there or of the image itself; an inner path
// that holds no member is an error that names it. False when no file above
// the path is an image or archive.
bool AddBelowImage(SweptText& listed, const std::string& path, const ListOptions& options)
{
    const std::optional<std::string> image = FileAbove(path);
    if (!image)
        return false;
    const ArchiveListing archive = ReadArchiveOrImage(Source::Path(*image), *options.threads);
    if (!archive.recognised && !archive.opened)
        return false;
    const std::string inner = MemberPath(std::string_view(path).substr(image->size() + 1));
    const std::string wanted = inner.empty() ? *image : JoinPath(*image, inner);
    ForEachMember(
        archive.root,
        [&](const KRZFile& krz) {
            if (PathContains(wanted, krz.FileName))
                AddFile(listed, krz.FileName, krz, options);
        },
        [&](const ArchiveError& error) {
            if (error.path == *image || PathContains(wanted, error.path))
                AddError(listed, error.path, error.failure, options);
        });
    if (listed.pieces.empty())
        AddError(listed, path,
                 {FailureKind::notFound, "no member " + ShownName(inner, ShownFor::terminal) + " in " +
                                             ShownName(*image, ShownFor::terminal)},
                 options);
    return true;
}

void List(const SweptFile& file, const ListOptions& options, MemoryReserve& reserve, SweptText& listed)
{
    const std::string path(file.path);
    try {
        if (!file.catalogue) {
            if (file.failure->kind != FailureKind::notFound || !AddBelowImage(listed, path, options))
                AddError(listed, path, *file.failure, options);
        } else if (file.catalogue->Valid || !AddArchive(listed, path, options)) {
            listed = {};
            AddFile(listed, path, *file.catalogue, options);
        }
    } catch (const std::system_error& e) {
        listed = {};
        AddError(listed, path, FailureOf(e), options);
    } catch (const std::exception& e) {
        // Memory ran out on this file: the message names it.
        reserve.Release();
        listed = {};
        AddError(listed, path, FailureOf(e), options);
        reserve.Renew();
    }
}

} // namespace

int RunList(const std::vector<std::string>& files, bool json, unsigned jobs, OutputSink& out, std::ostream& err)
{
    int status = 0;
    MemoryReserve reserve;
    std::string current; // the file being listed, for a failure's message
    try {
        // One budget of threads for the files' loads and for the readers of
        // the images among them, whose members load on what it lends.
        const auto threads = std::make_shared<ThreadBudget>(jobs);
        SweepSettings settings;
        settings.files = files;
        settings.jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(files.size())));
        settings.threads = threads;
        const ListOptions options{json, ::isatty(out.Fd()) == 1 ? ShownFor::terminal : ShownFor::text, threads.get()};
        settings.format = [options, &reserve](const SweptFile& file, SweptText& listed) {
            List(file, options, reserve, listed);
        };
        SweepEngine sweep(std::move(settings));
        bool first = true;
        SweepEvent event;
        while (sweep.Take(event) == SweepEngine::Taken::event) {
            if (event.kind != SweepEvent::Kind::file)
                continue;
            current = event.records.front().name; // a path as given
            const std::string& text = event.text;
            for (std::size_t k = 0; k < event.pieces.size(); ++k) {
                const SweptPiece& piece = event.pieces[k];
                const std::size_t end = k + 1 < event.pieces.size() ? event.pieces[k + 1].at : text.size();
                if (piece.failure) {
                    status = 1;
                    out.Flush(); // what came before stays before the message
                    err << "krz: " << ShownName(piece.path, ShownFor::terminal) << ": " << piece.failure.message
                        << std::endl;
                } else if (!json && !first) {
                    out.Buffer() += '\n'; // a blank line between the files listed
                }
                if (!piece.failure)
                    first = false;
                out.Buffer().append(text, piece.at, end - piece.at);
                out.FlushIfFull();
            }
            current.clear();
        }
        out.Flush();
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        // Memory ran out on the way out (or the files could not be gone
        // through at all): what was listed comes first, then what could not be.
        reserve.Release();
        try {
            out.Flush();
        } catch (const WriteError& write) {
            err << "krz: cannot write the listing: " << write.code().message() << std::endl;
            return 1;
        }
        err << "krz: " << (current.empty() ? "" : ShownName(current, ShownFor::terminal) + ": ") << FailureText(e)
            << std::endl;
        return 1;
    }
    return status;
}
