/*
 * Keeps the list of volumes, with the home folder as a drive of its own, and a current directory
 * for each root. Refresh replaces the list, so a Volume pointer from any of the lookups is good
 * only until the next Refresh, while current_ is keyed by root and outlasts it.
 */
#include "windows/drives.h"

#include "platform/path_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Drives::Drives(Services& services) : services_(services)
{
    Refresh();
    const std::string working = QFile::encodeName(QDir::currentPath()).toStdString();
    start_ = DriveText(System());
    if (const Volume* volume = VolumeOfPath(working)) {
        current_[volume->root] = working;
        start_ = DriveText(*volume);
    }
}

void Drives::Refresh()
{
    volumes_ = services_.Volumes();
    const std::string home = WithoutTrailingSlash(services_.HomeFolder());
    // A home that is already listed as a root would otherwise appear twice.
    if (home.empty() || FindByText(home) || !QFileInfo(QFile::decodeName(home.c_str())).isDir())
        return;
    const Volume* holder = VolumeOfPath(home);
    // The holder points into volumes_, so its offset gives the place: with the holder at index 1,
    // home goes in at index 2.
    const auto at = holder ? volumes_.begin() + (holder - volumes_.data()) + 1 : volumes_.end();
    volumes_.insert(at, Volume{home, {}, true});
}

std::string Drives::DriveText(const Volume& volume)
{
    if (volume.home)
        return volume.root + " [Home]";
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
    return FindByText(text);
}

const Volume* Drives::VolumeOfPath(const std::string& path) const
{
    const Volume* best = nullptr;
    // With roots / and /home/ann, the path /home/ann/x lies in both and goes to the longer one.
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
    // A directory that no listed volume contains is not remembered.
    if (const Volume* volume = VolumeOfPath(directory))
        current_[volume->root] = directory;
}
