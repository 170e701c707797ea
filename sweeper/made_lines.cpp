#include "sweeper/made_lines.h"

#include "text/listing.h"

#include <charconv>

namespace made_lines {

namespace {

// A header: the marker, then the file's tally (files, objects, sample
// bytes) and its name's length in decimal, each ended by ';' but the last
// by ':', then the name's bytes and '\n'. No line of a listing starts with
// the marker.
constexpr char kMarker = '\x01';

// Reads a decimal number ended by `end` off the front of `text`.
bool TakeNumber(std::string_view& text, char end, std::int64_t& number)
{
    const auto [past, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || past == text.data() + text.size() || *past != end || number < 0)
        return false;
    text.remove_prefix(static_cast<std::size_t>(past - text.data()) + 1);
    return true;
}

} // namespace

void AppendFile(std::string& out, std::string_view name, const KRZFile& krz, bool summary, bool objects,
                std::string_view decimalSeparator)
{
    listing::SweepTally tally;
    listing::Tally(krz, tally);
    out += kMarker;
    for (const std::int64_t number : {tally.files, tally.objects, tally.sampleBytes}) {
        AppendNumber(out, number);
        out += ';';
    }
    AppendNumber(out, static_cast<std::int64_t>(name.size()));
    out += ':';
    out += name;
    out += '\n';
    listing::AppendDetailLines(out, krz, summary, objects, "\n", decimalSeparator);
}

bool Next(std::string_view& text, File& file)
{
    if (text.empty() || text[0] != kMarker)
        return false;
    std::string_view rest = text.substr(1);
    std::int64_t length = 0;
    if (!TakeNumber(rest, ';', file.tally.files) || !TakeNumber(rest, ';', file.tally.objects) ||
        !TakeNumber(rest, ';', file.tally.sampleBytes) || !TakeNumber(rest, ':', length) ||
        rest.size() < static_cast<std::size_t>(length) + 1 || rest[static_cast<std::size_t>(length)] != '\n')
        return false;
    file.name = rest.substr(0, static_cast<std::size_t>(length));
    rest.remove_prefix(static_cast<std::size_t>(length) + 1);
    // The lines run to the next header, which starts a line, or to the end.
    std::size_t linesEnd = 0;
    while (linesEnd < rest.size() && rest[linesEnd] != kMarker) {
        const std::size_t lineEnd = rest.find('\n', linesEnd);
        linesEnd = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
    }
    file.lines = rest.substr(0, linesEnd);
    text = rest.substr(linesEnd);
    return true;
}

} // namespace made_lines
