/*
 * Packs a parsed file's totals and objects into one flat string and reads them back by fixed
 * offsets. Pack writes a 37-byte header and then records of varying length, so objects can only be
 * reached in order, each Read giving the position of the next. The accessors answer false or zero
 * for an empty string, and otherwise rely on Pack's exact layout.
 */
#include "catalogue/swept_catalogue.h"

#include "krz/krz_file.h"
#include "krz/latin1.h"

#include <algorithm>
#include <cstring>
#include <functional>

// The bytes: flags (1 valid, 2 farm file, 4 damaged), the three sizes, the
// object count and the content hash in the machine's order, then per object its number and
// length (2 and 4 bytes), the hash of its name, and its type's and name's
// bytes each after a length byte. They never leave the process.

namespace {

enum Flag : unsigned char { kValid = 1, kFarmFile = 2, kDamaged = 4 };

// The width written is that of the argument's type, so a field that changes type in KRZFile shifts
// the offsets the readers use.
template <class T> void Put(std::string& bytes, T value)
{
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

template <class T> T Get(const std::string& bytes, std::size_t at)
{
    // Copied rather than cast, since values follow texts of any length and are seldom aligned.
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void PutText(std::string& bytes, std::string_view text)
{
    // The length has one byte, so a text of 300 bytes is stored as its first 255.
    const std::size_t size = std::min<std::size_t>(text.size(), 255);
    bytes += static_cast<char>(size);
    bytes.append(text.data(), size);
}

} // namespace

void SweptCatalogue::Pack(const KRZFile& krz, std::string& bytes)
{
    const bool damaged = krz.Damaged();
    // A damaged catalogue's last entry is left out: with OBJCount 12, objects 1 to 11 are packed
    // and the flag tells the rest.
    const std::int32_t objects = damaged ? krz.OBJCount - 1 : krz.OBJCount;
    bytes.clear();
    bytes.reserve(kHeaderBytes + static_cast<std::size_t>(objects) * 40);
    bytes += static_cast<char>((krz.Valid ? kValid : 0) | (krz.FarmFile ? kFarmFile : 0) | (damaged ? kDamaged : 0));
    Put(bytes, krz.SizeOfFile);
    Put(bytes, krz.SizeOfObjects);
    Put(bytes, krz.SizeOfSamples);
    Put(bytes, objects);
    // The content hash is known only after the loop, so zeros hold its place in the header. Its
    // position is kept as an index because appending may move the buffer.
    const std::size_t hashAt = bytes.size();
    Put(bytes, std::int64_t{0});
    ContentHasher content;
    for (int i = 1; i <= objects; ++i) {
        const std::string name = Latin1ToUtf8(krz.Name(i));
        Put(bytes, krz.number(i));
        Put(bytes, krz.Length(i));
        Put(bytes, std::hash<std::string_view>()(name));
        PutText(bytes, krz.TypeName(i));
        PutText(bytes, name);
        content.Add(krz.number(i), krz.TypeName(i), name, krz.Length(i));
    }
    const std::int64_t hash = content.Value();
    std::memcpy(bytes.data() + hashAt, &hash, sizeof hash);
}

bool SweptCatalogue::Valid() const { return !Empty() && (bytes_[0] & kValid); }
bool SweptCatalogue::FarmFile() const { return !Empty() && (bytes_[0] & kFarmFile); }
bool SweptCatalogue::Damaged() const { return !Empty() && (bytes_[0] & kDamaged); }
std::int64_t SweptCatalogue::SizeOfFile() const { return Empty() ? 0 : Get<std::int64_t>(bytes_, 1); }
std::int64_t SweptCatalogue::SizeOfObjects() const { return Empty() ? 0 : Get<std::int64_t>(bytes_, 9); }
std::int64_t SweptCatalogue::SizeOfSamples() const { return Empty() ? 0 : Get<std::int64_t>(bytes_, 17); }
int SweptCatalogue::ObjectCount() const { return Empty() ? 0 : Get<std::int32_t>(bytes_, 25); }
std::int64_t SweptCatalogue::ContentHash() const { return Empty() ? 0 : Get<std::int64_t>(bytes_, 29); }

std::size_t SweptCatalogue::Read(std::size_t at, Object& object) const
{
    // With an 8-byte size_t the fixed part is 14 bytes. A record at 37 with type "Program" and a
    // 4-byte name takes 14 + 8 + 5 = 27 bytes, so the next starts at 64.
    object.number = Get<std::int16_t>(bytes_, at);
    object.length = Get<std::int32_t>(bytes_, at + 2);
    object.nameHash = Get<std::size_t>(bytes_, at + 6);
    at += 6 + sizeof(std::size_t);
    const auto text = [&](std::string_view& view) {
        const auto size = static_cast<unsigned char>(bytes_[at]);
        // The views point into bytes_, so they last only as long as this object keeps its string.
        view = std::string_view(bytes_).substr(at + 1, size);
        at += 1 + size;
    };
    text(object.type);
    text(object.name);
    return at;
}
