// The object walk and the catalogue: both layouts, damage, reloads, file errors.
#include "krz/krz_file.h"
#include "krz_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <system_error>

using fixture::Bytes;
using fixture::Layout;

namespace {

KRZFile FromBytes(const Bytes& bytes)
{
    KRZFile krz;
    krz.LoadFromBytes("mem.krz", bytes, static_cast<std::int64_t>(bytes.size()));
    return krz;
}

QStringList Names(const KRZFile& krz)
{
    QStringList names;
    for (int i = 1; i <= krz.OBJCount; ++i)
        names << QString::fromLatin1(krz.Name(i).c_str());
    return names;
}

} // namespace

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
        QCOMPARE(krz.number(2), 5);
        QCOMPARE(krz.Length(2), 60);
    }

    void blockPerObjectExample()
    {
        const Bytes bytes = fixture::KrzBytes(Layout::block_per_object, {{0x9001, 44, "One"}, {0x9402, 48, "Two"}});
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
        QCOMPARE(Names(krz), QStringList({"A"}));
    }

    void names()
    {
        const KRZFile krz = FromBytes(fixture::KrzBytes(
            Layout::single_block, {{0x9001, 40, "ABCDEFGHIJKLMNOPQRSTUV"}, {0x9002, 40, ""}, {0x9003, 40, "\xE9t\xE9"}}));
        QCOMPARE(krz.OBJCount, 3);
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
        QCOMPARE(krz.SizeOfSamples, 1000);
    }

    void samplesCountHeaderAndClosingWord()
    {
        const Bytes bytes = fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "a"}, {0x9002, 60, "b"}}, 860);
        const KRZFile krz = FromBytes(bytes);
        QCOMPARE(krz.SizeOfFile, 1000);
        QCOMPARE(krz.SizeOfObjects, 104);
        QCOMPARE(krz.SizeOfSamples, 896);
    }

    void damage_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("names");
        using fixture::Damage;
        const QString bad = "(Invalid Stuff)";
        const auto row = [](Damage d) -> QTestData& { return QTest::newRow(fixture::DamageName(d)) << static_cast<int>(d); };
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
        if (!valid) {
            QCOMPARE(krz.SizeOfObjects, 0);
            QCOMPARE(krz.SizeOfSamples, 0);
        }
    }

    void extremeTotals()
    {
        const KRZFile pastFile = FromBytes(fixture::DamagedBytes(fixture::Damage::area_end_past_file));
        QCOMPARE(pastFile.SizeOfObjects, 2147483647 - 36);
        QVERIFY(pastFile.SizeOfSamples < 0);
        const KRZFile negative = FromBytes(fixture::DamagedBytes(fixture::Damage::area_end_negative));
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
        QCOMPARE(krz.Valid, length >= 4);
        QCOMPARE(krz.SizeOfFile, length);
        QCOMPARE(krz.OBJCount, 0);
    }

    void reloadReplacesEverything()
    {
        KRZFile krz;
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
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, krz.Name(1));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "no such file.krz";
        QTest::newRow("directory") << "folder.krz";
    }
    void unreadableFiles()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(dir_.path()).mkpath("folder.krz"));
        const std::string path = dir_.filePath(name).toStdString();
        KRZFile krz;
        krz.Load(Write("first.krz", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects())));
        try {
            krz.Load(path);
            QFAIL("Load did not throw");
        } catch (const std::system_error& e) {
            QVERIFY(std::string(e.what()).find(path) != std::string::npos);
        }
        QCOMPARE(krz.FileName, path);
        QVERIFY(!krz.Valid);
        QCOMPARE(krz.OBJCount, 0);
    }
};

QTEST_APPLESS_MAIN(KrzFileTest)
#include "test_krz_file.moc"
