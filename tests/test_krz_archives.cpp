// `krz list ARCHIVE` and `krz sweep --archives` run as processes: every
// format against the same files unpacked on disk, where a directory takes
// the archive's name, so that the listings agree byte for byte once the
// roots are swapped; archives that are damaged, cut short, encrypted or
// unreadable; and the sweep without --archives, which leaves them alone.
#include "archive/archive_writer.h"
#include "krz_fixture.h"
#include "krz_process.h"
#include "listing_comparison.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using archive_fixture::Entry;
using archive_fixture::Format;
using Data = fixture::Bytes; // krz_process.h has a Bytes of its own
using fixture::Layout;

Q_DECLARE_METATYPE(Format)

namespace {

Data Small(std::size_t samples = 100)
{
    return fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), samples);
}

// What an archive stores, and the same files unpacked, by their paths below
// the directory that takes the archive's name.
struct Library {
    std::vector<Entry> stored;
    std::vector<std::pair<std::string, Data>> unpacked;

    void Add(const std::string& storedPath, const std::string& unpackedPath, const Data& bytes)
    {
        stored.push_back({storedPath, bytes});
        unpacked.emplace_back(unpackedPath, bytes);
    }
};

// Both layouts, names in mixed case, nested directories, damaged files, a
// file that is not .KRZ, a path that climbs out with "../" and a zip inside
// (unpacked as a directory of its name).
Library MakeLibrary()
{
    const auto objects = fixture::ThreeObjects();
    Library library;
    library.Add("Z.KRZ", "Z.KRZ", fixture::KrzBytes(Layout::single_block, objects, 700));
    library.Add("b.krz", "b.krz", fixture::KrzBytes(Layout::block_per_object, objects, 10));
    library.Add("BANK1/PIANO.KRZ", "BANK1/PIANO.KRZ",
                fixture::KrzBytes(Layout::single_block, {{0x9001, 120, "Grand"}}, 20000));
    library.Add("BANK1/deep/er/STRINGS.Krz", "BANK1/deep/er/STRINGS.Krz",
                fixture::KrzBytes(Layout::block_per_object, objects, 3));
    library.Add("BANK1/README.TXT", "BANK1/README.TXT", {'h', 'i'});
    library.Add("DAMAGED/PAST.KRZ", "DAMAGED/PAST.KRZ", fixture::DamagedBytes(fixture::Damage::size_past_end));
    library.Add("DAMAGED/NEGATIVE.KRZ", "DAMAGED/NEGATIVE.KRZ", fixture::DamagedBytes(fixture::Damage::negative_size));
    library.Add("DAMAGED/PLAIN.KRZ", "DAMAGED/PLAIN.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
    library.Add("../up/CLIMB.KRZ", "up/CLIMB.KRZ", Small());
    const std::vector<Entry> inner = {{"sub/IN.KRZ", Small(3)},
                                      {"TOP.krz", fixture::KrzBytes(Layout::block_per_object, objects)}};
    library.stored.push_back({"extras/more.zip", archive_fixture::WriteArchive(Format::zip_deflated, inner)});
    for (const Entry& entry : inner)
        library.unpacked.emplace_back("extras/more.zip/" + entry.path, entry.bytes);
    return library;
}

QByteArray AsBytes(const Data& data) { return QByteArray(reinterpret_cast<const char*>(data.data()), data.size()); }
Data AsData(const QByteArray& bytes) { return Data(bytes.begin(), bytes.end()); }

struct Format_ {
    const char* row;
    Format format;
    const char* name; // archive endings in any letter case
};

const Format_ kFormats[] = {
    {"iso9660", Format::iso9660, "lib.iso"},
    {"zip stored", Format::zip_stored, "Lib.ZIP"},
    {"zip deflated", Format::zip_deflated, "lib.zip"},
    {"7z", Format::sevenzip, "lib.7z"},
    {"tar.gz", Format::tar_gz, "LIB.tar.GZ"},
};

} // namespace

class KrzArchivesTest : public QObject, public TreeAndDisk {
    Q_OBJECT
private:

    QString InTree(const QString& path) const { return tree_ + "/" + path; }

