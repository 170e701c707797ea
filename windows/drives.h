#pragma once

#include "platform/directory_cache.h"
#include "windows/services.h"

#include <map>
#include <string>
#include <vector>

// The drives of this run of the program and each drive's current directory:
// the directory last shown on it; before that the working directory when it
// lies on that drive; else the drive's root. Shared by all lists of a run,
// with the directory cache they read through.
class Drives {
public:
    explicit Drives(Services& services);

    const std::vector<Volume>& Volumes() const { return volumes_; }
    void Refresh();

    // "/media/k2000 [SAMPLES]", or the mount point alone when it has no
    // label; "/home/ann [Home]" for the home folder.
    static std::string DriveText(const Volume& volume);
    // The volume whose drive text (or root) is `text`, if any.
    const Volume* FindByText(const std::string& text) const;
    // The same among the volumes mounted now: the drives are read again first.
    const Volume* FindMounted(const std::string& text);
    // The drive holding `path`: the longest root that contains it (so a path
    // in the home folder lies on the home drive).
    const Volume* VolumeOfPath(const std::string& path) const;
    Volume System() const { return services_.SystemVolume(); }
    // The drive shown at start: the one holding the working directory.
    std::string StartDrive() const { return start_; }

    std::string CurrentDirectory(const Volume& volume) const;
    // `directory` becomes the current directory of the drive holding it.
    void Remember(const std::string& directory);

    DirectoryCache& Directories() { return directories_; }

private:
    Services& services_;
    std::vector<Volume> volumes_;
    std::map<std::string, std::string> current_; // root -> directory
    std::string start_;
    DirectoryCache directories_;
};
