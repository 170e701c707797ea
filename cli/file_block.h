#pragma once

#include "cli/sweep_options.h"
#include "sweeper/listing.h"

#include <string>

class DirectoryHandle;
class KRZFile;

// One .KRZ file of a sweep, loaded and formatted: its lines (or its JSON
// record) ready to be written, what it adds to the totals, and the reason
// it could not be read, if so.
struct FileBlock {
    std::string text;
    listing::SweepTally tally;
    std::string error; // why the file could not be read; empty when it was
    std::string path;  // set with `error`, for the message
};

// Loads `name` in the directory `dirPath` (open as `dir`) as `options` ask
// and appends its block to `block.text`. Deep paths are opened through the
// directory's descriptor, so that no path length limits the sweep.
void MakeFileBlock(FileBlock& block, const SweepOptions& options, const std::string& dirPath,
                   const DirectoryHandle& dir, const std::string& name);

// The steps of MakeFileBlock, for a file read some other way (a member of an
// archive): its file line; then, when the options load files, what follows
// for the file loaded from `path`, or for the file that could not be read.
void AppendFileLine(FileBlock& block, const SweepOptions& options, const std::string& name);
void AddLoadedFile(FileBlock& block, const SweepOptions& options, const std::string& path, const KRZFile& krz);
void AddUnreadableFile(FileBlock& block, const SweepOptions& options, const std::string& path,
                       const std::string& reason);
