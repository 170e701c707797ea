// Feeds arbitrary bytes to the reader, then reads every entry and builds
// every listing line of it, as the windows and the command line do. The walk
// must also come out the same however its reads are cut, and its reads must
// go forward only, as a member of an archive needs.
#include "krz/area_reader.h"
#include "krz/byte_order.h"
#include "krz/krz_file.h"
#include "krz/memory_source.h"
#include "krz/object_walk.h"
#include "text/listing.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Traps on a read that starts before the one ahead of it.
class ForwardOnly final : public ByteSource {
public:
    explicit ForwardOnly(ByteSource& inner) : inner_(inner) {}
    std::int64_t Size() override { return inner_.Size(); }
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override
    {
        if (offset < last_)
            __builtin_trap();
        last_ = offset;
        return inner_.ReadAt(offset, out, count);
    }

private:
    ByteSource& inner_;
    std::int64_t last_ = 0;
};

ObjectWalk Walk(ByteSource& source, ReadSizes sizes)
{
    ForwardOnly forward(source);
    AreaReader area(forward, sizes);
    return WalkObjectArea(area, ReadBig32(area.At<8>(0).data() + kAreaEndOffset));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KRZFile krz;
    const std::span<const std::uint8_t> bytes(data, size);
    // The real length may differ from what was read: a truncated read, or an
    // area bounded by the file. Try both the whole input and a longer file.
    for (const std::int64_t fileSize : {static_cast<std::int64_t>(size), static_cast<std::int64_t>(size) * 3 + 7}) {
        krz.LoadFromBytes("fuzz.krz", bytes, fileSize);
        if (!krz.Valid && krz.OBJCount != 0)
            __builtin_trap();
        std::size_t total = 0;
        for (int i = 1; i <= krz.OBJCount; ++i) {
            total += krz.Name(i).size() + krz.TypeName(i).size();
            if (krz.Name(i).size() > 17 || (krz.Length(i) <= 0 && krz.Name(i) != kInvalidStuff))
                __builtin_trap();
        }
        for (const auto& line : listing::DetailLines(krz, true, true))
            total += line.size();
        if (total == static_cast<std::size_t>(-1))
            __builtin_trap();

        MemorySource memory(bytes, fileSize);
        const ObjectWalk whole = Walk(memory, {});
        for (const ReadSizes sizes : {ReadSizes{1, 1, 1}, ReadSizes{8, 96, 28}})
            if (!(Walk(memory, sizes) == whole))
                __builtin_trap();
    }
    return 0;
}
