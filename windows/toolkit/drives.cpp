/*
 * Keeps the one reading of the drives that the lists share: the mounted volumes, the home folder
 * put in among them, then the opened images. Refresh replaces that reading as a whole and runs the
 * watches when the drive texts differ, so a Volume pointer from a lookup holds only until the next
 * Refresh. Current directories are stored by root, apart from the reading, and so outlast a
 * drive's absence. Opening an image, or finding one unreadable, updates the recent images before
 * the drives are read again.
 */
#include "windows/toolkit/drives.h"

#include "platform/path_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// images_ can take the threads here because the header declares threads_ first, and members are
// built in that order.
Drives::Drives(Services& services) : services_(services), images_(*threads_)
{
    directories_.UseOverlay(&images_);
    Refresh();
    const std::string working = QFile::encodeName(QDir::currentPath()).toStdString();
    // The system volume stands in when no drive holds the working directory.
    start_ = DriveText(System());
    if (const Volume* volume = VolumeOfPath(working)) {
        current_[volume->root] = working;
        start_ = DriveText(*volume);
    }
}

void Drives::Refresh()
{
    // The texts are what is compared, so a changed label or order counts as a change too.
    std::vector<std::string> before;
    for (const Volume& volume : volumes_)
        before.push_back(DriveText(volume));
    volumes_ = services_.Volumes();
    AddHome();
    images_.ForgetGone();
    for (const std::string& image : images_.Paths())
        volumes_.push_back(Volume{image, {}, false, true});
    std::vector<std::string> now;
    for (const Volume& volume : volumes_)
        now.push_back(DriveText(volume));
    if (now == before)
        return;
    const auto watches = watches_; // a watch may end watching
    for (const auto& [watch, changed] : watches)
        changed();
}

void Drives::AddHome()
{
    const std::string home = WithoutTrailingSlash(services_.HomeFolder());
    if (home.empty() || FindByText(home) || !QFileInfo(QFile::decodeName(home.c_str())).isDir())
        return;
    const Volume* holder = VolumeOfPath(home);
    // The home folder follows the volume it lies on: with `/` and `/home` read, `/home/ann` is
    // held by index 1 and goes in at index 2.
    const auto at = holder ? volumes_.begin() + (holder - volumes_.data()) + 1 : volumes_.end();
    volumes_.insert(at, Volume{home, {}, true});
}

std::string Drives::DriveText(const Volume& volume)
{
    if (volume.home)
        return volume.root + " [Home]";
    if (volume.image)
        return volume.root + " [Image]";
    if (volume.label.isEmpty())
        return volume.root;
    return volume.root + " [" + volume.label.toStdString() + "]";
}

const Volume* Drives::FindByText(const std::string& text) const
{
    for (const auto& volume : volumes_)
        if (DriveText(volume) == text || volume.root == text)
            return &volume;
    return nullptr;
}

const Volume* Drives::FindMounted(const std::string& text)
{
    Refresh();
    const Volume* volume = FindByText(text);
    if (volume && volume->image && !images_.Check(volume->root)) {
        // `volume` points into volumes_, so its root is used before Refresh replaces them.
        Recent(volume->root, false); // offered no more
        Refresh(); // it has gone from the drives
        return nullptr;
    }
    return volume;
}

const Volume* Drives::VolumeOfPath(const std::string& path) const
{
    const Volume* best = nullptr;
    // `/home/ann/x` lies in both `/` and `/home/ann`; the longer root, 9 characters against 1,
    // wins.
    for (const auto& volume : volumes_)
        if (PathContains(volume.root, path) && (!best || volume.root.size() > best->root.size()))
            best = &volume;
    return best;
}

std::string Drives::CurrentDirectory(const Volume& volume) const
{
    const auto found = current_.find(volume.root);
    return found == current_.end() ? volume.root : found->second;
}

void Drives::Remember(const std::string& directory)
{
    if (const Volume* volume = VolumeOfPath(directory))
        current_[volume->root] = directory;
}

ImageRegistry::Outcome Drives::OpenImage(const std::string& path)
{
    const ImageRegistry::Outcome outcome = images_.Open(path);
    // Stored before the refresh, whose watches may ask for the recent images.
    Recent(path, outcome == ImageRegistry::Outcome::image);
    Refresh();
    return outcome;
}

void Drives::Recent(const std::string& path, bool readable)
{
    std::vector<std::string> recent = services_.RecentImages();
    const auto before = recent;
    // Taking the path out first moves an image opened again to the front instead of listing it
    // twice; a ninth entry then drops the oldest.
    std::erase(recent, path);
    if (readable)
        recent.insert(recent.begin(), path);
    if (recent.size() > kRecentImages)
        recent.resize(kRecentImages);
    if (recent != before)
        services_.SetRecentImages(recent);
}

std::vector<std::string> Drives::RecentImages() const
{
    std::vector<std::string> offered;
    for (const std::string& image : services_.RecentImages())
        if (!FindByText(image) && QFileInfo(QFile::decodeName(image.c_str())).isFile())
            offered.push_back(image);
    return offered;
}

int Drives::Watch(std::function<void()> changed)
{
    watches_[nextWatch_] = std::move(changed);
    // Numbers are not used again, so an ended watch's number cannot end a later one.
    return nextWatch_++;
}

void Drives::Unwatch(int watch) { watches_.erase(watch); }
