#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class KRZFile;

// The texts in which a file's catalogue is shown: the browser's labels and
// grid rows and `krz list` take them from here, so that they agree. All
// texts are UTF-8; object names are decoded from Latin-1.
namespace catalogue_text {

inline constexpr std::string_view kNotK2000 = "Not a K2000 File!";

std::string FileSize(std::int64_t bytes, std::string_view decimalSeparator = ".");    // "File size: 1.4K"
std::string ObjectsSize(std::int64_t bytes, std::string_view decimalSeparator = "."); // "Objects: ..."
std::string SamplesSize(std::int64_t bytes, std::string_view decimalSeparator = "."); // "Samples: ..."
std::string ObjectCount(std::int64_t count);                                          // "5 Objects"
std::string NotK2000Message(std::string_view path); // "PATH is not a K2000 File!"

// Entry i of a catalogue as its four cells: number, name, type, length.
using Row = std::array<std::string, 4>;
Row CatalogueRow(const KRZFile& krz, int i);
// The cells joined by tabs, as a grid row travels.
std::string RowText(const Row& row);

} // namespace catalogue_text
