/*
 * Turns the catalogue's packed columns into text or bytes and back: objects as a JSON array of
 * four-number arrays, ids as differences in LEB128. The JSON readers share one position, `at`,
 * which each moves past what it took, so a parse is a single pass from left to right. Both
 * decoders come in two forms: one answers false and leaves the handling to its caller, the other
 * wraps it and throws CatalogueDamage.
 */
#include "catalogue/catalogue_columns.h"

#include "catalogue/catalogue_database.h"

#include <charconv>

namespace {

// The longest 64-bit value, with its sign, takes 20 characters, so to_chars cannot run out of room
// here and its error code is not looked at.
void AppendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void SkipSpaces(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r'))
        ++at;
}

bool Take(std::string_view text, std::size_t& at, char c)
{
    SkipSpaces(text, at);
    if (at == text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// Reads the integer at `at`, after any spaces; false at anything else (or a
// number of more than 18 digits, which no column holds).
bool ReadNumber(std::string_view text, std::size_t& at, std::int64_t& value)
{
    SkipSpaces(text, at);
    const bool negative = at < text.size() && text[at] == '-';
    at += negative;
    const std::size_t first = at;
    std::int64_t number = 0;
    // Eighteen digits stay below 10^18, which fits in 64 signed bits, so the multiplication cannot
    // overflow; a nineteenth digit is left standing and makes the read fail below.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 18; ++at)
        number = number * 10 + (text[at] - '0');
    if (at == first || (at < text.size() && text[at] >= '0' && text[at] <= '9'))
        return false;
    value = negative ? -number : number;
    return true;
}

bool ReadObject(std::string_view text, std::size_t& at, PackedObject& object)
{
    return Take(text, at, '[') && ReadNumber(text, at, object.number) && Take(text, at, ',') &&
           ReadNumber(text, at, object.typeId) && Take(text, at, ',') && ReadNumber(text, at, object.nameId) &&
           Take(text, at, ',') && ReadNumber(text, at, object.length) && Take(text, at, ']');
}

} // namespace

std::string_view FileName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `json` must already hold its opening "[", as back() needs a character. That last character
// decides on the comma: "[" becomes "[[1,2,3,40]", whose "]" then makes the next object start with
// ",[".
void AppendObject(std::string& json, const PackedObject& object)
{
    json += json.back() == '[' ? "[" : ",[";
    AppendNumber(json, object.number);
    json += ',';
    AppendNumber(json, object.typeId);
    json += ',';
    AppendNumber(json, object.nameId);
    json += ',';
    AppendNumber(json, object.length);
    json += ']';
}

void FinishObjects(std::string& json) { json += ']'; }

bool ParseObjects(std::string_view json, std::vector<PackedObject>& objects)
{
    objects.clear();
    std::size_t at = 0;
    if (!Take(json, at, '['))
        return false;
    // A comma must be followed by another object, so "[[1,2,3,40],]" is refused, while "[]" is an
    // empty list.
    if (!Take(json, at, ']')) {
        do {
            PackedObject object;
            if (!ReadObject(json, at, object))
                return false;
            objects.push_back(object);
        } while (Take(json, at, ','));
        if (!Take(json, at, ']'))
            return false;
    }
    SkipSpaces(json, at);
    return at == json.size();
}

std::vector<PackedObject> ParseObjects(std::string_view json, std::string_view what)
{
    std::vector<PackedObject> objects;
    if (!ParseObjects(json, objects))
        throw CatalogueDamage("the objects of " + std::string(what) + " cannot be read");
    return objects;
}

std::string EncodeIds(const std::vector<std::int64_t>& ascending)
{
    std::string bytes;
    bytes.reserve(ascending.size() * 2);
    std::int64_t last = 0;
    for (const std::int64_t id : ascending) {
        // For the ids 5 and 300 the differences are 5 and 295, written as the bytes 05 A7 02: 295
        // gives its low seven bits (27) with the high bit set, then 2.
        auto delta = static_cast<std::uint64_t>(id - last);
        last = id;
        while (delta >= 0x80) {
            bytes += static_cast<char>(delta | 0x80);
            delta >>= 7;
        }
        bytes += static_cast<char>(delta);
    }
    return bytes;
}

bool DecodeIds(std::string_view bytes, std::vector<std::int64_t>& ids)
{
    std::uint64_t last = 0, delta = 0;
    int shift = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The tenth byte of a number starts at bit 63, where only its lowest bit still fits.
        if (shift > 63 || (shift == 63 && (byte & 0x7E)))
            return false; // more than 64 bits
        delta |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        if (byte & 0x80)
            continue;
        // The sum is unsigned, so damaged bytes that push it past 64 bits wrap around instead of
        // overflowing a signed number.
        last += delta;
        ids.push_back(static_cast<std::int64_t>(last));
        delta = 0;
        shift = 0;
    }
    // The shift is back at 0 only after a byte that ends a number; empty input is therefore a
    // valid list of no ids.
    return shift == 0;
}

std::vector<std::int64_t> DecodeIds(std::string_view bytes, std::string_view what)
{
    std::vector<std::int64_t> ids;
    if (!DecodeIds(bytes, ids))
        throw CatalogueDamage("the list of " + std::string(what) + " cannot be read");
    return ids;
}
