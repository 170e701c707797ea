/*
 * Copies names into display text with "?" in place of control characters. AppendShownName steps
 * through UTF-8 by the lengths DecodeUtf8 reports, while AppendShownLatin1Name takes each byte as
 * one character and encodes it.
 */
#include "text/shown_name.h"

#include "text/utf8.h"

void AppendShownName(std::string& out, std::string_view name, ShownFor shownFor)
{
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        const char32_t decoded = DecodeUtf8(name.substr(i), length);
        // A length above 1 is a valid sequence, judged by its character: C2 85 is U+0085 and shows
        // as one "?". Otherwise the byte itself is judged: a stray 85 is hidden only for a
        // terminal, a stray E9 is kept.
        const bool control = length > 1 ? decoded <= 0x9F : shownFor == ShownFor::terminal && c <= 0x9F;
        if (control)
            out += '?';
        else
            out.append(name.substr(i, length));
        i += length;
    }
}

void AppendShownLatin1Name(std::string& out, std::string_view latin1)
{
    for (const char byte : latin1) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += '?';
        else
            AppendUtf8(out, c);
    }
}

std::string ShownName(std::string_view name, ShownFor shownFor)
{
    std::string shown;
    shown.reserve(name.size());
    AppendShownName(shown, name, shownFor);
    return shown;
}
