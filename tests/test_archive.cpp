// .KRZ files inside archives and disc images: every format against the same
// files on disk, nested archives, damage, truncation, encryption, paths that
// try to leave the archive, members loaded on several threads, and the
// member stream the reader reads through.
#include "archive/archive_input.h"
#include "archive/archive_names.h"
#include "archive/archive_loads.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "archive/disk_image.h"
#include "archive/member_source.h"
#include "krz_fixture.h"
#include "text/listing.h"

#include <archive.h>
#include <archive_entry.h>

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
#include <system_error>
#include <optional>
#include <thread>

using archive_fixture::Entry;
using archive_fixture::Format;
using fixture::Bytes;
using fixture::Layout;

Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(std::vector<archive_fixture::Layer>)

namespace {

// Files of both layouts, every kind of damage, nested directories, names in
// mixed case, a file that is not .KRZ and an empty directory.
std::vector<Entry> Tree()
{
    const auto objects = fixture::ThreeObjects();
    std::vector<Entry> tree = {
        {"Z.KRZ", fixture::KrzBytes(Layout::single_block, objects, 700)},
        {"b.krz", fixture::KrzBytes(Layout::block_per_object, objects, 10)},
        {"A.KRZ", fixture::KrzBytes(Layout::block_per_object, {})},
        {"README.TXT", {'h', 'i'}},
        {"BANK1", {}, true},
        {"BANK1/PIANO.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 120, "Grand"}}, 20000)},
        {"BANK1/deep/er/STRINGS.Krz", fixture::KrzBytes(Layout::block_per_object, objects, 3)},
        {"EMPTY", {}, true},
    };
    for (const auto damage : fixture::kAllDamage)
        tree.push_back({std::string("DAMAGE/") + fixture::DamageName(damage) + ".KRZ", fixture::DamagedBytes(damage)});
    return tree;
}

// What a sweep lists of one loaded file, after its name.
QStringList Lines(const KRZFile& krz)
{
    QStringList lines;
    for (const auto& line : listing::DetailLines(krz, true, true))
        lines << QString::fromStdString(line);
    return lines;
}

struct Listed {
    QStringList paths;
    QList<QStringList> lines;
    QStringList errors;
    bool operator==(const Listed&) const = default;
};

Listed List(const ArchiveDirectory& root)
{
    Listed listed;
    ForEachMember(
        root,
        [&](const KRZFile& krz) {
            listed.paths << QString::fromStdString(krz.FileName);
            listed.lines << Lines(krz);
        },
        [&](const ArchiveError& error) { listed.errors << QString::fromStdString(error.Text()); });
    return listed;
}

std::vector<Entry> OneFile(const std::string& path)
{
    return {{path, fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), 100)}};
}

// Tree() with an archive inside and a second copy of every member, so that
// parts hold members of one directory in turn.
std::vector<Entry> TreeForParts()
{
    std::vector<Entry> tree = Tree();
    const std::size_t count = tree.size();
    for (std::size_t i = 0; i < count; ++i)
        if (!tree[i].directory)
            tree.push_back({"COPY/" + tree[i].path, tree[i].bytes});
    tree.push_back({"extras/more.zip", archive_fixture::WriteArchive(Format::zip_deflated, OneFile("sub/IN.KRZ"))});
    return tree;
}

// A .KRZ file whose 1 MiB of samples is noise, which deflate cannot shrink.
Bytes NoisySamples()
{
    Bytes bytes = fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects());
    std::uint32_t noise = 1;
    for (int i = 0; i < (1 << 20); ++i) {
        noise = noise * 1664525u + 1013904223u;
        bytes.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    return bytes;
}

// Read with its members loaded on a budget of `threads`.
ArchiveListing OnThreads(const std::string& path, unsigned threads)
{
    ThreadBudget budget(threads);
    ArchiveListing listing = ReadArchiveOnThreads(Source::Path(path), budget);
    if (budget.Free() != threads - 1)
        throw std::logic_error("threads not given back");
    return listing;
}

} // namespace

class ArchiveTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    std::string WriteArchive(const std::string& name, Format format, const std::vector<Entry>& entries)
    {
        archive_fixture::WriteArchiveFile(Path(name), format, entries);
        return Path(name);
    }

    void WriteBytes(const std::string& name, const Bytes& bytes) { fixture::WriteFile(Path(name), bytes); }

    // Checks each member listed from `archivePath` against KRZFile::Load of
    // the same file written to disk.
    void CompareWithDisk(const Listed& listed, const std::string& archivePath, const std::vector<Entry>& entries)
    {
        for (qsizetype i = 0; i < listed.paths.size(); ++i) {
            const std::string member = listed.paths[i].toStdString().substr(archivePath.size() + 1);
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == member; });
            QVERIFY2(entry != entries.end(), member.c_str());
            const auto file = std::filesystem::path(Path("disk")) / member;
            std::filesystem::create_directories(file.parent_path());
            fixture::WriteFile(file.string(), entry->bytes);
            KRZFile krz;
            krz.Load(file.string());
            QCOMPARE(listed.lines[i], Lines(krz));
        }
    }

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("diskImage");
        for (const char* name : {"a.iso", "B.ZIP", "c.7z", "d.tar", "e.tar.gz", "f.TGZ", "g.tar.bz2", "h.tbz2",
                                 "i.tar.xz", "j.txz", "k.rar", "l.lzh", "m.LHA"})
            QTest::newRow(name) << name << true << false;
        for (const char* name : {"floppy.img", "ZIP100.IMA", "scsi.Dsk"})
            QTest::newRow(name) << name << true << true;
        for (const char* name : {"a.gz", "b.KRZ", "zip", ".iso", "c.isox", "d.tar.gz.txt", "e.bz2", ".img", "f.img.txt"})
            QTest::newRow(name) << name << false << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, archive);
        QFETCH(bool, diskImage);
        QCOMPARE(IsArchiveName(name.toStdString()), archive);
        QCOMPARE(IsDiskImageName(name.toStdString()), diskImage);
    }

    void memberPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "a/B.KRZ" << "a/B.KRZ";
        QTest::newRow("dot slash") << "./a/B.KRZ" << "a/B.KRZ";
        QTest::newRow("absolute") << "/a/B.KRZ" << "a/B.KRZ";
        QTest::newRow("double slash") << "a//b/./C.KRZ" << "a/b/C.KRZ";
        QTest::newRow("escaping") << "../../etc/D.KRZ" << "etc/D.KRZ";
        QTest::newRow("inner dot dot") << "a/../../E.KRZ" << "a/E.KRZ";
    }

    void memberPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(MemberPath(stored.toStdString())), shown);
    }

    void formats_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("iso9660") << Format::iso9660 << "lib.iso";
        QTest::newRow("zip stored") << Format::zip_stored << "lib.zip";
        QTest::newRow("zip deflated") << Format::zip_deflated << "lib.ZIP";
        QTest::newRow("7z") << Format::sevenzip << "lib.7z";
        QTest::newRow("tar.gz") << Format::tar_gz << "lib.tar.gz";
        QTest::newRow("tar.bz2") << Format::tar_bz2 << "lib.tbz2";
        QTest::newRow("tar.xz") << Format::tar_xz << "lib.tar.xz";
    }

    // Every member, in walk order, with the catalogue of the same file on disk.
    void formats()
    {
        QFETCH(Format, format);
        QFETCH(QString, name);
        const auto entries = Tree();
        const std::string path = WriteArchive(name.toStdString(), format, entries);
        const auto listing = ReadArchive(Source::Path(path));
        QVERIFY(listing.opened);
        const Listed listed = List(listing.root);
        QCOMPARE(listed.errors, QStringList());

        QStringList expected;
        for (const char* member : {"A.KRZ", "b.krz", "Z.KRZ", "BANK1/PIANO.KRZ", "BANK1/deep/er/STRINGS.Krz"})
            expected << QString::fromStdString(path + "/" + member);
        for (const auto* damage : {"area_end_negative", "area_end_past_file", "negative_size", "not_pram",
                                   "offset_overflow", "positive_length_word", "size_past_end", "truncated_area",
                                   "zero_size"})
            expected << QString::fromStdString(path + "/DAMAGE/" + damage + ".KRZ");
        QCOMPARE(listed.paths, expected);
        CompareWithDisk(listed, path, entries);

        // The tree: the archive's name, its directories sorted, files apart.
        QCOMPARE(QString::fromStdString(listing.root.path), QString::fromStdString(path));
        QVERIFY(listing.root.isArchive);
        QStringList subdirectories;
        for (const auto& sub : listing.root.subdirectories)
            subdirectories << QString::fromStdString(sub.name);
        QCOMPARE(subdirectories, QStringList({"BANK1", "DAMAGE"}));
        const auto& bank = listing.root.subdirectories[0];
        QCOMPARE(QString::fromStdString(bank.path), QString::fromStdString(path + "/BANK1"));
        QCOMPARE(bank.files.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(bank.subdirectories.at(0).subdirectories.at(0).files.at(0).name),
                 QString("STRINGS.Krz"));
    }

    void nestedZipInsideIso()
    {
        const auto inner = archive_fixture::WriteArchive(Format::zip_deflated, OneFile("sub/IN.KRZ"));
        const std::vector<Entry> entries = {{"TOP.KRZ", OneFile("x")[0].bytes}, {"extras/more.zip", inner}};
        const std::string path = WriteArchive("disc.iso", Format::iso9660, entries);
        const auto listing = ReadArchive(Source::Path(path));
        const Listed listed = List(listing.root);
        QCOMPARE(listed.errors, QStringList());
        QCOMPARE(listed.paths, QStringList({QString::fromStdString(path + "/TOP.KRZ"),
                                            QString::fromStdString(path + "/extras/more.zip/sub/IN.KRZ")}));
        QCOMPARE(listed.lines[1], listed.lines[0]);
        const auto& more = listing.root.subdirectories.at(0).subdirectories.at(0);
        QCOMPARE(QString::fromStdString(more.name), QString("more.zip"));
        QVERIFY(more.isArchive);
    }

    // Four archives inside one another are entered; a fifth is reported.
    void nestingDepth()
    {
        Bytes archive;
        for (int level = 5; level >= 1; --level) {
            auto entries = OneFile("L" + std::to_string(level) + ".KRZ");
            if (level < 5)
                entries.push_back({"next" + std::to_string(level + 1) + ".zip", archive});
            archive = archive_fixture::WriteArchive(Format::zip_stored, entries);
        }
        WriteBytes("next1.zip", archive);
        const Listed listed = List(ReadArchive(Source::Path(Path("next1.zip"))).root);
        QString path = QString::fromStdString(Path("next1.zip"));
        QStringList expected;
        for (int level = 1; level <= 4; ++level) {
            expected << path + "/L" + QString::number(level) + ".KRZ";
            path += "/next" + QString::number(level + 1) + ".zip";
        }
        QCOMPARE(listed.paths, expected);
        QCOMPARE(listed.errors.size(), 1);
        QVERIFY2(listed.errors[0].startsWith(path + ": "), qPrintable(listed.errors[0]));
    }

    // A member whose header claims an object area of 2 GiB, with a second
    // block 4 MiB in: read on as the walk goes, it gives the catalogue of the
    // same file on disk.
    void hugeClaimedArea_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("zip deflated") << Format::zip_deflated;
        QTest::newRow("tar.gz") << Format::tar_gz;
        QTest::newRow("7z") << Format::sevenzip;
    }

    void hugeClaimedArea()
    {
        QFETCH(Format, format);
        constexpr std::size_t far = std::size_t{4} << 20;
        const std::vector<fixture::Object> near{{0x9001, 40, "Near"}};
        Bytes bytes = fixture::KrzBytes(Layout::block_per_object, near);
        bytes.resize(bytes.size() - 4);
        fixture::PutBig32(bytes, 4, 0x7FFFFFFFu);
        const std::size_t first = fixture::BlockOffset(near, 0);
        fixture::PutBig32(bytes, first, static_cast<std::uint32_t>(-static_cast<std::int64_t>(far - first)));
        Bytes tail = fixture::KrzBytes(Layout::block_per_object, {{0x9402, 44, "Far"}});
        bytes.resize(far);
        bytes.insert(bytes.end(), tail.begin() + 32, tail.end());
        bytes.resize(bytes.size() + 1000);
        const std::vector<Entry> entries = {{"HUGE.KRZ", bytes}};
        const std::string path = WriteArchive("huge.archive", format, entries);
        const Listed listed = List(ReadArchive(Source::Path(path)).root);
        QCOMPARE(listed.errors, QStringList());
        QCOMPARE(listed.paths, QStringList({QString::fromStdString(path + "/HUGE.KRZ")}));
        QVERIFY(listed.lines[0].join('\n').contains("Far"));
        CompareWithDisk(listed, path, entries);
    }

    // Cut short: what was read before stays, and the loss is reported. Where
    // a member is stored as is, the cut falls in the middle of its samples,
    // past the first page of it that the reader reads.
    void truncated_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<bool>("storedAsIs");
        QTest::newRow("tar") << Format::tar << true;
        QTest::newRow("tar.gz") << Format::tar_gz << false;
        QTest::newRow("zip stored") << Format::zip_stored << true;
        QTest::newRow("zip deflated") << Format::zip_deflated << false;
        QTest::newRow("7z") << Format::sevenzip << false;
        QTest::newRow("iso9660") << Format::iso9660 << true;
    }

    void truncated()
    {
        QFETCH(Format, format);
        QFETCH(bool, storedAsIs);
        const auto entries = Tree();
        Bytes bytes = archive_fixture::WriteArchive(format, entries);
        const auto& piano = std::find_if(entries.begin(), entries.end(), [](const Entry& e) {
                                return e.path == "BANK1/PIANO.KRZ";
                            })->bytes;
        const auto stored = std::search(bytes.begin(), bytes.end(), piano.begin(), piano.end());
        const bool asIs = stored != bytes.end();
        QCOMPARE(asIs, storedAsIs);
        bytes.resize(asIs ? static_cast<std::size_t>(stored - bytes.begin()) + piano.size() / 2 : bytes.size() * 3 / 5);
        WriteBytes("cut.zip", bytes);
        const Listed listed = List(ReadArchive(Source::Path(Path("cut.zip"))).root);
        const QString path = QString::fromStdString(Path("cut.zip"));
        QVERIFY(!listed.errors.isEmpty());
        for (const auto& error : listed.errors)
            QVERIFY2(error.startsWith(path + ": ") || error.startsWith(path + "/"), qPrintable(error));
        // Whatever was listed is what the file on disk holds.
        CompareWithDisk(listed, Path("cut.zip"), entries);
        if (asIs)
            QVERIFY(listed.paths.contains(path + "/BANK1/PIANO.KRZ"));
    }

    void damagedOrForeign()
    {
        // Not an archive at all, a nested one that is not one, an encrypted member.
        WriteBytes("plain.zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
        const auto plain = ReadArchive(Source::Path(Path("plain.zip")));
        QVERIFY(!plain.opened);
        QCOMPARE(plain.failure.kind, FailureKind::damagedArchive); // an archive by its name
        QCOMPARE(plain.root.errors.at(0).failure.kind, FailureKind::damagedArchive);
        WriteBytes("plain.txt", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
        QCOMPARE(ReadArchive(Source::Path(Path("plain.txt"))).failure.kind, FailureKind::notArchive);
        QCOMPARE(List(plain.root).errors.size(), 1);
        QVERIFY(List(plain.root).errors[0].startsWith(QString::fromStdString(Path("plain.zip")) + ": "));

        const std::string tar = WriteArchive("mixed.tar", Format::tar,
                                             {{"fake.zip", {'x', 'y'}}, {"OK.KRZ", OneFile("x")[0].bytes}});
        const Listed mixed = List(ReadArchive(Source::Path(tar)).root);
        QCOMPARE(mixed.paths, QStringList({QString::fromStdString(tar + "/OK.KRZ")}));
        QCOMPARE(mixed.errors.size(), 1);
        QVERIFY(mixed.errors[0].startsWith(QString::fromStdString(tar + "/fake.zip: ")));

        // A member whose compressed data is garbled: that member fails, the next one reads.
        Bytes zip = archive_fixture::WriteArchive(Format::zip_deflated,
                                                  {{"BAD.KRZ", OneFile("x")[0].bytes}, {"GOOD.KRZ", OneFile("x")[0].bytes}});
        const std::size_t data = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8); // after the local header
        std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(data), 16, 0xFF);
        WriteBytes("garbled.zip", zip);
        const Listed garbled = List(ReadArchive(Source::Path(Path("garbled.zip"))).root);
        const QString garbledPath = QString::fromStdString(Path("garbled.zip"));
        QCOMPARE(garbled.paths, QStringList({garbledPath + "/GOOD.KRZ"}));
        QCOMPARE(garbled.errors.size(), 1);
        QVERIFY2(garbled.errors[0].startsWith(garbledPath + "/BAD.KRZ: "), qPrintable(garbled.errors[0]));

        const std::string locked = WriteArchive("locked.zip", Format::zip_encrypted, OneFile("dir/SECRET.KRZ"));
        const Listed secret = List(ReadArchive(Source::Path(locked)).root);
        QCOMPARE(secret.paths, QStringList());
        QCOMPARE(secret.errors, QStringList({QString::fromStdString(locked + "/dir/SECRET.KRZ: the member is encrypted")}));
        QCOMPARE(ReadArchive(Source::Path(locked)).root.subdirectories.at(0).files.at(0).failure.kind, FailureKind::damagedArchive);
    }

    // A file that cannot be opened, or is no regular file, is refused by
    // the archive and image readers alike, with the kind and message of a
    // .KRZ file's load; a FIFO is refused without waiting for a writer.
    void unreadableFiles()
    {
        const std::string fifo = Path("pipe.zip");
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
        const auto failure = [](const auto& read) {
            try {
                read();
            } catch (const std::system_error& e) {
                return FailureOf(e);
            }
            return Failure{};
        };
        const struct {
            std::string path;
            FailureKind kind;
            std::string message;
        } cases[] = {{Path("missing.iso"), FailureKind::notFound, "No such file or directory"},
                     {dir_.path().toStdString(), FailureKind::io, "Is a directory"},
                     {fifo, FailureKind::notRegular, "Not a regular file"}};
        for (const auto& c : cases) {
            for (const Failure& got : {failure([&] { ReadArchive(Source::Path(c.path)); }),
                                      failure([&] { DiskImage image(Source::Path(c.path)); }),
                                      failure([&] { KRZFile().Load(c.path); })}) {
                QCOMPARE(got.kind, c.kind);
                QCOMPARE(got.message, c.message);
            }
        }
    }

    // Paths that climb out of the archive are shown inside it.
    void climbingPaths()
    {
        const auto bytes = OneFile("x")[0].bytes;
        const std::string tar = WriteArchive("climb.tar", Format::tar,
                                             {{"../../escape/E.KRZ", bytes}, {"./x/../F.KRZ", bytes}, {"/abs/G.KRZ", bytes}});
        const Listed listed = List(ReadArchive(Source::Path(tar)).root);
        const QString top = QString::fromStdString(tar);
        QCOMPARE(listed.paths, QStringList({top + "/abs/G.KRZ", top + "/escape/E.KRZ", top + "/x/F.KRZ"}));
    }

    // Hard and symbolic links named like .KRZ files are listed as the
    // members they lead to, under their own names, wherever the member
    // lies in the archive and through links to links; one that leads to
    // no .KRZ member is named.
    void links()
    {
        const auto bytes = OneFile("x")[0].bytes;
        const auto link = [](const std::string& path, const std::string& to, bool hard = false) {
            return Entry{path, {}, false, 0, to, hard};
        };
        const std::string tar = WriteArchive("links.tar", Format::tar,
                                             {link("early.KRZ", "later/Z.KRZ"),
                                              {"A.KRZ", bytes},
                                              link("hard.KRZ", "A.KRZ", true),
                                              link("soft.KRZ", "A.KRZ"),
                                              link("dir/up.krz", "../A.KRZ"),
                                              link("chain.KRZ", "soft.KRZ"),
                                              link("gone.KRZ", "none.KRZ"),
                                              link("notes.txt", "A.KRZ"),
                                              {"later/Z.KRZ", bytes}});
        const Listed listed = List(ReadArchive(Source::Path(tar)).root);
        const QString top = QString::fromStdString(tar);
        QCOMPARE(listed.paths, QStringList({top + "/A.KRZ", top + "/chain.KRZ", top + "/early.KRZ", top + "/hard.KRZ",
                                            top + "/soft.KRZ", top + "/dir/up.krz", top + "/later/Z.KRZ"}));
        for (const QStringList& lines : listed.lines)
            QCOMPARE(lines, listed.lines.front());
        QCOMPARE(listed.errors, QStringList({top + "/gone.KRZ: a link to none.KRZ, which the archive holds no .KRZ file at"}));
    }

    // Names that are not ASCII come out as the UTF-8 they were stored as,
    // also when the program runs in the "C" locale.
    void nonAsciiNames_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("tar") << Format::tar;
        QTest::newRow("iso9660") << Format::iso9660;
        QTest::newRow("zip") << Format::zip_deflated;
        QTest::newRow("7z") << Format::sevenzip;
    }

    void nonAsciiNames()
    {
        QFETCH(Format, format);
        const std::string name = "Fl\u00fcgel/Gr\u00e4nd.KRZ";
        const Bytes bytes = archive_fixture::WriteArchive(format, OneFile(name));
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        const Listed listed = List(ReadArchive(Source::Bytes(bytes, "names")).root);
        std::setlocale(LC_ALL, locale.c_str());
        QCOMPARE(listed.errors, QStringList());
        QCOMPARE(listed.paths, QStringList({QString::fromStdString("names/" + name)}));
    }

    // With its members loaded on other threads, an archive gives exactly
    // what one pass over it gives, every kind of damage included (those
    // members the library reads again), on any number of threads; so does
    // an image whose files the library unpacks (zisofs), and a member whose
    // deflated data is garbled (the library's reason given).
    void onThreads_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<bool>("garbled");
        QTest::newRow("iso9660") << Format::iso9660 << false;
        QTest::newRow("iso9660 zisofs") << Format::iso9660_zisofs << false;
        QTest::newRow("zip stored") << Format::zip_stored << false;
        QTest::newRow("zip deflated") << Format::zip_deflated << false;
        QTest::newRow("zip deflated, a member garbled") << Format::zip_deflated << true;
        QTest::newRow("zip encrypted") << Format::zip_encrypted << false;
        QTest::newRow("tar") << Format::tar << false;
        QTest::newRow("tar.gz") << Format::tar_gz << false;
        QTest::newRow("7z") << Format::sevenzip << false;
    }

    void onThreads()
    {
        QFETCH(Format, format);
        QFETCH(bool, garbled);
        std::vector<Entry> entries = TreeForParts();
        if (garbled)
            entries.insert(entries.begin(), {"BAD.KRZ", OneFile("x")[0].bytes});
        Bytes bytes = archive_fixture::WriteArchive(format, entries);
        if (garbled) { // the first member's data: the library reads no further in that handle
            const std::size_t data = 30 + (bytes[26] | bytes[27] << 8) + (bytes[28] | bytes[29] << 8);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(data), 16, 0xFF);
        }
        WriteBytes("threads.archive", bytes);
        const std::string path = Path("threads.archive");
        const Listed whole = List(ReadArchive(Source::Path(path)).root);
        QVERIFY(whole.paths.size() + whole.errors.size() > 20);
        if (garbled)
            QVERIFY(!whole.errors.isEmpty());
        if (format == Format::iso9660_zisofs) { // a member's bytes do not lie in the image as they are
            const Bytes& member = std::find_if(entries.begin(), entries.end(), [](const Entry& e) {
                                      return e.path == "BANK1/PIANO.KRZ";
                                  })->bytes;
            QVERIFY(std::search(bytes.begin(), bytes.end(), member.begin(), member.end()) == bytes.end());
        }
        for (const unsigned threads : {1u, 2u, 3u, 8u, 40u})
            QVERIFY2(List(OnThreads(path, threads).root) == whole, qPrintable(QString::number(threads)));
    }

    // A zip whose central directory does not match its members is read as
    // a stream, where reading a member's data to its end (as the library
    // then does for a small one) also reads the descriptor after it and
    // moves the reader on: its members are loaded by the pass, so that one
    // cut short, and a checksum that does not match, are met as one pass
    // meets them (as the fuzzer found).
    void onThreadsZipAsStream()
    {
        const auto objects = fixture::ThreeObjects();
        const std::vector<Entry> entries = {
            {"A.KRZ", fixture::KrzBytes(Layout::single_block, objects, 64)},
            {"bank/b.krz", fixture::KrzBytes(Layout::block_per_object, objects, 16)},
            {"bank/deep/BAD.KRZ", fixture::DamagedBytes(fixture::Damage::size_past_end)},
            {"bank/NOTES.TXT", {'n', 'o'}},
        };
        Bytes zip = archive_fixture::WriteArchive(Format::zip_stored, entries);
        const std::array<std::uint8_t, 4> local{'P', 'K', 3, 4}, descriptor{'P', 'K', 7, 8};
        const auto first = std::search(zip.begin(), zip.end(), descriptor.begin(), descriptor.end());
        const auto second = std::search(first, zip.end(), local.begin(), local.end());
        const auto fourth = std::search(std::search(second + 4, zip.end(), local.begin(), local.end()) + 4, zip.end(),
                                        local.begin(), local.end());
        QVERIFY(fourth != zip.end());
        first[-4] ^= 0x08;                      // a byte of the first member's data
        zip.erase(second + 99, fourth + 3);     // the second member cut, and the third with it
        WriteBytes("stream.zip", zip);
        const Listed whole = List(ReadArchive(Source::Path(Path("stream.zip"))).root);
        QVERIFY(!whole.errors.isEmpty());
        for (const unsigned threads : {1u, 4u})
            QVERIFY(List(OnThreads(Path("stream.zip"), threads).root) == whole);
    }

    // An image whose files' data overlap (two start at one sector) lists
    // each of them, on threads as in one pass.
    void onThreadsOverlappingFiles()
    {
        const std::vector<Entry> entries = {
            {"A.KRZ", fixture::KrzBytes(Layout::block_per_object, fixture::ThreeObjects(), 20000)},
            {"B.KRZ", OneFile("x")[0].bytes}, {"C.KRZ", OneFile("x")[0].bytes}};
        Bytes iso = archive_fixture::WriteArchive(Format::iso9660, entries);
        // Each directory record of `name` (its plain and its Joliet form),
        // by the offset of its first byte.
        const auto records = [&](const std::string& name) {
            std::vector<std::size_t> found;
            std::string joliet;
            for (const char c : name)
                joliet += std::string{'\0', c};
            for (const std::string& id : {name + ";1", joliet})
                for (auto at = iso.begin(); (at = std::search(at, iso.end(), id.begin(), id.end())) != iso.end(); ++at)
                    if (at - iso.begin() >= 33 && at[-1] == id.size())
                        found.push_back(static_cast<std::size_t>(at - iso.begin()) - 33);
            return found;
        };
        const std::vector<std::size_t> a = records("A.KRZ"), b = records("B.KRZ");
        QVERIFY(!a.empty() && b.size() == a.size());
        for (const std::size_t record : b) // B's data starts where A's does
            std::copy_n(iso.begin() + static_cast<std::ptrdiff_t>(a[0] + 2), 8, iso.begin() + static_cast<std::ptrdiff_t>(record + 2));
        WriteBytes("overlap.iso", iso);
        const Listed whole = List(ReadArchive(Source::Path(Path("overlap.iso"))).root);
        for (const unsigned threads : {1u, 4u})
            QVERIFY(List(OnThreads(Path("overlap.iso"), threads).root) == whole);
    }

    // Names of a zip sharing one member's data each list the member loaded.
    void onThreadsSharedNames()
    {
        WriteBytes("shared.zip", archive_fixture::WithSharedNames(
                                     archive_fixture::WriteArchive(Format::zip_stored, OneFile("A.KRZ")),
                                     {"dir/B.KRZ", "C.krz", "NOTES.TXT"}));
        const Listed whole = List(ReadArchive(Source::Path(Path("shared.zip"))).root);
        QCOMPARE(whole.paths.size(), 3);
        for (const unsigned threads : {1u, 2u, 4u})
            QVERIFY(List(OnThreads(Path("shared.zip"), threads).root) == whole);
    }

    // A member that ends before its header and object area do (the archive
    // cut there) is read again by the library, which names the cut; those
    // before it load as they are.
    void onThreadsCut_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("iso9660") << Format::iso9660;
        QTest::newRow("tar") << Format::tar;
    }
    void onThreadsCut()
    {
        QFETCH(Format, format);
        std::vector<Entry> entries = TreeForParts();
        entries.push_back({"ZZZ/LAST.KRZ", fixture::KrzBytes(Layout::block_per_object, fixture::ThreeObjects(), 5000)});
        Bytes bytes = archive_fixture::WriteArchive(format, entries);
        const Bytes last = entries.back().bytes;
        const auto at = std::search(bytes.begin(), bytes.end(), last.begin(), last.end());
        QVERIFY(at != bytes.end());
        bytes.erase(at + 100, bytes.end());
        WriteBytes("cut.archive", bytes);
        const Listed whole = List(ReadArchive(Source::Path(Path("cut.archive"))).root);
        for (const unsigned threads : {1u, 4u})
            QVERIFY(List(OnThreads(Path("cut.archive"), threads).root) == whole);
    }

    // A zip member is read for its header and object area only: of 1 MiB
    // of samples that deflate cannot shrink, the library is handed (and
    // checks or inflates) a few hundred bytes, whether stored or deflated.
    void zipMemberReadForItsCatalogue_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<bool>("stored");
        QTest::newRow("zip stored") << Format::zip_stored << true;
        QTest::newRow("zip deflated") << Format::zip_deflated << false;
    }

    void zipMemberReadForItsCatalogue()
    {
        QFETCH(Format, format);
        QFETCH(bool, stored);
        const Bytes file = NoisySamples();
        const Bytes zip = archive_fixture::WriteArchive(format, {{"BIG.KRZ", file}});
        ArchiveInput input(Source::Bytes(zip, "BIG.zip"));
        std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
        archive_read_support_format_zip_seekable(a.get());
        QCOMPARE(input.Open(a.get()), ARCHIVE_OK);
        struct archive_entry* entry = nullptr;
        QCOMPARE(archive_read_next_header(a.get(), &entry), ARCHIVE_OK);
        const std::int64_t before = input.Handed();
        MemberSource source(a.get(), true, archive_entry_size(entry), {&input, stored});
        KRZFile member;
        member.Load("BIG.KRZ", source);
        KRZFile disk;
        disk.LoadFromBytes("BIG.KRZ", file, static_cast<std::int64_t>(file.size()));
        QCOMPARE(Lines(member), Lines(disk));
        QVERIFY2(input.Handed() - before < 1024, qPrintable(QString::number(input.Handed() - before)));
    }

    // Compression layers under a tar: up to two are unpacked, whatever
    // their kinds; a third is more than an archive has, and so are thirty
    // (each layer is found by its magic, never by the library stacking
    // filters as deep as it will).
    void compressionLayers_data()
    {
        using archive_fixture::Layer;
        QTest::addColumn<std::vector<Layer>>("layers");
        QTest::addColumn<bool>("read");
        QTest::newRow("tar.gz") << std::vector<Layer>{Layer::gzip} << true;
        QTest::newRow("tar.gz.gz") << std::vector<Layer>{Layer::gzip, Layer::gzip} << true;
        QTest::newRow("tar.zst.xz") << std::vector<Layer>{Layer::zstd, Layer::xz} << true;
        QTest::newRow("tar.bz2.gz") << std::vector<Layer>{Layer::bzip2, Layer::gzip} << true;
        QTest::newRow("three gzip layers") << std::vector<Layer>(3, Layer::gzip) << false;
        QTest::newRow("xz, zstd, bzip2") << std::vector<Layer>{Layer::xz, Layer::zstd, Layer::bzip2} << false;
        QTest::newRow("thirty gzip layers") << std::vector<Layer>(30, Layer::gzip) << false;
    }
    void compressionLayers()
    {
        QFETCH(std::vector<archive_fixture::Layer>, layers);
        QFETCH(bool, read);
        Bytes bytes = archive_fixture::WriteArchive(Format::tar, OneFile("dir/A.KRZ"));
        for (const auto layer : layers)
            bytes = archive_fixture::Compress(layer, bytes);
        WriteBytes("layers.tar.gz", bytes);
        const std::string path = Path("layers.tar.gz");
        const auto listing = ReadArchive(Source::Path(path));
        const Listed listed = List(listing.root);
        QVERIFY(listing.recognised);
        QCOMPARE(listing.failure.kind, read ? FailureKind::none : FailureKind::tooManyLayers);
        if (read) {
            QCOMPARE(listed.errors, QStringList());
            QCOMPARE(listed.paths, QStringList({QString::fromStdString(path + "/dir/A.KRZ")}));
        } else {
            QCOMPARE(listed.paths, QStringList());
            QCOMPARE(listed.errors,
                     QStringList({QString::fromStdString(path + ": more compression layers than an archive has")}));
        }
    }

    // A gzip layer over the file, inflated as the reader goes or on a
    // thread of its own, in one member or several in a row, with bytes
    // after its last member or cut short: what the same tar gives
    // uncompressed, or what lies before the cut.
    void gzipLayer_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<bool>("cut");
        QTest::newRow("one member") << 1 << false << false;
        QTest::newRow("three members") << 3 << false << false;
        QTest::newRow("bytes after the last") << 2 << true << false;
        QTest::newRow("cut short") << 1 << false << true;
    }
    void gzipLayer()
    {
        QFETCH(int, members);
        QFETCH(bool, trailing);
        QFETCH(bool, cut);
        std::vector<Entry> entries = Tree();
        entries.push_back({"BIG.KRZ", NoisySamples()}); // blocks of the layer beyond the first few
        entries.push_back({"LAST.KRZ", OneFile("x")[0].bytes});
        const Bytes tar = archive_fixture::WriteArchive(Format::tar, entries);
        Bytes gzip;
        const std::size_t step = tar.size() / static_cast<std::size_t>(members) + 1;
        for (std::size_t at = 0; at < tar.size(); at += step) {
            const Bytes piece(tar.begin() + static_cast<std::ptrdiff_t>(at),
                              tar.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, tar.size())));
            const Bytes member = archive_fixture::Compress(archive_fixture::Layer::gzip, piece);
            gzip.insert(gzip.end(), member.begin(), member.end());
        }
        if (trailing)
            gzip.insert(gzip.end(), 100, 0);
        if (cut)
            gzip.resize(gzip.size() * 3 / 4);
        WriteBytes("layer.tar", tar);
        WriteBytes("layer.tar.gz", gzip);
        const QString plain = QString::fromStdString(Path("layer.tar"));
        const QString packed = QString::fromStdString(Path("layer.tar.gz"));
        Listed expected = List(ReadArchive(Source::Path(Path("layer.tar"))).root);
        for (QString& path : expected.paths)
            path.replace(plain, packed);
        for (const unsigned threads : {1u, 2u}) {
            ThreadBudget budget(threads);
            const Listed listed = List(ReadArchiveOnThreads(Source::Path(Path("layer.tar.gz")), budget).root);
            QCOMPARE(budget.Free(), threads - 1); // the layer's thread given back
            if (!cut) {
                QVERIFY(listed == expected);
                continue;
            }
            QVERIFY(!listed.errors.isEmpty());
            QVERIFY2(listed.errors.back().endsWith(": truncated gzip input"), qPrintable(listed.errors.back()));
            QVERIFY(listed.paths.size() < expected.paths.size());
            for (qsizetype i = 0; i < listed.paths.size(); ++i) // a part of what the whole gives
                QVERIFY(expected.paths.contains(listed.paths[i]));
        }
    }

    // A member of zeros in a compressed tar is passed by, all of it
    // unpacked on the way (a stream is read through): a layer of zeros
    // deflated about 1,000 times reads to its end. One that unpacks to
    // more than any layer of deflate makes (zstd, or gzip of gzip) is
    // given up there: what was listed before it stays.
    void zeroFilledLayers_data()
    {
        using archive_fixture::Layer;
        QTest::addColumn<std::vector<Layer>>("layers");
        QTest::addColumn<qint64>("zeros");
        QTest::addColumn<bool>("whole");
        QTest::newRow("gzip of 256 MiB") << std::vector<Layer>{Layer::gzip} << qint64{256} << true;
        QTest::newRow("zstd of 1 GiB") << std::vector<Layer>{Layer::zstd} << qint64{1024} << false;
        QTest::newRow("gzip of gzip of 320 MiB") << std::vector<Layer>{Layer::gzip, Layer::gzip} << qint64{320} << false;
    }
    void zeroFilledLayers()
    {
        QFETCH(std::vector<archive_fixture::Layer>, layers);
        QFETCH(qint64, zeros);
        QFETCH(bool, whole);
        const auto krz = OneFile("x")[0].bytes;
        const std::vector<Entry> entries = {
            {"A.KRZ", krz}, {"ZEROS.BIN", {}, false, static_cast<std::size_t>(zeros) << 20}, {"C.KRZ", krz}};
        WriteBytes("zeros.tar.gz", archive_fixture::WriteArchive(Format::tar, entries, layers));
        const std::string path = Path("zeros.tar.gz");
        QVERIFY(std::filesystem::file_size(path) < (std::uintmax_t{8} << 20));
        const Listed listed = List(ReadArchive(Source::Path(path)).root);
        const QString top = QString::fromStdString(path);
        if (whole) {
            QCOMPARE(listed.errors, QStringList());
            QCOMPARE(listed.paths, QStringList({top + "/A.KRZ", top + "/C.KRZ"}));
        } else {
            QCOMPARE(listed.paths, QStringList({top + "/A.KRZ"}));
            QCOMPARE(listed.errors, QStringList({top + ": more compression layers than an archive has"}));
        }
    }

    // The stream a member is read through: overlapping reads, skips, the end.
    void memberSource()
    {
        Bytes data(100000);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        const Bytes tar = archive_fixture::WriteArchive(Format::tar_gz, {{"DATA.KRZ", data}});
        std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
        archive_read_support_format_tar(a.get());
        archive_read_support_filter_gzip(a.get());
        QCOMPARE(archive_read_open_memory(a.get(), tar.data(), tar.size()), ARCHIVE_OK);
        struct archive_entry* entry = nullptr;
        QCOMPARE(archive_read_next_header(a.get(), &entry), ARCHIVE_OK);
        MemberSource source(a.get(), true, archive_entry_size(entry));
        QCOMPARE(source.Size(), std::int64_t{100000});

        const auto readAt = [&](std::int64_t offset, std::size_t count) {
            Bytes out(count);
            out.resize(source.ReadAt(offset, out.data(), count));
            return out;
        };
        const auto slice = [&](std::size_t from, std::size_t count) {
            return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                         data.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, data.size())));
        };
        struct Read {
            std::int64_t offset;
            std::size_t count;
        };
        for (const Read read : {Read{0, 32}, Read{32, 20000}, Read{19990, 28}, Read{20010, 4},
                                Read{60000, 28}, Read{60020, 100}, Read{99990, 28}, Read{200000, 28}})
            QCOMPARE(readAt(read.offset, read.count), slice(static_cast<std::size_t>(std::min<std::int64_t>(read.offset, 100000)), read.count));
        QVERIFY_THROWS_EXCEPTION(std::system_error, readAt(1000, 4)); // long gone
    }
};

QTEST_GUILESS_MAIN(ArchiveTest)
#include "test_archive.moc"
