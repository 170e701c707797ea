#pragma once

#include "krz/krz_file.h"
#include "text/decimal.h"
#include "text/shown_name.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a sweep listing, as UTF-8 text without line ends. The sweep
// window's list, its report file, the saved list and `krz sweep` all take
// their text from here, and `krz list` its names. Object names are decoded
// as Latin-1; paths and file names are the file system's bytes, but for the
// control bytes that would break or forge a line.
namespace listing {

inline constexpr int kListLimit = 32700;       // lines of listing a list box holds
inline constexpr std::string_view kFilePattern = kObjectFilePattern; // the files a sweep reports
inline constexpr std::string_view kLineEnd = "\r\n";      // ends every line of a report or saved list
inline constexpr std::size_t kTypeColumn = 10; // width of the type column
inline constexpr std::string_view kObjectIndent = "\t    ";

// File and directory names are shown as ShownName shows them, and so is an
// object name once decoded from Latin-1 (its control bytes, C1 among them, as "?").
std::string ShownObjectName(std::string_view name);
void AppendShownObjectName(std::string& out, std::string_view name);

std::string DirectoryLine(std::string_view path, ShownFor shownFor = ShownFor::text);
std::string FileLine(std::string_view name, ShownFor shownFor = ShownFor::text);
std::string OverflowLine();
std::string HintLine();

// The same lines appended to `out`, for a listing built in one buffer.
void AppendFileLine(std::string& out, std::string_view name, ShownFor shownFor = ShownFor::text);
void AppendNotK2000Line(std::string& out);
void AppendSummaryLine(std::string& out, const KRZFile& krz, std::string_view decimalSeparator = ".");
void AppendTypeColumn(std::string& out, std::string_view typeName);
void AppendObjectLine(std::string& out, const KRZFile& krz, int i);

// The lines that follow a loaded file's file line: the not-K2000 line, or
// the summary and object lines that are asked for; then the blank line.
std::vector<std::string> DetailLines(const KRZFile& krz, bool summary, bool objects,
                                     std::string_view decimalSeparator = ".");
// Lines kept in one buffer, so that a file's lines cost no allocation each
// (a line may hold any byte, also a line feed).
class LineBlock {
public:
    void Clear()
    {
        text_.clear();
        ends_.clear();
    }
    std::size_t Count() const { return ends_.size(); }
    std::string_view Line(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // A new line is appended to Begin(), then ended.
    std::string& Begin() { return text_; }
    void End() { ends_.push_back(text_.size()); }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// The same lines appended to `out`, each followed by `lineEnd`.
void AppendDetailLines(std::string& out, const KRZFile& krz, bool summary, bool objects, std::string_view lineEnd,
                       std::string_view decimalSeparator = ".");

// What a sweep counts: the K2000 files it listed in detail, their objects
// and their sample bytes (64-bit: a drive holds more than 2 GiB of samples).
struct SweepTally {
    std::int64_t files = 0;
    std::int64_t objects = 0;
    std::int64_t sampleBytes = 0;
    SweepTally& operator+=(const SweepTally& more);
};

// Counts `krz` in `tally` when it is a K2000 file.
void Tally(const KRZFile& krz, SweepTally& tally);

// One file of a sweep once it is loaded: counts it in `tally` when it is a
// K2000 file and gives the lines that follow its file line. The sweep window
// and `krz sweep` both take this step, so that their lines and totals agree.
void SweepFile(LineBlock& lines, const KRZFile& krz, bool summary, bool objects, SweepTally& tally,
               std::string_view decimalSeparator = ".");

std::string TotalsLine(const SweepTally& tally, std::string_view decimalSeparator = ".");

} // namespace listing
