#include "krz/krz_file.h"

#include "krz/byte_order.h"
#include "krz/object_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void ThrowIoError(int error, const std::string& path)
{
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), path);
}

// An unbuffered stream: every read asks the system for exactly the bytes
// wanted, so no read-ahead touches the sample data.
class UnbufferedFile {
public:
    explicit UnbufferedFile(const std::string& path) : path_(path)
    {
        stream_.rdbuf()->pubsetbuf(nullptr, 0);
        errno = 0;
        stream_.open(path, std::ios::binary | std::ios::in);
        if (!stream_.is_open())
            ThrowIoError(errno, path_);
    }

    // The file's length; leaves the stream at offset 0.
    std::int64_t Size()
    {
        errno = 0;
        const auto end = stream_.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
        if (end == std::streampos(-1) || stream_.rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(-1))
            ThrowIoError(errno, path_);
        return static_cast<std::int64_t>(end);
    }

    // Reads up to `count` bytes from the current offset into `out`; returns
    // how many came before the end of the file.
    std::size_t ReadNext(std::uint8_t* out, std::size_t count)
    {
        std::size_t got = 0;
        while (got < count) {
            std::streamsize n = 0;
            errno = 0;
            try {
                n = stream_.rdbuf()->sgetn(reinterpret_cast<char*>(out + got), static_cast<std::streamsize>(count - got));
            } catch (const std::ios_base::failure&) {
                ThrowIoError(errno, path_); // the stream's own message lacks the path
            }
            if (n <= 0) {
                if (errno != 0)
                    ThrowIoError(errno, path_);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    std::string path_;
    std::ifstream stream_; // closed by its destructor on every way out
};

} // namespace

const ObjectRecord& KRZFile::Entry(int i) const
{
    if (i < 1 || i > static_cast<int>(catalogue_.size()))
        throw std::out_of_range("KRZFile: entry " + std::to_string(i) + " of " + std::to_string(catalogue_.size()));
    return catalogue_[static_cast<std::size_t>(i - 1)];
}

const std::string& KRZFile::Name(int i) const { return Entry(i).Name; }
std::int16_t KRZFile::number(int i) const { return Entry(i).number; }
std::int32_t KRZFile::Length(int i) const { return Entry(i).Length; }
const std::string& KRZFile::TypeName(int i) const { return Entry(i).TypeName; }

void KRZFile::Reset(const std::string& InName)
{
    FileName = InName;
    Valid = false;
    FarmFile = false;
    SizeOfFile = SizeOfObjects = SizeOfSamples = 0;
    OBJCount = 0;
    catalogue_.clear();
}

void KRZFile::Load(const std::string& InName)
{
    Reset(InName);
    UnbufferedFile file(InName);
    const std::int64_t size = file.Size();

    // First read: the header, which says how far the object area reaches.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(size, kFileHeaderSize)));
    bytes.resize(file.ReadNext(bytes.data(), bytes.size()));

    // Second read: the object area, bounded by the file's real length so
    // that a corrupt ObjectAreaEnd cannot make us allocate more than that.
    if (bytes.size() == kFileHeaderSize && std::memcmp(bytes.data(), "PRAM", 4) == 0) {
        const std::int64_t reach = std::min(size, ObjectAreaReach(ReadBig32(bytes.data() + 4)));
        if (reach > kFileHeaderSize) {
            bytes.resize(static_cast<std::size_t>(reach));
            const auto got = file.ReadNext(bytes.data() + kFileHeaderSize, static_cast<std::size_t>(reach - kFileHeaderSize));
            bytes.resize(kFileHeaderSize + got);
        }
    }
    LoadFromBytes(InName, bytes, size);
}

void KRZFile::LoadFromBytes(const std::string& InName, std::span<const std::uint8_t> bytes, std::int64_t fileSize)
{
    Reset(InName);
    SizeOfFile = fileSize;
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "PRAM", 4) != 0)
        return;

    std::uint8_t endWord[4] = {};
    std::memcpy(endWord, bytes.data() + 4, std::min<std::size_t>(4, bytes.size() - 4));
    const std::int32_t objectAreaEnd = ReadBig32(endWord);

    Valid = true;
    SizeOfObjects = std::int64_t{objectAreaEnd} - kAreaOverhead;
    SizeOfSamples = SizeOfFile - SizeOfObjects;

    const auto reach = static_cast<std::size_t>(std::min<std::int64_t>(ObjectAreaReach(objectAreaEnd),
                                                                        static_cast<std::int64_t>(bytes.size())));
    ObjectWalk walk = WalkObjectArea(bytes.first(reach), objectAreaEnd);
    FarmFile = walk.FarmFile;
    catalogue_.reserve(walk.Objects.size() + (walk.Damaged ? 1 : 0));
    for (auto& object : walk.Objects) {
        std::int16_t type = 0;
        std::int16_t number = 0;
        ExtractTypeID(object.ObjectId, type, number);
        ObjectRecord entry;
        KRZConvert(type, number, entry.TypeName);
        entry.number = number;
        entry.Name = std::move(object.Name);
        entry.Length = object.ObjectSize;
        catalogue_.push_back(std::move(entry));
    }
    if (walk.Damaged)
        catalogue_.push_back({0, kInvalidStuff, "", 0});
    OBJCount = static_cast<std::int32_t>(catalogue_.size());
}
