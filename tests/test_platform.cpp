// The file system as the lists and the sweeps see it: the path rules, the
// order of names, the sweep guard, the directory cache's re-read rule and
// the chain of open directories a walk holds.
#include "platform/directory_cache.h"
#include "platform/path_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

// Sets a directory's modification time to `seconds` since the epoch.
void SetTime(const std::string& path, std::int64_t seconds)
{
    const timespec when{static_cast<time_t>(seconds), 0};
    const timespec times[2] = {when, when};
    QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

void Age(const std::string& path, int secondsAgo) { SetTime(path, ::time(nullptr) - secondsAgo); }

std::int64_t Seconds(double s) { return static_cast<std::int64_t>(s * 1e9); }
std::int64_t WallClock() { return Seconds(static_cast<double>(::time(nullptr))); }

// Reads as the cache does, counting the reads.
DirectoryCache::Reader Counting(int& count)
{
    return [&count](int fd, const std::string& path) {
        ++count;
        return ReadDirectoryEntries(fd, path, "*");
    };
}

// A look at a directory through the cache: when, the reads made by then,
// and whether it shows the change made after the first read.
struct Look {
    double at = 0;
    int reads = 0;
    bool seesChange = false;
};

QStringList Names(const DirectoryEntries& entries)
{
    QStringList names;
    for (const Subdirectory& sub : entries.subdirectories)
        names << QString::fromStdString(sub.name) + "/";
    for (const std::string& file : entries.files)
        names << QString::fromStdString(file);
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Look)

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("letter case ignored") << "a.krz" << "*.KRZ" << true;
        QTest::newRow("upper name, lower pattern") << "B.KRZ" << "*.krz" << true;
        QTest::newRow("other extension") << "a.krz.txt" << "*.KRZ" << false;
        QTest::newRow("extension alone") << ".KRZ" << "*.KRZ" << true;
        QTest::newRow("question mark") << "AB.KRZ" << "A?.KRZ" << true;
        QTest::newRow("question mark needs a byte") << "A.KRZ" << "A?.KRZ" << false;
        QTest::newRow("back-tracking star") << "x.krz.krz" << "*.krz" << true;
        QTest::newRow("two stars") << "PIANO.KRZ" << "*A*.KRZ" << true;
        QTest::newRow("star matches all") << ".hidden" << "*" << true;
        QTest::newRow("empty pattern") << "A.KRZ" << "" << false;
    }
    void patterns()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(MatchesPattern(name.toStdString(), pattern.toStdString()), matches);
    }

    void nameOrder()
    {
        // Letter case ignored, ties in byte order, a prefix first, bytes above 0x7F after the letters.
        const std::vector<std::string> sorted = {"a", "A.KRZ", "a.krz", "ab", "B", "b1", "z", "\xC3\xA9"};
        for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
            QVERIFY2(NameLess(sorted[i], sorted[i + 1]), sorted[i].c_str());
            QVERIFY2(!NameLess(sorted[i + 1], sorted[i]), sorted[i].c_str());
        }
        QVERIFY(!NameLess("same", "same"));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("ancestors");
        QTest::addColumn<QString>("last");
        QTest::newRow("root") << "/" << QStringList{"/"} << "/";
        QTest::newRow("two levels") << "/a/b" << QStringList{"/", "/a", "/a/b"} << "b";
        QTest::newRow("trailing slash") << "/a/b/" << QStringList{"/", "/a", "/a/b"} << "b";
        QTest::newRow("empty") << "" << QStringList{} << "";
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, ancestors);
        QFETCH(QString, last);
        QStringList got;
        for (const std::string& ancestor : Ancestors(path.toStdString()))
            got << QString::fromStdString(ancestor);
        QCOMPARE(got, ancestors);
        QCOMPARE(QString::fromStdString(LastComponent(path.toStdString())), last);
    }

    void pathRules()
    {
        QCOMPARE(WithoutTrailingSlash("/a//"), std::string("/a"));
        QCOMPARE(WithoutTrailingSlash("/"), std::string("/"));
        struct Case {
            const char* root;
            const char* path;
            bool contains;
        };
        for (const Case& c : {Case{"/", "/a", true}, Case{"/", "", false}, Case{"/home/ann", "/home/ann", true},
                              Case{"/home/ann", "/home/ann/K2000", true}, Case{"/home/ann", "/home/anna", false},
                              Case{"/home/ann", "/home", false}})
            QVERIFY2(PathContains(c.root, c.path) == c.contains, qPrintable(QString(c.root) + " " + c.path));
        // IsJoinedPath agrees with JoinPath, also at the root and for near misses.
        for (const char* dir : {"/", "/a", "/a/", "/a/b"})
            for (const char* path : {"/X.KRZ", "/a/X.KRZ", "/a/b/X.KRZ", "/aX.KRZ", "/a//X.KRZ", "X.KRZ"})
                QVERIFY2(IsJoinedPath(path, dir, "X.KRZ") == (JoinPath(dir, "X.KRZ") == path),
                         qPrintable(QString(dir) + " " + path));
    }

    void entries()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        for (const char* name : {"b.krz", "A.KRZ", "notes.txt", ".hidden.KRZ"})
            QFile(root + "/" + name).open(QIODevice::WriteOnly);
        QDir().mkpath(root + "/Sub");
        QDir().mkpath(root + "/sub2");
        QVERIFY(QFile::link(root + "/Sub", root + "/link"));
        QVERIFY(QFile::link(root + "/A.KRZ", root + "/linked.krz"));
        QVERIFY(QFile::link(root + "/gone", root + "/dangling.krz"));
        QVERIFY(::mkfifo(QFile::encodeName(root + "/pipe.krz").constData(), 0600) == 0);
        const DirectoryEntries read = ReadDirectoryEntries(root.toStdString(), "*.KRZ");
        // No FIFO and no dangling link; a link to a file is a file, one to a directory a subdirectory.
        QCOMPARE(Names(read), QStringList({"link/", "Sub/", "sub2/", ".hidden.KRZ", "A.KRZ", "b.krz", "linked.krz"}));
        QVERIFY(read.subdirectories[0].isLink && !read.subdirectories[1].isLink);
        QCOMPARE(read.subdirectories[0].inode, read.subdirectories[1].inode);
        QVERIFY_THROWS_EXCEPTION(std::system_error, ReadDirectoryEntries((root + "/missing").toStdString(), "*"));
    }

    void cacheReadsAgainOnlyWhenChanged_data()
    {
        using Change = std::function<void(const std::string&)>;
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("unchanged") << Change([](const std::string&) {}) << 1 << QStringList{"A.KRZ"};
        QTest::newRow("entry added") << Change([](const std::string& path) {
            QFile(QString::fromStdString(path) + "/B.KRZ").open(QIODevice::WriteOnly);
            Age(path, 3000);
        }) << 2 << QStringList{"A.KRZ", "B.KRZ"};
        QTest::newRow("another directory in its place") << Change([](const std::string& path) {
            const QString p = QString::fromStdString(path);
            QVERIFY(QDir().rename(p, p + ".old"));
            QDir().mkpath(p);
            Age(path, 4000); // the same time as before: the inode tells them apart
        }) << 2 << QStringList{};
    }
    void cacheReadsAgainOnlyWhenChanged()
    {
        using Change = std::function<void(const std::string&)>;
        QFETCH(Change, change);
        QFETCH(int, reads);
        QFETCH(QStringList, seen);
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/d").toStdString();
        QDir().mkpath(QString::fromStdString(path));
        QFile(QString::fromStdString(path) + "/A.KRZ").open(QIODevice::WriteOnly);
        Age(path, 4000);
        int count = 0;
        DirectoryCache cache(Counting(count), WallClock);
        cache.Read(path);
        change(path);
        const DirectoryEntries last = cache.Read(path)->entries;
        QCOMPARE(count, reads);
        QCOMPARE(Names(last), seen);
    }

    void cacheRacyMargin_data()
    {
        // Times in seconds from the start of a tick of a 2-second clock, as
        // FAT keeps them; B.KRZ is made at `changeAt` (never if negative),
        // which sets the directory's time to the start of that tick.
        QTest::addColumn<double>("readAt");
        QTest::addColumn<double>("changeAt");
        QTest::addColumn<QList<Look>>("looks");
        const double margin = static_cast<double>(DirectoryCache::kRacyMargin.count()) / 1e9;
        QTest::newRow("change in the read's tick: read once more after the margin, then trusted")
            << 1.0 << 1.5 << QList<Look>{{2, 1, false}, {1 + margin, 2, true}, {100, 2, true}};
        QTest::newRow("read late in the tick, change later in the same tick")
            << 1.9 << 1.95 << QList<Look>{{100, 2, true}};
        QTest::newRow("read after the tick, change in the next tick")
            << 2.5 << 2.6 << QList<Look>{{2.7, 2, true}, {100, 3, true}};
        QTest::newRow("read in the margin, no change: once more, then trusted")
            << 0.5 << -1.0 << QList<Look>{{1, 1, false}, {margin + 0.5, 2, false}, {100, 2, false}};
        QTest::newRow("read after the margin: trusted at once")
            << margin + 0.5 << -1.0 << QList<Look>{{100, 1, false}};
    }
    void cacheRacyMargin()
    {
        // A read taken in the tick of the directory's last change may miss a
        // change later in that tick, which leaves its time as it was: it is
        // taken again once the margin has passed, and not at every look.
        QFETCH(double, readAt);
        QFETCH(double, changeAt);
        QFETCH(QList<Look>, looks);
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString();
        const std::int64_t tick = (::time(nullptr) - 4000) / 2 * 2;
        SetTime(path, tick);
        int count = 0;
        std::int64_t now = 0;
        DirectoryCache cache(Counting(count), [&now] { return now; });
        const auto readAtTime = [&](double seconds) {
            now = tick * 1000000000 + Seconds(seconds);
            return Names(cache.Read(path)->entries);
        };
        QCOMPARE(readAtTime(readAt), QStringList{});
        if (changeAt >= 0) {
            QFile(dir.path() + "/B.KRZ").open(QIODevice::WriteOnly);
            SetTime(path, tick + static_cast<std::int64_t>(changeAt) / 2 * 2);
        }
        for (const Look& look : looks) {
            const QStringList seen = readAtTime(look.at);
            QCOMPARE(seen, look.seesChange ? QStringList{"B.KRZ"} : QStringList{});
            QCOMPARE(count, look.reads);
        }
    }

    void cacheKeepsWhatViewsStandIn()
    {
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        const std::string deep = root + "/a/b/c";
        QDir().mkpath(QString::fromStdString(deep));
        std::vector<std::string> others;
        for (int i = 0; i < 600; ++i) {
            others.push_back(root + "/x/" + std::to_string(i));
            QDir().mkpath(QString::fromStdString(others.back()));
            Age(others.back(), 4000);
        }
        for (const std::string& path : {root, root + "/a", root + "/a/b", deep, root + "/x"})
            Age(path, 4000);
        int count = 0;
        DirectoryCache cache(Counting(count), WallClock);
        DirectoryView walk(cache);
        for (const std::string& path : {root, root + "/a", root + "/a/b", deep})
            walk.SetPath(path);
        DirectoryView other(cache);
        for (const std::string& path : others)
            other.SetPath(path);
        QCOMPARE(count, 4 + 600);
        QVERIFY(cache.Size() < 600); // the other view's earlier directories have gone
        // On the way back up, the walk's directories are still there: no read.
        for (const std::string& path : {root + "/a/b", root + "/a", root})
            walk.SetPath(path);
        QCOMPARE(count, 4 + 600);
        // A second list showing the same directory takes the same read.
        DirectoryView files(cache);
        files.ShowSameAs(walk);
        QCOMPARE(files.Path(), root);
        QCOMPARE(&files.Entries(), &walk.Entries());
        QCOMPARE(count, 4 + 600);
        // A directory that cannot be read leaves the view as it was.
        QVERIFY_THROWS_EXCEPTION(std::system_error, walk.SetPath(root + "/missing"));
        QCOMPARE(walk.Path(), root);
    }
};

QTEST_MAIN(PlatformTest)
#include "test_platform.moc"
