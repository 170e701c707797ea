/*
 * Fills a KRZFile from a source of bytes and serves its entries. Each load ends in Read, which
 * checks the header, has the object area walked and turns the objects found into catalogue
 * records; the accessors go through Entry, which checks the index. A load resets the fields first,
 * so nothing of an earlier file survives it.
 */
#include "krz/krz_file.h"

#include "krz/area_reader.h"
#include "krz/byte_order.h"
#include "krz/memory_source.h"
#include "krz/object_walk.h"
#include "krz/posix_file.h"

#include <cstring>
#include <stdexcept>

const ObjectRecord& KRZFile::Entry(int i) const
{
    if (i < 1 || i > static_cast<int>(catalogue_.size()))
        throw std::out_of_range("KRZFile: entry " + std::to_string(i) + " of " + std::to_string(catalogue_.size()));
    return catalogue_[static_cast<std::size_t>(i - 1)];
}

std::string KRZFile::Name(int i) const { return std::string(Entry(i).Name()); }
std::string_view KRZFile::NameView(int i) const { return Entry(i).Name(); }
std::int16_t KRZFile::number(int i) const { return Entry(i).Number(); }
std::int32_t KRZFile::Length(int i) const { return Entry(i).Length(); }

const std::string& KRZFile::TypeName(int i) const
{
    // Static because a reference to it is returned, which must outlive the call.
    static const std::string kNone;
    const ObjectRecord& entry = Entry(i);
    return entry.Invalid() ? kNone : TypeNameOf(entry.Type(), entry.Number());
}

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
    // Reset here as well as in the Load called below, since opening the file can throw before that
    // one is reached.
    Reset(InName);
    PosixFile file(InName);
    Load(InName, file);
}

void KRZFile::LoadFromBytes(const std::string& InName, std::span<const std::uint8_t> bytes, std::int64_t fileSize)
{
    MemorySource source(bytes, fileSize);
    Load(InName, source);
}

void KRZFile::Load(const std::string& InName, ByteSource& source)
{
    Reset(InName);
    try {
        Read(source);
    } catch (...) {
        Reset(InName); // a failed read leaves no half-made catalogue behind
        throw;
    }
}

void KRZFile::Read(ByteSource& source)
{
    SizeOfFile = source.Size();
    ReadSizes sizes;
    if (const std::size_t first = source.FirstRead(); first > 0)
        sizes.first = first;
    // Each thread reads file after file into the same room.
    thread_local std::vector<std::uint8_t> window;
    thread_local ObjectWalk walk;
    AreaReader area(source, sizes, window);
    // Bytes past the end read as zeros, so a file of fewer than four bytes fails the comparison
    // below; Valid then stays false, though SizeOfFile is set.
    const auto header = area.At<kFileHeaderSize>(0);
    if (std::memcmp(header.data(), "PRAM", 4) != 0)
        return;
    const std::int32_t objectAreaEnd = ReadBig32(header.data() + kAreaEndOffset);

    Valid = true;
    // Widened before the subtraction, which could overflow in 32 bits when the header's value is
    // near the lowest.
    SizeOfObjects = std::int64_t{objectAreaEnd} - kAreaOverhead;
    SizeOfSamples = SizeOfFile - SizeOfObjects;

    WalkObjectArea(area, objectAreaEnd, walk);
    FarmFile = walk.FarmFile;
    catalogue_.reserve(walk.Objects.size() + (walk.Damaged ? 1 : 0));
    std::string typeName;
    for (const auto& object : walk.Objects) {
        std::int16_t type = 0;
        std::int16_t number = 0;
        ExtractTypeID(object.ObjectId, type, number);
        KRZConvert(type, number, typeName); // the number as shown; the name comes from the table
        catalogue_.emplace_back(number, static_cast<std::uint8_t>(type), object.ObjectSize, object.Name());
    }
    // Must come after all the objects, since Damaged() looks only at the last entry; OBJCount
    // counts this entry too.
    if (walk.Damaged)
        catalogue_.push_back(ObjectRecord::InvalidStuff());
    OBJCount = static_cast<std::int32_t>(catalogue_.size());
    if (walk.Objects.capacity() > 4096)
        walk.Objects = {}; // a dense file's room is not kept for the next
}
