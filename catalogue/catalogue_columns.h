#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The catalogue's packed columns: the objects of a content in its row, and
// the lists of ids by which a name finds its contents and files and a
// content its files.

// What a file is found by besides its objects: the last component of its
// path inside the volume ("A/B.KRZ" gives "B.KRZ"), in names like them.
std::string_view FileName(std::string_view path);

// One object as contents.objects keeps it.
struct PackedObject {
    std::int64_t number = 0;
    std::int64_t typeId = 0; // in types
    std::int64_t nameId = 0; // in names
    std::int64_t length = 0;
    bool operator==(const PackedObject&) const = default;
};

// contents.objects: a JSON array of [number, type_id, name_id, length]
// arrays in the file's order, without spaces ("[[1,2,3,40],[2,4,5,60]]";
// "[]" for none), the same text for the same objects.
// The text is made as "[", then AppendObject for each, then FinishObjects.
void AppendObject(std::string& json, const PackedObject& object);
void FinishObjects(std::string& json);
// The objects of such a text, whatever its spacing, into `objects`, whose
// room is used again; false when the text is no such list (a damaged row),
// with the objects read before what could not be.
bool ParseObjects(std::string_view json, std::vector<PackedObject>& objects);
// The same; throws CatalogueDamage naming `what` the text belongs to.
std::vector<PackedObject> ParseObjects(std::string_view json, std::string_view what);

// names.contents, names.files, contents.files: ids, ascending, each as its
// difference from the one before (the first from 0) in LEB128 bytes.
std::string EncodeIds(const std::vector<std::int64_t>& ascending);
// Appends the decoded ids to `ids`; false when the bytes end inside a
// number or hold one past 64 bits (a damaged row).
bool DecodeIds(std::string_view bytes, std::vector<std::int64_t>& ids);
// The ids; throws CatalogueDamage naming `what` the list belongs to.
std::vector<std::int64_t> DecodeIds(std::string_view bytes, std::string_view what);
