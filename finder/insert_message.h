#pragma once

#include <string>

struct CataloguedVolume;

// What the find window says of a file on a disc that is not present: which
// disc to insert, in the words of the kind of disc it was catalogued from
// (a floppy, disk or CD image; an archive; a mounted disc; a folder), and
// where it was last.
//     Insert FLOPPY01 (floppy image DISK02.IMG not found)
//     It was catalogued from /home/ann/images/DISK02.IMG.
std::string InsertMessage(const CataloguedVolume& volume);
