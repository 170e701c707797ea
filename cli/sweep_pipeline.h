#pragma once

#include "cli/sweep_options.h"

#include <string>

class ListingWriter;

// A sweep on several threads: one walks the directories, `options.jobs`
// load and format the files, and the calling thread hands everything to
// `writer` in walk order, so that the bytes are those of a walk on one
// thread. At most a fixed window of entries is in flight at any time.
// Errors travel as on one thread: a write failure ends the sweep at once,
// and the first error ends it with --stop-at-error.
void RunPipelinedSweep(const std::string& root, const SweepOptions& options, ListingWriter& writer);
