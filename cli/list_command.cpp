#include "cli/list_command.h"

#include "browser/catalogue_text.h"
#include "cli/json_record.h"
#include "cli/ordered_map.h"
#include "cli/output_sink.h"
#include "krz/krz_file.h"

#include <algorithm>
#include <ostream>
#include <system_error>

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

// One file's part of the listing, made on a worker thread.
struct Listed {
    std::string text;
    std::string error; // why the file could not be read
};

Listed List(const std::string& path, bool json)
{
    Listed listed;
    KRZFile krz;
    try {
        krz.Load(path);
    } catch (const std::system_error& e) {
        listed.error = e.code().message();
        if (json)
            json_record::AppendError(listed.text, path, listed.error);
        return listed;
    }
    if (json)
        json_record::AppendFile(listed.text, path, krz);
    else
        AppendText(listed.text, krz);
    return listed;
}

constexpr std::size_t kWindow = 1024; // files loaded ahead of the one written

} // namespace

int RunList(const std::vector<std::string>& files, bool json, unsigned jobs, OutputSink& out, std::ostream& err)
{
    int status = 0;
    try {
        bool first = true;
        OrderedMap<Listed>(
            files.size(), std::max(1u, std::min<unsigned>(jobs, files.size())), kWindow, [&](std::size_t i) { return List(files[i], json); },
            [&](std::size_t i, Listed& listed) {
                if (!listed.error.empty()) {
                    status = 1;
                    out.Flush(); // what came before stays before the message
                    err << "krz: " << files[i] << ": " << listed.error << std::endl;
                } else if (!json && !first) {
                    out.Buffer() += '\n'; // a blank line between the files listed
                }
                if (listed.error.empty())
                    first = false;
                out.Buffer() += listed.text;
                out.FlushIfFull();
            });
        out.Flush();
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        return 1;
    }
    return status;
}
