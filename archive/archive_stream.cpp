#include "archive/archive_stream.h"

#include "archive/gzip_layer.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// The bytes of the file and of each layer's output looked at for the next
// layer's magic; a gzip header must end within them.
constexpr std::size_t kHead = 64 * 1024;

constexpr const char* kTooManyLayers = "more compression layers than an archive has";

struct ReaderCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// Whether a gzip header's optional fields (extra data, name, comment) end
// within `head`; the filter reads on until they do, however far that is.
bool GzipHeaderEnds(std::string_view head)
{
    if (head.size() < 10)
        return false;
    const auto flags = static_cast<unsigned char>(head[3]);
    std::size_t at = 10;
    if (flags & 4) { // FEXTRA: a length, then that many bytes
        if (head.size() - at < 2)
            return false;
        const std::size_t length = static_cast<unsigned char>(head[at]) | static_cast<unsigned char>(head[at + 1]) << 8;
        at += 2;
        if (head.size() - at < length)
            return false;
        at += length;
    }
    for (const unsigned field : {8u, 16u}) { // FNAME, FCOMMENT: each ends in a zero byte
        if (!(flags & field))
            continue;
        const std::size_t end = head.find('\0', at);
        if (end == std::string_view::npos)
            return false;
        at = end + 1;
    }
    return true;
}

// The filter whose magic `head` begins with; ARCHIVE_FILTER_NONE for none.
int LayerOf(std::string_view head)
{
    if (StartsWith(head, std::string_view("\x1F\x8B\x08", 3)))
        return ARCHIVE_FILTER_GZIP;
    if (head.size() >= 4 && StartsWith(head, "BZh") && head[3] >= '1' && head[3] <= '9')
        return ARCHIVE_FILTER_BZIP2;
    if (StartsWith(head, std::string_view("\xFD" "7zXZ\0", 6)))
        return ARCHIVE_FILTER_XZ;
    if (StartsWith(head, "\x28\xB5\x2F\xFD"))
        return ARCHIVE_FILTER_ZSTD;
    return ARCHIVE_FILTER_NONE;
}

} // namespace

// One layer's reader: its filter over the layer below (or the file), read
// as one plain stream by the archive library's "raw" format; or ISA-L's
// inflating of the file.
struct ArchiveStream::Layer {
    std::unique_ptr<struct archive, ReaderCloser> reader;
    std::unique_ptr<ThreadLease> lease; // the gzip layer's thread, when the budget lent one
    std::unique_ptr<GzipLayer> gzip;    // destroyed first: its thread ends before the lease gives it back
    ArchiveStream* stream = nullptr;
    std::int64_t given = 0; // bytes of its output handed on

    static la_ssize_t Read(struct archive* above, void* self, const void** buffer)
    {
        auto& layer = *static_cast<Layer*>(self);
        ArchiveStream& stream = *layer.stream;
        for (;;) {
            std::size_t size = 0;
            la_int64_t offset = 0;
            int r = ARCHIVE_OK;
            if (layer.gzip) {
                const long n = layer.gzip->Next(buffer);
                if (n < 0) {
                    stream.failed_ = layer.gzip->Failed();
                    archive_set_error(above, EIO, "%s", stream.failed_.message.c_str());
                    return -1;
                }
                r = n == 0 ? ARCHIVE_EOF : ARCHIVE_OK;
                size = static_cast<std::size_t>(n);
            } else {
                r = archive_read_data_block(layer.reader.get(), buffer, &size, &offset);
            }
            if (r == ARCHIVE_EOF)
                return 0;
            if (r < ARCHIVE_WARN) {
                const char* reason = archive_error_string(layer.reader.get());
                const int error = archive_errno(layer.reader.get());
                stream.failed_ = {error == ENOMEM ? FailureKind::outOfMemory : FailureKind::damagedArchive,
                                  error == ENOMEM         ? "out of memory"
                                  : reason && *reason ? reason
                                                      : "a compression layer cannot be read"};
                archive_set_error(above, error != 0 ? error : EIO, "%s", stream.failed_.message.c_str());
                return -1;
            }
            if (size == 0)
                continue;
            const std::int64_t bound =
                kMostExpansion * stream.input_.Size() + kExpansionSlack; // no overflow: sizes are below 2^53
            if (static_cast<std::int64_t>(size) > bound - layer.given) {
                stream.failed_ = {FailureKind::tooManyLayers, kTooManyLayers};
                archive_set_error(above, EFBIG, "%s", kTooManyLayers);
                return -1;
            }
            layer.given += static_cast<std::int64_t>(size);
            return static_cast<la_ssize_t>(size);
        }
    }
};

