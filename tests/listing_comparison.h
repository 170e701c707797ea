#pragma once

// What the tests of archives and disk images share: files written on the
// spot, the files a JSON listing names, and `krz` run on a tree holding an
// archive or image against `krz` run on the same files on disk, where a
// directory of the archive's name holds them, so that the listings agree
// byte for byte once the roots are swapped.

#include "krz_fixture.h"
#include "krz_process.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

inline void WriteBytes(const QString& path, const fixture::Bytes& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    fixture::WriteFile(path.toStdString(), bytes);
}

// Every "file" of a JSON Lines listing, in order.
inline QStringList Files(const QByteArray& records)
{
    QStringList files;
    for (const QByteArray& record : records.split('\n'))
        if (!record.isEmpty())
            files << QJsonDocument::fromJson(record).object()["file"].toString();
    return files;
}

// The two trees, made anew for each test function by MakeTrees().
class TreeAndDisk {
protected:
    std::unique_ptr<QTemporaryDir> dir_;
    QString tree_; // holds the archive or image
    QString disk_; // the same with its files in a directory of its name

    void MakeTrees()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0); // open to the unprivileged user
        tree_ = dir_->path() + "/tree";
        disk_ = dir_->path() + "/disk";
    }

    // The listing of the files on disk as the archive's tree shows them.
    QByteArray FromDisk(QByteArray bytes) const
    {
        return bytes.replace(QFile::encodeName(disk_), QFile::encodeName(tree_));
    }

    // `krz sweep --archives` of the tree against `krz sweep` of the disk, in
    // every mode and on one thread and on four.
    void CompareSweeps() const
    {
        const QList<QStringList> modes = {{}, {"--json"}, {"--no-objects"}, {"--no-summary", "--no-objects"}, {"--lf"}};
        for (const QStringList& options : modes) {
            const KrzRun onDisk = RunKrz(QStringList{"sweep"} << options << disk_);
            QCOMPARE(onDisk.status, 0);
            for (const QString jobs : {"1", "4"}) {
                const KrzRun inside = RunKrz(QStringList{"sweep", "--archives", "-j", jobs} << options << tree_);
                QCOMPARE(inside.err, QByteArray());
                QCOMPARE(inside.status, 0);
                QCOMPARE(inside.out, FromDisk(onDisk.out));
            }
        }
    }

    // `krz list ARCHIVE` against `krz list` of `files` on disk, text and JSON.
    void CompareLists(const QString& archive, const QStringList& files) const
    {
        for (const QStringList& options : {QStringList{}, QStringList{"--json"}}) {
            const KrzRun inside = RunKrz(QStringList{"list"} << options << archive);
            const KrzRun onDisk = RunKrz(QStringList{"list"} << options << files);
            QCOMPARE(inside.err, QByteArray());
            QCOMPARE(inside.status, 0);
            QCOMPARE(inside.out, FromDisk(onDisk.out));
        }
    }
};
