#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text the catalogue's search compares: names and queries alike go
// through FoldForSearch, so that a match ignores letter case the same way
// for every length of query and in every locale.

// `utf8` with upper-case letters made lower-case: those of ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic, one character for one. Bytes that
// are not valid UTF-8 become U+FFFD each.
std::string FoldForSearch(std::string_view utf8);

// The number of characters in `utf8` (an invalid byte counts as one).
std::size_t CharacterCount(std::string_view utf8);

// Whether `a` and `b` are the same name, letter case ignored as a find
// ignores it (a name that is not UTF-8 only as the same bytes).
bool SameFolded(std::string_view a, std::string_view b);
