// `krz list IMAGE` and `krz sweep --archives` of raw disk images, run as
// processes: FAT12, FAT16 and FAT32, bare and behind partition tables, each
// against the same files on disk in a directory of the image's name (a
// partition's files in one of the partition's name below it), so that the
// listings agree byte for byte once the roots are swapped; images damaged
// in their FAT, their directories, their partitions or by a cut; and files
// named like images that are none.
#include "archive/archive_writer.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"
#include "krz_process.h"
#include "listing_comparison.h"

#include <QDir>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>


#include <filesystem>

using disk_image_fixture::FileSystem;
using disk_image_fixture::Table;
using Data = fixture::Bytes;
using fixture::Layout;

namespace {

Data Small(std::size_t samples = 100)
{
    return fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), samples);
}

// What a file system holds, as copied into it, and the same files as the
// sweep should find them: a zip inside is a directory of its name.
struct Library {
    std::vector<std::pair<QString, Data>> stored;
    std::vector<std::pair<QString, Data>> unpacked;

    void Add(const QString& path, const Data& bytes)
    {
        stored.emplace_back(path, bytes);
        unpacked.emplace_back(path, bytes);
    }
};

// Short and long names, names in lower case (stored as short names with
// FAT's lower-case flags), a name that is not ASCII, nested directories,
// damaged and foreign files, samples over several clusters and a zip.
Library MakeLibrary()
{
    const auto objects = fixture::ThreeObjects();
    Library library;
    library.Add("A.KRZ", fixture::KrzBytes(Layout::single_block, objects, 700));
    library.Add("lower.krz", fixture::KrzBytes(Layout::block_per_object, objects, 10));
    library.Add("BANK1/PIANO.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 120, "Grand"}}, 20000));
    library.Add("BANK1/Long Name Piano.krz", fixture::KrzBytes(Layout::block_per_object, objects, 3000));
    library.Add("BANK1/deep/er/STRINGS.Krz", fixture::KrzBytes(Layout::block_per_object, objects, 3));
    library.Add("BANK1/README.TXT", {'h', 'i'});
    library.Add(QString::fromUtf8("Caf\u00e9 Strings.KRZ"), Small(50));
    library.Add("DAMAGED/PAST.KRZ", fixture::DamagedBytes(fixture::Damage::size_past_end));
    library.Add("DAMAGED/PLAIN.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
    const std::vector<archive_fixture::Entry> inner = {{"sub/IN.KRZ", Small(3)}, {"TOP.krz", Small(9)}};
    library.stored.emplace_back("extras/more.zip", archive_fixture::WriteArchive(archive_fixture::Format::zip_deflated, inner));
    for (const auto& entry : inner)
        library.unpacked.emplace_back("extras/more.zip/" + QString::fromStdString(entry.path), entry.bytes);
    return library;
}

// An image's make: its file systems, bare or in a partition table.
struct Make {
    const char* row;
    const char* name; // disk image endings in any letter case
    std::vector<FileSystem> fileSystems;
    bool partitioned = false;
    Table table = Table::mbr;
    bool logical = false;
    QStringList partitions; // their directories; none for an image that is its root
};

// Long names of 16, 19 and 20 parts.
constexpr int kLongNameLengths[] = {196, 247, 255};
QString LongName(int length) { return QString(length - 4, 'L') + ".KRZ"; }

const Make kMakes[] = {
    {"FAT12 floppy", "DISK1.IMG", {{12, 1440, {}, 0}}, false, Table::mbr, false, {}},
    {"FAT16 behind an MBR", "zip100.ima", {{16, 16384, {}, 0}}, true, Table::mbr, false, {}},
    {"FAT32 with long names", "Drive.dsk", {{32, 40000, {}, 1}}, false, Table::mbr, false, {}},
    {"two partitions", "scsi.img", {{16, 8192, {}, 1}, {12, 2048, {}, 0}}, true, Table::mbr, false, {"p1", "p2"}},
    {"logical partitions", "ext.img", {{12, 2048, {}, 0}, {16, 8192, {}, 1}}, true, Table::mbr, true, {"p1", "p5"}},
    {"GPT", "gpt.img", {{12, 2048, {}, 0}, {16, 8192, {}, 1}}, true, Table::gpt, false, {"p1", "p2"}},
};

} // namespace

class KrzDiskImagesTest : public QObject, public TreeAndDisk {
    Q_OBJECT
private:
    QString source_; // what each file system gets

    // Writes the image `make` into the tree, every file system holding
    // `library`, and the files unpacked in `disk_`, with A.KRZ, a/X.KRZ and
    // m/Y.KRZ around it in both. Returns the image's path and each file
    // system's offset in it.
    std::pair<QString, std::vector<std::uint64_t>> WriteTrees(const Make& make, const Library& library = MakeLibrary())
    {
        for (const QString& root : {tree_, disk_})
            for (const char* file : {"A.KRZ", "a/X.KRZ", "m/Y.KRZ"})
                WriteBytes(root + "/" + file, Small());
        for (const auto& [path, bytes] : library.stored)
            WriteBytes(source_ + "/" + path, bytes);
        const QString image = tree_ + "/" + make.name;
        std::vector<FileSystem> fileSystems = make.fileSystems;
        for (FileSystem& fs : fileSystems)
            fs.tree = source_.toStdString();
        std::vector<std::uint64_t> offsets{0};
        if (make.partitioned)
            offsets = disk_image_fixture::WritePartitionedImage(image.toStdString(), make.table, fileSystems, make.logical);
        else
            disk_image_fixture::WriteFileSystemImage(image.toStdString(), fileSystems.front());
        const QStringList partitions = make.partitions.isEmpty() ? QStringList{""} : make.partitions;
        for (const QString& partition : partitions)
            for (const auto& [path, bytes] : library.unpacked)
                WriteBytes(QDir::cleanPath(disk_ + "/" + make.name + "/" + partition + "/" + path), bytes);
        return {image, offsets};
    }


private slots:
    void init()
    {
        MakeTrees();
        source_ = dir_->path() + "/source";
    }

    void makes_data()
    {
        QTest::addColumn<int>("make");
        for (std::size_t i = 0; i < std::size(kMakes); ++i)
            QTest::newRow(kMakes[i].row) << static_cast<int>(i);
    }

    // `krz sweep --archives` of the tree gives what `krz sweep` gives of the
    // files on disk, in every mode and on any number of threads.
    void sweepMatchesDisk_data() { makes_data(); }
    void sweepMatchesDisk()
    {
        QFETCH(int, make);
        WriteTrees(kMakes[make]);
        CompareSweeps();
    }

    // `krz list IMAGE` gives what `krz list` gives of the same files on disk
    // in walk order, text and JSON alike.
    void listMatchesDisk_data() { makes_data(); }
    void listMatchesDisk()
    {
        QFETCH(int, make);
        const QString image = WriteTrees(kMakes[make]).first;
        const QString unpacked = disk_ + "/" + kMakes[make].name;
        const QStringList files = Files(RunKrz({"sweep", "--json", unpacked}).out);
        QVERIFY(files.size() >= 10);
        CompareLists(image, files);
    }

    // A path inside an image, as `krz find` names a file there
    // (IMAGE/INNER/PATH), lists what lies at that path as `krz list` lists
    // the same files on disk: one member, every member below a directory,
    // a member of a zip inside; text and JSON alike. A path that holds no
    // member is an error that names it, and the files given after it are
    // still listed.
    void listAPathInsideAnImage_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QStringList>("files"); // on disk, below the image's directory
        QTest::newRow("a member") << "p1/BANK1/PIANO.KRZ" << QStringList{"p1/BANK1/PIANO.KRZ"};
        QTest::newRow("a member written with doubled and dot parts") << "p2//./A.KRZ" << QStringList{"p2/A.KRZ"};
        QTest::newRow("a directory") << "p2/BANK1/deep"
                                     << QStringList{"p2/BANK1/deep/er/STRINGS.Krz"};
        QTest::newRow("a member of a zip inside") << "p1/extras/more.zip/sub/IN.KRZ"
                                                  << QStringList{"p1/extras/more.zip/sub/IN.KRZ"};
    }
    void listAPathInsideAnImage()
    {
        QFETCH(QString, inner);
        QFETCH(QStringList, files);
        const QString image = WriteTrees(kMakes[3]).first; // scsi.img, two partitions
        QStringList onDisk;
        for (const QString& file : files)
            onDisk << disk_ + "/scsi.img/" + file;
        for (const QStringList& options : {QStringList{}, QStringList{"--json"}}) {
            const KrzRun inside = RunKrz(QStringList{"list"} << options << image + "/" + inner);
            QCOMPARE(inside.err, QByteArray());
            QCOMPARE(inside.status, 0);
            QCOMPARE(inside.out, FromDisk(RunKrz(QStringList{"list"} << options << onDisk).out));
        }

        const KrzRun missing = RunKrz({"list", image + "/p1/NONE.KRZ", tree_ + "/A.KRZ"});
        QCOMPARE(QString::fromUtf8(missing.err),
                 "krz: " + image + "/p1/NONE.KRZ: no member p1/NONE.KRZ in " + image + "\n");
        QCOMPARE(missing.status, 1);
        QCOMPARE(missing.out, FromDisk(RunKrz({"list", disk_ + "/A.KRZ"}).out));
        // Below a file that is no image, the system's reason stands.
        const KrzRun below = RunKrz({"list", tree_ + "/A.KRZ/B.KRZ"});
        QCOMPARE(QString::fromUtf8(below.err), "krz: " + tree_ + "/A.KRZ/B.KRZ: Not a directory\n");
    }

    // A CD image kept as .img is read as the ISO 9660 image it is, and a
    // floppy image inside a zip is entered as any archive inside one is.
    void imagesOfOtherKinds()
    {
        Library library;
        library.Add("BANK/A.KRZ", Small(5));
        library.Add("B.KRZ", Small(7));
        const QString floppy = WriteTrees(kMakes[0], library).first; // DISK1.IMG
        std::vector<archive_fixture::Entry> entries;
        for (const auto& [path, bytes] : library.stored)
            entries.push_back({path.toStdString(), bytes});
        archive_fixture::WriteArchiveFile((tree_ + "/cd.img").toStdString(), archive_fixture::Format::iso9660, entries);
        archive_fixture::WriteArchiveFile((tree_ + "/floppies.zip").toStdString(), archive_fixture::Format::zip_deflated,
                                          {{"set/DISK1.IMG", fixture::ReadFile(floppy.toStdString())}});
        for (const auto& [path, bytes] : library.unpacked) {
            WriteBytes(disk_ + "/cd.img/" + path, bytes);
            WriteBytes(disk_ + "/floppies.zip/set/DISK1.IMG/" + path, bytes);
        }
        const KrzRun fromImage = RunKrz({"sweep", "--archives", tree_});
        QCOMPARE(fromImage.err, QByteArray());
        QCOMPARE(fromImage.status, 0);
        QCOMPARE(fromImage.out, FromDisk(RunKrz({"sweep", disk_}).out));
    }

    // A file named like a disk image that no reader recognises is a file
    // like any other that is not .KRZ: the sweep passes it by without a
    // word, and `krz list` finds it not a K2000 file. Swept by its own name
    // it is an error (zeros are an empty tar archive to the archive reader).
    void notAnImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused"); // swept by its own name
        QTest::newRow("text") << "notes.img" << QByteArray("not a disk image at all") << true;
        QTest::newRow("zeros") << "BLANK.IMA" << QByteArray(1474560, '\0') << false;
        QByteArray noise(65536, '\0');
        std::uint32_t state = 7;
        for (char& byte : noise)
            byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        QTest::newRow("noise") << "noise.dsk" << noise << true;
        QByteArray table(1 << 20, '\0'); // a partition table's signature and nothing else
        table[510] = '\x55';
        table[511] = '\xaa';
        QTest::newRow("empty partition table") << "empty.img" << table << true;
    }
    void notAnImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        WriteBytes(tree_ + "/A.KRZ", Small());
        const QString path = tree_ + "/" + name;
        WriteBytes(path, Data(bytes.begin(), bytes.end()));
        const KrzRun with = RunKrz({"sweep", "--archives", "--json", tree_});
        QCOMPARE(with.err, QByteArray());
        QCOMPARE(with.status, 0);
        QCOMPARE(with.out, RunKrz({"sweep", "--json", tree_}).out);
        const KrzRun listed = RunKrz({"list", path});
        QCOMPARE(listed.err, QByteArray());
        QCOMPARE(QString::fromUtf8(listed.out), path + " is not a K2000 File!\n");
        const KrzRun named = RunKrz({"sweep", path});
        QCOMPARE(QString::fromUtf8(named.err),
                 refused ? "krz: " + path + ": not a folder, disc image or archive, which a sweep takes (krz list lists a file)\n"
                         : QString());
        QCOMPARE(named.status, refused ? 1 : 0);
    }

    // 128 directories whose chains run into the chain of one directory of
    // 4,096 entries: that one lists them, the others are named as
    // cross-linked and passed by, so each .KRZ file is listed once.
    void crossLinkedDirectories()
    {
        const Data file = Small();
        for (int i = 0; i < 4096; ++i)
            WriteBytes(source_ + QString::asprintf("/BIG/F%04d.KRZ", i), file);
        std::vector<std::string> names{"BIG        "};
        for (int i = 0; i < 128; ++i) {
            QDir().mkpath(source_ + QString::asprintf("/D%03d", i));
            names.push_back(QString::asprintf("D%03d       ", i).toStdString());
        }
        const std::string image = (tree_ + "/shared.img").toStdString();
        QDir().mkpath(tree_);
        disk_image_fixture::WriteFileSystemImage(image, {16, 32768, source_.toStdString(), 0});
        const auto clusters = disk_image_fixture::StartClusters(image, 0, names);
        std::vector<std::pair<std::uint32_t, std::uint16_t>> links;
        for (std::size_t i = 1; i < clusters.size(); ++i)
            links.emplace_back(clusters[i], static_cast<std::uint16_t>(clusters[0]));
        disk_image_fixture::SetFat16Entries(image, 0, links);

        const KrzRun run = RunKrz({"sweep", "--archives", "--no-summary", "--no-objects", tree_});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out.count(".KRZ\r\n"), 4096);
        const QList<QByteArray> errors = run.err.trimmed().split('\n');
        QCOMPARE(errors.size(), 128);
        for (int i = 0; i < 128; ++i)
            QCOMPARE(errors[i], "krz: " + QFile::encodeName(tree_) + QString::asprintf("/shared.img/D%03d", i).toUtf8() +
                                    ": its clusters are another directory's too, or its own again (the FAT is "
                                    "cross-linked): skipped");
    }

    // Entries the library cannot follow, each changed by a few bytes in an
    // image that mcopy made: named with their reasons (exit 1), never
    // dropped; a long name whose checksum is broken shows as its short
    // name and a deleted entry is gone, as mdir has them; a partition
    // table whose second entry starts past the end still gives the first.
    // Every .KRZ file mdir finds is listed or named.
    void unfollowedEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("errors"); // "@" stands for the image's path
        QTest::addColumn<QStringList>("listed"); // below the image
        const QStringList all = {"F1.KRZ", "F2.KRZ", "F3.KRZ", "KEEP.KRZ", "Long Name Piano.krz",
                                 "DIR/A.KRZ", "DIR/B.KRZ", "DIR/C.KRZ", "DIR/D.KRZ"};
        const auto without = [&](const QStringList& gone) {
            QStringList kept = all;
            for (const QString& name : gone)
                kept.removeAll(name);
            return kept;
        };
        QTest::newRow("intact") << "intact" << QStringList{} << all;
        QTest::newRow("first cluster past the end")
            << "cluster" << QStringList{"@/F1.KRZ: its first cluster lies past the end of the file system: the entry is damaged"}
            << without({"F1.KRZ"});
        QTest::newRow("size 0xFFFFFFFF")
            << "size"
            << QStringList{"@/F2.KRZ: its size, 4294967295 bytes, is more than the file system holds: the entry is damaged"}
            << without({"F2.KRZ"});
        QTest::newRow("size without a cluster")
            << "no cluster" << QStringList{"@/F3.KRZ: its size is 150188 bytes but it has no cluster: the entry is damaged"}
            << without({"F3.KRZ"});
        QTest::newRow("directory past the end")
            << "directory"
            << QStringList{"@/DIR: its first cluster lies past the end of the file system: the entry is damaged"}
            << without({"DIR/A.KRZ", "DIR/B.KRZ", "DIR/C.KRZ", "DIR/D.KRZ"});
        QStringList renamed = without({"Long Name Piano.krz"});
        renamed.insert(4, "LONGNA~1.KRZ");
        QTest::newRow("broken long name checksum") << "checksum" << QStringList{} << renamed;
        QTest::newRow("deleted entry") << "deleted" << QStringList{} << without({"KEEP.KRZ"});
        // The library cuts long names of 16 parts or more short (so they end
        // in no .KRZ); each is listed whole, or by its short name when a
        // checksum is broken.
        QStringList longNames = all;
        for (const int length : kLongNameLengths)
            longNames.insert(longNames.indexOf("Long Name Piano.krz"), LongName(length));
        QTest::newRow("long names of 196, 247 and 255 bytes") << "long names" << QStringList{} << longNames;
        QStringList shortNames = all;
        for (const char* shortName : {"LLLLLL~1.KRZ", "LLLLLL~2.KRZ", "LLLLLL~3.KRZ"})
            shortNames.insert(shortNames.indexOf("Long Name Piano.krz"), shortName);
        QTest::newRow("long names with broken checksums") << "long checksums" << QStringList{} << shortNames;
        QStringList first;
        for (const QString& name : all)
            first << "p1/" + name;
        QTest::newRow("second partition past the end")
            << "partition" << QStringList{"@/p2: the partition starts past the end of the image: it is cut short"} << first;
    }
    void unfollowedEntries()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, listed);
        const Data file = fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), 150000);
        for (const char* name : {"F1.KRZ", "F2.KRZ", "F3.KRZ", "KEEP.KRZ", "Long Name Piano.krz", "DIR/A.KRZ",
                                 "DIR/B.KRZ", "DIR/C.KRZ", "DIR/D.KRZ"})
            WriteBytes(source_ + "/" + name, file);
        if (kind.startsWith("long"))
            for (const int length : kLongNameLengths)
                WriteBytes(source_ + "/" + LongName(length), file);
        QDir().mkpath(tree_);
        const std::string image = (tree_ + "/disk.img").toStdString();
        namespace dif = disk_image_fixture;
        const FileSystem fs{16, 16384, source_.toStdString(), 0};
        if (kind == "partition")
            dif::WritePartitionedImage(image, Table::mbr, {fs, fs});
        else
            dif::WriteFileSystemImage(image, fs);
        fixture::Bytes bytes = fixture::ReadFile(image);
        const auto entry = [&](const char* name) { return dif::EntryOffset(image, 0, name); };
        const auto put32 = [&](std::uint64_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        if (kind == "cluster" || kind == "directory" || kind == "no cluster") {
            const std::uint64_t at = entry(kind == "cluster" ? "F1      KRZ" : kind == "directory" ? "DIR        " : "F3      KRZ");
            const std::uint16_t cluster = kind == "no cluster" ? 0 : 0xFFF0;
            bytes[at + 26] = static_cast<std::uint8_t>(cluster);
            bytes[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
        } else if (kind == "size") {
            put32(entry("F2      KRZ") + 28, 0xFFFFFFFFu);
        } else if (kind == "checksum") {
            bytes[entry("LONGNA~1KRZ") - 32 + 13] ^= 0x5A; // the last part of its long name
        } else if (kind == "long checksums") {
            for (const char* shortName : {"LLLLLL~1KRZ", "LLLLLL~2KRZ", "LLLLLL~3KRZ"})
                bytes[entry(shortName) - 32 + 13] ^= 0x5A;
        } else if (kind == "deleted") {
            bytes[entry("KEEP    KRZ")] = 0xE5;
        } else if (kind == "partition") {
            put32(446 + 16 + 8, 0x7FFFFFF0u); // the second entry's first sector
        }
        fixture::WriteFile(image, bytes);

        const QString path = QString::fromStdString(image);
        const KrzRun run = RunKrz({"sweep", "--archives", "--json", tree_});
        QCOMPARE(run.status, errors.isEmpty() ? 0 : 1);
        QStringList said;
        for (const QByteArray& line : run.err.split('\n'))
            if (!line.isEmpty())
                said << QString::fromUtf8(line);
        QStringList expected;
        for (const QString& error : errors)
            expected << "krz: " + QString(error).replace("@", path);
        QCOMPARE(said, expected);
        QStringList got;
        for (const QByteArray& record : run.out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(record).object();
            if (object.contains("file") && !object.contains("error"))
                got << object["file"].toString().mid(path.size() + 1);
        }
        QCOMPARE(got, listed);

        if (kind == "partition")
            return;
        QProcess mdir;
        mdir.start("mdir", {"-/", "-b", "-i", path, "::"});
        QVERIFY(mdir.waitForFinished());
        for (const QByteArray& line : mdir.readAllStandardOutput().split('\n')) {
            const QString name = QString::fromUtf8(line).mid(3);
            if (!name.endsWith(".krz", Qt::CaseInsensitive))
                continue;
            const bool named = std::any_of(errors.begin(), errors.end(), [&](const QString& error) {
                return name.startsWith(error.mid(2, error.indexOf(':') - 2));
            });
            QVERIFY2(got.contains(name) || named, qPrintable(name));
        }
    }

    // A directory whose chain runs on through 15 more directories of 4,096
    // entries each holds 65,536: the first 65,534 are listed, the rest
    // named; the directories run into are named as cross-linked.
    void directoryPastTheMostEntries()
    {
        std::vector<std::string> names;
        for (int d = 0; d < 16; ++d) {
            const QString dir = source_ + QString::asprintf("/B%02d", d);
            QDir().mkpath(dir);
            for (int i = 0; i < 4096; ++i)
                QFile(dir + QString::asprintf("/F%04d.KRZ", i)).open(QIODevice::WriteOnly);
            names.push_back(QString::asprintf("B%02d        ", d).toStdString());
        }
        QDir().mkpath(tree_);
        const std::string image = (tree_ + "/many.img").toStdString();
        namespace dif = disk_image_fixture;
        dif::WriteFileSystemImage(image, {16, 16384, source_.toStdString(), 0});
        const auto starts = dif::StartClusters(image, 0, names);
        const auto lasts = dif::LastClusters(image, 0, starts);
        std::vector<std::pair<std::uint32_t, std::uint16_t>> links;
        for (std::size_t d = 0; d + 1 < starts.size(); ++d)
            links.emplace_back(lasts[d], static_cast<std::uint16_t>(starts[d + 1]));
        dif::SetFat16Entries(image, 0, links);

        const KrzRun run = RunKrz({"sweep", "--archives", "--no-summary", "--no-objects", tree_});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out.count(".KRZ\r\n"), 65534);
        const QList<QByteArray> errors = run.err.trimmed().split('\n');
        QCOMPARE(errors.size(), 16);
        const QByteArray at = "krz: " + QFile::encodeName(tree_) + "/many.img/";
        QCOMPARE(errors[0], at + "B00: 2 entries past the 65,534 a FAT directory holds: skipped");
        for (int d = 1; d < 16; ++d)
            QCOMPARE(errors[d], at + QString::asprintf("B%02d", d).toUtf8() +
                                    ": its clusters are another directory's too, or its own again (the FAT is "
                                    "cross-linked): skipped");
    }

    // A damaged image: its reasons on stderr, each naming a place in the
    // image; every record read the same as that of the same file on disk;
    // the sweep going on past it; --stop-at-error ending at the first
    // reason; `krz list` naming the same.
    void damagedImages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // the first; "@" stands for the image's path
        QTest::newRow("FAT pointing past the end")
            << "past end" << "@/BANK1/PIANO.KRZ: its cluster chain ends before the file does, or points past the file system";
        QTest::newRow("cluster chain in a loop") << "chain loop" << "@/BANK1/PIANO.KRZ: its cluster chain loops or is missing";
        QTest::newRow("directory in a loop")
            << "directory loop" << "@/BANK1/deep: the directory is one met before (the image's directories loop): skipped";
        QTest::newRow("truncated image") << "cut" << "@/lower.krz: the image ends before the file's data: it is cut short";
        QTest::newRow("unreadable partition") << "partition" << "@/p2: the partition holds no FAT file system that can be read";
        QTest::newRow("drive image cut short")
            << "cut drive" << "@/p2: the partition starts past the end of the image: it is cut short";
    }
    void damagedImages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const bool partitions = kind == "partition" || kind == "cut drive";
        const Make floppy{"", "bad.img", {{16, 8192, {}, 1}}, false, Table::mbr, false, {}};
        const Make drive{"", "bad.img", {{16, 8192, {}, 1}, {12, 2048, {}, 0}}, true, Table::mbr, false, {"p1", "p2"}};
        const auto [image, offsets] = WriteTrees(partitions ? drive : floppy);
        const std::string file = image.toStdString();
        namespace dif = disk_image_fixture;
        if (kind == "past end" || kind == "chain loop") {
            const std::uint32_t piano = dif::StartCluster(file, 0, "PIANO   KRZ");
            if (kind == "past end")
                dif::SetFat16Entry(file, 0, piano + 1, 0xff00);
            else
                dif::SetFat16Entry(file, 0, piano + 3, static_cast<std::uint16_t>(piano + 1));
        } else if (kind == "directory loop") {
            dif::SetStartCluster(file, 0, "DEEP       ", static_cast<std::uint16_t>(dif::StartCluster(file, 0, "BANK1      ")));
        } else if (kind == "cut") {
            const auto extras = dif::ClusterOffset(file, 0, dif::StartCluster(file, 0, "EXTRAS     "));
            std::filesystem::resize_file(file, extras);
        } else if (kind == "partition") {
            fixture::Bytes bytes = fixture::ReadFile(file);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offsets[1]), 512, 0);
            fixture::WriteFile(file, bytes);
        } else {
            std::filesystem::resize_file(file, offsets[1]);
        }
        const QByteArray path = QFile::encodeName(image);
        const QByteArray first = "krz: " + message.toUtf8().replace("@", path);

        const KrzRun run = RunKrz({"sweep", "--archives", "--json", tree_});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(first), run.err.constData());
        for (const QByteArray& line : run.err.trimmed().split('\n'))
            QVERIFY2(line.startsWith("krz: " + path + "/"), line.constData());
        const QByteArray disk = FromDisk(RunKrz({"sweep", "--json", disk_}).out);
        qsizetype read = 0;
        for (const QByteArray& record : run.out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(record).object();
            if (record.isEmpty() || object.contains("error"))
                continue;
            QVERIFY2(disk.contains(record + "\n"), record.constData());
            read += object["file"].toString().startsWith(image + "/");
        }
        QVERIFY(read >= 3); // what could be read was
        QCOMPARE(Files(run.out).last(), tree_ + "/m/Y.KRZ"); // the sweep went on

        const KrzRun text = RunKrz({"sweep", "--archives", tree_});
        const KrzRun stopped = RunKrz({"sweep", "--archives", "--stop-at-error", tree_});
        QCOMPARE(stopped.status, 1);
        QCOMPARE(stopped.err, text.err.left(text.err.indexOf('\n') + 1));
        QVERIFY(text.out.startsWith(stopped.out));
        QVERIFY(!stopped.out.contains("Files: "));
        const KrzRun threads = RunKrz({"sweep", "--archives", "-j", "3", tree_});
        QCOMPARE(threads.out, text.out);
        QCOMPARE(threads.err, text.err);

        const KrzRun listed = RunKrz({"list", image});
        QCOMPARE(listed.status, 1);
        QCOMPARE(listed.err, text.err);
    }
};

QTEST_GUILESS_MAIN(KrzDiskImagesTest)
#include "test_krz_disk_images.moc"
