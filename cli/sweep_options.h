#pragma once

#include "text/shown_name.h"

#include <functional>
#include <string>

// What `krz sweep` was asked for.
struct SweepOptions {
    bool summary = true;      // the summary line of each file
    bool objects = true;      // one line per object
    bool json = false;        // JSON Lines instead of the report's lines
    bool lf = false;          // LF line ends instead of CR LF
    bool stopAtError = false; // the first error ends the sweep, as in the sweep window
    bool progress = false;    // a progress line on stderr
    bool archives = false;    // archives and disc images are walked as directories
    unsigned jobs = 1;        // threads that read directories and load files
    std::string output;       // the listing's file; empty for stdout
    ShownFor shownFor = ShownFor::text; // names in the listing, for a terminal when it goes to one
    // For tests: a pause at a place of the walk (see SweepSettings).
    std::string pauseAt;
    std::function<void()> pause;

    bool Details() const { return summary || objects; }
    // Files are opened for their details or for their JSON records.
    bool LoadsFiles() const { return json || Details(); }
};
