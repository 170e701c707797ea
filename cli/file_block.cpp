#include "cli/file_block.h"

#include "cli/json_record.h"
#include "platform/failure_text.h"
#include "platform/open_in_directory.h"
#include "krz/krz_file.h"
#include "platform/path_rules.h"

#include <system_error>

namespace {

std::string_view LineEnd(const SweepOptions& options) { return options.lf ? "\n" : listing::kLineEnd; }

} // namespace

void AppendFileLine(FileBlock& block, const SweepOptions& options, const std::string& name)
{
    if (options.json)
        return;
    listing::AppendFileLine(block.text, name);
    block.text += LineEnd(options);
}

void AddLoadedFile(FileBlock& block, const SweepOptions& options, const std::string& path, const KRZFile& krz)
{
    listing::Tally(krz, block.tally);
    if (options.json)
        json_record::AppendFile(block.text, path, krz);
    else
        listing::AppendDetailLines(block.text, krz, options.summary, options.objects, LineEnd(options));
}

void AddUnreadableFile(FileBlock& block, const SweepOptions& options, const std::string& path,
                       const std::string& reason)
{
    block.error = reason;
    block.path = path;
    if (options.json)
        json_record::AppendError(block.text, path, reason);
    else if (options.Details() && !options.stopAtError)
        block.text += LineEnd(options); // the blank line that ends the file's block
}

void MakeFileBlock(FileBlock& block, const SweepOptions& options, const std::string& dirPath,
                   const DirectoryHandle& dir, const std::string& name)
{
    AppendFileLine(block, options, name);
    if (!options.LoadsFiles())
        return;
    const std::string path = JoinPath(dirPath, name);
    const std::size_t start = block.text.size();
    try {
        KRZFile krz;
        OpenInDirectory(path, dir, name, [&krz](const std::string& openable) { krz.Load(openable); });
        AddLoadedFile(block, options, path, krz);
    } catch (const std::system_error& e) {
        AddUnreadableFile(block, options, path, e.code().message());
    } catch (const std::exception& e) {
        // Memory ran out on this file: it is reported as one that could not be read.
        block.text.resize(start);
        block.tally = {};
        AddUnreadableFile(block, options, path, FailureText(e));
    }
}
