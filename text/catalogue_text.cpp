/*
 * Builds the fixed wordings of a catalogue: size labels, the object count and the cells of an
 * entry. The size labels all go through Bkm, and RowText flattens the row that CatalogueRow
 * filled.
 */
#include "text/catalogue_text.h"

#include "text/size_text.h"
#include "krz/krz_file.h"
#include "krz/latin1.h"

namespace catalogue_text {

std::string FileSize(std::int64_t bytes, std::string_view decimalSeparator)
{
    return "File size: " + Bkm(bytes, decimalSeparator);
}

std::string ObjectsSize(std::int64_t bytes, std::string_view decimalSeparator)
{
    return "Objects: " + Bkm(bytes, decimalSeparator);
}

std::string SamplesSize(std::int64_t bytes, std::string_view decimalSeparator)
{
    return "Samples: " + Bkm(bytes, decimalSeparator);
}

std::string ObjectCount(std::int64_t count) { return std::to_string(count) + " Objects"; }

std::string NotK2000Message(std::string_view path)
{
    return std::string(path) + " is not a K2000 File!";
}

Row CatalogueRow(const KRZFile& krz, int i)
{
    // Only the name is converted, from Latin-1 to UTF-8; the order of the cells here is the order
    // RowText joins them in.
    return {std::to_string(krz.number(i)), Latin1ToUtf8(krz.Name(i)), krz.TypeName(i), std::to_string(krz.Length(i))};
}

std::string RowText(const Row& row)
{
    return row[0] + '\t' + row[1] + '\t' + row[2] + '\t' + row[3];
}

} // namespace catalogue_text
