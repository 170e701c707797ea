#pragma once

// The pass over an archive's headers that reading it with its members
// loaded on threads, and reading again the members those loads cannot
// stand for, share; used inside archive/ only.

#include "archive/archive_input.h"
#include "archive/archive_stream.h"
#include "archive/archive_reader.h"
#include "archive/archive_tree.h"
#include "archive/member_window.h"
#include "archive/zip_aliases.h"
#include "platform/thread_budget.h"

#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct archive;

namespace archive_pass {

struct Closer {
    void operator()(struct archive* a) const;
};
using Handle = std::unique_ptr<struct archive, Closer>;

// The library's last failure: "out of memory" whatever its words, or its
// reason (`fallback` when it gave none) as a damaged archive.
Failure FailureOf(struct archive* a, const char* fallback);

// Member names reach us as UTF-8 whatever the program's locale: the library
// converts names to the thread's character set, and in the "C" locale it
// cannot convert a zip's or 7z's non-ASCII names at all. So the thread reads
// archives under C.UTF-8 and goes back to its own locale afterwards.
class Utf8Names {
public:
    Utf8Names();
    ~Utf8Names();
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Every format we read; or only the two whose members can be reached by
// seeking (ISO 9660, and zip through its central directory). No filter:
// compression layers are the stream's (ArchiveStream).
enum class Formats { all, seekable };
Handle NewReader(Formats formats);

// Opens a fresh reader on the archive's stream; the library's status.
using Opener = std::function<int(Handle&)>;

// A hard or symbolic link to a member, by the member's path.
struct ArchiveLink {
    std::string target;
};

// What one header gave: a member, an archive inside the archive, a link,
// or something that could not be read.
struct Record {
    std::size_t header = 0; // the headers before it in the archive, failed ones included
    std::string memberPath; // of a member, an archive inside or a link
    std::variant<ArchiveMember, ArchiveDirectory, ArchiveError, ArchiveLink> item;
};

// Which headers a pass acts on: those of `only` (in order) when given,
// else all; the pass stops after the last. `inParts` for a pass over some
// members only (RunPart), which leaves what it cannot handle alone to a
// whole read.
struct Selection {
    const std::vector<std::size_t>* only = nullptr;
    bool inParts = false;
    bool Has(std::size_t header) const { return !only || std::binary_search(only->begin(), only->end(), header); }
    std::size_t End() const { return only ? (only->empty() ? 0 : only->back() + 1) : SIZE_MAX; }
};

struct PassResult {
    std::deque<Record> records; // in the archive's order
    // RunPart only: nothing went wrong that the pass could not handle alone
    // (a damaged header, a member the library cannot read on after, memory).
    bool clean = true;
};

// A .KRZ member whose data the library found in the file itself, as it is
// or deflated (an ISO 9660 image's file, a zip's member, a plain tar's
// member): handed over to be loaded apart from the pass. Its places in the
// tree (ArchiveTreeBuilder::AddPending's, one after another) are those of
// its aliases, then its own.
struct LocatedMember {
    LocatedData data;
    std::size_t header = 0; // the headers before it in the archive, failed ones included
    std::size_t firstPlace = 0;
    std::size_t places = 0;
};
using Locate = std::function<void(LocatedMember)>;

// Reads the headers of the archive `a` (opened on `stream` by `open`),
// loading the .KRZ members and reading the archives inside among the
// selected ones. Reading whole (every header selected), what goes wrong
// becomes an error after what was read before it, and a member the library
// fails on and cannot read on after makes it open the archive again and go
// on after it: the tree. RunPart instead stops at the first such thing and
// is not clean; its records. `aliases`, for a zip, are its names that share
// data (read from the stream's input when not given).
ArchiveDirectory RunWhole(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, int depth);
// The same into `tree`, whose Finish() is the caller's; with `locate`, the
// members the library finds in the file of a stream without layers are
// handed to it instead of being loaded (without, they are loaded from the
// file by LoadLocated, and by the library when that fails).
void RunInto(ArchiveTreeBuilder& tree, ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath,
             int depth, const Locate* locate);
PassResult RunPart(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, Selection selection,
                   std::shared_ptr<const ZipAliases> aliases);

// The same as RunWhole with the members the library finds in the file
// loaded from it on threads that `budget` lends (none when null) and, once
// the pass is done, on this thread; those that do not load so as sound
// K2000 files are then read by the library in a second pass over them
// alone (archive_loads.h).
ArchiveDirectory RunWithLoads(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath, int depth,
                              ThreadBudget* budget);

// An opener of fresh readers of `formats` on `stream`.
Opener OpenerOn(ArchiveStream& stream, Formats formats);

// Moves what `record` holds into `tree`.
void AddTo(ArchiveTreeBuilder& tree, Record& record);

} // namespace archive_pass

// Reads the archive on `stream` in one pass (see ReadArchive), its members
// loaded on threads that `budget` lends (none when null): RunWithLoads.
ArchiveListing ReadFrom(ArchiveStream& stream, const std::string& shownPath, int depth, ThreadBudget* budget);
