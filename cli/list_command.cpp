#include "cli/list_command.h"

#include "browser/catalogue_text.h"
#include "krz/krz_file.h"
#include "krz/latin1.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <system_error>

namespace {

void PrintText(const KRZFile& krz, std::ostream& out)
{
    using namespace catalogue_text;
    if (!krz.Valid) {
        out << NotK2000Message(krz.FileName) << '\n';
        return;
    }
    out << krz.FileName << '\n'
        << FileSize(krz.SizeOfFile) << '\n'
        << ObjectsSize(krz.SizeOfObjects) << '\n'
        << SamplesSize(krz.SizeOfSamples) << '\n'
        << ObjectCount(krz.OBJCount) << '\n';
    for (int i = 1; i <= krz.OBJCount; ++i)
        out << RowText(CatalogueRow(krz, i)) << '\n';
}

void PrintJson(const KRZFile& krz, std::ostream& out)
{
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 1; i <= krz.OBJCount; ++i)
        objects.push_back({{"number", krz.number(i)},
                           {"name", Latin1ToUtf8(krz.Name(i))},
                           {"type", krz.TypeName(i)},
                           {"length", krz.Length(i)}});
    const nlohmann::json record = {{"file", krz.FileName},
                                   {"valid", krz.Valid},
                                   {"farm_file", krz.FarmFile},
                                   {"size_of_file", krz.SizeOfFile},
                                   {"size_of_objects", krz.SizeOfObjects},
                                   {"size_of_samples", krz.SizeOfSamples},
                                   {"objects", objects}};
    // A path is the file system's bytes; one that is not UTF-8 is shown with
    // replacement characters rather than failing the whole listing.
    out << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace

int RunList(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err)
{
    int status = 0;
    bool first = true;
    for (const auto& path : files) {
        KRZFile krz;
        try {
            krz.Load(path);
        } catch (const std::system_error& e) {
            out.flush();
            err << "krz: " << path << ": " << e.code().message() << '\n';
            status = 1;
            continue;
        }
        if (json) {
            PrintJson(krz, out);
        } else {
            if (!first)
                out << '\n';
            PrintText(krz, out);
        }
        first = false;
    }
    return status;
}
