#pragma once

#include "krz/krz_file.h"
#include "text/listing.h"

#include <string>
#include <string_view>

// The detail lines of files made ahead on the sweep's threads for the sweep
// window, several files in one text: each file's block starts with a header
// that names it (its name's exact bytes, whatever they hold) and holds what
// it adds to the totals, followed by its lines, each ended by '\n' (no line
// holds one: names show their control bytes as '?').
namespace made_lines {

// Appends the block of `name`, loaded as `krz`, with the lines the check
// boxes ask for.
void AppendFile(std::string& out, std::string_view name, const KRZFile& krz, bool summary, bool objects,
                std::string_view decimalSeparator);

struct File {
    std::string_view name;
    listing::SweepTally tally; // a K2000 file counts in it; another adds nothing
    std::string_view lines;    // each ended by '\n'
};

// Takes the next file's block off the front of `text`; false when there is
// none (or what is left is no block).
bool Next(std::string_view& text, File& file);

} // namespace made_lines
