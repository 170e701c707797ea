#include "cli/list_command.h"

#include "browser/catalogue_text.h"
#include "cli/json_record.h"
#include "cli/output_sink.h"
#include "krz/krz_file.h"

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

} // namespace

int RunList(const std::vector<std::string>& files, bool json, OutputSink& out, std::ostream& err)
{
    int status = 0;
    try {
        bool first = true;
        KRZFile krz;
        for (const auto& path : files) {
            try {
                krz.Load(path);
            } catch (const std::system_error& e) {
                out.Flush(); // what came before stays before the message
                err << "krz: " << path << ": " << e.code().message() << std::endl;
                if (json)
                    json_record::AppendError(out.Buffer(), path, e.code().message());
                status = 1;
                continue;
            }
            if (json) {
                json_record::AppendFile(out.Buffer(), path, krz);
            } else {
                if (!first)
                    out.Buffer() += '\n';
                AppendText(out.Buffer(), krz);
            }
            first = false;
            out.FlushIfFull();
        }
        out.Flush();
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        return 1;
    }
    return status;
}
