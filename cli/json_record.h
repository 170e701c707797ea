#pragma once

#include <string>
#include <string_view>

class KRZFile;

// The JSON records of `krz list --json` and `krz sweep --json`, one object
// per line, written field by field into a buffer. Keys come in byte order,
// objects included, as earlier versions wrote them.
namespace json_record {

// A loaded file: damaged, farm_file, file (and file_base64), objects
// (length, name, number, type), size_of_file, size_of_objects,
// size_of_samples, valid. `path` is the file's path as the listing names it.
void AppendFile(std::string& out, std::string_view path, const KRZFile& krz);

// A file that could not be read: error, file (and file_base64).
void AppendError(std::string& out, std::string_view path, std::string_view reason);

// `text` as a JSON string. Bytes that are not valid UTF-8 each become
// U+FFFD; returns false when there was any.
bool AppendString(std::string& out, std::string_view text);

// "key": before a value.
void AppendKey(std::string& out, std::string_view key);

// "key" with `path`, and "key_base64" with its exact bytes when it is not UTF-8.
void AppendPathField(std::string& out, std::string_view key, std::string_view path);

// Standard base64 with padding.
void AppendBase64(std::string& out, std::string_view bytes);

} // namespace json_record