ArchiveStream::ArchiveStream(ArchiveInput& input, ThreadBudget* budget) : input_(input), budget_(budget)
{
    std::string head = input_.ReadAt(0, kHead);
    for (int layer = LayerOf(head); layer != ARCHIVE_FILTER_NONE; layer = LayerOf(head)) {
        if (layers_.size() == kMaxLayers) {
            failed_ = {FailureKind::tooManyLayers, kTooManyLayers};
            return;
        }
        if (layer == ARCHIVE_FILTER_GZIP && !GzipHeaderEnds(head)) {
            failed_ = {FailureKind::damagedArchive, "a gzip header runs on past 64 KiB: the archive is damaged"};
            return;
        }
        layers_.push_back(layer);
        head = Head();
        failed_ = {}; // a layer cut short still gives what lies before the cut
    }
}

ArchiveStream::~ArchiveStream() = default;

// Up to kHead bytes of the last layer's output; fewer when it fails or ends.
std::string ArchiveStream::Head()
{
    std::unique_ptr<struct archive, ReaderCloser> top(archive_read_new());
    if (!top)
        throw std::bad_alloc();
    archive_read_set_format(top.get(), ARCHIVE_FORMAT_RAW);
    std::string head;
    struct archive_entry* entry = nullptr;
    OpenLayers(top.get(), false);
    bool opened = open_.size() == layers_.size();
    if (opened) {
        archive_read_set_callback_data(top.get(), open_.back().get());
        archive_read_set_read_callback(top.get(), &Layer::Read);
        opened = archive_read_open1(top.get()) == ARCHIVE_OK;
    }
    if (opened && archive_read_next_header(top.get(), &entry) == ARCHIVE_OK) {
        head.resize(kHead);
        std::size_t got = 0;
        while (got < head.size()) {
            const la_ssize_t n = archive_read_data(top.get(), head.data() + got, head.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        head.resize(got);
    }
    top.reset();
    open_.clear();
    return head;
}

int ArchiveStream::Open(struct archive* archive)
{
    open_.clear();
    if (failed_) { // found at the start, or met before: reading again would meet it again
        archive_set_error(archive, EFBIG, "%s", failed_.message.c_str());
        return ARCHIVE_FATAL;
    }
    if (layers_.empty())
        return input_.Open(archive);
    OpenLayers(archive, budget_ != nullptr);
    if (open_.size() < layers_.size())
        return ARCHIVE_FATAL;
    archive_read_set_callback_data(archive, open_.back().get());
    archive_read_set_read_callback(archive, &Layer::Read);
    return archive_read_open1(archive);
}

// Opens a reader for each layer on the one below; stops at the first that
// fails, its reason given to `top`.
void ArchiveStream::OpenLayers(struct archive* top, bool ownThreads)
{
    for (const int code : layers_) {
        auto layer = std::make_unique<Layer>();
        layer->stream = this;
        if (open_.empty() && code == ARCHIVE_FILTER_GZIP) {
            if (ownThreads)
                layer->lease = std::make_unique<ThreadLease>(*budget_, 1);
            layer->gzip = std::make_unique<GzipLayer>(input_, layer->lease && layer->lease->Taken() == 1);
            open_.push_back(std::move(layer));
            continue;
        }
        layer->reader.reset(archive_read_new());
        struct archive* a = layer->reader.get();
        if (!a)
            throw std::bad_alloc();
        int r = archive_read_append_filter(a, code);
        if (r == ARCHIVE_OK)
            r = archive_read_set_format(a, ARCHIVE_FORMAT_RAW); // no bidding, which reads ahead
        if (r == ARCHIVE_OK) {
            if (open_.empty()) {
                r = input_.Open(a);
            } else {
                archive_read_set_callback_data(a, open_.back().get());
                archive_read_set_read_callback(a, &Layer::Read);
                r = archive_read_open1(a);
            }
        }
        struct archive_entry* entry = nullptr;
        if (r == ARCHIVE_OK)
            r = archive_read_next_header(a, &entry);
        if (r != ARCHIVE_OK) {
            const char* reason = archive_error_string(a);
            archive_set_error(top, archive_errno(a) != 0 ? archive_errno(a) : EIO, "%s",
                              reason && *reason ? reason : "a compression layer cannot be read");
            return;
        }
        open_.push_back(std::move(layer));
    }
}
