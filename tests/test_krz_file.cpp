// The object walk and the catalogue: both layouts, damage, reloads, file
// errors, and the reads behind them: every way in gives the same catalogue,
// reads go forward only, and a hostile header cannot make a load hold much.
#include "krz/area_reader.h"
#include "krz/byte_order.h"
#include "krz/krz_file.h"
#include "krz/memory_source.h"
#include "krz/object_walk.h"
#include "krz_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include <sys/stat.h>

using fixture::Bytes;
using fixture::Layout;

// Builds Kurzweil-style files byte by byte, damages some of them, loads them and compares the
// resulting catalogue with expected entries and totals. Bytes reach a KRZFile in three ways: from
// memory, from a path in a temporary directory, or through a ByteSource, which a test can wrap to
// record how it is read. Walk goes below KRZFile and runs the object walk directly, so that read
// sizes can be varied. Slots ending in _data fill the table for the slot of the same name, and the
// checks there run once per row.
Q_DECLARE_METATYPE(fixture::Layout)

namespace {

// The stated file size equals the bytes held, so the load sees a complete file and not just its
// beginning.
KRZFile FromBytes(const Bytes& bytes)
{
    KRZFile krz;
    krz.LoadFromBytes("mem.krz", bytes, static_cast<std::int64_t>(bytes.size()));
    return krz;
}

// Entries are numbered from 1 and OBJCount itself is valid. An "(Invalid Stuff)" entry counts as
// an entry, so damage shows up in this list. Latin-1 maps each byte to one character, so names
// that are not UTF-8 still compare exactly.
QStringList Names(const KRZFile& krz)
{
    QStringList names;
    for (int i = 1; i <= krz.OBJCount; ++i)
        names << QString::fromLatin1(krz.Name(i).c_str());
    return names;
}

// Everything a load produces, as one comparable list.
QStringList Catalogue(const KRZFile& krz)
{
    // The first string holds the totals and the object entries follow, so mid(1) gives the entries
    // alone.
    QStringList out{QString("valid %1 farm %2 sizes %3 %4 %5")
                        .arg(krz.Valid)
                        .arg(krz.FarmFile)
                        .arg(krz.SizeOfFile)
                        .arg(krz.SizeOfObjects)
                        .arg(krz.SizeOfSamples)};
    // The invalid-data entry has number 0, an empty type and length 0, so it prints as "0 (Invalid
    // Stuff)  0", with two spaces where the type would be.
    for (int i = 1; i <= krz.OBJCount; ++i)
        out << QString("%1 %2 %3 %4")
                   .arg(krz.number(i))
                   .arg(QString::fromLatin1(krz.Name(i).c_str()), QString::fromStdString(krz.TypeName(i)))
                   .arg(krz.Length(i));
    return out;
}

// Passes reads on and records them: the largest, the total, and whether a
// read ever started before the one ahead of it (a stream could not serve it).
class WatchedSource final : public ByteSource {
public:
    // Only a reference is kept, so the inner source must outlive this one.
    explicit WatchedSource(ByteSource& inner) : inner_(inner) {}
    std::int64_t Size() override { return inner_.Size(); }
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override
    {
        // Only the starts are compared: a read may overlap the one before it, or repeat it,
        // without counting as backwards. lastStart_ begins at 0, so a first read at any real
        // offset passes.
        backwards = backwards || offset < lastStart_;
        lastStart_ = offset;
        largest = std::max(largest, count);
        // Adds what was asked for, not what was returned, so a short read at the end of the file
        // still counts in full and the total is an upper bound.
        total += count;
        return inner_.ReadAt(offset, out, count);
    }
    std::size_t largest = 0;
    std::size_t total = 0;
    bool backwards = false;

private:
    ByteSource& inner_;
    std::int64_t lastStart_ = 0;
};

// A large file that is mostly a hole: zeros but for a few pieces of data.
class SparseSource final : public ByteSource {
public:
    // Each piece is a file offset with the bytes that lie there. Pieces are not checked against
    // the size or each other; where two overlap, the later one in the list wins.
    SparseSource(std::int64_t size, std::vector<std::pair<std::int64_t, Bytes>> pieces)
        : size_(size), pieces_(std::move(pieces)) {}
    std::int64_t Size() override { return size_; }
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override
    {
        // The readable count is cut to what is left of the file: with size 100, offset 90 and
        // count 32 it is 10, and from offset 100 on it is 0. Bytes of the buffer beyond that count
        // stay untouched.
        const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(size_ - offset, 0, static_cast<std::int64_t>(count)));
        std::fill_n(out, n, std::uint8_t{0});
        // Zeros are laid down first and the pieces copied over them, so the order matters. Each
        // piece byte is tested against the window read, which also handles pieces that are only
        // partly inside it.
        for (const auto& [at, bytes] : pieces_)
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (at + static_cast<std::int64_t>(i) >= offset && at + static_cast<std::int64_t>(i) < offset + static_cast<std::int64_t>(n))
                    out[at + static_cast<std::int64_t>(i) - offset] = bytes[i];
        return n;
    }
    const std::vector<std::pair<std::int64_t, Bytes>>& Pieces() const { return pieces_; }

private:
    std::int64_t size_;
    std::vector<std::pair<std::int64_t, Bytes>> pieces_;
};

