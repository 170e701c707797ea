#pragma once

#include "archive/archive_tree.h"
#include "platform/directory_cache.h"
#include "platform/file_stamp.h"
#include "platform/thread_budget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The images (disc images, archives, raw disk images) opened as drives in a
// run of the program, each with its whole tree as ReadArchiveOrImage gives
// it: every directory, and every .KRZ member with its catalogue. A tree is
// read when its image is opened, and read again only when the image is
// opened again, or its drive chosen, after its file has changed; nothing is
// extracted or written. A path inside an image is the image's path joined
// with the path inside it, as a sweep of the image names it
// ("/home/ann/ORCH.ISO/BANK1/PIANO.KRZ"; on a partitioned disk image
// "/home/ann/SCSI.IMG/p1/..."). The run's directory cache takes an image's
// directories from here, the browser its members' catalogues. Used on one
// thread.
class ImageRegistry : public DirectoryOverlay {
public:
    // An image's members load on the threads `threads` lends (the run's
    // budget, which its sweeps draw on too); it outlives the registry.
    explicit ImageRegistry(ThreadBudget& threads) : threads_(threads) {}

    enum class Outcome {
        image,      // read: a drive now
        notAnImage, // no reader takes it (nor does it hold anything)
        unreadable, // gone, or an image by its name or content that cannot be read
    };

    // Reads the file at `path` (absolute, without "." or "..") as an image,
    // unless it is one opened already and unchanged since: an image opened
    // twice is one. A file that is not (or no longer) an image is forgotten.
    Outcome Open(const std::string& path);
    // Whether the image opened at `path` can still be read: its file is
    // looked at (one stat) and, when it has changed, read again. One that
    // cannot be is forgotten.
    bool Check(const std::string& path);
    // Forgets the images whose files have gone (one stat each).
    void ForgetGone();

    // The images' paths, in the order they were first opened.
    std::vector<std::string> Paths() const;

    enum class Kind {
        outside,   // in no image (an image's own path is the file on disk)
        directory, // a directory of an image, its root included
        member,    // a .KRZ member
        missing,   // below an image's path, and nothing in it
    };
    Kind KindOf(const std::string& path) const;
    // The member at `path`; null when there is none.
    std::shared_ptr<const ArchiveMember> Member(const std::string& path) const;

    // The listing of a directory of an image, for the directory cache.
    std::shared_ptr<const DirectoryListing> ListingOf(const std::string& path) const override;

private:
    struct Tree;
    struct Image {
        std::string path;
        FileStamp stamp; // what the file was when its tree was read
        std::shared_ptr<const Tree> tree;
    };

    // The image `path` lies in (or is); null for none.
    const Image* Holder(const std::string& path) const;
    Image* Find(const std::string& path);
    void Forget(const std::string& path);
    static bool StampOf(const std::string& path, FileStamp& stamp);

    ThreadBudget& threads_;
    std::vector<Image> images_;
};
