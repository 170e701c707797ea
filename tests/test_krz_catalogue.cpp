// `krz catalogue`, `krz find` and `krz dupes` run as processes on temporary
// catalogues: adding again reads only what changed, a disc is known again
// under another mount point, odd letters are found and kept, copies are
// grouped, and a damaged, read-only, locked, newer or interrupted catalogue
// is reported and left as it was.
#include "archive/archive_writer.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_add.h"
#include "catalogue/catalogue_find.h"
#include "catalogue/catalogue_messages.h"
#include "catalogue/catalogue_schema.h"
#include "catalogue/known_files.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"
#include "krz_process.h"
#include "remove_tree.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Most tests start krz as a child process and compare its status, output, errors and the files it
// read with exact values; a few call the catalogue's classes directly. init() gives each test or
// data row a new folder and sets the environment the child inherits. A test fills the folder with
// Write() or WriteImage(), runs Krz() on db_, and asks Loads() what was read. Loads() empties the
// log, so earlier reads must be fetched before later ones are counted. Sql() and Rows() open the
// same database from the test. The metatypes let data tables hold these two structs as columns.
Q_DECLARE_METATYPE(KnownFile)
Q_DECLARE_METATYPE(AddSummary)

namespace {

// The id of an object gives both its type and its number, as the expected finds show: 0x9001 is
// Program 1, 0x9401 Keymap 1, 0x9801 Sample 1 and 0x9802 Sample 2. The second value is the size a
// find reports. dupesGroupsTheCopies passes 0 samples to get a file below 100 bytes.
fixture::Bytes File(const std::vector<fixture::Object>& objects, std::size_t samples = 100)
{
    return fixture::KrzBytes(fixture::Layout::single_block, objects, samples);
}

// The default content of Write(), so files written without bytes of their own are identical and
// count as copies. It holds three objects: three such files make 9 objects. "piano" finds all
// three names in it, "grand" only the program, and many expected counts below rest on that.
const fixture::Bytes& Piano()
{
    static const auto bytes = File({{0x9001, 40, "Grand Piano"}, {0x9401, 60, "Piano Map"}, {0x9801, 30, "Piano C4"}});
    return bytes;
}

// Text that ends in a line feed splits into one part too many, and empty output splits into one
// empty part; dropping a last empty part mends both. "a\nb\n" gives a, b, and "" gives an empty
// list. Just one part is dropped, so output ending in a blank line, as that of dupes does, keeps
// one "" at the end.
QStringList Lines(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Runs SQL on a catalogue from the test itself.
void Sql(const QString& db, const char* sql)
{
    // A failing QCOMPARE in here marks the test as failed but returns from this helper alone; the
    // caller goes on with its next line.
    sqlite3* handle = nullptr;
    // sqlite3_open makes the file when there is none. The tests of older versions and the
    // "foreign" case build their database from nothing this way.
    QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &handle), SQLITE_OK);
    QCOMPARE(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // When the last connection to a WAL database closes, SQLite copies the log into the main file
    // and lets go of its locks, so the krz started next finds the changes there and nothing in its
    // way.
    sqlite3_close(handle);
}

// The rows of one query, each as its columns' texts joined by "|".
QStringList Rows(const QString& db, const char* sql)
{
    // A database that cannot be opened or SQL that does not compile gives an empty list, not a
    // failure of its own; it shows when the caller compares the list with the rows it expects.
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    QStringList rows;
    if (sqlite3_open(QFile::encodeName(db).constData(), &handle) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            // An SQL NULL comes back as a null pointer and turns into an empty text. The schema
            // comparisons rely on this, because SQLite's automatic indexes have NULL in their sql
            // column.
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            rows << columns.join('|');
        }
    }
    // The statement must be finalized before the close, or sqlite3_close refuses and the
    // connection stays open. Both calls do nothing on a null pointer, so the path on which open or
    // prepare failed may run through here too.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// The tables of a catalogue as version 1 of krz made them: a row per
// object, a search table for object names and one for file names.
constexpr const char* kVersion1 = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE volumes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    uuid TEXT NOT NULL,
    label TEXT NOT NULL,
    fs_path TEXT NOT NULL,
    root TEXT NOT NULL,
    kind TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    swept_at INTEGER NOT NULL,
    UNIQUE (uuid, fs_path)
);
CREATE TABLE archives (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    error TEXT,
    UNIQUE (volume_id, path)
);
CREATE TABLE files (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    archive_id INTEGER,
    size INTEGER NOT NULL,
    modified_ns INTEGER,
    inode INTEGER,
    valid INTEGER NOT NULL,
    damaged INTEGER NOT NULL,
    farm_file INTEGER NOT NULL,
    size_of_objects INTEGER NOT NULL,
    size_of_samples INTEGER NOT NULL,
    object_count INTEGER NOT NULL,
    signature INTEGER,
    error TEXT,
    UNIQUE (volume_id, path)
);
CREATE INDEX files_by_signature ON files (signature) WHERE signature IS NOT NULL;
CREATE INDEX files_by_archive ON files (archive_id) WHERE archive_id IS NOT NULL;
CREATE TABLE names (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE objects (
    file_id INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    number INTEGER NOT NULL,
    type TEXT NOT NULL,
    name_id INTEGER NOT NULL,
    length INTEGER NOT NULL,
    PRIMARY KEY (file_id, seq)
) WITHOUT ROWID;
CREATE INDEX objects_by_name ON objects (name_id);
CREATE VIRTUAL TABLE names_search USING fts5 (folded, tokenize = 'trigram case_sensitive 1', detail = none);
CREATE VIRTUAL TABLE files_search USING fts5 (folded, tokenize = 'trigram case_sensitive 1', detail = none);
CREATE VIEW catalogue AS
    SELECT volumes.name AS volume, files.path AS path, objects.seq AS seq, objects.number AS number,
           objects.type AS type, names.name AS name, objects.length AS length
    FROM objects JOIN files ON files.id = objects.file_id JOIN volumes ON volumes.id = files.volume_id
         JOIN names ON names.id = objects.name_id;
PRAGMA application_id = 1263688259;
PRAGMA user_version = 1;
)sql";

// The stamp of `path` as the system tells it, in the catalogue's columns'
// order (device, inode, size, modified_ns, changed_ns).
QString StampColumns(const QString& path)
{
    // A file that cannot be looked up gives an empty text, which equals no row of five columns, so
    // the comparison in the caller fails.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Widened to 64 bits before the multiplication, as a time in nanoseconds needs them:
    // 1700000000 s and 123456789 ns become 1700000000123456789.
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return QStringList({QString::number(qint64(info.st_dev)), QString::number(qint64(info.st_ino)),
                        QString::number(qint64(info.st_size)), QString::number(ns(info.st_mtim)),
                        QString::number(ns(info.st_ctim))}).join('|');
}

} // namespace

// Qt Test runs init() before and cleanup() after each test, and around each row of a test that has
// a _data function, so the members below are new for each row. A _data function fills the table
// from which the test of the same name fetches its columns.
class KrzCatalogueTest : public QObject {
    Q_OBJECT
private:
    // Held by pointer so that init() can replace it with a new folder for each test.
    std::unique_ptr<QTemporaryDir> dir_;
    // Read by Krz() at each call, so a test may point it somewhere else halfway;
    // catalogueThatCanOnlyBeRead does so twice.
    QString db_;
    // The file that KRZ_TEST_LOAD_LOG names to krz, one path on each line.
    // interruptedAddLeavesTheCatalogueAsItWas puts a named pipe in its place to hold the add up.
    QString log_;

