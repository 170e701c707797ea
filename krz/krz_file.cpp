#include "krz/krz_file.h"

#include "krz/byte_order.h"
#include "krz/object_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void ThrowIoError(int error, const std::string& path)
{
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), path);
}

// An unbuffered C stream: every read asks the system for exactly the bytes
// wanted, so no read-ahead touches the sample data. (A C stream costs far
// less to open than an iostream, which matters when a sweep opens thousands.)
class UnbufferedFile {
public:
    explicit UnbufferedFile(const std::string& path) : path_(path)
    {
        errno = 0;
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_)
            ThrowIoError(errno, path_);
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~UnbufferedFile() { std::fclose(file_); } // closed on every way out of Load
    UnbufferedFile(const UnbufferedFile&) = delete;
    UnbufferedFile& operator=(const UnbufferedFile&) = delete;

    // The file's length; leaves the stream at offset 0.
    std::int64_t Size()
    {
        errno = 0;
        if (std::fseek(file_, 0, SEEK_END) != 0)
            ThrowIoError(errno, path_);
        const long end = std::ftell(file_);
        if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            ThrowIoError(errno, path_);
        return end;
    }

    // Reads up to `count` bytes from the current offset into `out`; returns
    // how many came before the end of the file.
    std::size_t ReadNext(std::uint8_t* out, std::size_t count)
    {
        errno = 0;
        const std::size_t got = std::fread(out, 1, count, file_);
        if (got < count && std::ferror(file_))
            ThrowIoError(errno, path_);
        return got;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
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