// The walk as the loader runs it, with the given read sizes.
ObjectWalk Walk(ByteSource& source, ReadSizes sizes)
{
    // A new reader for each call, so nothing buffered by one walk can serve the next. The area end
    // comes from the first 8 bytes of the source itself; to change it, patch the bytes before
    // calling.
    AreaReader area(source, sizes);
    return WalkObjectArea(area, ReadBig32(area.At<8>(0).data() + kAreaEndOffset));
}

// A block-per-object file whose second block's length word and size field
// are replaced.
Bytes SecondBlock(std::uint32_t lengthWord, std::uint16_t size)
{
    // The length word is stored negated: 0x80000001 is -2147483647 and so means a step of
    // 2147483647. Only the second object's fields change, which leaves the first one listed
    // whatever the walk makes of the second.
    const auto objects = fixture::ThreeObjects();
    Bytes bytes = fixture::KrzBytes(Layout::block_per_object, objects, 64);
    fixture::PutBig32(bytes, fixture::BlockOffset(objects, 1), lengthWord);
    fixture::PutBig16(bytes, fixture::SizeFieldOffset(Layout::block_per_object, objects, 1), size);
    return bytes;
}

// Damage kinds are taken from the fixture's own list, so one added there is covered here as well.
// The names serve as row names in everyWayInAgrees_data.
std::vector<std::pair<QByteArray, Bytes>> EveryFixture()
{
    std::vector<std::pair<QByteArray, Bytes>> all{
        {"single block", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), 300)},
        {"block per object", fixture::KrzBytes(Layout::block_per_object, fixture::ThreeObjects(), 300)},
        {"last header past the area, zero", fixture::LastHeaderPastAreaEnd(0)},
        {"last header past the area, non-zero", fixture::LastHeaderPastAreaEnd(0x0100)},
        {"step out of range, zero size", SecondBlock(0x80000001u, 0)},
        {"step out of range, size 48", SecondBlock(0x80000001u, 48)},
    };
    for (const auto damage : fixture::kAllDamage)
        all.emplace_back(fixture::DamageName(damage), fixture::DamagedBytes(damage));
    return all;
}

} // namespace

// The temporary directory belongs to the test object and is shared by its tests and rows. Rows
// reuse file names such as "damaged.krz", so each one writes its file again before loading it.
class KrzFileTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::string Write(const char* name, const Bytes& bytes)
    {
        const std::string path = dir_.filePath(name).toStdString();
        fixture::WriteFile(path, bytes);
        return path;
    }

