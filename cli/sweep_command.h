#pragma once

#include "cli/sweep_options.h"

#include <iosfwd>
#include <string>

// `krz sweep`: the listing of every .KRZ file under `root`, line for line as
// the sweep window writes its report file, or as JSON Lines. Unreadable
// files and directories are reported on `err` and the sweep goes on (or
// ends there, with --stop-at-error). Returns the exit status: 0, or 1 when
// anything could not be read or the listing could not be written.
int RunSweep(const std::string& root, const SweepOptions& options, std::ostream& err);
