#pragma once

#include "cli/sweep_options.h"
#include "sweeper/listing.h"

#include <string>

class DirectoryHandle;

// One .KRZ file of a sweep, loaded and formatted: its lines (or its JSON
// record) ready to be written, what it adds to the totals, and the reason
// it could not be read, if so.
struct FileBlock {
    std::string text;
    listing::SweepTally tally;
    int error = 0;     // errno when the file could not be read
    std::string path;  // set with `error`, for the message
};

// Loads `name` in the directory `dirPath` (open as `dir`) as `options` ask
// and appends its block to `block.text`. Deep paths are opened through the
// directory's descriptor, so that no path length limits the sweep.
void MakeFileBlock(FileBlock& block, const SweepOptions& options, const std::string& dirPath,
                   const DirectoryHandle& dir, const std::string& name);
