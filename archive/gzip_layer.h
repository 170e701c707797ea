#pragma once

#include "archive/archive_input.h"
#include "platform/failure.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct inflate_state;

// A file's gzip layer (one gzip member or several in a row, as the gzip
// program writes them) inflated by ISA-L, which inflates two to four times
// as fast as zlib does, in blocks of plain bytes for the layer above. With
// a thread of its own it inflates ahead of the reader, up to kBlocks blocks;
// without one it inflates each block when it is asked for. Bytes after the
// last member that begin no other member end the stream, as the archive
// library's own gzip filter has them.
//
// Threads: Next() and the destructor are the reader's; the inflating
// thread writes the blocks that the reader has not been given yet, and
// both meet only under mutex_.
class GzipLayer {
public:
    static constexpr std::size_t kBlocks = 4;
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    GzipLayer(const ArchiveInput& input, bool ownThread);
    ~GzipLayer();
    GzipLayer(const GzipLayer&) = delete;
    GzipLayer& operator=(const GzipLayer&) = delete;

    // The next block of plain bytes, valid until the next call: its size, 0
    // at the stream's end, -1 when it cannot be inflated (see Failed()).
    long Next(const void** block);
    Failure Failed();

private:
    struct Inflater;
    void Run();

    std::unique_ptr<Inflater> inflater_; // the inflating thread's, or the reader's without one
    std::array<std::vector<std::uint8_t>, kBlocks> blocks_;
    std::array<std::size_t, kBlocks> sizes_{};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t made_ = 0;     // blocks made; the inflating thread writes it under mutex_
    std::size_t taken_ = 0;    // blocks handed out; the reader writes it under mutex_
    std::size_t released_ = 0; // blocks the reader is done with; it writes it under mutex_
    bool ended_ = false;       // no block comes after made_; the inflating thread writes it under mutex_
    bool stopping_ = false;    // the reader writes it under mutex_ when it goes
    Failure failure_;          // written with ended_, under mutex_
    std::thread thread_;       // none: the reader inflates
};