private slots:
    void singleBlockExample()
    {
        // ObjectAreaEnd 140, objects of 40 and 60 bytes, closing word at 136.
        const Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}, {0x9805, 60, "Hit"}});
        // 32 bytes of header, a 4-byte length word, 40 + 60 bytes of objects and the 4-byte
        // closing word make 140. SizeOfObjects is the area end less 36, hence 104 and not 100.
        QCOMPARE(bytes.size(), std::size_t{140});
        const KRZFile krz = FromBytes(bytes);
        QVERIFY(krz.Valid);
        QVERIFY(krz.FarmFile);
        QCOMPARE(krz.SizeOfObjects, 104);
        QCOMPARE(krz.OBJCount, 2);
        QCOMPARE(krz.Name(1), std::string("Piano"));
        QCOMPARE(krz.TypeName(1), std::string("Program"));
        QCOMPARE(krz.number(1), 1);
        QCOMPARE(krz.Length(1), 40);
        QCOMPARE(krz.TypeName(2), std::string("Sample"));
        // The number is the low 10 bits of the id and the type comes from the 6 bits above: 0x9805
        // gives number 5, 0x9001 gives number 1.
        QCOMPARE(krz.number(2), 5);
        QCOMPARE(krz.Length(2), 60);
    }

    void blockPerObjectExample()
    {
        const Bytes bytes = fixture::KrzBytes(Layout::block_per_object, {{0x9001, 44, "One"}, {0x9402, 48, "Two"}});
        // Here every object has its own 4-byte length word: 32 + (4 + 44) + (4 + 48) + 4 = 136.
        // SizeOfObjects is 100, which includes both length words.
        QCOMPARE(bytes.size(), std::size_t{136});
        const KRZFile krz = FromBytes(bytes);
        QVERIFY(krz.Valid);
        QVERIFY(!krz.FarmFile);
        QCOMPARE(krz.SizeOfObjects, 100);
        QCOMPARE(Names(krz), QStringList({"One", "Two"}));
        QCOMPARE(krz.Length(1), 44);
        QCOMPARE(krz.Length(2), 48);
        QCOMPARE(krz.TypeName(2), std::string("Keymap"));
    }

    void blocksNearTheEndAreNotWalked()
    {
        // The last block starts at ObjectAreaEnd - 32, which is not below
        // SizeOfObjects, so the block-per-object walk never reaches it.
        const KRZFile krz = FromBytes(fixture::KrzBytes(Layout::block_per_object, {{0x9001, 44, "A"}, {0x9002, 24, "B"}}));
        // The area ends at 32 + 48 + 28 + 4 = 112, so SizeOfObjects is 76. The block of B starts
        // at 80, past that limit, and B is left out without any invalid-data entry.
        QCOMPARE(Names(krz), QStringList({"A"}));
    }

    void names()
    {
        const KRZFile krz = FromBytes(fixture::KrzBytes(
            Layout::single_block, {{0x9001, 40, "ABCDEFGHIJKLMNOPQRSTUV"}, {0x9002, 40, ""}, {0x9003, 40, "\xE9t\xE9"}}));
        QCOMPARE(krz.OBJCount, 3);
        // A 22-character name comes back cut to its first 17 characters. An empty name is still an
        // object, and bytes above 0x7F come back unchanged.
        QCOMPARE(krz.Name(1), std::string("ABCDEFGHIJKLMNOPQ"));
        QCOMPARE(krz.Name(2), std::string());
        QCOMPARE(krz.Name(3), std::string("\xE9t\xE9"));
    }

    void emptyArea()
    {
        const KRZFile krz = FromBytes(fixture::KrzBytes(Layout::block_per_object, {}, 1000 - 36));
        QVERIFY(krz.Valid);
        QVERIFY(!krz.FarmFile);
        QCOMPARE(krz.OBJCount, 0);
        QCOMPARE(krz.SizeOfObjects, 0);
        // An empty area is 36 bytes, header and closing word, and 964 more follow. SizeOfSamples
        // is the file size less SizeOfObjects, here 1000 - 0, so those 36 bytes count as samples.
        QCOMPARE(krz.SizeOfSamples, 1000);
    }

    void samplesCountHeaderAndClosingWord()
    {
        const Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "a"}, {0x9002, 60, "b"}}, 860);
        const KRZFile krz = FromBytes(bytes);
        QCOMPARE(krz.SizeOfFile, 1000);
        QCOMPARE(krz.SizeOfObjects, 104);
        // 860 bytes of samples were written, but 1000 - 104 = 896 is reported: the difference is
        // the 36 bytes that SizeOfObjects leaves out.
        QCOMPARE(krz.SizeOfSamples, 896);
    }

    void damage_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("names");
        using fixture::Damage;
        const QString bad = "(Invalid Stuff)";
        // Streams the first column and returns the row, so that each line below adds only the
        // other two, in the order the columns were declared. The enum travels as an int because no
        // metatype is declared for it.
        const auto row = [](Damage d) -> QTestData& { return QTest::newRow(fixture::DamageName(d)) << static_cast<int>(d); };
        // Two endings are told apart here. A zero size or a positive length word stops the walk
        // quietly, while a size that is negative, too large or overflowing adds the invalid-data
        // entry after the objects already listed. Valid stays true for all of these; only a file
        // that fails the check of its first bytes is not valid.
        row(Damage::negative_size) << true << QStringList{"Alpha", bad};
        row(Damage::zero_size) << true << QStringList{"Alpha"};
        row(Damage::size_past_end) << true << QStringList{"Alpha", "Beta", bad};
        row(Damage::offset_overflow) << true << QStringList{"Alpha", bad};
        row(Damage::positive_length_word) << true << QStringList{"Alpha"};
        row(Damage::area_end_past_file) << true << QStringList{"Alpha", "Beta", "Gamma"};
        row(Damage::area_end_negative) << true << QStringList{};
        row(Damage::truncated_area) << true << QStringList{"Alpha", "Beta"};
        row(Damage::not_pram) << false << QStringList{};
    }
    void damage()
    {
        QFETCH(int, damage);
        QFETCH(bool, valid);
        QFETCH(QStringList, names);
        const Bytes bytes = fixture::DamagedBytes(static_cast<fixture::Damage>(damage));
        // Loaded from disk, so that the reads as well as the walk are covered.
        KRZFile krz;
        krz.Load(Write("damaged.krz", bytes));
        QCOMPARE(krz.Valid, valid);
        QCOMPARE(Names(krz), names);
        QCOMPARE(krz.SizeOfFile, static_cast<std::int64_t>(bytes.size()));
        if (!names.isEmpty() && names.last() == "(Invalid Stuff)") {
            QCOMPARE(krz.number(krz.OBJCount), 0);
            QCOMPARE(krz.TypeName(krz.OBJCount), std::string());
            QCOMPARE(krz.Length(krz.OBJCount), 0);
        }
        // An invalid file still reports its real SizeOfFile, checked above, but its other totals
        // are zero instead of being worked out from a meaningless area end.
        if (!valid) {
            QCOMPARE(krz.SizeOfObjects, 0);
            QCOMPARE(krz.SizeOfSamples, 0);
        }
    }

    void lastHeaderPastAreaEnd_data()
    {
        QTest::addColumn<int>("sizePastEnd");
        QTest::addColumn<bool>("fromDisk");
        QTest::addColumn<QStringList>("names");
        // Both ways in are tried because the field has to be fetched from beyond the area. A load
        // that kept only the area's bytes could not tell the two sizes apart.
        for (const bool disk : {true, false}) {
            const char* how = disk ? "Load" : "LoadFromBytes";
            QTest::addRow("zero size, %s", how) << 0 << disk << QStringList{"Alpha", "Beta", "Gamma"};
            QTest::addRow("non-zero size, %s", how) << 0x0100 << disk << QStringList{"Alpha", "Beta", "Gamma", "(Invalid Stuff)"};
        }
    }
    void lastHeaderPastAreaEnd()
    {
        // The size field lies past ObjectAreaEnd, in the sample data: what it
        // really holds decides whether the invalid-data entry follows.
        QFETCH(int, sizePastEnd);
        QFETCH(bool, fromDisk);
        QFETCH(QStringList, names);
        const Bytes bytes = fixture::LastHeaderPastAreaEnd(static_cast<std::uint16_t>(sizePastEnd));
        KRZFile krz;
        if (fromDisk)
            krz.Load(Write("straddle.krz", bytes));
        else
            krz = FromBytes(bytes);
        QVERIFY(krz.FarmFile);
        QCOMPARE(Names(krz), names);
    }

    void stepOutOfRange_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("zero size ends silently") << 0 << QStringList{"Alpha"};
        QTest::newRow("a taken step is damage") << 48 << QStringList{"Alpha", "(Invalid Stuff)"};
    }
    void stepOutOfRange()
    {
        // The second block's length, 0x7FFFFFFF, would carry the walk past the
        // 32-bit range.
        QFETCH(int, size);
        QFETCH(QStringList, names);
        // A zero size ends the list before the step matters, so the huge length is harmless there.
        // With size 48 the step is taken, and any block offset above 0 plus 2147483647 exceeds the
        // signed 32-bit maximum.
        QCOMPARE(Names(FromBytes(SecondBlock(0x80000001u, static_cast<std::uint16_t>(size)))), names);
    }

    void stepNearAreaEnd_data()
    {
        // One object in an area ending at E = 100, followed by zeros; the
        // step from the first header (at 32) lands at 32 + `step`.
        QTest::addColumn<bool>("singleBlock");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("objects");
        const QString bad = "0 (Invalid Stuff)  0";
        for (const bool single : {true, false}) {
            const char* layout = single ? "single block" : "block per object";
            // In the single-block layout the step is the ObjectSize, in the
            // other the block's length word (the ObjectSize stays 60).
            const QString listed = single ? "1 Piano Program 66" : "1 Piano Program 60";
            // 32 + 66 = 98, 32 + 67 = 99 and 32 + 68 = 100. Only the first leaves room for two
            // bytes before the end, and it is the only step after which the object is listed.
            QTest::addRow("%s, next header at E - 2", layout) << single << 66 << QStringList{listed};
            QTest::addRow("%s, next header at E - 1", layout) << single << 67 << QStringList{bad};
            QTest::addRow("%s, next header at E", layout) << single << 68 << QStringList{bad};
        }
    }
    void stepNearAreaEnd()
    {
        // A step that lands on the area's last byte or beyond overran it:
        // the object is not listed, "(Invalid Stuff)" is.
        QFETCH(bool, singleBlock);
        QFETCH(int, step);
        QFETCH(QStringList, objects);
        const std::vector<fixture::Object> piano{{0x9001, 60, "Piano"}};
        const Layout layout = singleBlock ? Layout::single_block : Layout::block_per_object;
        Bytes bytes = fixture::KrzBytes(layout, piano);
        // Pins the end the rows were worked out from: 32 + 4 + 60 + 4 = 100. If the fixture's
        // layout changed, the steps would no longer land where their row names say.
        QCOMPARE(bytes.size(), std::size_t{100});
        // The added zeros lie past the area end. A next header at 98 runs into them, and in the
        // single-block layout the zero size found there ends the walk quietly.
        bytes.resize(bytes.size() + 64, 0);
        if (singleBlock)
            fixture::PutBig16(bytes, fixture::SizeFieldOffset(layout, piano, 0), static_cast<std::uint16_t>(step));
        else
            fixture::PutBig32(bytes, fixture::BlockOffset(piano, 0), static_cast<std::uint32_t>(-step));
        KRZFile disk;
        disk.Load(Write("near_end.krz", bytes));
        for (const KRZFile& krz : {FromBytes(bytes), disk}) {
            QVERIFY(krz.Valid);
            QCOMPARE(krz.FarmFile, singleBlock);
            // Drops the totals line and compares complete entries, so the length is checked too:
            // 66 when the step is the object's own size, 60 when only the length word was changed.
            QCOMPARE(Catalogue(krz).mid(1), objects);
        }
    }

    void everyWayInAgrees_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The contents travel as a QByteArray, a type QtTest can already store in a column, and
        // the test turns them back into Bytes.
        for (const auto& [name, bytes] : EveryFixture())
            QTest::newRow(name.constData()) << QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    void everyWayInAgrees()
    {
        // A file on disk, bytes in memory and a stream give one catalogue, and
        // the walk does not depend on how much is read at once.
        QFETCH(QByteArray, file);
        const Bytes bytes(file.begin(), file.end());
        KRZFile disk;
        disk.Load(Write("file.krz", bytes));
        QCOMPARE(Catalogue(FromBytes(bytes)), Catalogue(disk));

        MemorySource memory(bytes, static_cast<std::int64_t>(bytes.size()));
        // Every run gets its own WatchedSource. One kept for a second run would see that run start
        // again at offset 0 and report a backwards read.
        WatchedSource stream(memory);
        KRZFile streamed;
        streamed.Load("member.krz", stream);
        QCOMPARE(Catalogue(streamed), Catalogue(disk));
        QVERIFY(!stream.backwards);

        const ObjectWalk whole = Walk(memory, {});
        // One byte at a time forces each field to be put together from several reads; the other
        // sizes make headers fall across the edges of a read. The result must equal the walk with
        // default sizes.
        for (const ReadSizes sizes : {ReadSizes{1, 1, 1}, ReadSizes{8, 64, 28}, ReadSizes{32, 32, 40}}) {
            WatchedSource small(memory);
            QVERIFY(Walk(small, sizes) == whole);
            QVERIFY(!small.backwards);
        }
    }

    void hostileAreaEnd()
    {
        // ObjectAreaEnd 2^31 - 1 in a file of 2 GiB that is all hole but for
        // two blocks, the second one 1 GiB in: the catalogue is the reference
        // walk's, and the load holds one bounded piece of the file.
        constexpr std::int64_t far = std::int64_t{1} << 30;
        constexpr std::int64_t size = (std::int64_t{1} << 31) + 4096;
        const std::vector<fixture::Object> near{{0x9001, 40, "Near"}};
        Bytes head = fixture::KrzBytes(Layout::block_per_object, near);
        head.resize(head.size() - 4); // no closing word: the hole follows
        fixture::PutBig32(head, 4, 0x7FFFFFFFu);
        const std::size_t first = fixture::BlockOffset(near, 0);
        // The stored length is the negated distance to the far block: with the first block at 32
        // it is -(1073741824 - 32) = -1073741792, so one step lands exactly on 2^30.
        fixture::PutBig32(head, first, static_cast<std::uint32_t>(-(far - static_cast<std::int64_t>(first))));
        Bytes tail = fixture::KrzBytes(Layout::block_per_object, {{0x9402, 44, "Far"}});
        // Cuts off the 32-byte file header, so that the piece starts with the far block's own
        // length word. Its closing word stays and gives the walk a place to end.
        tail.erase(tail.begin(), tail.begin() + 32);
        SparseSource sparse(size, {{0, head}, {far, tail}});
        const QStringList expected{"Near", "Far"};

        WatchedSource watched(sparse);
        KRZFile krz;
        krz.Load("hostile.krz", watched);
        QCOMPARE(Names(krz), expected);
        QCOMPARE(krz.SizeOfFile, size);
        QVERIFY(!watched.backwards);
        const ReadSizes bounds;
        QVERIFY(watched.largest <= bounds.area);
        // One full area read plus two on-demand reads is all the load may ask for. The limit does
        // not grow with the claimed area end, so a walk that read through the 1 GiB hole would
        // fail here.
        QVERIFY(watched.total <= bounds.area + 2 * bounds.onDemand);

        // The same file on disk, sparse.
        const std::string path = dir_.filePath("HOSTILE.KRZ").toStdString();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (const auto& [at, bytes] : sparse.Pieces()) {
                out.seekp(at);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        KRZFile onDisk;
        onDisk.Load(path);
        QCOMPARE(Catalogue(onDisk), Catalogue(krz));
    }

    void extremeTotals()
    {
        const KRZFile pastFile = FromBytes(fixture::DamagedBytes(fixture::Damage::area_end_past_file));
        // SizeOfObjects comes straight from the area end, not cut to the file, so the samples
        // total goes negative when the area claims more than the file holds.
        QCOMPARE(pastFile.SizeOfObjects, 2147483647 - 36);
        QVERIFY(pastFile.SizeOfSamples < 0);
        const KRZFile negative = FromBytes(fixture::DamagedBytes(fixture::Damage::area_end_negative));
        // The result, -2147483684, does not fit in 32 bits, so the subtraction has to be done in
        // 64.
        QCOMPARE(negative.SizeOfObjects, std::int64_t{-2147483648LL} - 36);
    }

    void areaEnd_data()
    {
        QTest::addColumn<qint64>("areaEnd");
        QTest::addColumn<int>("objects");
        const qint64 fileSize = static_cast<qint64>(fixture::KrzBytes(Layout::block_per_object, fixture::ThreeObjects()).size());
        QTest::newRow("0") << qint64{0} << 0;
        QTest::newRow("35") << qint64{35} << 0;
        QTest::newRow("36") << qint64{36} << 0;
        QTest::newRow("negative") << qint64{-1} << 0;
        QTest::newRow("most negative") << qint64{-2147483647 - 1} << 0;
        QTest::newRow("beyond the file") << fileSize + 100 << 3;
        QTest::newRow("2147483647") << qint64{2147483647} << 3;
    }
    void areaEnd()
    {
        QFETCH(qint64, areaEnd);
        QFETCH(int, objects);
        Bytes bytes = fixture::KrzBytes(Layout::block_per_object, fixture::ThreeObjects(), 100);
        // The field is read back as signed: -1 is written as 0xFFFFFFFF and gives SizeOfObjects
        // -37. The samples total is then 37 bytes larger than the file.
        fixture::PutBig32(bytes, 4, static_cast<std::uint32_t>(areaEnd));
        KRZFile krz;
        krz.Load(Write("area.krz", bytes));
        QVERIFY(krz.Valid);
        QCOMPARE(krz.OBJCount, objects);
        QCOMPARE(krz.SizeOfObjects, areaEnd - 36);
        QCOMPARE(krz.SizeOfSamples, static_cast<qint64>(bytes.size()) - (areaEnd - 36));
    }

    void shortFiles_data()
    {
        QTest::addColumn<int>("length");
        // The lengths lie on or next to the edges of the format: the 4 bytes that decide Valid,
        // the area end field that follows them, the 32-byte header and the first length word.
        for (int length : {0, 3, 4, 7, 31, 32, 35, 36})
            QTest::addRow("%d bytes", length) << length;
    }
    void shortFiles()
    {
        QFETCH(int, length);
        Bytes bytes = fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects());
        bytes.resize(static_cast<std::size_t>(length));
        KRZFile krz;
        krz.Load(Write("short.krz", bytes));
        // Four bytes are enough to be valid even though the area end is cut off or points far past
        // the file. Such a file loads as an empty catalogue and does not throw.
        QCOMPARE(krz.Valid, length >= 4);
        QCOMPARE(krz.SizeOfFile, length);
        QCOMPARE(krz.OBJCount, 0);
    }

    void reloadReplacesEverything()
    {
        KRZFile krz;
        // Starts with a file that sets the flag, the objects and the totals, so that anything a
        // later load fails to reset would show.
        krz.Load(Write("three.krz", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects(), 500)));
        QVERIFY(krz.FarmFile);
        QCOMPARE(krz.OBJCount, 3);
        const std::string empty = Write("empty.krz", fixture::KrzBytes(Layout::block_per_object, {}));
        krz.Load(empty);
        QCOMPARE(krz.FileName, empty);
        QVERIFY(krz.Valid);
        QVERIFY(!krz.FarmFile);
        QCOMPARE(krz.OBJCount, 0);
        QCOMPARE(krz.SizeOfSamples, 36);
        krz.Load(Write("other.krz", fixture::DamagedBytes(fixture::Damage::not_pram)));
        QVERIFY(!krz.Valid);
        QCOMPARE(krz.OBJCount, 0);
        // With no entries left even index 1 is out of range; access is checked and throws instead
        // of returning a leftover name.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, krz.Name(1));
    }

    // No undamaged file holds more than 65,536 objects (an ObjectId has 16
    // bits): up to that many list as they are, and a 65,537th ends the walk
    // as damage, in either layout, also in a file of objects 2 bytes apart.
    void objectCountBound_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("objects"); // -1: a 1 MiB file of objects 2 bytes apart
        QTest::addColumn<int>("listed");  // entries before "(Invalid Stuff)"
        QTest::addColumn<bool>("damaged");
        for (const Layout layout : {Layout::single_block, Layout::block_per_object}) {
            const char* name = layout == Layout::single_block ? "single block" : "block per object";
            QTest::addRow("%s, 65,535", name) << layout << 65535 << 65535 << false;
            QTest::addRow("%s, 65,536", name) << layout << 65536 << 65536 << false;
            QTest::addRow("%s, 65,537", name) << layout << 65537 << 65536 << true;
        }
        // 1 MiB has room for about 524,288 objects 2 bytes apart, eight times the bound, so it is
        // the bound and not the end of the area that stops this walk.
        QTest::newRow("dense") << Layout::single_block << -1 << 65536 << true;
    }
    void objectCountBound()
    {
        QFETCH(Layout, layout);
        QFETCH(int, objects);
        QFETCH(int, listed);
        QFETCH(bool, damaged);
        Bytes bytes;
        if (objects < 0) {
            bytes = fixture::DenseBytes(1 << 20);
        } else {
            std::vector<fixture::Object> list;
            // The number part wraps every 1024 objects, so ids repeat and the type stays Program.
            // Repeated ids must be listed like any others. The names keep counting, which shows
            // exactly which object an entry came from.
            for (int i = 0; i < objects; ++i)
                list.push_back({static_cast<std::uint16_t>(0x9000 + i % 1024), 28, "N" + std::to_string(i)});
            // A last block in the area's last 36 bytes is never walked: one
            // more there keeps every object of the list walked.
            if (layout == Layout::block_per_object)
                list.push_back({0x9001, 24, "unwalked"});
            // Without the extra block, the last 28-byte object would start 4 + 28 + 4 = 36 bytes
            // before the area end, just at the limit where the walk stops, and the count would be
            // one short.
            bytes = fixture::KrzBytes(layout, list);
        }
        const KRZFile krz = FromBytes(bytes);
        QVERIFY(krz.Valid);
        // The invalid-data entry comes on top of the bound, so a damaged file reports 65,537
        // entries.
        QCOMPARE(krz.OBJCount, listed + (damaged ? 1 : 0));
        if (objects > 0) {
            QCOMPARE(krz.Name(listed), "N" + std::to_string(listed - 1));
            // For 65,536 listed objects the last is "N65535" with number 65535 % 1024 = 1023.
            QCOMPARE(krz.number(listed), (listed - 1) % 1024);
            QCOMPARE(krz.TypeName(listed), std::string("Program"));
        } else {
            QCOMPARE(krz.Name(listed), std::string());
            QCOMPARE(krz.TypeName(listed), std::string("[0]"));
            QCOMPARE(krz.number(listed), 2);
        }
        QCOMPARE(krz.Length(listed), objects > 0 ? 28 : 2);
        if (damaged) {
            QCOMPARE(krz.Name(krz.OBJCount), std::string(kInvalidStuff));
            QCOMPARE(krz.TypeName(krz.OBJCount), std::string());
            QCOMPARE(krz.number(krz.OBJCount), 0);
            QCOMPARE(krz.Length(krz.OBJCount), 0);
        }
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "no such file.krz" << "No such file or directory";
        QTest::newRow("directory") << "folder.krz" << "Is a directory";
        // Opening a FIFO for reading would wait for a writer for ever.
        QTest::newRow("fifo") << "X.KRZ" << "Not a regular file";
        QTest::newRow("device") << "/dev/null" << "Not a regular file";
    }
    void unreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(QDir(dir_.path()).mkpath("folder.krz"));
        const std::string fifo = dir_.filePath("X.KRZ").toStdString();
        // The directory outlives the row, so from the second row on the FIFO is already there and
        // EEXIST is accepted.
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
        const std::string path = name.startsWith('/') ? name.toStdString() : dir_.filePath(name).toStdString();
        KRZFile krz;
        // A good file is loaded first, outside the try block, so the checks at the end prove that
        // a failed load clears the old catalogue, and an error here cannot pass for the expected
        // one.
        krz.Load(Write("first.krz", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects())));
        try {
            krz.Load(path);
            QFAIL("Load did not throw");
        } catch (const std::system_error& e) {
            // The message has to name the path, while the reason is compared through the error
            // code's own text, which leaves the rest of the wording free.
            QVERIFY(std::string(e.what()).find(path) != std::string::npos);
            QCOMPARE(QString::fromStdString(e.code().message()), reason);
        }
        // Even when it throws, Load has already taken over the new name and dropped the old
        // contents, so the object never shows one file's name with another file's objects.
        QCOMPARE(krz.FileName, path);
        QVERIFY(!krz.Valid);
        QCOMPARE(krz.OBJCount, 0);
    }
};

// Runs the tests without an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(KrzFileTest)
#include "test_krz_file.moc"
