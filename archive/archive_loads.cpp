#include "archive/archive_loads.h"

#include "archive/archive_input.h"
#include "archive/archive_pass.h"
#include "archive/archive_stream.h"
#include "archive/load_pool.h"
#include "archive/member_window.h"
#include "platform/path_rules.h"

#include <archive.h>

#include <deque>
#include <map>
#include <memory>

namespace {

using namespace archive_pass;

// Loads a thread takes at a time; a helper is started once two chunks
// wait for each thread.
constexpr std::size_t kChunk = 64;
constexpr std::size_t kPerHelper = 128;
constexpr std::size_t kMostHelpers = 15;

// A member handed over by the pass, and what its load made of it.
struct Load {
    LocatedMember member;
    KRZFile file;          // written by the thread that loads it
    bool library = false;  // the library is to load it (LoadLocated): written with `file`
};

// The loads handed over, in blocks that stay where they are as more come.
class Loads {
public:
    Load& Add(const LocatedMember& member)
    {
        if (size_ % kBlock == 0)
            blocks_.push_back(std::make_unique<Load[]>(kBlock));
        Load& load = blocks_.back()[size_++ % kBlock];
        load.member = member;
        return load;
    }
    template <typename Each>
    void ForEach(Each each)
    {
        for (std::size_t i = 0; i < size_; ++i)
            each(blocks_[i / kBlock][i % kBlock]);
    }

private:
    static constexpr std::size_t kBlock = 256;
    std::vector<std::unique_ptr<Load[]>> blocks_;
    std::size_t size_ = 0;
};

// One thread's loading: its own inflater, made at its first deflated member.
class Loader {
public:
    explicit Loader(const ArchiveInput& input) : input_(input) {}

    void operator()(Load* load) const { load->library = !LoadLocated(input_, load->member.data, *inflater_, load->file); }

private:
    const ArchiveInput& input_;
    std::shared_ptr<std::unique_ptr<RawInflater>> inflater_ = std::make_shared<std::unique_ptr<RawInflater>>();
};

// Gives each of the load's places its file.
void Place(ArchiveTreeBuilder& tree, Load& load)
{
    for (std::size_t i = 0; i < load.member.places; ++i) {
        ArchiveMember& member = tree.Pending(load.member.firstPlace + i);
        member.file = i + 1 < load.member.places ? load.file : std::move(load.file);
        member.file.FileName = member.path;
    }
}

// The members the loads could not stand for, read by the library in a
// pass over their headers alone: false when that pass met something it
// could not handle alone (the archive is then read whole).
bool ReadAgain(ArchiveTreeBuilder& tree, Loads& loads, ArchiveStream& stream, const Opener& open,
               const std::string& shownPath)
{
    std::vector<std::size_t> headers;
    std::map<std::string, std::deque<std::size_t>> places; // by shown path, in the archive's order
    loads.ForEach([&](Load& load) {
        if (!load.library)
            return;
        if (headers.empty() || headers.back() != load.member.header)
            headers.push_back(load.member.header);
        for (std::size_t i = 0; i < load.member.places; ++i)
            places[tree.Pending(load.member.firstPlace + i).path].push_back(load.member.firstPlace + i);
    });
    if (headers.empty())
        return true;
    Handle a;
    if (open(a) != ARCHIVE_OK)
        return false;
    PassResult again = RunPart(stream, open, std::move(a), shownPath, {&headers, true}, nullptr);
    if (!again.clean)
        return false;
    for (Record& record : again.records) {
        auto* member = std::get_if<ArchiveMember>(&record.item);
        if (!member)
            return false; // what the first pass did not meet
        auto found = places.find(member->path);
        if (found == places.end() || found->second.empty())
            return false;
        tree.Pending(found->second.front()) = std::move(*member);
        found->second.pop_front();
    }
    return true;
}

} // namespace

ArchiveDirectory archive_pass::RunWithLoads(ArchiveStream& stream, Opener open, Handle a, const std::string& shownPath,
                                            int depth, ThreadBudget* budget)
{
    const ArchiveInput& input = stream.Input();
    ThreadBudget alone(1);
    ArchiveTreeBuilder tree(shownPath);
    Loads loads; // the pass adds; each load's thread alone writes its file and verdict
    {
        LoadPool<Load*> pool(
            Loader(input), [&input] { return LoadPool<Load*>::Worker(Loader(input)); }, budget ? *budget : alone,
            {kChunk, kPerHelper, kMostHelpers});
        const Locate locate = [&](LocatedMember member) { pool.Add(&loads.Add(member)); };
        RunInto(tree, stream, open, std::move(a), shownPath, depth, &locate);
        pool.Finish();
    }
    loads.ForEach([&](Load& load) {
        if (!load.library)
            Place(tree, load);
    });
    if (!ReadAgain(tree, loads, stream, open, shownPath)) {
        Handle whole;
        if (open(whole) == ARCHIVE_OK)
            return RunWhole(stream, open, std::move(whole), shownPath, depth);
        tree.AddError({shownPath, FailureOf(whole.get(), "the archive cannot be opened again")});
    }
    return tree.Finish();
}

ArchiveListing ReadArchiveOnThreads(const Source& source, ThreadBudget& budget)
{
    ArchiveInput input(source);
    ArchiveStream stream(input, &budget);
    return ReadFrom(stream, source.shownPath, source.depth, &budget);
}
