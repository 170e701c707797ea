#include "catalogue/text_fold.h"

#include "text/utf8.h"

#include <cstdint>

namespace {

char32_t Lower(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0x178) // Ÿ
        return 0xFF;
    if (c == 0x17F) // long s
        return 's';
    if (c == 0x130) // I with dot above
        return 'i';
    // Latin Extended-A pairs: upper case on the even code point, except in
    // the two runs where it is on the odd one.
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149 && c != 0x131)
        return (c % 2 == (oddRun ? 1u : 0u)) ? c + 1 : c;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

} // namespace

std::string FoldForSearch(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        AppendUtf8(out, Lower(DecodeUtf8(utf8.substr(i), length)));
        i += length;
    }
    return out;
}

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) {
        std::size_t length = 0;
        DecodeUtf8(utf8.substr(i), length);
        i += length;
    }
    return count;
}

bool SameFolded(std::string_view a, std::string_view b)
{
    return a == b || (IsUtf8(a) && IsUtf8(b) && FoldForSearch(a) == FoldForSearch(b));
}
