#pragma once

// The set-up that the window tests, the window benchmarks and the screenshot
// tool share: a directory offered as the only drive (a fresh temporary one
// unless a root is given), services that record messages and answer
// dialogs, and the run's drives over them.

#include "fake_services.h"
#include "krz_fixture.h"
#include "windows/toolkit/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <string>

class TestDrives {
public:
    // Offers a fresh temporary directory, or `root` when one is given, as the
    // only drive, with this label. Forgets the drives read before: call
    // ReadDrives once the working directory and any further volumes are set.
    void OfferDrive(const QString& label = {}, const std::string& root = {})
    {
        drives_.reset();
        drive_.reset();
        if (root.empty())
            drive_ = std::make_unique<QTemporaryDir>();
        root_ = root.empty() ? QFile::encodeName(drive_->path()).toStdString() : root;
        services_ = FakeServices();
        services_.volumes = {{root_, label}};
    }
    void ReadDrives() { drives_ = std::make_unique<Drives>(services_); }

    // A fresh temporary drive, its drives read at once.
    void StartDrives(const QString& label = {})
    {
        OfferDrive(label);
        ReadDrives();
    }

    const std::string& Root() const { return root_; }
    // A path below the drive's root; the root itself for an empty name.
    QString Path(const QString& name) const
    {
        const QString root = QFile::decodeName(root_.c_str());
        return name.isEmpty() ? root : root + "/" + name;
    }
    // Writes a file below the drive's root, making the directories on its way.
    void Write(const QString& name, const fixture::Bytes& bytes) const
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        fixture::WriteFile(QFile::encodeName(Path(name)).toStdString(), bytes);
    }

    std::unique_ptr<QTemporaryDir> drive_; // none when an existing root is offered
    FakeServices services_;
    std::unique_ptr<Drives> drives_;

private:
    std::string root_;
};
