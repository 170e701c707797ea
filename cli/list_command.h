#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `krz list`: what each file holds, as text or as one JSON object per line.
// Returns the exit status: 0 when every file could be read, 1 otherwise.
int RunList(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err);
