#pragma once

#include <string>
#include <string_view>

// The one rule for a name (a file's, a directory's, a path, a volume's
// label) in any text a person reads: listings, messages, the progress line,
// the windows. Each control byte (below 0x20, and 0x7F) shows as "?", as ls
// shows it on a terminal, so that a name holding a line end cannot end its
// line early or pass for a line of its own, and one holding ESC cannot
// command a terminal; so does each C1 control written as UTF-8 (U+0080 to
// U+009F), which a terminal reading UTF-8 takes for one. Text bound for a
// terminal also shows as "?" the bytes 0x80 to 0x9F outside a UTF-8
// sequence, which other terminals take for C1 controls; a file keeps them,
// as it keeps every other byte that is not UTF-8 (an old disc's names).
// JSON records keep the exact bytes.

enum class ShownFor {
    text,     // a file, or the windows
    terminal, // a terminal (standard error, the progress line, a listing that goes to one)
};

std::string ShownName(std::string_view name, ShownFor shownFor = ShownFor::text);
void AppendShownName(std::string& out, std::string_view name, ShownFor shownFor = ShownFor::text);
// The same for a name in Latin-1 (an object's), appended as UTF-8: its C0
// and C1 controls and DEL as "?".
void AppendShownLatin1Name(std::string& out, std::string_view latin1);
