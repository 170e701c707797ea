#pragma once

#include "archive/archive_input.h"
#include "platform/failure.h"
#include "platform/thread_budget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;

// The plain stream of an archive, as its format reader reads it: the file
// itself, or what its compression layers (gzip, bzip2, xz, zstd) unpack it
// to. The layers are found here by their magic, each decoded by the archive
// library's own filter in a reader of its own (but for a gzip layer over
// the file, which ISA-L inflates: GzipLayer), and the format reader takes
// no filter of its own: the library's bidding would stack up to 25 filters,
// each reading as far as its header claims (a gzip name of gigabytes).
//
// Bounds: at most kMaxLayers layers (a .tar.gz has one; one more is a
// download compressed again on its way), and no layer gives more than
// kMostExpansion times the file's size plus kExpansionSlack: one layer of
// deflate cannot make more, so no real archive is cut, and a stream whose
// layers unpack to ever more (bzip2 makes 1 GiB of zeros of 785 bytes) ends
// there. Past either, the stream fails with its Failed() and the format reader
// reports what it read before; so it does when a layer cannot be read. So the work on an archive is at most
// kMaxLayers times that many bytes decoded, in a few blocks of memory per
// layer.
class ArchiveStream {
public:
    static constexpr std::size_t kMaxLayers = 2;
    static constexpr std::int64_t kMostExpansion = 1032;
    static constexpr std::int64_t kExpansionSlack = std::int64_t{256} << 20;

    // Finds the layers: reads the first bytes of the file and of each
    // layer's output (a few KiB each). With a `budget` that lends one, a
    // gzip layer over the file is inflated on a thread of its own.
    explicit ArchiveStream(ArchiveInput& input, ThreadBudget* budget = nullptr);
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Hands the stream to `archive` (archive_read_open1) from its first
    // byte, also when an earlier reader had it; the library's status. A
    // file without layers is handed as ArchiveInput hands it (with skips
    // and seeks); a layered stream is read through only.
    int Open(struct archive* archive);

    ArchiveInput& Input() const { return input_; }
    // Whether the file has compression layers (then it is a compressed
    // stream by its magic, whatever it holds).
    bool Layered() const { return !layers_.empty() || failed_; }
    // Why the stream failed: more layers than kMaxLayers, a gzip header
    // that runs on, more bytes out of a layer than its bound, or a layer the
    // library cannot read on (its reason); none while it has not. Once
    // failed, it opens no more: reading again would fail again.
    const Failure& Failed() const { return failed_; }

    struct Layer;

private:
    void OpenLayers(struct archive* top, bool ownThreads);
    std::string Head();

    ArchiveInput& input_;
    ThreadBudget* budget_;
    std::vector<int> layers_; // the library's filter codes, outermost first
    Failure failed_;             // written by the thread reading the stream, as everything here
    std::vector<std::unique_ptr<Layer>> open_; // the layers' readers of the last Open
};
