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
        if (c < 0x80 || shownFor == ShownFor::text) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        const char32_t decoded = DecodeUtf8(name.substr(i), length);
        const bool control = length > 1 ? decoded >= 0x80 && decoded <= 0x9F : c <= 0x9F;
        if (control)
            out += '?';
        else
            out.append(name.substr(i, length));
        i += length;
    }
}

std::string ShownName(std::string_view name, ShownFor shownFor)
{
    std::string shown;
    shown.reserve(name.size());
    AppendShownName(shown, name, shownFor);
    return shown;
}
