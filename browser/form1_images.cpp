// The browser's images: a file opened that is no K2000 file but a disc
// image, an archive or a raw disk image becomes a drive of its own.
#include "text/shown_name.h"
#include "browser/form1.h"

#include "platform/path_rules.h"
#include "windows/toolkit/drives.h"
#include "windows/toolkit/services.h"

#include <filesystem>
#include <system_error>

ImageRegistry::Outcome Form1::ReadImage(const std::string& path)
{
    SetMousePointer(this, kHourglass); // the image's whole tree is read now
    const ImageRegistry::Outcome outcome = drives_.OpenImage(path);
    SetMousePointer(this, kDefaultPointer);
    if (outcome == ImageRegistry::Outcome::unreadable)
        DriveReadError(Drives::DriveText(Volume{path, {}, false, true}));
    return outcome;
}

bool Form1::OpenImage(const std::string& path)
{
    try {
        KRZFile probe; // its first bytes only, as any load
        probe.Load(path);
        if (probe.Valid)
            return false;
    } catch (const std::exception&) {
        return false; // shown as a file, the load says why it cannot be read
    }
    switch (ReadImage(path)) {
    case ImageRegistry::Outcome::notAnImage:
        return false;
    case ImageRegistry::Outcome::unreadable:
        return true;
    case ImageRegistry::Outcome::image:
        break;
    }
    try {
        c_.Dir->SetPath(path); // its root, read with it; the file list follows
        c_.Drive->SetDrive(path);
    } catch (const std::system_error& e) {
        const std::string reason = e.code().message();
        services_.Message(this, QString::fromStdString("Cannot open " + ShownName(path) + ": " + reason));
    }
    return true;
}

bool Form1::OpenBelowImage(const std::string& path, int object)
{
    for (const std::string& above : Ancestors(path)) {
        std::error_code ignored;
        if (above == path || !std::filesystem::is_regular_file(above, ignored))
            continue;
        switch (ReadImage(above)) {
        case ImageRegistry::Outcome::notAnImage:
            return false;
        case ImageRegistry::Outcome::unreadable:
            return true;
        case ImageRegistry::Outcome::image:
            OpenPath(path, object); // now a path in an image
            return true;
        }
    }
    return false;
}
