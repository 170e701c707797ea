#include "windows/toolkit/services.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStorageInfo>

#include <algorithm>
#include <set>

namespace {

bool IsPseudoFileSystem(const QByteArray& type)
{
    static const std::set<QByteArray> pseudo = {
        "proc",      "sysfs",     "devpts",    "devtmpfs",   "tmpfs",       "ramfs",      "cgroup",
        "cgroup2",   "securityfs", "pstore",   "bpf",        "tracefs",     "debugfs",    "mqueue",
        "hugetlbfs", "fusectl",   "configfs",  "binfmt_misc", "autofs",     "efivarfs",   "rpc_pipefs",
        "nsfs",      "selinuxfs", "squashfs",  "fuse.gvfsd-fuse", "fuse.portal", "fuse.xdg-document-portal",
    };
    return pseudo.count(type) > 0;
}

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
    // The dialog itself asks before it replaces an existing file.
    const QString chosen = QFileDialog::getSaveFileName(parent, "Save As", QFile::decodeName(fileName.c_str()));
    if (chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

std::vector<Volume> DesktopServices::Volumes()
{
    std::vector<Volume> volumes{SystemVolume()};
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady() || storage.isRoot() || IsPseudoFileSystem(storage.fileSystemType()))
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