    // In both trees: A.KRZ, a/X.KRZ, m/Y.KRZ around the archive `name`
    // (placed among the subdirectories by its name), which `disk_` holds
    // unpacked as a directory of that name.
    QString WriteTrees(Format format, const QString& name, const Library& library = MakeLibrary())
    {
        for (const QString& root : {tree_, disk_})
            for (const char* file : {"A.KRZ", "a/X.KRZ", "m/Y.KRZ"})
                WriteBytes(root + "/" + file, Small());
        const QString archive = InTree(name);
        QDir().mkpath(QFileInfo(archive).path());
        archive_fixture::WriteArchiveFile(archive.toStdString(), format, library.stored);
        for (const auto& [path, bytes] : library.unpacked)
            WriteBytes(disk_ + "/" + name + "/" + QString::fromStdString(path), bytes);
        return archive;
    }


private slots:
    void init()
    {
        MakeTrees();
    }

    void formats_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("name");
        for (const Format_& f : kFormats)
            QTest::newRow(f.row) << f.format << f.name;
    }

    // `krz list ARCHIVE` gives what `krz list` gives of the unpacked files
    // in walk order, text and JSON alike.
    void listMatchesDisk_data() { formats_data(); }
    void listMatchesDisk()
    {
        QFETCH(Format, format);
        QFETCH(QString, name);
        const QString archive = WriteTrees(format, name);
        const KrzRun order = RunKrz({"sweep", "--json", disk_ + "/" + name});
        QCOMPARE(order.status, 0);
        const QStringList unpacked = Files(order.out);
        const auto library = MakeLibrary();
        QCOMPARE(unpacked.size(), std::count_if(library.unpacked.begin(), library.unpacked.end(), [](const auto& file) {
                     return QString::fromStdString(file.first).endsWith(".krz", Qt::CaseInsensitive);
                 }));
        CompareLists(archive, unpacked);
    }

    // `krz sweep --archives` of the tree gives what `krz sweep` gives of the
    // unpacked tree, in every mode and on any number of threads.
    void sweepMatchesDisk_data() { formats_data(); }
    void sweepMatchesDisk()
    {
        QFETCH(Format, format);
        QFETCH(QString, name);
        WriteTrees(format, name);
        CompareSweeps();
    }

    // Deep enough that the archive is opened through its directory's descriptor.
    void archiveDeepInTheTree()
    {
        const QString deep = QStringList(40, "directory_").join('/');
        Library library;
        library.Add("IN/A.KRZ", "IN/A.KRZ", Small());
        const QString archive = WriteTrees(Format::zip_stored, deep + "/x.zip", library);
        const KrzRun fromDisk = RunKrz({"sweep", disk_});
        const KrzRun fromArchive = RunKrz({"sweep", "--archives", tree_});
        QCOMPARE(fromArchive.err, QByteArray());
        QCOMPARE(fromArchive.status, 0);
        QCOMPARE(fromArchive.out, FromDisk(fromDisk.out));
        QVERIFY(fromArchive.out.contains(QFile::encodeName(archive) + "/IN\r\n"));
    }

    // Progress on stderr and the listing in a file leave the listing as it is.
    void outputFileAndProgress()
    {
        WriteTrees(Format::iso9660, "lib.iso");
        const QString target = dir_->path() + "/LIST.TXT";
        const KrzRun toFile = RunKrz({"sweep", "--archives", "--progress", "-o", target, tree_});
        QCOMPARE(toFile.status, 0);
        QCOMPARE(toFile.out, QByteArray());
        QVERIFY(toFile.err.contains("objects: " + QFile::encodeName(tree_)));
        QVERIFY(toFile.err.endsWith("\r\x1b[K"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), FromDisk(RunKrz({"sweep", disk_}).out));
    }

    // Without --archives an archive is a file like any other that is not .KRZ.
    // ... and says how many it passed by, and how to read them.
    void sweepWithoutArchivesLeavesThemAlone()
    {
        const QString archive = WriteTrees(Format::iso9660, "lib.iso");
        QList<KrzRun> runs;
        for (const QString jobs : {"1", "4"})
            runs << RunKrz({"sweep", "-j", jobs, tree_});
        QVERIFY(QFile::remove(archive));
        const KrzRun without = RunKrz({"sweep", tree_});
        for (const KrzRun& run : runs) {
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray("krz: passed by 1 archive or disc image; --archives reads it\n"));
            QCOMPARE(run.out, without.out);
        }
        QCOMPARE(without.err, QByteArray());
        QVERIFY(!without.out.contains("lib.iso"));
    }

    // A file that is neither a K2000 file nor an archive with anything in it
    // stays "not a K2000 File!": a file of zeros reads as an empty tar.
    void listNotAnArchive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zeros") << "zeros.iso" << QByteArray(8192, '\0');
        QTest::newRow("zip of a zip without .KRZ")
            << "outer.zip"
            << AsBytes(archive_fixture::WriteArchive(
                   Format::zip_deflated, {{"inner.zip", archive_fixture::WriteArchive(Format::zip_stored, {{"READ.ME", {'x'}}})}}));
        QTest::newRow("zip without .KRZ") << "other.zip"
                                          << [] {
                                                 const Data zip = archive_fixture::WriteArchive(
                                                     Format::zip_deflated, {{"READ.ME", {'x'}}});
                                                 return QByteArray(reinterpret_cast<const char*>(zip.data()), zip.size());
                                             }();
    }
    void listNotAnArchive()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir_->filePath(name);
        WriteBytes(path, Data(bytes.begin(), bytes.end()));
        const KrzRun run = RunKrz({"list", path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(QString::fromUtf8(run.out), path + " is not a K2000 File!\n");
    }

    // A file that is an archive by its name's ending or its compression
    // magic and then cannot be read is an error that says why, also when it
    // is small enough to be read whole at once.
    void listRecognisedButUnreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: any
        const QByteArray tarGz = AsBytes(archive_fixture::WriteArchive(Format::tar_gz, {{"A.KRZ", Small()}}));
        QByteArray flipped = tarGz;
        flipped[20] = static_cast<char>(flipped[20] ^ 0x40); // early in the compressed stream
        QTest::newRow("text named .zip") << "text.zip" << QByteArray("not a zip at all") << "";
        QTest::newRow("tar.gz cut short") << "cut.tar.gz" << tarGz.left(tarGz.size() / 2) << "truncated gzip input";
        QTest::newRow("tar.gz with a flipped byte") << "flipped.tar.gz" << flipped << "";
        QTest::newRow("gzip data named otherwise") << "DATA.KRZ" << tarGz.left(tarGz.size() / 2) << "truncated gzip input";
        Data layered = archive_fixture::WriteArchive(Format::tar, {{"A.KRZ", Small()}});
        for (int layer = 0; layer < 3; ++layer)
            layered = archive_fixture::Compress(archive_fixture::Layer::gzip, layered);
        QTest::newRow("three gzip layers") << "deep.tar.gz" << AsBytes(layered)
                                           << "more compression layers than an archive has";
    }
    void listRecognisedButUnreadable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir_->filePath(name);
        WriteBytes(path, AsData(bytes));
        const QString good = dir_->filePath("GOOD.KRZ");
        WriteBytes(good, Small());
        const KrzRun run = RunKrz({"list", path, good});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(QFile::encodeName("krz: " + path + ": ")), run.err.constData());
        QVERIFY2(!run.err.contains("K2000"), run.err.constData());
        if (!reason.isEmpty())
            QCOMPARE(QString::fromUtf8(run.err), "krz: " + path + ": " + reason + "\n");
        QVERIFY(run.out.startsWith(QFile::encodeName(good) + "\n")); // the next file is listed
    }

    // A plain file given to `catalogue add` is told apart by the kind of
    // the archive reader's failure, whatever the library's words: it is
    // refused and no volume of it is kept.
    void catalogueRefusesAPlainFile()
    {
        const QString plain = dir_->filePath("notes.txt");
        WriteBytes(plain, Data{'n', 'o', 't', 'e', 's'});
        const QString db = dir_->filePath("catalogue.db");
        const KrzRun add = RunKrz({"catalogue", "add", "--db", db, plain});
        QCOMPARE(add.status, 1);
        QCOMPARE(QString::fromUtf8(add.err), "krz: " + plain + ": not a folder, disc image or archive; nothing was added\n");
        const KrzRun list = RunKrz({"catalogue", "list", "--db", db});
        QCOMPARE(list.out, QByteArray());
    }

    // Names of a zip that share one member's data each list it, in krz
    // list and in the sweep, as unpacking the zip would give them.
    void zipNamesSharingData()
    {
        const QString archive = InTree("shared.zip");
        WriteBytes(archive, archive_fixture::WithSharedNames(
                                archive_fixture::WriteArchive(Format::zip_stored, {{"A.KRZ", Small()}}),
                                {"dir/B.KRZ", "C.krz", "NOTES.TXT"}));
        for (const char* file : {"A.KRZ", "dir/B.KRZ", "C.krz"})
            WriteBytes(disk_ + "/shared.zip/" + file, Small());
        const KrzRun listed = RunKrz({"list", archive});
        QCOMPARE(listed.status, 0);
        QCOMPARE(listed.out, FromDisk(RunKrz({"list", disk_ + "/shared.zip/A.KRZ", disk_ + "/shared.zip/C.krz",
                                              disk_ + "/shared.zip/dir/B.KRZ"})
                                          .out));
        const KrzRun swept = RunKrz({"sweep", "--archives", tree_});
        QCOMPARE(swept.status, 0);
        QCOMPARE(swept.out, FromDisk(RunKrz({"sweep", disk_}).out));
    }

    // Memory that runs out on one archive loses nothing listed before or
    // after it: the listing comes out whole, and the message names what
    // could not be read.
    void outOfMemoryKeepsTheListing()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer needs more address space than any limit leaves");
