#pragma once

#include "cli/file_block.h"
#include "cli/sweep_options.h"

#include <string>
#include <vector>

class DirectoryHandle;

// One archive of `krz sweep --archives`, read in one pass and formatted as
// one unit of work: what it gives the listing, in walk order, as if it were
// a subdirectory of its name. Its directories come depth first, each one's
// files before its subdirectories (nested archives among them), and each
// archive's errors after its tree.
struct ArchivePiece {
    enum class Kind { directory, file, error } kind = Kind::file;
    std::string path;      // of a directory
    std::size_t files = 0; // of a directory
    // A member's block; for an error, its path and reason (and, in JSON, its record).
    FileBlock block;
};
using ArchiveBlock = std::vector<ArchivePiece>;

// Reads the archive `name` in the directory open as `dir`, whose full path
// is `path`, as `options` ask. An archive that cannot be opened at all is a
// single error.
void MakeArchiveBlock(ArchiveBlock& block, const SweepOptions& options, const std::string& path,
                      const DirectoryHandle& dir, const std::string& name);
