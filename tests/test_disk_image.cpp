// The disk image reader's random-access layer: the names of partitions,
// handles on one image used by several threads at once with addresses taken
// from another handle, an image in memory read as the same file on disk, a
// member loaded without its samples being read, what counts as an image at
// all, and long names read from a directory's own bytes.
#include "archive/disk_image.h"
#include "archive/fat_entries.h"
#include "disk_image_fixture.h"
#include "krz_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <thread>

using disk_image_fixture::FileSystem;
using disk_image_fixture::Table;

namespace {

// Every entry below `directory`, depth first, as text, each .KRZ file with
// its totals.
void Walk(DiskImage& image, const DiskImageAddress& directory, const std::string& path, std::string& out)
{
    // A directory's files come before its subdirectories, and each file gives one line ending in a
    // newline, which lets a caller count files by counting newlines. Text from two walks is equal
    // only if names, order, sizes and object counts all agree.
    const DiskImageDirectory listed = image.List(directory);
    for (const DiskImageEntry& file : listed.files) {
        const KRZFile krz = image.Load(file.address, path + "/" + file.name);
        out += krz.FileName + " " + std::to_string(krz.SizeOfFile) + " " + std::to_string(krz.OBJCount) + "\n";
    }
    // Entries marked as archives are listed among the subdirectories too, but are not entered.
    for (const DiskImageEntry& sub : listed.subdirectories)
        if (!sub.archive)
            Walk(image, sub.address, path + "/" + sub.name, out);
}

std::string WalkAll(DiskImage& image)
{
    // The volume's name starts each path, so equal files on two partitions stay apart, as in
    // "p1/..." and "p2/...". List throws on a volume that cannot be read, so this is for readable
    // images.
    std::string out;
    for (const DiskImageVolume& volume : image.Volumes())
        Walk(image, volume.root, volume.name, out);
    return out;
}

std::vector<std::string> Names(const DiskImage& image)
{
    // A volume's error follows its name in brackets. An unnamed volume with an error therefore
    // gives text that begins with a space.
    std::vector<std::string> names;
    for (const DiskImageVolume& volume : image.Volumes())
        names.push_back(volume.name + (volume.error.empty() ? "" : " (" + volume.error + ")"));
    return names;
}

// A directory of one short entry named "LONGNA~1KRZ" behind the long name
// parts that `name` makes, in the order they are stored (the last part
// first); `change` may alter those parts before the short entry is added.
std::vector<std::uint8_t> LongNameDirectory(const std::u16string& name,
                                            const std::function<void(std::vector<std::uint8_t>&)>& change = {})
{
    // Stored form of a short name: eight characters and three for the extension, without the dot.
    const std::string shortName = "LONGNA~1KRZ";
    std::uint8_t sum = 0;
    // The FAT checksum of the short name: rotate the 8-bit sum right by one, then add the next
    // character, dropping any carry. 'L' (0x4C) gives 0x4C; that rotates to 0x26, and adding 'O'
    // (0x4F) gives 0x75. Each long name part carries the final sum, which ties it to the short
    // entry.
    for (const char c : shortName)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<std::uint8_t>(c));
    std::u16string units = name;
    // Each part holds 13 UTF-16 units. A name that does not fill its last part gets one zero and
    // then 0xFFFF up to the end: "A.KRZ" is 5 units, 1 zero and 7 fillers. A name of exactly 13
    // units gets neither.
    if (units.size() % 13 != 0)
        units += u'\0';
    while (units.size() % 13 != 0)
        units += u'\xFFFF';
    const std::size_t parts = units.size() / 13;
    std::vector<std::uint8_t> bytes;
    // Counts down from parts - 1 to 0, since the test of `part` comes before the decrement.
    for (std::size_t part = parts; part-- > 0;) {
        std::uint8_t entry[32] = {};
        // Parts are numbered from 1, and the highest, stored first, also has bit 0x40 set. Four
        // parts are thus stored as 0x44, 3, 2, 1.
        entry[0] = static_cast<std::uint8_t>(part + 1 == parts ? 0x40 | (part + 1) : part + 1);
        // This attribute value marks an entry as a long name part and not as a file.
        entry[11] = 0x0F;
        entry[13] = sum;
        std::size_t unit = part * 13;
        // The units lie in three runs of 5, 6 and 2, around the attribute, type and checksum bytes
        // at 11 to 13 and the two bytes at 26. Each unit is stored low byte first.
        for (const std::size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
            entry[at] = static_cast<std::uint8_t>(units[unit]);
            entry[at + 1] = static_cast<std::uint8_t>(units[unit] >> 8);
            ++unit;
        }
        bytes.insert(bytes.end(), entry, entry + 32);
    }
    // An empty function tests as false, so the default leaves the parts alone. Checksums are
    // already in place here, so a change to the order or the numbers does not upset them.
    if (change)
        change(bytes);
    // The short entry must follow its parts directly. Beyond name and attribute it stays zero,
    // which is enough for reading names.
    std::uint8_t entry[32] = {};
    std::copy(shortName.begin(), shortName.end(), entry);
    entry[11] = 0x20;
    bytes.insert(bytes.end(), entry, entry + 32);
    return bytes;
}

} // namespace

