/*
 * Turns a loaded KRZFile into the lines of a sweep listing. EmitDetailLines alone decides which
 * detail lines appear and in what order, while the object passed as its Lines decides where they
 * go: separate strings, one buffer with line ends, or a LineBlock that records end offsets. The
 * Append functions write a line's text without ending it, so each line needs Begin before it and
 * End after it. SweepFile joins the counting to the emitting for one file.
 */
#include "text/listing.h"

#include "text/catalogue_text.h"
#include "text/size_text.h"
#include "krz/krz_file.h"
#include "text/shown_name.h"

#include <algorithm>
#include <charconv>

namespace listing {

namespace {

// Where the detail lines of a file go: each line is appended to the string
// that Begin gives, and End closes it.
struct LineVector {
    // The string Begin returns may move when the vector grows, so its reference is good only until
    // the next Begin.
    std::vector<std::string>& lines;
    std::string& Begin() { return lines.emplace_back(); }
    void End() {}
};

struct LineBuffer {
    std::string& out;
    std::string_view lineEnd;
    // This is the whole buffer, earlier lines included, so whatever writes a line may only append
    // to it.
    std::string& Begin() { return out; }
    void End() { out += lineEnd; }
};

template <class Lines>
void EmitDetailLines(Lines& lines, const KRZFile& krz, bool summary, bool objects, std::string_view decimalSeparator)
{
    // An invalid file gives the same two lines whatever summary and objects ask for: the not-K2000
    // line and the blank one.
    if (!krz.Valid) {
        AppendNotK2000Line(lines.Begin());
        lines.End();
    } else {
        if (summary) {
            AppendSummaryLine(lines.Begin(), krz, decimalSeparator);
            lines.End();
        }
        if (objects)
            for (int i = 1; i <= krz.OBJCount; ++i) {
                AppendObjectLine(lines.Begin(), krz, i);
                lines.End();
            }
    }
    // Begin and End with nothing between them make the blank line: an empty string in LineVector,
    // a bare line end in LineBuffer, a repeated offset in LineBlock. For a valid file with both
    // flags off it is the only line.
    lines.Begin();
    lines.End();
}

} // namespace

std::string ShownObjectName(std::string_view name)
{
    std::string shown;
    AppendShownObjectName(shown, name);
    return shown;
}

void AppendShownObjectName(std::string& out, std::string_view name) { AppendShownLatin1Name(out, name); }

std::string DirectoryLine(std::string_view path, ShownFor shownFor) { return ShownName(path, shownFor); }

void AppendFileLine(std::string& out, std::string_view name, ShownFor shownFor)
{
    out += '\t';
    AppendShownName(out, name, shownFor);
}

std::string FileLine(std::string_view name, ShownFor shownFor)
{
    std::string line;
    AppendFileLine(line, name, shownFor);
    return line;
}

void AppendNotK2000Line(std::string& out)
{
    out += kObjectIndent;
    out += catalogue_text::kNotK2000;
}

void AppendSummaryLine(std::string& out, const KRZFile& krz, std::string_view decimalSeparator)
{
    out += kObjectIndent;
    AppendNumber(out, krz.OBJCount);
    out += " Objects, File size: ";
    AppendBkm(out, krz.SizeOfFile, decimalSeparator);
    out += ", Samples: ";
    AppendBkm(out, krz.SizeOfSamples, decimalSeparator);
    out += ", Objects: ";
    AppendBkm(out, krz.SizeOfObjects, decimalSeparator);
}

void AppendTypeColumn(std::string& out, std::string_view typeName)
{
    // Cutting first keeps the unsigned subtraction below from wrapping. A type name of 7 bytes
    // gets 3 spaces; one of 12 bytes loses its last 2 and gets none, so the column is 10 bytes
    // wide either way.
    const std::string_view shown = typeName.substr(0, kTypeColumn);
    out += shown;
    out.append(kTypeColumn - shown.size(), ' ');
}

void AppendObjectLine(std::string& out, const KRZFile& krz, int i)
{
    out += kObjectIndent;
    AppendNumber(out, krz.number(i));
    out += '\t';
    AppendTypeColumn(out, krz.TypeName(i));
    out += ' ';
    AppendShownObjectName(out, krz.NameView(i));
}

std::string TotalsLine(const SweepTally& tally, std::string_view decimalSeparator)
{
    return "Files: " + std::to_string(tally.files) + "\tSamples: " + Bkm(tally.sampleBytes, decimalSeparator) +
           "\tObjects: " + std::to_string(tally.objects);
}

std::string OverflowLine() { return "Too many items for this listbox! (Max: " + std::to_string(kListLimit) + ")"; }

std::string HintLine() { return "Use [Crawl to Disk]"; }

std::vector<std::string> DetailLines(const KRZFile& krz, bool summary, bool objects,
                                     std::string_view decimalSeparator)
{
    std::vector<std::string> lines;
    LineVector into{lines};
    EmitDetailLines(into, krz, summary, objects, decimalSeparator);
    return lines;
}

void AppendDetailLines(std::string& out, const KRZFile& krz, bool summary, bool objects, std::string_view lineEnd,
                       std::string_view decimalSeparator)
{
    LineBuffer into{out, lineEnd};
    EmitDetailLines(into, krz, summary, objects, decimalSeparator);
}

void Tally(const KRZFile& krz, SweepTally& tally)
{
    // An invalid file leaves all three totals unchanged, although SweepFile still emits its lines.
    if (krz.Valid) {
        ++tally.files;
        tally.sampleBytes += krz.SizeOfSamples;
        tally.objects += krz.OBJCount;
    }
}

SweepTally& SweepTally::operator+=(const SweepTally& more)
{
    files += more.files;
    objects += more.objects;
    sampleBytes += more.sampleBytes;
    return *this;
}

void SweepFile(LineBlock& lines, const KRZFile& krz, bool summary, bool objects, SweepTally& tally,
               std::string_view decimalSeparator)
{
    Tally(krz, tally);
    EmitDetailLines(lines, krz, summary, objects, decimalSeparator);
}

} // namespace listing
