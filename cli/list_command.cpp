#include "cli/list_command.h"

#include "archive/archive_or_image.h"
#include "browser/catalogue_text.h"
#include "cli/json_record.h"
#include "cli/ordered_map.h"
#include "cli/output_sink.h"
#include "krz/krz_file.h"

#include <algorithm>
#include <ostream>
#include <system_error>
#include <vector>

namespace {

void AppendText(std::string& out, const KRZFile& krz)
{
    using namespace catalogue_text;
    if (!krz.Valid) {
        out += NotK2000Message(krz.FileName);
        out += '\n';
        return;
    }
    for (const std::string& line : {krz.FileName, FileSize(krz.SizeOfFile), ObjectsSize(krz.SizeOfObjects),
                                    SamplesSize(krz.SizeOfSamples), ObjectCount(krz.OBJCount)}) {
        out += line;
        out += '\n';
    }
    for (int i = 1; i <= krz.OBJCount; ++i) {
        out += RowText(CatalogueRow(krz, i));
        out += '\n';
    }
}

// One file's part of the listing, made on a worker thread: for an archive,
// one entry per member and per error, in walk order.
struct ListedEntry {
    std::string text;
    std::string error; // "PATH: REASON" when something could not be read
};
using Listed = std::vector<ListedEntry>;

void AddFile(Listed& listed, const std::string& path, const KRZFile& krz, bool json)
{
    ListedEntry& entry = listed.emplace_back();
    if (json)
        json_record::AppendFile(entry.text, path, krz);
    else
        AppendText(entry.text, krz);
}

void AddError(Listed& listed, const std::string& path, const std::string& reason, bool json)
{
    ListedEntry& entry = listed.emplace_back();
    entry.error = path + ": " + reason;
    if (json)
        json_record::AppendError(entry.text, path, reason);
}

// A file that is not a K2000 file may be an archive or disk image: then its
// members are listed as files named ARCHIVE/member/path (a disk image's
// loaded on `threads` threads). One that gives nothing to list stays a file
// that is not a K2000 file: a file of zeros reads as an empty tar archive,
// and must not vanish from the listing.
bool AddArchive(Listed& listed, const std::string& path, bool json, unsigned threads)
{
    const ArchiveListing archive = ReadArchiveOrImage(path, threads);
    const ArchiveDirectory& root = archive.root;
    if (!archive.opened || (root.files.empty() && root.subdirectories.empty() && root.errors.empty()))
        return false;
    ForEachMember(
        archive.root, [&](const KRZFile& krz) { AddFile(listed, krz.FileName, krz, json); },
        [&](const ArchiveError& error) { AddError(listed, error.path, error.reason, json); });
    return true;
}

Listed List(const std::string& path, bool json, unsigned threads)
{
    Listed listed;
    KRZFile krz;
    try {
        krz.Load(path);
        if (!krz.Valid && AddArchive(listed, path, json, threads))
            return listed;
    } catch (const std::system_error& e) {
        AddError(listed, path, e.code().message(), json);
        return listed;
    }
    AddFile(listed, path, krz, json);
    return listed;
}

constexpr std::size_t kWindow = 1024; // files loaded ahead of the one written

} // namespace

int RunList(const std::vector<std::string>& files, bool json, unsigned jobs, OutputSink& out, std::ostream& err)
{
    int status = 0;
    try {
        bool first = true;
        const unsigned workers = std::max(1u, std::min<unsigned>(jobs, files.size()));
        OrderedMap<Listed>(
            files.size(), workers, kWindow, [&](std::size_t i) { return List(files[i], json, std::max(1u, jobs / workers)); },
            [&](std::size_t, Listed& listed) {
                for (const ListedEntry& entry : listed) {
                    if (!entry.error.empty()) {
                        status = 1;
                        out.Flush(); // what came before stays before the message
                        err << "krz: " << entry.error << std::endl;
                    } else if (!json && !first) {
                        out.Buffer() += '\n'; // a blank line between the files listed
                    }
                    if (entry.error.empty())
                        first = false;
                    out.Buffer() += entry.text;
                    out.FlushIfFull();
                }
            });
        out.Flush();
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        return 1;
    }
    return status;
}
