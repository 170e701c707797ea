#pragma once

#include "cli/sweep_options.h"
#include "sweep/sweep_engine.h"

#include <string>

// One .KRZ file of `krz sweep` as the listing gives it, made on the thread
// that loaded it: its file line and the lines that follow it (or its JSON
// record), as `options` ask. A file that could not be read ends its block
// with the blank line (or is an error record), unless --stop-at-error ends
// the listing there.
void AppendFileBlock(std::string& text, const SweepOptions& options, const SweptFile& file);
