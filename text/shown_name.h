#pragma once

#include <string>
#include <string_view>

// The one rule for a name (a file's, a directory's, a path, a volume's
// label) in any text a person reads: listings, messages, the progress line,
// the windows. Each control byte (below 0x20, and 0x7F) shows as "?", as ls
// shows it on a terminal, so that a name holding a line end cannot end its
// line early or pass for a line of its own, and one holding ESC cannot
// command a terminal. Text bound for a terminal also shows C1 controls as
// "?" (U+0080 to U+009F, and the bytes 0x80 to 0x9F outside a UTF-8
// sequence, which some terminals take for them). Other bytes stay as they
// are, also those that are not UTF-8. JSON records keep the exact bytes.

enum class ShownFor {
    text,     // a file or the windows
    terminal, // a terminal, or what may be one (standard error, the progress line)
};

std::string ShownName(std::string_view name, ShownFor shownFor = ShownFor::text);
void AppendShownName(std::string& out, std::string_view name, ShownFor shownFor = ShownFor::text);