#endif
        const QString folder = dir_->filePath("oom");
        const QString first = folder + "/FIRST.KRZ";
        const QString last = folder + "/LAST.KRZ";
        WriteBytes(first, Small());
        WriteBytes(last, Small(7));
        // An archive inside the archive is read into memory whole: 256 MiB of
        // zeros, a few hundred kilobytes deflated, do not fit.
        const QString archive = folder + "/outer.zip";
        archive_fixture::WriteArchiveFile(archive.toStdString(), Format::zip_deflated,
                                          {{"IN.KRZ", Small(3)}, {"big.zip", Data(std::size_t{256} << 20, 0)}});
        KrzSetting setting;
        setting.addressSpaceLimit = 256L << 20;
        const QString message = "krz: " + archive + "/big.zip: out of memory\n";
        const KrzRun listed = RunKrz({"list", first, archive, last}, setting);
        QCOMPARE(QString::fromUtf8(listed.err), message);
        QCOMPARE(listed.status, 1);
        QList<KrzRun> swept;
        for (const char* jobs : {"1", "4"}) {
            swept << RunKrz({"sweep", "--archives", "-j", jobs, folder}, setting);
            QCOMPARE(QString::fromUtf8(swept.back().err), message);
            QCOMPARE(swept.back().status, 1);
        }
        // The same archive without the member that did not fit lists the same.
        archive_fixture::WriteArchiveFile(archive.toStdString(), Format::zip_deflated, {{"IN.KRZ", Small(3)}});
        const KrzRun whole = RunKrz({"list", first, archive, last});
        QCOMPARE(whole.status, 0);
        QCOMPARE(listed.out, whole.out);
        const KrzRun wholeSweep = RunKrz({"sweep", "--archives", folder});
        for (const KrzRun& run : swept)
            QCOMPARE(run.out, wholeSweep.out);
    }

    // An ISO whose directory record claims 4 GiB: an error, in little memory.
    void isoRecordClaiming4GiB()
    {
        const QString iso = QString(KRZ_TEST_DATA) + "/iso-record-claims-4gib.iso";
        const KrzRun run = RunKrz({"list", iso});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 "krz: " + iso + ": Failed to read full block when scanning ISO9660 directory list\n");
