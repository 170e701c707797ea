/*
 * Turns parsed KRZFile data and the running tally into the text lines of the sweep list. SweepFile
 * handles one file: it adds the file to the caller's tally, then gets its lines from DetailLines,
 * which puts them together from the single-line builders. No state is kept here, so the totals are
 * right only if SweepFile runs once per file.
 */
#include "sweeper/listing.h"

#include "browser/catalogue_text.h"
#include "browser/size_text.h"
#include "krz/krz_file.h"
#include "krz/latin1.h"

namespace listing {

std::string DirectoryLine(std::string_view path) { return std::string(path); }

std::string FileLine(std::string_view name) { return "\t" + std::string(name); }

std::string NotK2000Line() { return std::string(kObjectIndent) + std::string(catalogue_text::kNotK2000); }

std::string SummaryLine(const KRZFile& krz, std::string_view decimalSeparator)
{
    return std::string(kObjectIndent) + std::to_string(krz.OBJCount) + " Objects, File size: " +
           Bkm(krz.SizeOfFile, decimalSeparator) + ", Samples: " + Bkm(krz.SizeOfSamples, decimalSeparator) +
           ", Objects: " + Bkm(krz.SizeOfObjects, decimalSeparator);
}

std::string TypeColumn(std::string_view typeName)
{
    // Cuts a longer name and pads a shorter one with spaces, so the column is exactly kTypeColumn
    // bytes wide and the names after it line up.
    std::string column(typeName.substr(0, kTypeColumn));
    column.resize(kTypeColumn, ' ');
    return column;
}

std::string ObjectLine(const KRZFile& krz, int i)
{
    return std::string(kObjectIndent) + std::to_string(krz.number(i)) + "\t" + TypeColumn(krz.TypeName(i)) + " " +
           Latin1ToUtf8(krz.Name(i));
}

std::string TotalsLine(const SweepTally& tally, std::string_view decimalSeparator)
{
    return "Files: " + std::to_string(tally.files) + "\tSamples: " + Bkm(tally.sampleBytes, decimalSeparator) +
           "\tObjects: " + std::to_string(tally.objects);
}

// Only names the limit; nothing here counts lines or stops at it.
std::string OverflowLine() { return "Too many items for this listbox! (Max: " + std::to_string(kListLimit) + ")"; }

std::string HintLine() { return "Use [Crawl to Disk]"; }

std::vector<std::string> DetailLines(const KRZFile& krz, bool summary, bool objects,
                                     std::string_view decimalSeparator)
{
    std::vector<std::string> lines;
    // An invalid file gets this one line whatever `summary` and `objects` say.
    if (!krz.Valid) {
        lines.push_back(NotK2000Line());
    } else {
        if (summary)
            lines.push_back(SummaryLine(krz, decimalSeparator));
        // Objects are numbered from 1, so the last index is OBJCount itself.
        if (objects)
            for (int i = 1; i <= krz.OBJCount; ++i)
                lines.push_back(ObjectLine(krz, i));
    }
    // An empty line closes each file's block, even with both flags off: a valid file with 3
    // objects and both flags on gives 1 + 3 + 1 = 5 lines.
    lines.emplace_back();
    return lines;
}

std::vector<std::string> SweepFile(const KRZFile& krz, bool summary, bool objects, SweepTally& tally,
                                   std::string_view decimalSeparator)
{
    // An invalid file still gets its lines but adds nothing to the totals; the two flags do not
    // affect the count.
    if (krz.Valid) {
        ++tally.files;
        tally.sampleBytes += krz.SizeOfSamples;
        tally.objects += krz.OBJCount;
    }
    return DetailLines(krz, summary, objects, decimalSeparator);
}

} // namespace listing
