#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class OutputSink;

// `krz list`: what each file holds, as text or as one JSON object per line,
// in the order given; the files are loaded on `jobs` threads. Returns the
// exit status: 0 when every file could be read and the listing written, 1
// otherwise.
int RunList(const std::vector<std::string>& files, bool json, unsigned jobs, OutputSink& out, std::ostream& err);