#if !defined(__SANITIZE_ADDRESS__) // which marks the 4 GiB asked for in memory of its own
        QVERIFY2(run.peakKilobytes < 64 * 1024, qPrintable(QString::number(run.peakKilobytes)));
#endif
    }

    // An archive that is damaged, cut short, encrypted or unreadable: its
    // reasons on stderr, what was read listed as the same files on disk
    // would be, the sweep going on past it; --stop-at-error ends there.
    void badArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // the first; "@" stands for the archive's path
        QTest::addColumn<bool>("exact");      // the only one, or only the start of each
        QTest::addColumn<bool>("membersRead");
        QTest::newRow("not an archive") << "garbage" << "@: " << false << false;
        QTest::newRow("zip cut short") << "cut zip" << "@" << false << true;
        QTest::newRow("tar.gz cut short") << "cut tar.gz" << "@" << false << true;
        QTest::newRow("encrypted member") << "encrypted" << "@/dir/SECRET.KRZ: the member is encrypted" << true << false;
        QTest::newRow("unreadable") << "unreadable" << "@: Permission denied" << true << false;
    }
    void badArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, exact);
        QFETCH(bool, membersRead);
        const bool tar = kind == "cut tar.gz";
        // Half a megabyte that does not compress, in the middle, where the
        // cut falls: what comes before it can be read, what comes after not.
        Library library = MakeLibrary();
        Data noise(512 * 1024);
        std::uint32_t state = 1;
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        library.stored.insert(library.stored.begin() + 4, {"BANK1/NOISE.BIN", noise});
        const QString archive =
            WriteTrees(tar ? Format::tar_gz : Format::zip_stored, tar ? "bad.tar.gz" : "bad.zip", library);
        const QByteArray path = QFile::encodeName(archive);
        if (kind == "garbage")
            WriteBytes(archive, {'P', 'K', 3, 4, 'x'});
        else if (kind.startsWith("cut"))
            QVERIFY(QFile::resize(archive, QFileInfo(archive).size() * 3 / 5));
        else if (kind == "encrypted")
            archive_fixture::WriteArchiveFile(archive.toStdString(), Format::zip_encrypted, {{"dir/SECRET.KRZ", Small()}});
        else
            QVERIFY(::chmod(path.constData(), 0) == 0);
        const QByteArray first = "krz: " + message.toUtf8().replace("@", path);
        KrzSetting setting;
        setting.unprivileged = true;

        const KrzRun run = RunKrz({"sweep", "--archives", "--json", tree_}, setting);
        QCOMPARE(run.status, 1);
        if (exact) {
            QCOMPARE(run.err, first + "\n");
        } else {
            QVERIFY2(run.err.startsWith(first), run.err.constData());
            for (const QByteArray& line : run.err.trimmed().split('\n'))
                QVERIFY2(line.startsWith("krz: " + path), line.constData());
        }
        // Each record read from the archive is that of the same file on disk;
        // each error record names the archive or a member of it.
        const QByteArray disk = FromDisk(RunKrz({"sweep", "--json", disk_}).out);
        QStringList failed;
        bool read = false;
        for (const QByteArray& record : run.out.split('\n')) {
            if (record.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(record).object();
            if (object.contains("error")) {
                failed << object["file"].toString();
                continue;
            }
            QVERIFY2(disk.contains(record + "\n"), record.constData());
            read = read || object["file"].toString().startsWith(archive + "/");
        }
        QCOMPARE(read, membersRead);
        QVERIFY(!failed.isEmpty());
        for (const QString& file : failed)
            QVERIFY2(file.startsWith(archive), qPrintable(file));
        QCOMPARE(Files(run.out).last(), InTree("m/Y.KRZ")); // the sweep went on

        // --stop-at-error: the same listing up to the first message, no further.
        const KrzRun text = RunKrz({"sweep", "--archives", tree_}, setting);
        const KrzRun stopped = RunKrz({"sweep", "--archives", "--stop-at-error", tree_}, setting);
        QCOMPARE(stopped.status, 1);
        QCOMPARE(stopped.err, text.err.left(text.err.indexOf('\n') + 1));
        QVERIFY(text.out.startsWith(stopped.out));
        QVERIFY(!stopped.out.contains("/m\r\n"));
        QVERIFY(!stopped.out.contains("Files: "));
        for (const QString jobs : {"1", "3"}) {
            const KrzRun again = RunKrz({"sweep", "--archives", "-j", jobs, tree_}, setting);
            QCOMPARE(again.out, text.out);
            QCOMPARE(again.err, text.err);
        }

        // `krz list` names the same failures and lists what was read.
        const KrzRun listed = RunKrz({"list", archive}, setting);
        QCOMPARE(listed.status, 1);
        QCOMPARE(listed.err, text.err);
        QCOMPARE(listed.out.isEmpty(), !membersRead);
    }
};

QTEST_GUILESS_MAIN(KrzArchivesTest)
#include "test_krz_archives.moc"
