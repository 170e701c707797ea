/*
 * Splits a packed 16-bit id into a type code and a number, and turns the code into a type name
 * and, for some types, the number into the one displayed. TypeNameOf serves the same names without
 * building a string per call: its table is filled through KRZConvert, so a name changed there
 * changes in both.
 */
#include "krz/krz_file.h"

#include <array>
#include <cstdio>

void KRZFile::ExtractTypeID(std::int16_t In16, std::int16_t& OBJType, std::int16_t& OBJNumber)
{
    // Unsigned, so that the shifts below bring in zeros, not copies of the sign bit.
    const auto v = static_cast<std::uint16_t>(In16);
    if (v & 0x8000u) {
        // With the top bit set, six bits are type and ten are number: 0x9105 gives type 0x90 (144)
        // and number 0x105 (261).
        OBJType = static_cast<std::int16_t>((v >> 8) & 0xFCu);
        OBJNumber = static_cast<std::int16_t>(v & 0x3FFu);
    } else {
        OBJType = static_cast<std::int16_t>(v >> 8);
        OBJNumber = static_cast<std::int16_t>(v & 0xFFu);
    }
}

namespace {

// Numbers below `top - bank` show as they are, the next `bank` as 100 onwards,
// and each further `bank` numbers as the next hundred (200, 300, ...).
std::int16_t ConvertBanked(std::int16_t number, int top, int bank)
{
    const int n = number;
    if (n < top - bank)
        return number;
    if (n < top)
        return static_cast<std::int16_t>(n - (top - bank) + 100);
    // For top 96 and bank 20, 75 stays 75, 76 gives 100, 95 gives 119, 96 gives 200 and 116 gives
    // 300.
    return static_cast<std::int16_t>(200 + 100 * ((n - top) / bank) + (n - top) % bank);
}

} // namespace

std::int16_t KRZFile::Convert48(std::int16_t number) { return ConvertBanked(number, 48, 10); }

std::int16_t KRZFile::Convert96(std::int16_t number) { return ConvertBanked(number, 96, 20); }

// OBJNumber is read and then overwritten, so pass the raw number, and only once: as an Intonation,
// 76 becomes 100, and a second call would make that 204.
void KRZFile::KRZConvert(std::int16_t Descriptor, std::int16_t& OBJNumber, std::string& KRZType)
{
    switch (Descriptor) {
    case 97: KRZType = "Index"; break;
    case 98: KRZType = "Executable"; break;
    case 100: KRZType = OBJNumber == 16 ? "Master Table" : "Macro"; break;
    case 102: KRZType = "Algorithm"; break;
    case 103: KRZType = "Intonation"; OBJNumber = Convert96(OBJNumber); break;
    case 104: KRZType = "Velocity"; OBJNumber = Convert96(OBJNumber); break;
    case 105: KRZType = "Pressure"; OBJNumber = Convert96(OBJNumber); break;
    case 106: KRZType = "Edit Table"; break;
    case 107: KRZType = "Menu"; break;
    case 108: KRZType = "QA Bank"; break;
    case 109: KRZType = "Menu Entry"; break;
    case 110: KRZType = "Plist"; break;
    case 111: KRZType = "Blist"; break;
    case 112: KRZType = "Song"; OBJNumber = Convert96(OBJNumber); break;
    case 113: KRZType = "Effect"; OBJNumber = Convert48(OBJNumber); break;
    case 114: KRZType = "LFO Shape"; break;
    case 115: KRZType = "FUN Proc"; break;
    case 144: KRZType = "Program"; break;
    case 148: KRZType = "Keymap"; break;
    case 152: KRZType = "Sample"; break;
    case 156: KRZType = "Setup"; break;
    case 160: KRZType = "Marge"; break;
    default: {
        // Upper-case hex without leading zeros; a negative code shows its 16 bits.
        char text[8];
        // At most four digits, two brackets and the terminator, 7 bytes in all, so `text` always
        // has room; -1 shows as [FFFF].
        std::snprintf(text, sizeof text, "[%X]", static_cast<unsigned>(static_cast<std::uint16_t>(Descriptor)));
        KRZType = text;
    }
    }
}

const std::string& KRZFile::TypeNameOf(std::uint8_t code, std::int16_t number)
{
    // Index 256 holds "Master Table", the one name that depends on the number.
    static const std::array<std::string, 257> kNames = [] {
        std::array<std::string, 257> names;
        for (int code = 0; code < 256; ++code) {
            // A fresh 0 for each code, as KRZConvert may change it; with 0, code 100 is entered as
            // "Macro".
            std::int16_t ignored = 0;
            KRZConvert(static_cast<std::int16_t>(code), ignored, names[static_cast<std::size_t>(code)]);
        }
        std::int16_t sixteen = 16;
        KRZConvert(100, sixteen, names[256]);
        return names;
    }();
    return kNames[code == 100 && number == 16 ? 256 : code];
}
