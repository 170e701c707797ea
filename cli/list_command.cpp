#include "cli/list_command.h"

#include "archive/archive_reader.h"
#include "browser/catalogue_text.h"
#include "cli/json_record.h"
#include "cli/memory_reserve.h"
#include "cli/ordered_map.h"
#include "cli/output_sink.h"
#include "krz/krz_file.h"
#include "platform/failure_text.h"
#include "sweeper/listing.h"

#include <algorithm>
#include <ostream>
#include <system_error>
#include <vector>

namespace {

void AppendText(std::string& out, const KRZFile& krz)
{
    using namespace catalogue_text;
    const std::string path = listing::ShownName(krz.FileName);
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
    entry.error = listing::ShownName(path) + ": " + reason;
    if (json)
        json_record::AppendError(entry.text, path, reason);
}

// A file that is not a K2000 file may be an archive: then its members are
// listed as files named ARCHIVE/member/path. One that gives nothing to list
// stays a file that is not a K2000 file: a file of zeros reads as an empty
// tar archive, and must not vanish from the listing; nor must an archive
// that holds only archives without a .KRZ member. One that is an archive by
// its name or its compression magic and cannot be read is an error.
bool AddArchive(Listed& listed, const std::string& path, bool json)
{
    const ArchiveListing archive = ReadArchive(path);
    if (!archive.recognised)
        return false;
    ForEachMember(
        archive.root, [&](const KRZFile& krz) { AddFile(listed, krz.FileName, krz, json); },
        [&](const ArchiveError& error) { AddError(listed, error.path, error.reason, json); });
    return !listed.empty();
}

Listed List(const std::string& path, bool json, MemoryReserve& reserve)
{
    Listed listed;
    try {
        KRZFile krz;
        krz.Load(path);
        if (!krz.Valid && AddArchive(listed, path, json))
            return listed;
        AddFile(listed, path, krz, json);
    } catch (const std::system_error& e) {
        AddError(listed, path, e.code().message(), json);
    } catch (const std::exception& e) {
        // Memory ran out on this file: what it gave stays listed, and the
        // message names it.
        reserve.Release();
        AddError(listed, path, FailureText(e), json);
        reserve.Renew();
    }
    return listed;
}

constexpr std::size_t kWindow = 1024; // files loaded ahead of the one written

} // namespace

int RunList(const std::vector<std::string>& files, bool json, unsigned jobs, OutputSink& out, std::ostream& err)
{
    int status = 0;
    MemoryReserve reserve;
    std::size_t current = 0; // the file being listed, for a failure's message
    try {
        bool first = true;
        OrderedMap<Listed>(
            files.size(), std::max(1u, std::min<unsigned>(jobs, files.size())), kWindow,
            [&](std::size_t i) { return List(files[i], json, reserve); },
            [&](std::size_t i, Listed& listed) {
                current = i;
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
                current = i + 1;
            });
        out.Flush();
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        // Memory ran out on the way out (or a thread could not be made):
        // what was listed comes first, then what could not be.
        reserve.Release();
        try {
            out.Flush();
        } catch (const WriteError& write) {
            err << "krz: cannot write the listing: " << write.code().message() << std::endl;
            return 1;
        }
        err << "krz: " << (current < files.size() ? listing::ShownName(files[current]) + ": " : "") << FailureText(e)
            << std::endl;
        return 1;
    }
    return status;
}
