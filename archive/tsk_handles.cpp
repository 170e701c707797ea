/*
 * Turns the library's last error into one line for the user: the first line of the message, with
 * leading function names and trailing white space taken off.
 */
#include "archive/tsk_handles.h"

#include <cctype>
#include <string_view>

namespace tsk {

namespace {

// Whether `text` starts with a C identifier followed by ": ".
std::size_t FunctionPrefix(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_'))
        ++n;
    return n > 0 && text.substr(n, 2) == ": " ? n + 2 : 0;
}

} // namespace

std::string LastError(const std::string& fallback)
{
    const char* raw = tsk_error_get_errstr();
    std::string_view text = raw ? raw : "";
    text = text.substr(0, text.find('\n'));
    while (const std::size_t prefix = FunctionPrefix(text))
        text.remove_prefix(prefix);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string reason = text.empty() ? fallback : std::string(text);
    // The reset comes last because `text` views the library's own buffer; `reason` already holds a
    // copy by then.
    tsk_error_reset();
    return reason;
}

} // namespace tsk
