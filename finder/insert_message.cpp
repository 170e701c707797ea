/*
 * Turns a catalogued volume into one message by testing its fields in order: an image is worded by
 * its file's name and size, a volume without a uuid as a folder, and the rest as a mounted disc.
 * Names and paths from the catalogue go through ShownName before they enter the text.
 */
#include "finder/insert_message.h"

#include "archive/archive_names.h"
#include "catalogue/catalogue_volumes.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"

#include <cstdint>

namespace {

// A 2.88 MB floppy is the largest there is; an image no larger is one.
constexpr std::int64_t kLargestFloppy = 2949120;

struct Medium {
    const char* image; // what the image file is
    const char* disc;  // what it was copied from
};

Medium MediumOf(const CataloguedVolume& volume)
{
    const std::string name = LastComponent(volume.root);
    // A name that counts as both archive and disk image goes on to the size test below.
    if (IsArchiveName(name) && !IsDiskImageName(name))
        return MatchesPattern(name, "*.iso") ? Medium{"CD image", "CD"} : Medium{"archive", nullptr};
    // A size of 0 or less gives "disk image", as does 2949121; 1474560 gives "floppy image".
    return volume.size > 0 && volume.size <= kLargestFloppy ? Medium{"floppy image", "floppy"}
                                                             : Medium{"disk image", "disk"};
}

} // namespace

std::string InsertMessage(const CataloguedVolume& volume)
{
    const std::string name = ShownName(volume.name);
    const std::string root = ShownName(volume.root);
    if (volume.kind == "image") {
        const Medium medium = MediumOf(volume);
        const std::string file = ShownName(LastComponent(volume.root));
        const std::string where = "\nIt was catalogued from " + root + ".";
        // Must return before the lines below, which append medium.disc to a string and so need it
        // not null.
        if (!medium.disc)
            return "Put back the archive " + file + " (not found)" + where;
        if (volume.label.empty())
            return std::string("Insert the ") + medium.disc + " of " + file + " (" + medium.image + " not found)" + where;
        return "Insert " + name + " (" + medium.image + " " + file + " not found)" + where;
    }
    if (volume.uuid.empty())
        return "Folder " + root + " not found: it was moved or renamed, or it lies on a disc that is not mounted";
    if (volume.fsPath == "/")
        return "Insert " + name + " (disc not mounted; it was mounted at " + root + ")";
    return "Insert " + name + " (disc not mounted; its folder " + ShownName(volume.fsPath) + " was at " + root + ")";
}
