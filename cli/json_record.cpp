/*
 * Writes JSON records by appending straight to a caller's string, with no tree of values in
 * between. The record writers place braces and commas themselves, while the key, string and path
 * helpers write only their own part. All text values pass through one escaping routine, which also
 * reports bytes that are not UTF-8; paths use that report to add their exact bytes in base64. Line
 * breaks inside values are escaped, so each record stays on one line.
 */
#include "cli/json_record.h"

#include "krz/krz_file.h"
#include "krz/latin1.h"
#include "text/decimal.h"
#include "text/listing.h"
#include "text/utf8.h"

namespace json_record {

namespace {

void AppendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

void AppendPath(std::string& out, std::string_view path) { AppendPathField(out, "file", path); }

} // namespace

// The key is not escaped, so it must hold no quote, backslash or control character. The comma
// before it is the caller's.
void AppendKey(std::string& out, std::string_view key)
{
    out += '"';
    out += key;
    out += "\":";
}

void AppendPathField(std::string& out, std::string_view key, std::string_view path)
{
    AppendKey(out, key);
    // The string is complete even when this returns false. For the bytes 41 FF 42 under "file",
    // U+FFFD replaces the middle one and "file_base64":"Qf9C" follows.
    if (!AppendString(out, path)) {
        out += ',';
        AppendKey(out, std::string(key) + "_base64");
        out += '"';
        AppendBase64(out, path);
        out += '"';
    }
}

bool AppendString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    bool valid = true;
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        // How many bytes this round consumes: 1 for the short escapes, otherwise what DecodeUtf8
        // sets.
        std::size_t length = 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Control characters (C0, DEL and C1) escaped, so that a record
            // printed on a terminal cannot command it; they read back the same.
            const char32_t decoded = DecodeUtf8(text, length);
            if (decoded < 0x20 || (decoded >= 0x7F && decoded <= 0x9F)) {
                out += "\\u00";
                out += kHex[decoded >> 4];
                out += kHex[decoded & 0xF];
            } else if (decoded != kReplacementCharacter || length > 1) {
                // A U+FFFD that the text itself holds is three bytes long and is copied; only one
                // of length 1 marks an invalid byte.
                out += text.substr(0, length);
            } else {
                out += "\xEF\xBF\xBD"; // U+FFFD for this one byte
                valid = false;
            }
            break;
        }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return valid;
}

void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Reads zero past the end, so the last group needs no case of its own. The cast keeps bytes
    // from 0x80 up from turning negative and spoiling the group.
    const auto at = [&](std::size_t i) -> unsigned { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        // A missing byte becomes "=": the single byte 4B gives "Sw==".
        out += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
}

void AppendFile(std::string& out, std::string_view path, const KRZFile& krz)
{
    out += '{';
    AppendKey(out, "damaged");
    AppendBool(out, krz.Damaged());
    out += ',';
    AppendKey(out, "farm_file");
    AppendBool(out, krz.FarmFile);
    out += ',';
    AppendPath(out, path);
    out += ',';
    AppendKey(out, "objects");
    out += '[';
    // Objects are numbered from 1; a count of 0 leaves an empty array.
    for (int i = 1; i <= krz.OBJCount; ++i) {
        if (i > 1)
            out += ',';
        out += '{';
        AppendKey(out, "length");
        AppendNumber(out, krz.Length(i));
        out += ',';
        AppendKey(out, "name");
        AppendString(out, Latin1ToUtf8(krz.Name(i)));
        out += ',';
        AppendKey(out, "number");
        AppendNumber(out, krz.number(i));
        out += ',';
        AppendKey(out, "type");
        AppendString(out, krz.TypeName(i));
        out += '}';
    }
    out += "],";
    AppendKey(out, "size_of_file");
    AppendNumber(out, krz.SizeOfFile);
    out += ',';
    AppendKey(out, "size_of_objects");
    AppendNumber(out, krz.SizeOfObjects);
    out += ',';
    AppendKey(out, "size_of_samples");
    AppendNumber(out, krz.SizeOfSamples);
    out += ',';
    AppendKey(out, "valid");
    AppendBool(out, krz.Valid);
    out += "}\n";
}

void AppendError(std::string& out, std::string_view path, std::string_view reason)
{
    out += '{';
    AppendKey(out, "error");
    AppendString(out, reason);
    out += ',';
    AppendPath(out, path);
    out += "}\n";
}

} // namespace json_record