    // The path need not exist: expected messages about images that moved away or roots that are
    // missing are built with it as well.
    QString Path(const QString& name) const { return dir_->path() + "/" + name; }
    // Overwrites a file that is there, which is how the tests change one. Empty bytes make an
    // empty file, used below to stand for a disc's device node.
    void Write(const QString& name, const fixture::Bytes& bytes = Piano())
    {
        // The parent folders have to exist before the file can be written; "disc/sub/C.KRZ" needs
        // both disc and disc/sub.
        QDir().mkpath(QFileInfo(Path(name)).path());
        fixture::WriteFile(Path(name).toStdString(), bytes);
    }
    // A floppy image holding `files` (path inside, bytes), made with mkfs.fat and mcopy.
    void WriteImage(const QString& name, const QList<QPair<QString, fixture::Bytes>>& files,
                    disk_image_fixture::FileSystem fs = {})
    {
        // The files are first laid out in a folder named after the image's last part and placed
        // directly in the test's folder. For "images/DISK02.IMG" that is tree-DISK02.IMG, outside
        // "images", so an add of "images" does not meet it.
        const QString tree = Path("tree-" + QFileInfo(name).fileName());
        RemoveTree(tree);
        for (const auto& [path, bytes] : files) {
            QDir().mkpath(QFileInfo(tree + "/" + path).path());
            fixture::WriteFile((tree + "/" + path).toStdString(), bytes);
        }
        // Needed when `files` is empty, since the loop then makes no folder.
        QDir().mkpath(tree);
        QDir().mkpath(QFileInfo(Path(name)).path());
        // The old image goes first, so that one written again under the same name, as
        // folderOverImageDropsNothing does, is a new file holding just the files given now.
        QFile::remove(Path(name));
        // `fs` is this function's own copy: the label and volume ID set by the caller stay as they
        // are, and only the tree is filled in.
        fs.tree = tree.toStdString();
        disk_image_fixture::WriteFileSystemImage(Path(name).toStdString(), fs);
        RemoveTree(tree);
    }
    // Gives empty bytes for a file that cannot be opened as well as for an empty one. A test that
    // compares before and after therefore has to be sure that the first reading was not empty.
    QByteArray Bytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // `arguments` must not be empty, as its first entry decides where the option goes. It is a
    // copy, so a caller's list can be used again after the call.
    KrzRun Krz(QStringList arguments, KrzSetting setting = {})
    {
        const int at = arguments.first() == "catalogue" ? 2 : 1; // after the command's own name
        // The path goes in first and "--db" then takes the same place, pushing the path behind it:
        // {"find", "a"} becomes find --db PATH a, and {"catalogue", "add", X} becomes catalogue
        // add --db PATH X.
        arguments.insert(at, db_);
        arguments.insert(at, "--db");
        return RunKrz(arguments, setting);
    }
    // The files read since the last call, by their paths below the test's folder.
    QStringList Loads()
    {
        // No log at all means that krz read nothing, and gives an empty list. The length cut from
        // each line is that of the test's folder and the slash behind it.
        QFile file(log_);
        QStringList loads;
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : Lines(file.readAll()))
                loads << line.mid(dir_->path().size() + 1);
        // Removing the log is what makes the next call start from here.
        file.remove();
        // Sorted, so the expected lists do not depend on the order in which a sweep visits its
        // files.
        loads.sort();
        return loads;
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        // QTemporaryDir makes its folder for the owner alone, and a krz run as another user must
        // be able to make the catalogue and its side files in it.
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0); // for the unprivileged user
        db_ = Path("catalogue.sqlite");
        log_ = Path("loads.log");
        // Set in this process and inherited by the children started later, which is why the values
        // must be in place before Krz() is called.
        qputenv("KRZ_TEST_LOAD_LOG", log_.toUtf8());
        // Names a file that does not exist, so the mounts of the machine running the test do not
        // count. Tests about mounted discs write a table and point the variable at it.
        qputenv("KRZ_TEST_MOUNTINFO", Path("no-mountinfo").toUtf8());
        // The environment outlives a test; the "locked" row of catalogueThatCannotBeUsed shortens
        // the wait, and without this line later tests would inherit that.
        qunsetenv("KRZ_CATALOGUE_TIMEOUT");
    }
    void cleanup()
    {
        RemoveTree(dir_->path()); // also names that are not UTF-8
        dir_.reset();
    }

    // Follows one folder through four adds and checks the summary's counts against the log of
    // files really read.
    void addAgainReadsOnlyWhatChanged()
    {
        Write("disc/A.KRZ");
        Write("disc/B.KRZ");
        Write("disc/sub/C.KRZ");
        KrzRun run = Krz({"catalogue", "add", Path("disc")});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.out), QString("disc: 3 files, 9 objects (3 read, 0 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList({"disc/A.KRZ", "disc/B.KRZ", "disc/sub/C.KRZ"}));

        run = Krz({"catalogue", "add", Path("disc")});
        QCOMPARE(run.status, 0);
        // An empty log shows that unchanged files are not even opened, which the summary's count
        // alone would not prove.
        QCOMPARE(Loads(), QStringList());

        // One file replaced, one removed and one new, with A.KRZ left alone. That leaves A, B and
        // D with 3 + 1 + 1 = 5 objects: B and D are read, A is unchanged and C is removed.
        Write("disc/B.KRZ", File({{0x9001, 40, "Bass Guitar"}}));
        QVERIFY(QFile::remove(Path("disc/sub/C.KRZ")));
        Write("disc/D.KRZ", File({{0x9802, 40, "Cello"}}));
        run = Krz({"catalogue", "add", Path("disc")});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.out), QString("disc: 3 files, 5 objects (2 read, 1 unchanged, 1 removed)\n"));
        QCOMPARE(Loads(), QStringList({"disc/B.KRZ", "disc/D.KRZ"}));
        // Each hit where it opens: the file's path on the disc.
        const QString at = Path("disc") + "/";
        // "a" is matched in any case, and in names of files as well as of objects. A.KRZ matches
        // by its own name, and that line comes before its objects; B.KRZ shows only its program,
        // and D.KRZ with "Cello" does not show.
        QCOMPARE(Lines(Krz({"find", "a"}).out),
                 QStringList({at + "A.KRZ", at + "A.KRZ: 1 Program Grand Piano", at + "A.KRZ: 1 Keymap Piano Map",
                              at + "A.KRZ: 1 Sample Piano C4", at + "B.KRZ: 1 Program Bass Guitar"}));

        // A folder of the volume added on its own updates that part of it.
        Write("disc/sub/E.KRZ");
        // The folder lies inside the volume "disc", so the add joins that volume instead of making
        // a second one: the hit keeps its path below disc, and the list still has one line.
        run = Krz({"catalogue", "add", Path("disc/sub")});
        QCOMPARE(run.status, 0);
        QCOMPARE(Loads(), QStringList({"disc/sub/E.KRZ"}));
        QCOMPARE(Lines(Krz({"find", "E.KRZ"}).out), QStringList({at + "sub/E.KRZ"}));
        QCOMPARE(Lines(Krz({"catalogue", "list"}).out).size(), 1);
    }

    void sameDiscUnderAnotherMountPoint()
    {
        // The system's tables as udev and the kernel would write them for a
        // disc "SAMPLES" mounted at mnt1, then at mnt2.
        QDir().mkpath(Path("links/by-uuid"));
        QDir().mkpath(Path("links/by-label"));
        // An empty file plays the block device. Its UUID and label are the names of the links
        // pointing at it, as in the system's own folders of disk links.
        Write("dev/sdz1", {});
        QVERIFY(QFile::link(Path("dev/sdz1"), Path("links/by-uuid/1234-ABCD")));
        QVERIFY(QFile::link(Path("dev/sdz1"), Path("links/by-label/SAMPLES")));
        qputenv("KRZ_TEST_DISK_LINKS", Path("links").toUtf8());
        // The mount table names a disc by its device number. The number used is that of the file
        // system holding the test's folder, so it agrees with what stat tells of the files "on the
        // disc".
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(dir_->path()).constData(), &info) == 0);
        // Rewrites the table with a single line in the form of the kernel's mountinfo: device
        // number, mount point, file system type and source. An empty `at` leaves the table empty,
        // which means that nothing is mounted. The last arg() fills both paths in one pass, so a
        // percent sign in the first cannot be taken for a marker.
        const auto mount = [&](const QString& at) {
            QFile table(Path("mountinfo"));
            QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (!at.isEmpty())
                table.write(QString("40 1 %1:%2 / %3 rw - vfat %4 rw\n")
                                .arg(major(info.st_dev)).arg(minor(info.st_dev)).arg(at, Path("dev/sdz1"))
                                .toUtf8());
        };
        qputenv("KRZ_TEST_MOUNTINFO", Path("mountinfo").toUtf8());
        Write("mnt1/PIANOS/GRAND.KRZ");
        mount(Path("mnt1"));
        KrzRun run = Krz({"catalogue", "add", Path("mnt1")});
        QCOMPARE(run.status, 0);
        // The volume has the name of the label link, not of the folder mnt1 where it is mounted.
        QCOMPARE(QString::fromUtf8(run.out), QString("SAMPLES: 1 files, 3 objects (1 read, 0 unchanged, 0 removed)\n"));
        // Drops the reads of the first add, so that the next call shows those of the second alone.
        Loads();

        // Renaming the folder above leaves the file's own inode, size and times as they were. Only
        // the mount point differs, so the second add must find the volume by its UUID and read
        // nothing.
        QVERIFY(QDir().rename(Path("mnt1"), Path("mnt2")));
        mount(Path("mnt2"));
        run = Krz({"catalogue", "add", Path("mnt2")});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.out), QString("SAMPLES: 1 files, 3 objects (0 read, 1 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList());
        QStringList list = Lines(Krz({"catalogue", "list"}).out);
        QCOMPARE(list.size(), 1);
        // Compared in two pieces because the time of the sweep between them differs from run to
        // run.
        QVERIFY2(list[0].contains("\tSAMPLES\t1 files\t3 objects\tswept ") &&
                     list[0].endsWith("\tmounted at " + Path("mnt2") + "\tUUID 1234-ABCD"),
                 qPrintable(list[0]));

        mount({}); // unplugged: still found
        QVERIFY(Lines(Krz({"catalogue", "list"}).out)[0].contains("\tnot mounted\t"));
        // With the disc away there is no path to open, so a hit shows as the volume's name and the
        // path inside it. "grand" matches both the file GRAND.KRZ and its program.
        QCOMPARE(Lines(Krz({"find", "--volume", "SAMPLES", "grand"}).out),
                 QStringList({"SAMPLES: PIANOS/GRAND.KRZ", "SAMPLES: PIANOS/GRAND.KRZ: 1 Program Grand Piano"}));
    }

    void findsOddLettersAndKeepsBytes()
    {
        // The file's name is in UTF-8, where Ü is two bytes, but the name inside the file has ü as
        // the single Latin-1 byte 0xfc. A find has to bring both to the same letters.
        Write("disc/FL\xc3\x9cGEL.KRZ", File({{0x9001, 40, "Fl\xfcgel"}, {0x9401, 40, "*[x]?"}}));
        const QByteArray oddName = "B\xe4SS.KRZ"; // Latin-1, not UTF-8
        // The path is put together from bytes, since a QString could not carry the lone 0xe4
        // through to the file system unchanged.
        fixture::WriteFile((QFile::encodeName(Path("disc")) + "/" + oddName).toStdString(),
                           File({{0x9802, 40, "Bass"}}));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        const QString volume = "disc", at = Path("disc") + "/";

        // Upper and lower case are folded beyond ASCII too: "FLÜG" finds the file FLÜGEL.KRZ and
        // the program "Flügel".
        QCOMPARE(Lines(Krz({"find", "FLÜG"}).out),
                 QStringList({at + "FLÜGEL.KRZ", at + "FLÜGEL.KRZ: 1 Program Flügel"}));
        QCOMPARE(Lines(Krz({"find", "ü"}).out), Lines(Krz({"find", "FLÜG"}).out)); // fewer letters than the index takes
        // The star is an ordinary letter here: it finds the one keymap whose name holds a star,
        // not every keymap.
        QCOMPARE(Lines(Krz({"find", "--type", "keymap", "*"}).out),
                 QStringList({at + "FLÜGEL.KRZ: 1 Keymap *[x]?"}));
        QCOMPARE(Krz({"find", "[x]"}).out.count('\n'), 1); // taken literally, not as a pattern
        // The ü is in a file name and a program name, neither of them a sample. A find with --type
        // leaves out hits on file names as well.
        QCOMPARE(Krz({"find", "--type", "Sample", "ü"}).out, QByteArray());
        // The index knows names by their trigrams; "Violin Gola" has all of
        // those of "viola" and is no match.
        Write("disc/VIO.KRZ", File({{0x9001, 40, "Violin Gola"}, {0x9002, 40, "Viola"}}));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        // "viola" has the trigrams vio, iol and ola; "Violin Gola" supplies the first two from its
        // first word and the last from its second. The names the index offers must be compared
        // with the text once more, or this one would show.
        QCOMPARE(Lines(Krz({"find", "viola"}).out), QStringList({at + "VIO.KRZ: 2 Program Viola"}));

        const KrzRun text = Krz({"find", "ss.k"});
        // The text output writes the file name with its own bytes, so the path can be handed to
        // another program and still names the file.
        QCOMPARE(text.out, QFile::encodeName(at) + oddName + "\n");
        const KrzRun json = Krz({"find", "--json", "ss.k"});
        const QJsonObject record = QJsonDocument::fromJson(json.out).object();
        // JSON text cannot hold a byte that is not UTF-8, so the exact name is taken from the
        // base64 field.
        QCOMPARE(QByteArray::fromBase64(record["path_base64"].toString().toLatin1()), oddName);
        QCOMPARE(record["volume"].toString(), volume);
        // The whole record of a hit on an object. Both sides are parsed, so the order of the keys
        // does not matter. The plain path shows the bad byte as U+FFFD, while the base64 fields
        // keep it. Only the sample matches "Bass": the file's name has ä between B and SS, and a
        // second record would not parse together with the first.
        QCOMPARE(QJsonDocument::fromJson(Krz({"find", "--json", "Bass"}).out).object().toVariantMap(),
                 QJsonDocument::fromJson(QString(R"({"entry":1,"label":"","name":"Bass","number":2,"open":")" + at +
                                                 R"(B\ufffdSS.KRZ","open_base64":")" + (QFile::encodeName(at) + oddName).toBase64() +
                                                 R"(","path":"B\ufffdSS.KRZ","path_base64":")" + oddName.toBase64() +
                                                 R"(","present":true,"size":40,"type":"Sample","volume":")" + volume +
                                                 R"(","volume_number":1})").toUtf8()).object().toVariantMap());
    }

    // The search as a find window uses it: a hit's entry is the browser's
    // row, a limit cuts the hits and says so, a type filters them.
    void findForAWindow()
    {
        Write("disc/A.KRZ", File({{0x9001, 40, "Choir Aahs"}, {0x9401, 60, "Choir Map"}, {0x9801, 30, "Choir C4"}}));
        Write("disc/B.KRZ", File({{0x9002, 40, "Choir Oohs"}}));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        // Opened in the test's own process and only for reading; no krz is started for the
        // searches below.
        const auto db = OpenCatalogue(db_.toStdString(), CatalogueAccess::read, 1000);
        CatalogueFinder finder(*db);
        QCOMPARE(finder.Volumes().size(), std::size_t{1});
        QStringList hits;
        FindQuery query;
        query.text = "choir";
        // Turns each hit into one line, so that a whole result can be compared with a list. The
        // texts are taken with their length, not as ending in a zero byte.
        const auto hit = [&](const FoundItem& item) {
            hits << QString("%1 %2 %3 %4 %5 %6 %7")
                        .arg(QString::fromUtf8(item.openPath.data(), int(item.openPath.size())))
                        .arg(item.entry).arg(item.number).arg(QString::fromUtf8(item.type.data(), int(item.type.size())))
                        .arg(QString::fromUtf8(item.name.data(), int(item.name.size()))).arg(item.size)
                        .arg(item.place->Present());
        };
        CatalogueFinder::Outcome outcome = finder.Find(query, hit);
        const QString a = Path("disc/A.KRZ"), b = Path("disc/B.KRZ");
        // The two numbers after the path differ in meaning: the first is the object's row in its
        // file, the second its own number. "Choir Oohs" is row 1 of B.KRZ but, with the id 0x9002,
        // Program 2.
        QCOMPARE(hits, QStringList({a + " 1 1 Program Choir Aahs 40 1", a + " 2 1 Keymap Choir Map 60 1",
                                    a + " 3 1 Sample Choir C4 30 1", b + " 1 2 Program Choir Oohs 40 1"}));
        QVERIFY(!outcome.limited);
        // A limit keeps the hits of the files catalogued first, in order.
        const QStringList all = hits;
        for (const std::size_t limit : {1, 2, 3, 4}) {
            hits.clear();
            query.limit = limit;
            outcome = finder.Find(query, hit);
            QCOMPARE(hits, all.mid(0, int(limit)));
            // There are four hits in all. Limits 1 to 3 leave some out and must say so; with limit
            // 4 nothing is left out, so the outcome must not claim it although the limit was
            // reached.
            QVERIFY(outcome.limited == (limit < 4) && outcome.items == limit);
        }
        hits.clear();
        // The query still holds the last limit of the loop. 0 means no limit, and the sample in
        // third place is found.
        query.limit = 0;
        query.type = "sample";
        finder.Find(query, hit);
        QCOMPARE(hits, QStringList({a + " 3 1 Sample Choir C4 30 1"}));
        // The list of types is that of the format, not of this catalogue, which holds no Master
        // Table.
        QVERIFY(std::find(KnownObjectTypes().begin(), KnownObjectTypes().end(), "Master Table") != KnownObjectTypes().end());
    }

    // What a find cannot look for is an error that says what it takes.
    void findRefusesWhatItCannotFind_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The message lists the types in full and in order, so a type added to or renamed in krz's
        // table has to be changed here too.
        QTest::newRow("unknown type") << QStringList({"find", "--type", "nonesuch", "piano"})
                                      << "krz: no object type nonesuch; the types are Index, Executable, Macro, Master Table, "
                                         "Algorithm, Intonation, Velocity, Pressure, Edit Table, Menu, QA Bank, Menu Entry, "
                                         "Plist, Blist, Song, Effect, LFO Shape, FUN Proc, Program, Keymap, Sample, Setup, Marge\n";
        QTest::newRow("text longer than any name") << QStringList({"find", QString(256, 'x')})
                                                   << "krz: the text to find is 256 bytes long; no name is longer than "
                                                      "255 bytes, so a find takes at most that\n";
        QTest::newRow("unknown volume") << QStringList({"find", "--volume", "nonesuch", "piano"})
                                        << "krz: no volume nonesuch in the catalogue (see `krz catalogue list`)\n";
    }
    void findRefusesWhatItCannotFind()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Write("disc/A.KRZ");
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        const KrzRun run = Krz(arguments);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err), message);
        // A find without a hit still ends with status 0, so this shows 255 bytes to be accepted,
        // one less than the refused row with 256.
        QCOMPARE(Krz({"find", "--type", "PROGRAM", QString(255, 'x')}).status, 0); // the longest text, a type in any case
    }

    void dupesGroupsTheCopies()
    {
        // Differs from Piano() in the last letter of one name only and has the same size, so equal
        // sizes and equal counts of objects are not enough to be grouped as copies.
        const auto other = File({{0x9001, 40, "Grand Piano"}, {0x9401, 60, "Piano Map"}, {0x9801, 30, "Piano C5"}});
        QCOMPARE(other.size(), Piano().size()); // the same size, one name else
        Write("one/A.KRZ");
        Write("one/B.KRZ", other);
        Write("two/COPY.KRZ");
        Write("two/deep/AGAIN.KRZ");
        const auto small = File({{0x9001, 40, "x"}}, 0);
        Write("two/SMALL1.KRZ", small);
        Write("two/SMALL2.KRZ", small);
        // Two equal files without readable objects must not appear as a pair of copies.
        Write("two/NOT.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        Write("two/NOT2.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        QCOMPARE(Krz({"catalogue", "add", Path("one"), Path("two")}).status, 0);
        const QString one = "one", two = "two";
        // B.KRZ is missing although its size is that of the first group. The copies of a group may
        // lie in different volumes, and each line names its own. A blank line ends each group,
        // which is where the "" entries come from.
        QCOMPARE(Lines(Krz({"dupes"}).out),
                 QStringList({"3 copies, 3 Objects, File size: " + QString::number(Piano().size()) + " bytes",
                              "\t" + one + ": A.KRZ", "\t" + two + ": COPY.KRZ", "\t" + two + ": deep/AGAIN.KRZ", "",
                              "2 copies, 1 Objects, File size: " + QString::number(small.size()) + " bytes", "\t" + two + ": SMALL1.KRZ",
                              "\t" + two + ": SMALL2.KRZ", ""}));
        // Leaves out the pair of small files, which are under 100 bytes. With --json a group is
        // one line, so one line means one group.
        const QStringList big = Lines(Krz({"dupes", "--json", "--min-size", "100"}).out);
        QCOMPARE(big.size(), 1);
        const QJsonObject group = QJsonDocument::fromJson(big[0].toUtf8()).object();
        QCOMPARE(group["copies"].toInt(), 3);
        QCOMPARE(group["objects"].toInt(), 3);
        QCOMPARE(group["files"].toArray().size(), 3);
    }

    void archivesAreReadOnceUntilTheyChange()
    {
        Write("disc/A.KRZ");
        archive_fixture::WriteArchiveFile(Path("disc/LIB.ZIP").toStdString(), archive_fixture::Format::zip_stored,
                                          {{"STRINGS/CELLO.KRZ", File({{0x9001, 40, "Cello"}})}});
        QCOMPARE(Krz({"catalogue", "add", "--archives", Path("disc")}).status, 0);
        // The log has the archive itself and not its member: a member is read as part of the
        // archive that holds it.
        QCOMPARE(Loads(), QStringList({"disc/A.KRZ", "disc/LIB.ZIP"}));
        // A member's path goes on from the archive's as if that were a folder. "cello" matches the
        // member's file name and its program, hence two lines.
        QCOMPARE(Lines(Krz({"find", "cello"}).out), QStringList({Path("disc/LIB.ZIP/STRINGS/CELLO.KRZ"), Path("disc/LIB.ZIP/STRINGS/CELLO.KRZ") + ": 1 Program Cello"}));
        QCOMPARE(Krz({"catalogue", "add", "--archives", Path("disc")}).status, 0);
        QCOMPARE(Loads(), QStringList());
        // An archive taken as unchanged keeps the rows of its members; had the second add dropped
        // them, nothing would be found.
        QCOMPARE(Krz({"find", "cello"}).out.count('\n'), 2);

        // A disc image as the root is a volume of its own.
        archive_fixture::WriteArchiveFile(Path("CD.ISO").toStdString(), archive_fixture::Format::iso9660,
                                          {{"BANK/VIOLA.KRZ", File({{0x9001, 40, "Viola"}})}});
        // An image given as the root needs no --archives. Its volume has the name kept inside the
        // image, not the file name CD.ISO.
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("CD.ISO")}).out),
                 QString("CDROM: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n"));
        QCOMPARE(Lines(Krz({"find", "viola"}).out), QStringList({Path("CD.ISO/BANK/VIOLA.KRZ"), Path("CD.ISO/BANK/VIOLA.KRZ") + ": 1 Program Viola"}));
    }

    void twoAddsAtOnceBothSucceed()
    {
        // Enough files that the two sweeps are likely to overlap.
        for (int i = 0; i < 200; ++i) {
            Write(QString("one/F%1.KRZ").arg(i));
            Write(QString("two/F%1.KRZ").arg(i));
        }
        QCOMPARE(Krz({"catalogue", "list"}).status, 1); // no catalogue yet, and none made by a look
        QVERIFY(!QFile::exists(db_));
        // Both children write their output and errors here, which keeps them out of the test's own
        // output; only their status is looked at.
        FILE* out = std::tmpfile();
        // Krz() waits for its child to end, so these two are started by StartKrz() and have to
        // name the catalogue themselves.
        const pid_t first = StartKrz({"catalogue", "add", "--db", db_, Path("one")}, {}, ::fileno(out), ::fileno(out));
        const pid_t second = StartKrz({"catalogue", "add", "--db", db_, Path("two")}, {}, ::fileno(out), ::fileno(out));
        // Either may be first to write; the other has to wait for it rather than give up.
        QCOMPARE(FinishKrz(first), 0);
        QCOMPARE(FinishKrz(second), 0);
        std::fclose(out);
        const QStringList list = Lines(Krz({"catalogue", "list"}).out);
        QCOMPARE(list.size(), 2);
        // 200 files of three objects make 600. Both volumes have the same counts, so the order of
        // the list does not matter, and a smaller count would mean that one add had lost rows to
        // the other.
        QVERIFY(list[0].contains("\t200 files\t600 objects\t"));
        QVERIFY(list[1].contains("\t200 files\t600 objects\t"));
    }

    void removeNamesOneVolume()
    {
        Write("one/A.KRZ");
        Write("two/A.KRZ");
        QCOMPARE(Krz({"catalogue", "add", Path("one"), Path("two")}).status, 0);
        KrzRun run = Krz({"catalogue", "remove", "nothing"});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), QString("krz: no volume nothing in the catalogue (see `krz catalogue list`)\n"));
        // Removed by the path of its folder, and below by its number in the list.
        run = Krz({"catalogue", "remove", Path("one")});
        QCOMPARE(run.status, 0);
        QCOMPARE(Lines(Krz({"find", "grand"}).out), QStringList({Path("two/A.KRZ") + ": 1 Program Grand Piano"}));
        // The number belongs to the volume: the second is still 2 after the first is gone.
        QCOMPARE(Krz({"catalogue", "remove", "2"}).status, 0);
        QCOMPARE(Krz({"catalogue", "list"}).out, QByteArray());
        QCOMPARE(Krz({"find", "grand"}).out, QByteArray());
    }

    void catalogueOfVersion1IsBroughtUpToDate()
    {
        Write("disc/A.KRZ");
        Write("disc/sub/B.KRZ"); // a copy of A
        Write("disc/C.KRZ", File({{0x9001, 40, "Cello"}}));
        // The catalogue of the disc as version 1 wrote it, with the files' stamps.
        Sql(db_, kVersion1);
        const QString disc = Path("disc");
        // The values follow the order of the columns in kVersion1. The volume is named by its full
        // path, which the dupes output below still shows after the update; the next add names it
        // "disc".
        Sql(db_, qPrintable(QString("INSERT INTO volumes VALUES (1, '%1', '', '', '%1', '%1', 'directory', 0, 0, 0)").arg(disc)));
        const struct {
            const char* path;
            std::vector<std::pair<const char*, const char*>> objects; // type, name; each number 1, length 40
        } files[] = {{"A.KRZ", {{"Program", "Grand Piano"}, {"Keymap", "Piano Map"}, {"Sample", "Piano C4"}}},
                     {"sub/B.KRZ", {{"Program", "Grand Piano"}, {"Keymap", "Piano Map"}, {"Sample", "Piano C4"}}},
                     {"C.KRZ", {{"Program", "Cello"}}}};
        // The place of a name in this list plus 1 is its id in the names table.
        QStringList names;
        for (int f = 0; f < 3; ++f) {
            struct stat info {};
            // The rows get the real size, modification time and inode of the files, so the fields
            // that version 1 knew all agree with the disc.
            QVERIFY(::stat(QFile::encodeName(disc + "/" + files[f].path).constData(), &info) == 0);
            const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            // The signature is 1 for the first two files and 2 for C.KRZ, which marks A and sub/B
            // as copies. The search row has the file's id as its rowid and holds the lower-case
            // file name without its folder.
            Sql(db_, qPrintable(QString("INSERT INTO files VALUES (%1, 1, '%2', NULL, %3, %4, %5, 1, 0, 0, 0, 0, %6, %7, NULL);"
                                        "INSERT INTO files_search (rowid, folded) VALUES (%1, lower('%8'))")
                                    .arg(f + 1).arg(files[f].path).arg(info.st_size).arg(modified).arg(info.st_ino)
                                    .arg(files[f].objects.size()).arg(f == 2 ? 2 : 1).arg(QFileInfo(files[f].path).fileName())));
            for (std::size_t o = 0; o < files[f].objects.size(); ++o) {
                const QString name = files[f].objects[o].second;
                // Names are unique in version 1. The three names of A.KRZ are used again for
                // sub/B.KRZ, so the four different names get the ids 1 to 4, with "Cello" as 4.
                if (!names.contains(name)) {
                    names << name;
                    Sql(db_, qPrintable(QString("INSERT INTO names VALUES (%1, '%2');"
                                                "INSERT INTO names_search (rowid, folded) VALUES (%1, lower('%2'))")
                                            .arg(names.size()).arg(name)));
                }
                Sql(db_, qPrintable(QString("INSERT INTO objects VALUES (%1, %2, 1, '%3', %4, 40)")
                                        .arg(f + 1).arg(o + 1).arg(files[f].objects[o].first).arg(names.indexOf(name) + 1)));
            }
        }

        // Read-only, it cannot be brought up to date: a look says so and leaves it.
        QVERIFY(::chmod(QFile::encodeName(db_).constData(), 0444) == 0);
        // Run as another user because root is not held back by the mode 0444.
        KrzSetting unprivileged;
        unprivileged.unprivileged = true;
        KrzRun run = Krz({"find", "piano"}, unprivileged);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("the catalogue was written by an older krz (version 1) and is read-only"), run.err.constData());
        // The refused look has left the old version number in place.
        QCOMPARE(Rows(db_, "PRAGMA user_version"), QStringList({"1"}));
        QVERIFY(::chmod(QFile::encodeName(db_).constData(), 0644) == 0);

        // A look brings it up to date, with everything it held.
        const QStringList piano = {"A.KRZ: 1 Program Grand Piano", "A.KRZ: 1 Keymap Piano Map", "A.KRZ: 1 Sample Piano C4",
                                   "sub/B.KRZ: 1 Program Grand Piano", "sub/B.KRZ: 1 Keymap Piano Map",
                                   "sub/B.KRZ: 1 Sample Piano C4"};
        QStringList expected;
        for (const QString& line : piano)
            expected << disc + "/" + line;
        // This find is the first command able to write the old catalogue; it updates it and
        // answers in the same run. No file is read from the disc for that, so the hits come from
        // the old rows.
        QCOMPARE(Lines(Krz({"find", "piano"}).out), expected);
        QCOMPARE(Rows(db_, "PRAGMA user_version"), QStringList({"3"}));
        // File names were in a search table of their own; this shows that they can still be found.
        QCOMPARE(Lines(Krz({"find", "c.krz"}).out), QStringList({disc + "/C.KRZ"}));
        QCOMPARE(Lines(Krz({"dupes"}).out), QStringList({"2 copies, 3 Objects, File size: " + QString::number(Piano().size()) +
                                                              " bytes", "\t" + disc + ": A.KRZ", "\t" + disc + ": sub/B.KRZ", ""}));
        // The view has to give the same columns from the new tables as it gave from the old ones.
        QCOMPARE(Rows(db_, "SELECT path, seq, type, name FROM catalogue WHERE path = 'C.KRZ'"),
                 QStringList({"C.KRZ|1|Program|Cello"}));
        // Version 1 kept no device or change time: each file is read once more.
        run = Krz({"catalogue", "add", disc});
        // 3 + 3 + 1 = 7 objects. The missing fields of the stamp make each row count as changed,
        // though no file was touched.
        QCOMPARE(QString::fromUtf8(run.out), QString("disc: 3 files, 7 objects (3 read, 0 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList({"disc/A.KRZ", "disc/C.KRZ", "disc/sub/B.KRZ"}));
        run = Krz({"catalogue", "add", disc});
        // The add before stored whole stamps, so now nothing is read.
        QCOMPARE(QString::fromUtf8(run.out), QString("disc: 3 files, 7 objects (0 read, 3 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList());

        // Its tables are those of a catalogue made new.
        const QString made = Path("made.sqlite");
        // An empty folder is enough to have krz make a catalogue with its full set of tables.
        QDir().mkpath(Path("empty"));
        QCOMPARE(RunKrz({"catalogue", "add", "--db", made, Path("empty")}).status, 0);
        // Compares the text of each table, index and view, not only their names, so the update
        // must create them with the very statements a new catalogue is made with.
        const char* schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
        QCOMPARE(Rows(db_, schema), Rows(made, schema));
    }

    void catalogueOfVersion2IsBroughtUpToDate()
    {
        Write("disc/A.KRZ");
        Write("disc/sub/B.KRZ");
        Write("disc/C.KRZ", File({{0x9001, 40, "Cello"}}));
        // This catalogue, made by krz itself, supplies the rows for the older one below and later
        // the answers and tables to compare with.
        const QString made = Path("made.sqlite");
        QCOMPARE(RunKrz({"catalogue", "add", "--db", made, Path("disc")}).status, 0);
        // Making it has read the files too; those reads must not count for the adds checked below.
        Loads();
        // Version 2's tables (what a new catalogue is made of before its
        // last step) holding the rows of the same disc, without the columns
        // of the whole stamp.
        Sql(db_, "PRAGMA journal_mode = WAL");
        Sql(db_, kCatalogueSchema);
        Sql(db_, kTablesOfVersion2);
        Sql(db_, kNamesByName);
        Sql(db_, kContentsByHash);
        Sql(db_, kCatalogueViews);
        // Everything goes through one call because the attached database lasts only as long as its
        // connection. Tables that are alike in both versions are copied whole. For files and
        // archives the columns are named, leaving out the device and the change time that version
        // 2 does not have. Ids are kept, so the rows still refer to each other.
        Sql(db_, qPrintable(QString(R"sql(
ATTACH '%1' AS made;
INSERT INTO volumes SELECT * FROM made.volumes;
INSERT INTO archives SELECT id, volume_id, path, size, modified_ns, inode, error FROM made.archives;
INSERT INTO files SELECT id, volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, farm_file,
                         size_of_objects, size_of_samples, object_count, error, name_id, content_id FROM made.files;
INSERT INTO names SELECT * FROM made.names;
INSERT INTO types SELECT * FROM made.types;
INSERT INTO contents SELECT * FROM made.contents;
INSERT INTO names_search (rowid, folded) SELECT id, lower(name) FROM made.names;
PRAGMA application_id = 1263688259;
PRAGMA user_version = 2;
)sql").arg(made)));
        const QByteArray found = Krz({"find", "piano"}).out;
        QCOMPARE(found, RunKrz({"find", "--db", made, "piano"}).out);
        // Three names with "piano", in A.KRZ and in its copy sub/B.KRZ.
        QCOMPARE(found.count('\n'), 6);
        QCOMPARE(Rows(db_, "PRAGMA user_version"), QStringList({"3"}));
        const char* schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
        QCOMPARE(Rows(db_, schema), Rows(made, schema));
        // Rows without the whole stamp are read again once, then not.
        const QString disc = Path("disc");
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", disc}).out),
                 QString("disc: 3 files, 7 objects (3 read, 0 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList({"disc/A.KRZ", "disc/C.KRZ", "disc/sub/B.KRZ"}));
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", disc}).out),
                 QString("disc: 3 files, 7 objects (0 read, 3 unchanged, 0 removed)\n"));
        // Reading the files again has replaced rows with equal ones: the answer is the same,
        // without hits given twice.
        QCOMPARE(Krz({"find", "piano"}).out, found);
    }

    // The one rule for "unchanged": every field of the stamp, and a file
    // catalogued with an error or without the whole stamp is read again.
    void unchangedIsTheWholeStamp_data()
    {
        QTest::addColumn<KnownFile>("known");
        QTest::addColumn<bool>("unchanged");
        // The stamp the file has now. unchangedIsTheWholeStamp() builds the same one, and the
        // values in both places have to agree.
        const FileStamp now{.device = 2049, .inode = 1234, .size = 4096, .modifiedNs = 1700000000123456789,
                            .changedNs = 1700000000987654321};
        // Starts from a file known with exactly this stamp and makes one change, so each row tests
        // a single field.
        const auto with = [&](auto change) {
            KnownFile known{7, now};
            change(known);
            return known;
        };
        // The only row that counts as unchanged; it also shows that the two flags are off unless
        // set.
        QTest::newRow("as catalogued") << with([](KnownFile&) {}) << true;
        QTest::newRow("another device") << with([](KnownFile& k) { k.stamp.device = 2050; }) << false;
        QTest::newRow("another inode") << with([](KnownFile& k) { k.stamp.inode = 1235; }) << false;
        QTest::newRow("another size") << with([](KnownFile& k) { k.stamp.size = 4095; }) << false;
        // The known time is put 1 ns back, which makes the file 1 ns newer than its row. Times are
        // thus compared to the nanosecond, not to the second.
        QTest::newRow("modified 1 ns later") << with([](KnownFile& k) { k.stamp.modifiedNs -= 1; }) << false;
        // A program can set a modification time back, but the system sets the change time itself.
        // This field finds a file whose other fields were all restored.
        QTest::newRow("changed, modification time put back") << with([](KnownFile& k) { k.stamp.changedNs -= 1; }) << false;
        // Here and in the next row the stamps are equal; the flag alone must cause the file to be
        // read again.
        QTest::newRow("failed when catalogued") << with([](KnownFile& k) { k.failed = true; }) << false;
        QTest::newRow("catalogued without the whole stamp") << with([](KnownFile& k) { k.stampless = true; }) << false;
    }
    void unchangedIsTheWholeStamp()
    {
        QFETCH(KnownFile, known);
        QFETCH(bool, unchanged);
        const FileStamp now{.device = 2049, .inode = 1234, .size = 4096, .modifiedNs = 1700000000123456789,
                            .changedNs = 1700000000987654321};
        QCOMPARE(known.Unchanged(now), unchanged);
    }

    void stampIsKeptWholeAndChecked()
    {
        Write("disc/A.KRZ");
        Write("disc/B.KRZ");
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        Loads();
        const char* stamps = "SELECT device, inode, size, modified_ns, changed_ns FROM files ORDER BY path";
        // Checks the stored columns against what stat says of the files at this moment, including
        // the nanoseconds.
        QCOMPARE(Rows(db_, stamps), QStringList({StampColumns(Path("disc/A.KRZ")), StampColumns(Path("disc/B.KRZ"))}));

        // Rewritten in place with its modification time put back (touch -r):
        // only the change time tells, and it is read again.
        struct stat before {};
        // Keeps the times from before the rewrite, to be put back after it.
        QVERIFY(::stat(QFile::encodeName(Path("disc/A.KRZ")).constData(), &before) == 0);
        // Another first name in a file of the same size, so the size cannot give the change away.
        const auto cello = File({{0x9001, 40, "Cello Solo"}, {0x9401, 60, "Piano Map"}, {0x9801, 30, "Piano C4"}});
        QCOMPARE(cello.size(), Piano().size());
        QTest::qWait(20); // past the file system's clock tick
        {
            // Opened without O_TRUNC and written from the start, so the file keeps its inode and
            // its length.
            const int fd = ::open(QFile::encodeName(Path("disc/A.KRZ")).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, cello.data(), cello.size(), 0), ssize_t(cello.size()));
            ::close(fd);
        }
        // The order is fixed by utimensat: access time first, then modification time. The call
        // itself sets a new change time, and that difference remains.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(Path("disc/A.KRZ")).constData(), times, 0) == 0);
        // Only A.KRZ is read; with B.KRZ unchanged the folder still has 3 + 3 = 6 objects.
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("disc")}).out),
                 QString("disc: 2 files, 6 objects (1 read, 1 unchanged, 0 removed)\n"));
        QCOMPARE(Loads(), QStringList({"disc/A.KRZ"}));
        QCOMPARE(Lines(Krz({"find", "cello"}).out), QStringList({Path("disc/A.KRZ") + ": 1 Program Cello Solo"}));
    }

    void fileThatFailedIsReadOnceTheFaultIsMended()
    {
        // The mode 0600 must shut out one user and not the other, and the file must not be touched
        // in between; that takes a test run by root.
        if (::geteuid() != 0)
            QSKIP("needs root, to read as root what another user could not");
        // Unreadable by the user of the first add, readable by root's: the
        // file itself, and so its stamp, never changes.
        Write("disc/A.KRZ");
        Write("disc/LOCKED.KRZ", File({{0x9001, 40, "Cello"}}));
        QVERIFY(::chmod(QFile::encodeName(Path("disc/LOCKED.KRZ")).constData(), 0600) == 0);
        KrzSetting unprivileged;
        unprivileged.unprivileged = true;
        KrzRun run = Krz({"catalogue", "add", Path("disc")}, unprivileged);
        // A file that fails makes the status 1, yet the rest is kept: the second add below does
        // not need to read A.KRZ again.
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + Path("disc/LOCKED.KRZ") + ": Permission denied\n");
        QCOMPARE(Krz({"find", "cello"}).out, QByteArray());
        Loads();
        run = Krz({"catalogue", "add", Path("disc")});
        QCOMPARE(run.status, 0);
        // The stamp of LOCKED.KRZ is the same as before. It is read because its row records that
        // it failed.
        QCOMPARE(Loads(), QStringList({"disc/LOCKED.KRZ"}));
        QCOMPARE(Lines(Krz({"find", "cello"}).out), QStringList({Path("disc/LOCKED.KRZ") + ": 1 Program Cello"}));
    }

    // A disc catalogued from its image stays a volume of its own when the
    // folder holding the image is added, unless the add reads the image
    // (--archives); whatever an add removes or keeps it names.
    void folderOverImageDropsNothing()
    {
        const auto choir = [](const char* name) { return File({{0x9001, 40, name}}); };
        const QList<QPair<QString, fixture::Bytes>> disc = {
            {"CHOIR/AAHS.KRZ", choir("Choir Aahs")}, {"CHOIR/OOHS.KRZ", choir("Choir Oohs")}, {"MMMS.KRZ", choir("Choir Mmms")}};
        // The image has three files of one object each. LOOSE.KRZ beside it has the three objects
        // of Piano(), which gives the counts below.
        WriteImage("images/DISK02.IMG", disc);
        Write("images/LOOSE.KRZ");
        const QString image = "DISK02.IMG", images = "images"; // the volumes' names
        const QString imageFile = Path("images/DISK02.IMG"), folder = Path("images");
        KrzRun run = Krz({"catalogue", "add", imageFile});
        QCOMPARE(QString::fromUtf8(run.out), image + ": 3 files, 3 objects (3 read, 0 unchanged, 0 removed)\n");
        QCOMPARE(Krz({"find", "choir"}).out.count('\n'), 3);

        run = Krz({"catalogue", "add", folder});
        QCOMPARE(run.status, 0);
        // Only LOOSE.KRZ is counted. The image lies in the folder but was not read into it, so its
        // volume stays and the summary says so.
        QCOMPARE(QString::fromUtf8(run.out), images + ": 1 files, 3 objects (1 read, 0 unchanged, 0 removed); kept 1 volume "
                                                      "of its own inside it: " + image + ", 3 files (--archives reads it into this one)\n");
        // Each hit as IMAGE/INNER/PATH, as the browser and krz list open it.
        const QStringList found = {imageFile + "/CHOIR/AAHS.KRZ: 1 Program Choir Aahs",
                                   imageFile + "/CHOIR/OOHS.KRZ: 1 Program Choir Oohs",
                                   imageFile + "/MMMS.KRZ: 1 Program Choir Mmms"};
        QCOMPARE(Lines(Krz({"find", "choir"}).out), found);

        run = Krz({"catalogue", "add", "--archives", folder});
        // 1 + 3 files and 3 + 3 objects. The image's members are read into the folder's volume, so
        // the volume the image had of its own goes; otherwise each hit would show twice.
        QCOMPARE(QString::fromUtf8(run.out), images + ": 4 files, 6 objects (3 read, 1 unchanged, 0 removed); removed 1 volume: " +
                                                 image + ", 3 files\n");
        QCOMPARE(Lines(Krz({"find", "choir"}).out), found); // now in the folder's volume, opened the same way
        QCOMPARE(Lines(Krz({"catalogue", "list"}).out).size(), 1);

        // An add without --archives keeps what one with it read.
        run = Krz({"catalogue", "add", folder});
        // The three members count as unchanged although the image was not opened. Dropping them
        // would lose what the add with --archives had read.
        QCOMPARE(QString::fromUtf8(run.out), images + ": 4 files, 6 objects (0 read, 4 unchanged, 0 removed); kept 1 archive "
                                                      "as catalogued (not read without --archives): " + imageFile + ", 3 files\n");
        QCOMPARE(Krz({"find", "choir"}).out.count('\n'), 3);

        // The image added on its own updates its part of the folder's volume,
        // and counts the member it no longer holds.
        WriteImage("images/DISK02.IMG", {disc[0], disc[1]});
        run = Krz({"catalogue", "add", imageFile});
        // LOOSE.KRZ counts among the 3 files and 5 objects (3 + 1 + 1), but not as unchanged,
        // because only the image's part of the volume was looked at. MMMS.KRZ is the one removed.
        QCOMPARE(QString::fromUtf8(run.out), images + ": 3 files, 5 objects (2 read, 0 unchanged, 1 removed)\n");
        QCOMPARE(Krz({"find", "mmms"}).out, QByteArray());
        // Gone from the folder: its archive goes, and is counted.
        QVERIFY(QFile::remove(imageFile));
        run = Krz({"catalogue", "add", folder});
        // The count is of the files that were in the archive, so one missing image gives 2.
        QCOMPARE(QString::fromUtf8(run.out), images + ": 1 files, 3 objects (0 read, 1 unchanged, 2 removed)\n");

        run = Krz({"catalogue", "remove", folder});
        QCOMPARE(QString::fromUtf8(run.out), QString("removed 1 volume: " + images + ", 1 file, 3 objects\n"));
    }

    // A disc is known by its label and UUID, read from its image: a copy
    // of the image elsewhere, or the disc mounted, is the same volume, and
    // --volume takes any name the user knows it by.
    void discKnownByItsLabelAndUuid()
    {
        disk_image_fixture::FileSystem floppy;
        floppy.label = "FLOPPY01";
        // A FAT volume ID of eight digits, which appears as UUID 2A3B-4C5D, the form in which the
        // system names a mounted disc.
        floppy.volumeId = "2A3B4C5D";
        WriteImage("DISK02.IMG", {{"CHOIR.KRZ", File({{0x9001, 40, "Choir Aahs"}})}}, floppy);
        KrzRun run = Krz({"catalogue", "add", Path("DISK02.IMG")});
        QCOMPARE(QString::fromUtf8(run.out), QString("FLOPPY01: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n"));
        // Gives the number of volumes and the line of the first one without the time of its sweep.
        // An empty list of volumes gives "0" and an empty line.
        const auto listed = [&] {
            const QStringList lines = Lines(Krz({"catalogue", "list"}).out);
            QStringList fields = lines.value(0).split('\t');
            // The fields are number, name, files, objects, sweep, place and UUID, so index 4 is
            // the sweep.
            if (fields.size() > 4)
                fields.removeAt(4); // when it was swept
            return QStringList({QString::number(lines.size()), fields.join('\t')});
        };
        QCOMPARE(listed(), QStringList({"1", "1\tFLOPPY01\t1 files\t1 objects\timage " + Path("DISK02.IMG") + "\tUUID 2A3B-4C5D"}));

        QDir().mkpath(Path("backup"));
        QVERIFY(QFile::rename(Path("DISK02.IMG"), Path("backup/COPY.IMG")));
        // The catalogue still has the place where the image was added from. A list does not look
        // for it elsewhere; the add below finds the disc again.
        QCOMPARE(listed(), QStringList({"1", "1\tFLOPPY01\t1 files\t1 objects\timage " + Path("DISK02.IMG") +
                                                 " not found\tUUID 2A3B-4C5D"}));
        // Not present: each hit names its disc, by its label.
        QCOMPARE(Lines(Krz({"find", "aahs"}).out), QStringList({"FLOPPY01: CHOIR.KRZ: 1 Program Choir Aahs"}));
        const QJsonObject absent = QJsonDocument::fromJson(Krz({"find", "--json", "aahs"}).out).object();
        QCOMPARE(absent["present"].toBool(), false);
        // An absent disc has no path that could be opened, so the field is left out rather than
        // given empty.
        QVERIFY(!absent.contains("open"));
        QCOMPARE(absent["label"].toString(), QString("FLOPPY01"));
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("backup/COPY.IMG")}).out),
                 QString("FLOPPY01: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n"));
        // One volume still, now with its place at the copy: the UUID and not the path tells which
        // disc it is.
        QCOMPARE(listed(), QStringList({"1", "1\tFLOPPY01\t1 files\t1 objects\timage " + Path("backup/COPY.IMG") +
                                                 "\tUUID 2A3B-4C5D"}));
        // An image a krz before keyed by its path is the same volume when its UUID is known.
        Sql(db_, qPrintable("UPDATE volumes SET uuid = '', fs_path = '" + Path("backup/COPY.IMG") + "'"));
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("backup/COPY.IMG")}).out),
                 QString("FLOPPY01: 1 files, 1 objects (0 read, 1 unchanged, 0 removed)\n"));
        QCOMPARE(listed()[0], QString("1"));
        // A copy beside the image it was added from is the same disc too, and said to be.
        QVERIFY(QFile::copy(Path("backup/COPY.IMG"), Path("DISK02.IMG")));
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("DISK02.IMG")}).out),
                 "FLOPPY01: 1 files, 1 objects (1 read, 0 unchanged, 0 removed); the same disc, by its UUID, as the image " +
                     Path("backup/COPY.IMG") + "\n");
        QCOMPARE(listed()[0], QString("1"));

        // The accepted names in turn: the number, the label as written and in lower case, the UUID
        // in lower case, the full path and the file name alone.
        for (const QString& name : {QString("1"), QString("FLOPPY01"), QString("floppy01"), QString("2a3b-4c5d"),
                                    Path("DISK02.IMG"), QString("DISK02.IMG")}) {
            run = Krz({"find", "--volume", name, "aahs"});
            QVERIFY2(run.status == 0 && run.out.count('\n') == 1, qPrintable(name));
        }
        // COPY.IMG still exists, but the volume's place is now DISK02.IMG, so its file name no
        // longer leads to the volume.
        run = Krz({"find", "--volume", "COPY.IMG", "aahs"});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), QString("krz: no volume COPY.IMG in the catalogue (see `krz catalogue list`)\n"));
        QCOMPARE(Lines(Krz({"catalogue", "list", "--names"}).out), QStringList({"FLOPPY01"}));

        // The floppy itself, mounted: the same disc by its UUID.
        QDir().mkpath(Path("links/by-uuid"));
        Write("dev/sdz1", {});
        QVERIFY(QFile::link(Path("dev/sdz1"), Path("links/by-uuid/2A3B-4C5D")));
        qputenv("KRZ_TEST_DISK_LINKS", Path("links").toUtf8());
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(dir_->path()).constData(), &info) == 0);
        QFile table(Path("mountinfo"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(QString("40 1 %1:%2 / %3 rw - vfat %4 rw\n")
                        .arg(major(info.st_dev)).arg(minor(info.st_dev)).arg(Path("floppy"), Path("dev/sdz1")).toUtf8());
        // Closed here because QFile buffers what it writes; krz would otherwise find an empty
        // table.
        table.close();
        qputenv("KRZ_TEST_MOUNTINFO", Path("mountinfo").toUtf8());
        // A mounted disc with the same UUID is shown instead of the image, before anything has
        // been added from it.
        QCOMPARE(listed(), QStringList({"1", "1\tFLOPPY01\t1 files\t1 objects\tmounted at " + Path("floppy") +
                                                 "\tUUID 2A3B-4C5D"}));
        Write("floppy/CHOIR.KRZ", File({{0x9001, 40, "Choir Aahs"}}));
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("floppy")}).out),
                 QString("floppy: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n")); // no label link: the folder's name
        QCOMPARE(listed()[0], QString("1"));

        // An ISO image by its volume ID and its time of making.
        archive_fixture::WriteArchiveFile(Path("CD.ISO").toStdString(), archive_fixture::Format::iso9660,
                                          {{"VIOLA.KRZ", File({{0x9001, 40, "Viola"}})}});
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "add", Path("CD.ISO")}).out),
                 QString("CDROM: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n"));
        // The value contains the time of making and differs in each run, so only its length is
        // checked: more than 10 characters, where a FAT volume ID in its usual form has 9.
        QVERIFY(Rows(db_, "SELECT uuid FROM volumes WHERE name = 'CDROM'").value(0).size() > 10);
    }

    // Every form of an add's summary and of remove's line.
    void everyMessageOfAnAdd_data()
    {
        QTest::addColumn<AddSummary>("summary");
        QTest::addColumn<QString>("line");
        // The base of the table: each row below copies it and sets the part it is about, so the
        // head of the line stays the same.
        AddSummary plain;
        plain.volume = "FLOPPY01";
        plain.files = 4;
        plain.objects = 12;
        plain.read = 1;
        plain.unchanged = 3;
        plain.removed = 1;
        const QString head = "FLOPPY01: 4 files, 12 objects (1 read, 3 unchanged, 1 removed)";
        QTest::newRow("the volume alone") << plain << head;
        AddSummary one = plain;
        // Each entry is a name and a number of files.
        one.removedVolumes = {{"DISK02.IMG", 3}};
        QTest::newRow("removed a volume") << one << head + "; removed 1 volume: DISK02.IMG, 3 files";
        AddSummary two = plain;
        two.removedVolumes = {{"sub", 1}, {"DISK03.IMG", 2}};
        // One count stands for the volumes together: 1 + 2 = 3 files.
        QTest::newRow("removed volumes") << two << head + "; removed 2 volumes: sub, DISK03.IMG, 3 files";
        AddSummary kept = plain;
        kept.keptVolumes = {{"FLOPPY02", 1}};
        QTest::newRow("kept a volume") << kept << head + "; kept 1 volume of its own inside it: FLOPPY02, 1 file "
                                                         "(--archives reads it into this one)";
        AddSummary keptTwo = plain;
        keptTwo.keptVolumes = {{"FLOPPY02", 1}, {"FLOPPY03", 0}};
        // 1 + 0 files are "1 file": singular and plural go by the sum, and a volume without files
        // is still named.
        QTest::newRow("kept volumes") << keptTwo << head + "; kept 2 volumes of their own inside it: FLOPPY02, FLOPPY03, "
                                                           "1 file (--archives reads them into this one)";
        AddSummary archive = plain;
        archive.keptArchives = {{"/k/LIB.ZIP", 2}};
        QTest::newRow("kept an archive") << archive << head + "; kept 1 archive as catalogued (not read without --archives): "
                                                             "/k/LIB.ZIP, 2 files";
        AddSummary copy = plain;
        copy.sameDiscAs = "/k/DISK02.IMG";
        QTest::newRow("the same disc") << copy << head + "; the same disc, by its UUID, as the image /k/DISK02.IMG";
        AddSummary all = one;
        all.keptVolumes = kept.keptVolumes;
        all.keptArchives = archive.keptArchives;
        // The order of the parts is fixed: what was removed, the volumes kept, the archives kept.
        QTest::newRow("all of it, in order") << all << head + "; removed 1 volume: DISK02.IMG, 3 files; kept 1 volume of its "
                                                             "own inside it: FLOPPY02, 1 file (--archives reads it into this "
                                                             "one); kept 1 archive as catalogued (not read without --archives): "
                                                             "/k/LIB.ZIP, 2 files";
        AddSummary hostile = plain;
        // The line feed, ESC, BEL and carriage return each become one "?", whichever part of the
        // line the name is in.
        hostile.volume = "A\nB\x1b]0;T\a";
        hostile.removedVolumes = {{"C\rD", 1}};
        QTest::newRow("names with control bytes") << hostile << "A?B?]0;T?: 4 files, 12 objects (1 read, 3 unchanged, 1 removed)"
                                                                 "; removed 1 volume: C?D, 1 file";
    }
    void everyMessageOfAnAdd()
    {
        QFETCH(AddSummary, summary);
        QFETCH(QString, line);
        QCOMPARE(QString::fromStdString(AddSummaryLine(summary)), line);
        CataloguedVolume volume;
        volume.name = summary.volume;
        volume.files = 1;
        volume.objects = summary.objects;
        // The name as it should show is cut from the expected line, up to ": 4 files". In the row
        // with control bytes that is "A?B?]0;T?", so remove's line is checked for them too.
        QCOMPARE(QString::fromStdString(RemovedVolumeLine(volume)),
                 "removed 1 volume: " + line.left(line.indexOf(": 4 files")) + ", 1 file, 12 objects");
    }

    // A name holding a line feed or ESC shows "?" wherever a person reads
    // it; --json keeps its bytes.
    void hostileNamesShowAsQuestionMarks()
    {
        const QString folder = "disc\nTWO\x1b[2J";
        const QString file = "BAD\n\x1b]0;TITLE\a.KRZ";
        QDir().mkpath(Path(folder));
        fixture::WriteFile((Path(folder) + "/" + file).toStdString(), File({{0x9001, 40, "Choir\x1b[31m"}}));
        // A subfolder that cannot be entered makes the add print an error, so that the folder's
        // odd name also goes through the error output.
        QDir().mkpath(Path(folder + "/locked"));
        QVERIFY(::chmod(QFile::encodeName(Path(folder + "/locked")).constData(), 0) == 0);
        KrzSetting unprivileged;
        unprivileged.unprivileged = true;
        KrzRun run = Krz({"catalogue", "add", Path(folder)}, unprivileged);
        QCOMPARE(QString::fromUtf8(run.out), QString("disc?TWO?[2J: 1 files, 1 objects (1 read, 0 unchanged, 0 removed)\n"));
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + Path("disc?TWO?[2J/locked") + ": Permission denied\n");
        run = Krz({"find", "choir"});
        // One "?" for each control byte and the rest unchanged: the line feed and ESC after BAD
        // give two, the BEL before the dot gives one.
        QCOMPARE(QString::fromUtf8(run.out), Path("disc?TWO?[2J/BAD??]0;TITLE?.KRZ") + ": 1 Program Choir?[31m\n");
        // JSON writes control characters as escapes, so parsing gives back the names exactly as
        // they are on the disc.
        const QJsonObject record = QJsonDocument::fromJson(Krz({"find", "--json", "choir"}).out).object();
        QCOMPARE(record["path"].toString(), file);
        QCOMPARE(record["name"].toString(), QString("Choir\x1b[31m"));
        QCOMPARE(record["volume"].toString(), folder);
        QCOMPARE(QString::fromUtf8(Krz({"catalogue", "list", "--names"}).out), QString("disc?TWO?[2J\n"));
        // Opens the folder again so that cleanup() can remove it.
        QVERIFY(::chmod(QFile::encodeName(Path(folder + "/locked")).constData(), 0755) == 0);
    }

    // A root of which nothing can be read commits nothing: the catalogue
    // stays byte for byte as it was.
    void rootThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a plain file") << "NOTES.TXT" << "not a folder, disc image or archive";
        // The reason is only the beginning of the message here; the text after the colon is left
        // open.
        QTest::newRow("a cut zip") << "CUT.ZIP" << "cannot be read as a disc image or archive: ";
        QTest::newRow("an image file it may not read") << "LOCKED.IMG" << "Permission denied";
        QTest::newRow("a directory it may not read") << "locked" << "Permission denied";
        QTest::newRow("nothing") << "nothing" << "No such file or directory";
    }
    void rootThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, root);
        QFETCH(QString, reason);
        Write("disc/A.KRZ");
        KrzSetting unprivileged;
        unprivileged.unprivileged = true;
        // Added by the same user as the failing add below, so the catalogue is that user's own and
        // writable. The refusal then comes from the root and not from the database.
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}, unprivileged).status, 0);
        QFile notes(Path("NOTES.TXT"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("a text, no archive\n");
        notes.close();
        archive_fixture::WriteArchiveFile(Path("CUT.ZIP").toStdString(), archive_fixture::Format::zip_stored,
                                          {{"A.KRZ", Piano()}});
        // Leaves only the start of the zip; its directory, which stands at the end, is gone.
        QVERIFY(::truncate(QFile::encodeName(Path("CUT.ZIP")).constData(), 30) == 0);
        WriteImage("LOCKED.IMG", {{"A.KRZ", Piano()}});
        Write("locked/A.KRZ");
        // Open to the user running the test and closed to the unprivileged one.
        for (const char* locked : {"LOCKED.IMG", "locked"})
            QVERIFY(::chmod(QFile::encodeName(Path(locked)).constData(), 0700) == 0);
        const QByteArray before = Bytes(db_);
        QVERIFY(!before.isEmpty());

        const KrzRun run = Krz({"catalogue", "add", Path(root)}, unprivileged);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        // One line in all: the root, the reason and the assurance that nothing was added.
        QVERIFY2(run.err.startsWith("krz: " + QFile::encodeName(Path(root)) + ": " + reason.toUtf8()) &&
                     run.err.endsWith("; nothing was added\n") && run.err.count('\n') == 1,
                 run.err.constData());
        QVERIFY(Bytes(db_) == before);
        QCOMPARE(Lines(Krz({"catalogue", "list"}).out).size(), 1);
    }

    // A catalogue made by an add is written under a name of its own and put
    // in place whole: one whose first add fails, or a remove, makes none,
    // and what a krz ended meanwhile left is removed by the next.
    void newCatalogueAppearsWhole()
    {
        QFile notes(Path("NOTES.TXT"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("no archive\n");
        notes.close();
        QCOMPARE(Krz({"catalogue", "add", Path("NOTES.TXT")}).status, 1);
        QCOMPARE(Krz({"catalogue", "remove", "disc"}).status, 1);
        // Lists whatever begins with the catalogue's name, so SQLite's side files and a half-made
        // ".new-" file would show as well.
        const auto besides = [&] {
            return QDir(dir_->path()).entryList({"catalogue.sqlite*"}, QDir::Files | QDir::Hidden);
        };
        QCOMPARE(besides(), QStringList());

        pid_t gone = 0;
        // Looks for a process number that is not in use. Signal 0 sends nothing and only asks:
        // ESRCH means no such process, while another error means that it exists but belongs to
        // someone else. The search starts high and stops at the first free number.
        for (pid_t pid = 4000000; pid > 1 && !gone; --pid)
            if (::kill(pid, 0) != 0 && errno == ESRCH)
                gone = pid;
        const QString leftOver = db_ + ".new-" + QString::number(gone);
        // What a krz with that number would have left behind had it ended while making a
        // catalogue.
        Write("catalogue.sqlite.new-" + QString::number(gone), fixture::Bytes(4096, 'x'));
        Write("disc/A.KRZ");
        // One root fails and sets the status to 1; the other is still added, and a catalogue
        // appears.
        QCOMPARE(Krz({"catalogue", "add", Path("NOTES.TXT"), Path("disc")}).status, 1);
        // Neither the left-over file nor a side file of SQLite remains beside the new catalogue.
        QCOMPARE(besides(), QStringList({"catalogue.sqlite"}));
        QVERIFY(!QFile::exists(leftOver));
        QCOMPARE(Krz({"find", "grand"}).out.count('\n'), 1);
        QCOMPARE(Rows(db_, "PRAGMA journal_mode"), QStringList({"wal"}));
    }

    void catalogueThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // The messages are only the beginnings of the lines krz prints; what follows may say more.
        QTest::newRow("cut to 100 bytes") << "truncate100" << "the catalogue is damaged";
        QTest::newRow("cut to half") << "truncate-half" << "the catalogue is damaged";
        QTest::newRow("newer version") << "newer" << "the catalogue was written by a newer krz (version 99)";
        QTest::newRow("not a catalogue") << "foreign" << "not a krz catalogue";
        QTest::newRow("read-only") << "chmod444" << "the catalogue is read-only";
        QTest::newRow("locked") << "locked" << "the catalogue is in use by another krz";
    }
    void catalogueThatCannotBeUsed()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        for (int i = 0; i < 300; ++i)
            Write(QString("disc/F%1.KRZ").arg(i));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        // Written after the first add, so a later add has something to store. The "locked" row
        // finds it once the lock is gone.
        Write("disc/NEW.KRZ");
        KrzSetting setting;
        sqlite3* lock = nullptr;
        if (damage.startsWith("truncate")) {
            const qint64 size = QFileInfo(db_).size();
            QVERIFY(::truncate(QFile::encodeName(db_).constData(), damage == "truncate100" ? 100 : size / 2) == 0);
        } else if (damage == "newer") {
            Sql(db_, "PRAGMA user_version = 99");
        } else if (damage == "foreign") {
            // A sound SQLite database that krz did not make: it can be opened, and must still be
            // refused.
            QFile::remove(db_);
            Sql(db_, "CREATE TABLE t(x)");
        } else if (damage == "chmod444") {
            QVERIFY(::chmod(QFile::encodeName(db_).constData(), 0444) == 0);
            setting.unprivileged = true;
        } else if (damage == "locked") {
            // The test's own connection holds the write lock during the commands below. In WAL
            // mode that stops other writers but not readers.
            QCOMPARE(sqlite3_open(QFile::encodeName(db_).constData(), &lock), SQLITE_OK);
            QCOMPARE(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            // Shortens the time krz waits for the lock, so that the refused commands end soon.
            qputenv("KRZ_CATALOGUE_TIMEOUT", "0.2");
        }
        const QStringList commands[] = {{"catalogue", "add", Path("disc")}, {"find", "grand"}, {"dupes"},
                                        {"catalogue", "list"}, {"catalogue", "remove", "1"}};
        for (const QStringList& command : commands) {
            const bool writes = command.contains("add") || command.contains("remove");
            // Without write access or without the lock, looking must still work; the other kinds
            // of damage must stop each of the five commands.
            if ((damage == "chmod444" || damage == "locked") && !writes) {
                QCOMPARE(Krz(command, setting).status, 0); // reading needs no write
                continue;
            }
            const KrzRun run = Krz(command, setting);
            QVERIFY2(run.status == 1 && run.out.isEmpty(), qPrintable(command.join(' ')));
            QVERIFY2(QString::fromUtf8(run.err).startsWith("krz: " + db_ + ": " + message), run.err.constData());
            QCOMPARE(run.err.count('\n'), 1);
        }
        if (lock) {
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(lock);
            // With the lock released the same add goes through: 300 files and NEW.KRZ, each with
            // one program "Grand Piano", give 301 hits.
            QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0); // the catalogue is as it was
            QCOMPARE(Krz({"find", "grand"}).out.count('\n'), 301);
        }
    }

    // A damaged catalogue is never written: add and remove refuse it as it
    // is, check says what is damaged, rebuild makes it anew from the discs
    // there are and keeps the damaged one; a row krz cannot decode is an
    // error naming what it held, never an empty answer.
    void damagedCatalogueIsNeverWritten()
    {
        for (int i = 0; i < 300; ++i)
            Write(QString("disc/F%1.KRZ").arg(i));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        KrzRun run = Krz({"catalogue", "check"});
        QCOMPARE(QString::fromUtf8(run.out), db_ + ": no damage found (1 volume, 300 files)\n");
        QCOMPARE(run.status, 0);
        // 4 KiB of garbage in the middle.
        {
            QFile file(db_);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The division drops the remainder, so the place is a multiple of 4096: half of 45056
            // is 22528, which becomes 5 * 4096 = 20480. With SQLite's usual page size the garbage
            // replaces one whole page.
            QVERIFY(file.seek(file.size() / 2 / 4096 * 4096));
            file.write(QByteArray(4096, '\x5a'));
        }
        // Read after the block above has closed the file, so the garbage has reached it.
        const QByteArray damaged = Bytes(db_);
        Write("disc/NEW.KRZ");
        for (const QStringList& command : {QStringList({"catalogue", "add", Path("disc")}), QStringList({"catalogue", "remove", "1"})}) {
            run = Krz(command);
            QCOMPARE(run.status, 1);
            // The text in the brackets depends on where the garbage fell, so only what stands
            // around it is compared.
            QVERIFY2(run.err.startsWith("krz: " + db_.toUtf8() + ": the catalogue is damaged (") &&
                         run.err.endsWith("); see `krz catalogue check`\n") && run.err.count('\n') == 1,
                     run.err.constData());
            QVERIFY(Bytes(db_) == damaged);
        }
        run = Krz({"catalogue", "check"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.startsWith(db_.toUtf8() + ": the catalogue is damaged:\n\tSQLite: ") &&
                     run.out.endsWith("`krz catalogue rebuild` makes a new catalogue from the volumes that can be read now "
                                      "and keeps this one beside it.\n"),
                 run.out.constData());

        run = Krz({"catalogue", "rebuild"});
        QCOMPARE(run.status, 0);
        // A rebuild reads the folder anew instead of copying rows, so NEW.KRZ, which the refused
        // add did not store, is in it: 301 files of three objects make 903.
        QCOMPARE(QString::fromUtf8(run.out), "disc: 301 files, 903 objects (301 read, 0 unchanged, 0 removed)\nrebuilt " + db_ +
                                                 " from 1 volume; the damaged catalogue is " + db_ + ".damaged\n");
        // The damaged catalogue is kept byte for byte under another name, should something still
        // be wanted from it.
        QVERIFY(Bytes(db_ + ".damaged") == damaged);
        QCOMPARE(Krz({"catalogue", "check"}).status, 0);
        QCOMPARE(Krz({"find", "grand"}).out.count('\n'), 301);
    }

    void rowThatCannotBeDecodedIsNamed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("what");
        // Each row puts a value that krz cannot decode into one column by way of ordinary SQL. The
        // database itself stays sound for SQLite, so only krz's own decoding can notice.
        QTest::newRow("a content's objects") << "UPDATE contents SET objects = '[[1,2,'"
                                             << "the objects of A.KRZ on disc cannot be read";
        QTest::newRow("a content's list of files") << "UPDATE contents SET files = x'80'"
                                                   << "the list of the files with the objects of a file cannot be read";
        QTest::newRow("a name's lists") << "UPDATE names SET contents = x'ff' WHERE name = 'Cello'"
                                        << "the list of what is named Cello cannot be read";
    }
    void rowThatCannotBeDecodedIsNamed()
    {
        QFETCH(QString, damage);
        QFETCH(QString, what);
        Write("disc/A.KRZ", File({{0x9001, 40, "Cello"}}));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        Sql(db_, qPrintable(damage));
        KrzRun run = Krz({"find", "cello"});
        QCOMPARE(run.status, 1);
        // Nothing on the standard output: a partial or empty answer would look as if there were no
        // such name.
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + db_ + ": the catalogue is damaged (" + what + "); see `krz catalogue check`\n");
        run = Krz({"catalogue", "check"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("\tthe ") && run.out.contains("cannot be read"), run.out.constData());
        // An add that would touch the row refuses it and changes nothing.
        const QByteArray before = Bytes(db_);
        // The file loses "Cello", so the add would have to change the lists behind that name and
        // content, and thus work from the row it cannot decode.
        Write("disc/A.KRZ", File({{0x9001, 40, "Viola"}}));
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 1);
        QVERIFY(Bytes(db_) == before);
    }

    // Reading needs no write: a catalogue in a folder the user may not
    // write is read as it is; a directory in its place is named as one.
    void catalogueThatCanOnlyBeRead()
    {
        Write("disc/A.KRZ");
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        QDir().mkpath(Path("shelf"));
        // Only the one file is moved. The add has ended by then, so its data are in the main file
        // and no log needs to come along.
        QVERIFY(QFile::rename(db_, Path("shelf/catalogue.sqlite")));
        db_ = Path("shelf/catalogue.sqlite");
        QVERIFY(::chmod(QFile::encodeName(db_).constData(), 0444) == 0);
        // SQLite normally keeps a WAL database's log and shared memory in files beside it. In a
        // folder closed to writing they cannot be made, and reading has to work without them.
        QVERIFY(::chmod(QFile::encodeName(Path("shelf")).constData(), 0555) == 0);
        KrzSetting unprivileged;
        unprivileged.unprivileged = true;
        for (const QStringList& command : {QStringList({"find", "grand"}), QStringList({"catalogue", "list"}),
                                           QStringList({"dupes"}), QStringList({"catalogue", "check"})}) {
            const KrzRun run = Krz(command, unprivileged);
            QVERIFY2(run.status == 0 && run.err.isEmpty(), qPrintable(command.join(' ') + ": " + run.err));
        }
        QCOMPARE(Krz({"find", "grand"}, unprivileged).out.count('\n'), 1);
        KrzRun run = Krz({"catalogue", "add", Path("disc")}, unprivileged);
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + db_ + ": the catalogue is read-only\n");
        // Without write permission on the folder, cleanup() could not remove what is in it.
        QVERIFY(::chmod(QFile::encodeName(Path("shelf")).constData(), 0755) == 0);

        db_ = Path("folder.sqlite");
        QDir().mkpath(db_);
        for (const QStringList& command : {QStringList({"find", "grand"}), QStringList({"catalogue", "add", Path("disc")})}) {
            run = Krz(command);
            QCOMPARE(run.status, 1);
            QCOMPARE(QString::fromUtf8(run.err), "krz: " + db_ + ": is a directory, not a catalogue\n");
        }
    }

    void interruptedAddLeavesTheCatalogueAsItWas_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("Ctrl+C") << false;
        QTest::newRow("full disk") << true;
    }
    void interruptedAddLeavesTheCatalogueAsItWas()
    {
        QFETCH(bool, fullDisk);
        Write("disc/A.KRZ");
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        const QByteArray before = Krz({"find", "piano"}).out;
        const QByteArray volumes = Krz({"catalogue", "list"}).out;
        // Were the interrupted add to store any of its sweep, this file would be gone from the
        // catalogue and the finds below would differ.
        QVERIFY(QFile::remove(Path("disc/A.KRZ")));
        const QString name(200, 'x'); // long paths fill the pipe below soon
        for (int i = 0; i < 2000; ++i)
            Write(QString("disc/%1%2.KRZ").arg(name).arg(i));
        if (fullDisk) {
            KrzSetting setting;
            // Leaves the catalogue 64 KiB to grow, less than 2000 files with such long names need,
            // so a write fails in the middle of the add.
            setting.fileSizeLimit = QFileInfo(db_).size() + 65536;
            const KrzRun run = Krz({"catalogue", "add", Path("disc")}, setting);
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.startsWith("krz: " + QFile::encodeName(db_) + ": "), run.err.constData());
        } else {
            // The add stops in the middle of its sweep, writing to a pipe no one reads.
            Loads();
            // A pipe in place of the log. Loads() has just removed the plain file of that name,
            // without which mkfifo would fail.
            QVERIFY(::mkfifo(QFile::encodeName(log_).constData(), 0600) == 0);
            // Started without waiting, since the test has to read the pipe and send the signal
            // while the add runs.
            const pid_t child = StartKrz({"catalogue", "add", "--db", db_, Path("disc")}, {}, 1, 2);
            QFile pipe(log_);
            // Opening a named pipe for reading waits until the other side opens it for writing, so
            // from here on the child is known to have reached its sweep.
            QVERIFY(pipe.open(QIODevice::ReadOnly));
            QVERIFY(!pipe.readLine().isEmpty());
            // Time for the add to fill the pipe and stop. Its lines are over 200 bytes long, and
            // 2000 of them make more than 400,000 bytes, while a pipe on Linux usually holds 64
            // KiB.
            QTest::qWait(200);
            ::kill(child, SIGINT);
            // 128 plus the number of the signal, as shells report a process ended by one; for
            // SIGINT, which is 2, that is 130.
            QCOMPARE(FinishKrz(child), 128 + SIGINT);
            pipe.close();
            // The pipe has to go before the last add: with no reader left, opening it for the log
            // would wait for ever.
            QFile::remove(log_);
        }
        // The catalogue still has A.KRZ, which is no longer on the disc, and none of the new
        // files.
        QCOMPARE(Krz({"find", "piano"}).out, before);
        QCOMPARE(Krz({"catalogue", "list"}).out, volumes);
        QCOMPARE(Krz({"catalogue", "add", Path("disc")}).status, 0);
        // One "Grand Piano" for each of the 2000 files, and none for the removed A.KRZ: the add
        // repeated after the interruption does the whole work.
        QCOMPARE(Krz({"find", "grand"}).out.count('\n'), 2000);
    }
};

// Needs no display, as it makes a QCoreApplication. The include below is necessary because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(KrzCatalogueTest)
#include "test_krz_catalogue.moc"