// The tests share the tree of .KRZ files that initTestCase writes and treat it as read-only. Each
// test puts its own images under its own names in the same temporary folder, so they do not depend
// on one another's order.
class DiskImageTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::string tree_;

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

private slots:
    void initTestCase()
    {
        // Writes 8 folders of 25 files, F0.KRZ to F24.KRZ. The last argument of KrzBytes differs
        // for each file, from 0 to 19900 (BANK2/F3 gets 100 * 53 = 5300), so that a file loaded
        // from the wrong address can be told from the right one.
        tree_ = Path("tree");
        for (int d = 0; d < 8; ++d)
            for (int f = 0; f < 25; ++f) {
                const std::string dir = tree_ + "/BANK" + std::to_string(d);
                std::filesystem::create_directories(dir);
                fixture::WriteFile(dir + "/F" + std::to_string(f) + ".KRZ",
                                   fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects(),
                                                     static_cast<std::size_t>(100 * (d * 25 + f))));
            }
    }

    void partitionNames_data()
    {
        QTest::addColumn<int>("table"); // -1: a bare file system
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("logical");
        QTest::addColumn<QStringList>("names");
        // A volume that stands alone has an empty name, with or without a partition table around
        // it.
        QTest::newRow("bare") << -1 << 1 << false << QStringList{""};
        QTest::newRow("one MBR partition") << 0 << 1 << false << QStringList{""};
        QTest::newRow("two MBR partitions") << 0 << 2 << false << QStringList{"p1", "p2"};
        // Logical partitions are numbered from 5 however few primary ones there are, so the second
        // and third volumes are p5 and p6.
        QTest::newRow("logical ones") << 0 << 3 << true << QStringList{"p1", "p5", "p6"};
        QTest::newRow("GPT") << 1 << 2 << false << QStringList{"p1", "p2"};
    }
    void partitionNames()
    {
        QFETCH(int, table);
        QFETCH(int, count);
        QFETCH(bool, logical);
        QFETCH(QStringList, names);
        const std::string path = Path("parts.img");
        // Each partition gets the same file system made from BANK0, which is why every volume must
        // list 25 files below.
        const FileSystem fs{12, 1024, tree_ + "/BANK0", 0};
        if (table < 0)
            disk_image_fixture::WriteFileSystemImage(path, fs);
        else
            disk_image_fixture::WritePartitionedImage(path, table == 0 ? Table::mbr : Table::gpt,
                                                      std::vector<FileSystem>(static_cast<std::size_t>(count), fs), logical);
        DiskImage image(Source::Path(path));
        QVERIFY(image.Recognised());
        QVERIFY(image.Readable());
        std::vector<std::string> expected;
        for (const QString& name : names)
            expected.push_back(name.toStdString());
        QCOMPARE(Names(image), expected);
        for (const DiskImageVolume& volume : image.Volumes())
            QCOMPARE(image.List(volume.root).files.size(), std::size_t{25});
    }

    // Each thread its own handle, all loading by the addresses one other
    // handle listed: the same catalogues as one thread alone.
    void handlesOnSeveralThreads()
    {
        const std::string path = Path("threads.img");
        disk_image_fixture::WriteFileSystemImage(path, {16, 16384, tree_, 1});
        DiskImage lister(Source::Path(path));
        // The addresses come from `lister` alone; the handles in the threads use them without
        // having listed anything themselves.
        std::vector<std::pair<DiskImageAddress, std::string>> files;
        for (const DiskImageEntry& bank : lister.List(lister.Volumes().front().root).subdirectories)
            for (const DiskImageEntry& file : lister.List(bank.address).files)
                files.emplace_back(file.address, bank.name + "/" + file.name);
        // 8 folders of 25 files. It also ensures that the comparisons below are not made between
        // empty texts.
        QCOMPARE(files.size(), std::size_t{200});
        const auto loadAll = [&](DiskImage& image) {
            std::string out;
            // Three rounds over 200 files give 600 lines for each handle, so a single wrong load
            // in any round makes the texts differ.
            for (int round = 0; round < 3; ++round)
                for (const auto& [address, name] : files) {
                    const KRZFile krz = image.Load(address, name);
                    out += name + " " + std::to_string(krz.SizeOfSamples) + " " + krz.Name(1) + "\n";
                }
            return out;
        };
        const std::string alone = loadAll(lister);
        // Sized before the threads start and not resized later, since each thread writes through a
        // reference to its own element.
        std::vector<std::string> results(4);
        std::vector<std::thread> threads;
        for (std::string& result : results)
            threads.emplace_back([&] {
                // Each thread opens its own handle on the path; what the threads share (`files`,
                // `path` and the lambda) is only read.
                DiskImage own(Source::Path(path));
                result = loadAll(own);
            });
        // All threads must be joined before their results are read, and the checks stay on the
        // main thread.
        for (std::thread& thread : threads)
            thread.join();
        for (const std::string& result : results)
            QCOMPARE(result, alone);
        // After all its loads the first handle must still walk the image as a freshly opened one
        // does.
        QCOMPARE(WalkAll(lister), [&] {
            DiskImage again(Source::Path(path));
            return WalkAll(again);
        }());
    }

    void memoryLikeFile()
    {
        const std::string path = Path("memory.img");
        // Two partitions of different file system settings, each holding one folder's 25 files.
        disk_image_fixture::WritePartitionedImage(path, Table::mbr, {{12, 2048, tree_ + "/BANK1", 0}, {16, 8192, tree_ + "/BANK2", 1}});
        const fixture::Bytes bytes = fixture::ReadFile(path);
        DiskImage fromFile(Source::Path(path));
        DiskImage fromMemory(Source::Bytes(bytes, "memory.img"));
        QCOMPARE(Names(fromMemory), Names(fromFile));
        const std::string walked = WalkAll(fromFile);
        QCOMPARE(WalkAll(fromMemory), walked);
        // 25 files from each of the two partitions. Without this count, two walks that both found
        // nothing would pass as equal.
        QCOMPARE(std::count(walked.begin(), walked.end(), '\n'), 50);
    }

    // A member whose samples lie past the end of an image cut after its
    // first clusters loads in full: its samples were never read.
    void samplesNeverRead()
    {
        const std::string one = Path("one");
        std::filesystem::create_directories(one);
        const auto bytes = fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects(), 300000);
        fixture::WriteFile(one + "/BIG.KRZ", bytes);
        const std::string path = Path("cut.img");
        disk_image_fixture::WriteFileSystemImage(path, {16, 8192, one, 1});
        // The name is given as a directory stores it: padded with spaces to eight characters, then
        // the extension.
        const auto start = disk_image_fixture::StartCluster(path, 0, "BIG     KRZ");
        // Keeps 8192 bytes from the start of the file's first cluster and drops what follows,
        // while the directory entry still gives the full size.
        std::filesystem::resize_file(path, disk_image_fixture::ClusterOffset(path, 0, start) + 8192);
        DiskImage image(Source::Path(path));
        const DiskImageDirectory root = image.List(image.Volumes().front().root);
        QCOMPARE(root.files.size(), std::size_t{1});
        const KRZFile krz = image.Load(root.files.front().address, "BIG.KRZ");
        QVERIFY(krz.Valid);
        // The size must be that of the whole file, not of the part left in the image.
        QCOMPARE(krz.SizeOfFile, static_cast<std::int64_t>(bytes.size()));
        QCOMPARE(krz.OBJCount, 3);
        // Reading the whole file does run past the cut and throws, which shows that Load above
        // succeeded because it did not touch the missing part.
        QVERIFY_THROWS_EXCEPTION(DiskImageError, image.ReadFile(root.files.front().address, 1 << 20));
    }

    // A long name is read from a directory's own bytes (the library cuts
    // names of 16 parts or more short): whole, with surrogate pairs, an
    // unpaired surrogate as '^' as the library has it; parts missing or out
    // of their order give none.
    void longNames_data()
    {
        QTest::addColumn<QString>("name");
        // 0 leaves the parts whole; 1 to 3 each damage them in one way, as the test below does it.
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one part") << "A.KRZ" << 0 << "A.KRZ";
        QTest::newRow("13 characters, no end mark") << "ABCDEFGHI.KRZ" << 0 << "ABCDEFGHI.KRZ";
        QTest::newRow("not ASCII") << QString::fromUtf8("Caf\u00e9 Strings.KRZ") << 0 << QString::fromUtf8("Caf\u00e9 Strings.KRZ");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\U0001F3B9 Keys.KRZ") << 0 << QString::fromUtf8("\U0001F3B9 Keys.KRZ");
        // An unpaired high surrogate takes the unit after it along, so the 'A' is lost in the '^'.
        // The low one in the next row is replaced alone and the 'A' stays.
        QTest::newRow("unpaired high surrogate") << QString(QChar(0xD83C)) + "AB.KRZ" << 0 << "^B.KRZ";
        QTest::newRow("unpaired low surrogate") << QString(QChar(0xDFB9)) + "AB.KRZ" << 0 << "^AB.KRZ";
        // 255 units, one zero and four fillers make 260, so 20 parts: well beyond the 16 at which
        // the library cuts names.
        QTest::newRow("255 characters") << QString(251, 'L') + ".KRZ" << 0 << QString(251, 'L') + ".KRZ";
        // 44 characters need four parts, so that there are a second and a third stored part for
        // the damage to hit.
        QTest::newRow("a part missing") << QString(40, 'L') + ".KRZ" << 1 << "";
        QTest::newRow("parts swapped") << QString(40, 'L') + ".KRZ" << 2 << "";
        QTest::newRow("no last part's mark") << QString(40, 'L') + ".KRZ" << 3 << "";
    }
    void longNames()
    {
        QFETCH(QString, name);
        QFETCH(int, damage);
        QFETCH(QString, expected);
        const auto bytes = LongNameDirectory(name.toStdU16String(), [damage](std::vector<std::uint8_t>& parts) {
            // Entries are 32 bytes, so bytes 32 to 63 are the second stored part. Of 0x44, 3, 2,
            // 1, the first damage leaves 0x44, 2, 1, the second gives 0x44, 2, 3, 1, and the third
            // turns 0x44 into 4.
            if (damage == 1)
                parts.erase(parts.begin() + 32, parts.begin() + 64);
            else if (damage == 2)
                std::swap_ranges(parts.begin() + 32, parts.begin() + 64, parts.begin() + 64);
            else if (damage == 3)
                parts[0] &= 0x3F;
        });
        const auto entries = FatEntries(bytes, false);
        // Damaged parts must cost only the long name: the file itself is still listed once, under
        // its short name with the dot put in.
        QCOMPARE(entries.size(), std::size_t{1});
        QCOMPARE(entries.front().shortName, std::string("LONGNA~1.KRZ"));
        QCOMPARE(QString::fromStdString(entries.front().longName), expected);
        QVERIFY(!entries.front().brokenLongName);
    }

    void whatIsAnImage()
    {
        const fixture::Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
        DiskImage none(Source::Bytes(text, "none.img"));
        QVERIFY(!none.Recognised());
        QVERIFY(!none.Readable());
        QVERIFY(none.Volumes().empty());

        const std::string path = Path("foreign.img");
        const auto offsets = disk_image_fixture::WritePartitionedImage(path, Table::mbr, {{12, 1024, {}, 0}});
        fixture::Bytes bytes = fixture::ReadFile(path);
        // Clears the partition's first 512 bytes, where a FAT file system describes itself. The
        // partition table before it stays whole, so the image is still recognised although nothing
        // in it can be read.
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]), 512, 0);
        DiskImage foreign(Source::Bytes(bytes, "foreign.img"));
        QVERIFY(foreign.Recognised());
        QVERIFY(!foreign.Readable());
        // The unreadable partition is still listed as a volume, with its error. Its name is empty,
        // hence the leading space.
        QCOMPARE(Names(foreign), std::vector<std::string>{" (the partition holds no FAT file system that can be read)"});
        QVERIFY_THROWS_EXCEPTION(DiskImageError, foreign.List(foreign.Volumes().front().root));
        try {
            // The check above has already shown that this throws, so the catch block is reached
            // and the kind of failure is compared.
            foreign.List(foreign.Volumes().front().root);
        } catch (const std::exception& e) {
            QCOMPARE(FailureOf(e).kind, FailureKind::damagedImage);
        }

        // A path that cannot be opened as a file, whether missing or a folder, fails in the
        // constructor with a system error, unlike the text above, which opens and is merely not
        // recognised.
        QVERIFY_THROWS_EXCEPTION(std::system_error, DiskImage(Source::Path(Path("missing.img"))));
        QVERIFY_THROWS_EXCEPTION(std::system_error, DiskImage(Source::Path(dir_.path().toStdString())));
    }
};

QTEST_GUILESS_MAIN(DiskImageTest)
#include "test_disk_image.moc"
