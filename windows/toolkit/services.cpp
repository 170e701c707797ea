#include "windows/toolkit/services.h"

#include "windows/toolkit/drive_file_systems.h"
#include "windows/toolkit/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStorageInfo>

#include <algorithm>

namespace {

Volume VolumeOf(const QStorageInfo& storage)
{
    return {QFile::encodeName(storage.rootPath()).toStdString(), storage.name()};
}

} // namespace

void DesktopServices::Message(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, "Sweeper", text, QMessageBox::Ok, parent);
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

std::vector<Volume> DesktopServices::Volumes()
{
    std::vector<Volume> volumes{SystemVolume()};
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady() || storage.isRoot() ||
            !IsDriveFileSystem(storage.fileSystemType().toStdString(), QFile::encodeName(storage.rootPath()).toStdString()))
            continue;
        volumes.push_back(VolumeOf(storage));
    }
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
