#pragma once

#include <iosfwd>
#include <string>

struct SweepOptions {
    bool summary = true; // the summary line of each file
    bool objects = true; // one line per object
};

// `krz sweep`: the listing of every .KRZ file under `root`, line for line
// as the sweep window writes its report file (CR LF line ends). Returns the
// exit status: 0, or 1 when an error ended the sweep (reported on `err`).
int RunSweep(const std::string& root, const SweepOptions& options, std::ostream& out, std::ostream& err);
