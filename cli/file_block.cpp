#include "cli/file_block.h"

#include "cli/json_record.h"
#include "krz/krz_file.h"
#include "platform/directory_walk.h"
#include "platform/path_rules.h"

#include <system_error>

namespace {

// A path longer than this is opened through /proc/self/fd and the
// directory's descriptor: the kernel then looks up a few components
// instead of every level again, and no length limit applies.
constexpr std::size_t kDirectPathLimit = 256;

void Load(KRZFile& krz, const std::string& path, const DirectoryHandle& dir, const std::string& name)
{
    if (path.size() >= kDirectPathLimit) {
        try {
            krz.Load("/proc/self/fd/" + std::to_string(dir.Fd()) + "/" + name);
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::no_such_file_or_directory)
                throw;
            // No /proc here, or the file is gone: the full path tells.
        }
    }
    krz.Load(path);
}

} // namespace

void MakeFileBlock(FileBlock& block, const SweepOptions& options, const std::string& dirPath,
                   const DirectoryHandle& dir, const std::string& name)
{
    const std::string_view lineEnd = options.lf ? "\n" : listing::kLineEnd;
    std::string& out = block.text;
    if (!options.json) {
        listing::AppendFileLine(out, name);
        out += lineEnd;
    }
    if (!options.LoadsFiles())
        return;
    const std::string path = JoinPath(dirPath, name);
    KRZFile krz;
    try {
        Load(krz, path, dir, name);
    } catch (const std::system_error& e) {
        block.error = e.code().value();
        block.path = path;
        if (options.json)
            json_record::AppendError(out, path, e.code().message());
        else if (!options.stopAtError)
            out += lineEnd; // the blank line that ends the file's block
        return;
    }
    listing::Tally(krz, block.tally);
    if (options.json)
        json_record::AppendFile(out, path, krz);
    else
        listing::AppendDetailLines(out, krz, options.summary, options.objects, lineEnd);
}
