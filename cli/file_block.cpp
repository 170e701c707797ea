#include "cli/file_block.h"

#include "cli/json_record.h"
#include "krz/krz_file.h"

void AppendFileBlock(std::string& text, const SweepOptions& options, const SweptFile& file)
{
    const std::string_view lineEnd = options.lf ? "\n" : listing::kLineEnd;
    // Room for the block at once: a line per object listed and a few more
    // (room for lines not listed would be held for nothing until the
    // listing is out).
    const bool listsObjects = options.json || options.objects;
    const std::size_t objects = file.catalogue && listsObjects ? static_cast<std::size_t>(file.catalogue->OBJCount) : 0;
    text.reserve(text.size() + file.path.size() + 160 + 48 * objects);
    if (!options.json) {
        listing::AppendFileLine(text, file.name, options.shownFor);
        text += lineEnd;
    }
    if (file.catalogue && options.LoadsFiles()) {
        if (options.json)
            json_record::AppendFile(text, file.path, *file.catalogue);
        else
            listing::AppendDetailLines(text, *file.catalogue, options.summary, options.objects, lineEnd);
    } else if (file.failure) {
        if (options.json)
            json_record::AppendError(text, file.path, file.failure->message);
        else if (options.Details() && !options.stopAtError)
            text += lineEnd; // the blank line that ends the file's block
    }
}
