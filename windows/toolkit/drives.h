#pragma once

#include "archive/image_registry.h"
#include "platform/directory_cache.h"
#include "windows/toolkit/services.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The drives of this run of the program and each drive's current directory:
// the directory last shown on it; before that the working directory when it
// lies on that drive; else the drive's root. Shared by all lists of a run,
// with the directory cache they read through and the images opened as
// drives, whose directories that cache takes from them.
class Drives {
public:
    explicit Drives(Services& services);

    const std::vector<Volume>& Volumes() const { return volumes_; }
    // Reads the drives again: the volumes mounted now, the home folder, and
    // the images opened whose files are still there.
    void Refresh();

    // "/media/k2000 [SAMPLES]", or the mount point alone when it has no
    // label; "/home/ann [Home]" for the home folder; "/home/ann/ORCH.ISO
    // [Image]" for an image.
    static std::string DriveText(const Volume& volume);
    // The volume whose drive text (or root) is `text`, if any.
    const Volume* FindByText(const std::string& text) const;
    // The same among the drives that can be read now: the drives are read
    // again first, and an image whose file has changed is read again (one
    // that no longer can be is no drive then).
    const Volume* FindMounted(const std::string& text);
    // The drive holding `path`: the longest root that contains it (so a path
    // in the home folder lies on the home drive, one in an image on the image).
    const Volume* VolumeOfPath(const std::string& path) const;
    Volume System() const { return services_.SystemVolume(); }
    // The drive shown at start: the one holding the working directory.
    std::string StartDrive() const { return start_; }

    std::string CurrentDirectory(const Volume& volume) const;
    // `directory` becomes the current directory of the drive holding it.
    void Remember(const std::string& directory);

    // Makes the file at `path` (absolute) a drive when it is an image; see
    // ImageRegistry::Open. An image opened is the latest of the recent ones.
    ImageRegistry::Outcome OpenImage(const std::string& path);
    // The images opened lately (in this run or before), the latest first,
    // that are files still and no drive now: the drive lists offer them.
    std::vector<std::string> RecentImages() const;
    static constexpr std::size_t kRecentImages = 8;
    const ImageRegistry& Images() const { return images_; }

    DirectoryCache& Directories() { return directories_; }
    const std::shared_ptr<ThreadBudget>& Threads() const { return threads_; }

    // `changed` runs whenever a reading of the drives finds other drives
    // than the one before; Unwatch with the number Watch gave ends that.
    int Watch(std::function<void()> changed);
    void Unwatch(int watch);

private:
    void AddHome();
    // `path` the latest of the recent images, or, when it cannot be read, none of them.
    void Recent(const std::string& path, bool readable);

    Services& services_;
    // The run's threads, which images opened and sweeps draw on.
    std::shared_ptr<ThreadBudget> threads_ = std::make_shared<ThreadBudget>(ThreadBudget::DefaultThreads());
    std::vector<Volume> volumes_;
    std::map<std::string, std::string> current_; // root -> directory
    std::string start_;
    ImageRegistry images_; // before the cache that reads through it
    DirectoryCache directories_;
    std::map<int, std::function<void()>> watches_;
    int nextWatch_ = 0;
};
