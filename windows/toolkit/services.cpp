/*
 * Answers the windows' requests to the desktop with Qt's dialogs, settings and list of mounted
 * volumes. Paths pass through here as the file system's bytes: they are decoded to QString for a
 * dialog and encoded again on the way out. A cancelled dialog comes back as an empty optional.
 * Nothing is cached between calls: the recent images are read from the settings and the volumes
 * asked of the system each time.
 */
#include "windows/toolkit/services.h"

#include "archive/archive_names.h"
#include "windows/toolkit/drive_file_systems.h"
#include "windows/toolkit/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>
#include <span>

namespace {

const QString kRecentImages = "drives/recentImages";


// Each pattern as written on a K2000's disks and on today's.
QString Patterns(std::span<const std::string_view> endings)
{
    // Lower and upper case are listed separately, as a name filter may tell them apart: ".krz"
    // alone gives "*.krz *.KRZ".
    QStringList patterns;
    for (const std::string_view ending : endings)
        patterns << "*" + QString::fromLatin1(ending.data(), static_cast<qsizetype>(ending.size()));
    for (const std::string_view ending : endings)
        patterns << "*" + QString::fromLatin1(ending.data(), static_cast<qsizetype>(ending.size())).toUpper();
    return patterns.join(' ');
}

// What the open dialog lists: everything it opens, then each kind on its own.
QStringList OpenFilters()
{
    std::vector<std::string_view> discs, archives;
    // Only ".iso" counts as a disc image here; every other ending that ArchiveEndings gives is
    // listed as an archive.
    for (const std::string_view ending : ArchiveEndings())
        (ending == ".iso" ? discs : archives).push_back(ending);
    const std::string_view krz[] = {".krz"};
    const QString all = Patterns(krz) + " " + Patterns(discs) + " " + Patterns(DiskImageEndings()) + " " + Patterns(archives);
    return {"K2000 files, images and archives (" + all + ")", "K2000 files (" + Patterns(krz) + ")",
            "Disc images (" + Patterns(discs) + ")",           "Disk images (" + Patterns(DiskImageEndings()) + ")",
            "Archives (" + Patterns(archives) + ")",           "All files (*)"};
}

Volume VolumeOf(const QStorageInfo& storage)
{
    // encodeName keeps the root in the same form as the other paths, so that roots can be compared
    // byte for byte.
    return {QFile::encodeName(storage.rootPath()).toStdString(), storage.name()};
}

} // namespace

void DesktopServices::Message(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, "Sweeper", text, QMessageBox::Ok, parent);
    // Without this Qt guesses the format, and a text that looks like markup would be drawn as
    // such.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> DesktopServices::AskSaveFileName(QWidget* parent, const std::string& fileName)
{
    const auto chosen =
        AskSaveFile(parent, QFile::decodeName(fileName.c_str()), {"Text files (*.TXT *.txt)", "All files (*)"});
    if (!chosen)
        return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

std::optional<std::string> DesktopServices::AskOpenFileName(QWidget* parent, const std::string& folder)
{
    const auto chosen = AskOpenFile(parent, "Open", QFile::decodeName(folder.c_str()), OpenFilters());
    if (!chosen)
        return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

std::vector<std::string> DesktopServices::RecentImages()
{
    std::vector<std::string> images;
    const QSettings settings("krzsweeper", "krzsweeper");
    // A key that was never written gives an empty list, so the first run simply has no recent
    // images.
    for (const QVariant& image : settings.value(kRecentImages).toList())
        images.push_back(image.toByteArray().toStdString());
    return images;
}

void DesktopServices::SetRecentImages(const std::vector<std::string>& images)
{
    QVariantList kept; // the file system's bytes, so that a name that is not UTF-8 comes back
    for (const std::string& image : images)
        kept.push_back(QByteArray::fromStdString(image));
    QSettings("krzsweeper", "krzsweeper").setValue(kRecentImages, kept);
}

std::vector<Volume> DesktopServices::Volumes()
{
    std::vector<Volume> volumes{SystemVolume()};
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        // The root is skipped because the list already starts with it; volumes that are not ready,
        // or whose file system is not one for a drive, are left out.
        if (!storage.isValid() || !storage.isReady() || storage.isRoot() ||
            !IsDriveFileSystem(storage.fileSystemType().toStdString(), QFile::encodeName(storage.rootPath()).toStdString()))
            continue;
        volumes.push_back(VolumeOf(storage));
    }
    // Sorting starts after the first entry, so the system volume stays on top. It also puts equal
    // roots side by side, which std::unique needs to drop a mount point listed twice: "/",
    // "/mnt/b", "/mnt/a", "/mnt/a" becomes "/", "/mnt/a", "/mnt/b".
    std::sort(volumes.begin() + 1, volumes.end(), [](const Volume& a, const Volume& b) { return a.root < b.root; });
    volumes.erase(std::unique(volumes.begin(), volumes.end(),
                              [](const Volume& a, const Volume& b) { return a.root == b.root; }),
                  volumes.end());
    return volumes;
}

Volume DesktopServices::SystemVolume()
{
    return VolumeOf(QStorageInfo::root());
}

std::string DesktopServices::HomeFolder()
{
    return QFile::encodeName(QDir::homePath()).toStdString();
}
