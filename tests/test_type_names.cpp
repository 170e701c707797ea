// Object identifiers, type names, number conversions and byte order.
#include "krz/byte_order.h"
#include "krz/krz_file.h"

#include <QtTest>

// Checks how a 16-bit object identifier splits into a type code and a number, and how that pair
// becomes a displayed name and number. The identifier test chains the two steps, because
// KRZConvert takes the outputs of ExtractTypeID and rewrites the number in place. The two number
// conversions are also tested alone at the edges of their ranges, and the big-endian readers and
// byte swaps with values that exercise the sign bit.
class TypeNamesTest : public QObject {
    Q_OBJECT
private slots:
    void identifiers_data()
    {
        QTest::addColumn<int>("objectId");
        QTest::addColumn<int>("typeCode");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<int>("displayed");
        QTest::newRow("program 1") << 0x9001 << 144 << "Program" << 1;
        // From code 128 up, the type is the high byte with its two lowest bits cleared, and the
        // number has ten bits: 0x96 gives 0x94 = 148, and 0x9605 & 0x3FF = 517.
        QTest::newRow("keymap drops low bits") << 0x9605 << 148 << "Keymap" << 517;
        QTest::newRow("unnamed 0x80") << 0x8000 << 128 << "[80]" << 0;
        QTest::newRow("all bits set") << 0xFFFF << 252 << "[FC]" << 1023;
        QTest::newRow("master table") << 0x6410 << 100 << "Master Table" << 16;
        // Shares code 100 with the row above, so here the name depends on the number too.
        QTest::newRow("macro") << 0x6411 << 100 << "Macro" << 17;
        QTest::newRow("unnamed 0x65") << 0x6500 << 101 << "[65]" << 0;
        QTest::newRow("code 0") << 0x0007 << 0 << "[0]" << 7;
        QTest::newRow("sample") << 0x9801 << 152 << "Sample" << 1;
        QTest::newRow("setup") << 0x9C02 << 156 << "Setup" << 2;
        QTest::newRow("marge") << 0xA003 << 160 << "Marge" << 3;
        // Below code 128 the bytes split evenly: type 0x71 = 113, number 0x30 = 48, which is then
        // displayed as 200.
        QTest::newRow("effect converted") << 0x7130 << 113 << "Effect" << 200;
        QTest::newRow("song converted") << 0x7060 << 112 << "Song" << 200;
        QTest::newRow("intonation") << 0x674C << 103 << "Intonation" << 100;
        QTest::newRow("velocity") << 0x685F << 104 << "Velocity" << 119;
        QTest::newRow("pressure") << 0x69FF << 105 << "Pressure" << 919;
        QTest::newRow("fun proc") << 0x7305 << 115 << "FUN Proc" << 5;
    }
    void identifiers()
    {
        QFETCH(int, objectId);
        QFETCH(int, typeCode);
        QFETCH(QString, typeName);
        QFETCH(int, displayed);
        std::int16_t type = -1;
        std::int16_t number = -1;
        KRZFile::ExtractTypeID(static_cast<std::int16_t>(objectId), type, number);
        QCOMPARE(type, typeCode);
        // Identifiers from 0x8000 up are negative as int16_t, so sign extension must not leak into
        // the number.
        QVERIFY(number >= 0);
        std::string name;
        KRZFile::KRZConvert(type, number, name);
        QCOMPARE(QString::fromStdString(name), typeName);
        QCOMPARE(number, displayed);
    }

    void conversions_data()
    {
        QTest::addColumn<bool>("effect");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        // Numbers up to 37 stay; after that, runs of ten start at successive hundreds. For 255:
        // 255 - 38 = 217, so run 21, offset 7, giving 2200 + 7.
        const int effect[][2] = {{5, 5}, {37, 37}, {38, 100}, {47, 109}, {48, 200}, {57, 209}, {58, 300}, {255, 2207}};
        for (const auto& row : effect)
            QTest::addRow("48: %d", row[0]) << true << row[0] << row[1];
        // Here the runs hold twenty and start at 76: 255 - 76 = 179, so run 8, offset 19, giving
        // 900 + 19.
        const int song[][2] = {{75, 75}, {76, 100}, {95, 119}, {96, 200}, {115, 219}, {116, 300}, {255, 919}};
        for (const auto& row : song)
            QTest::addRow("96: %d", row[0]) << false << row[0] << row[1];
    }
    void conversions()
    {
        QFETCH(bool, effect);
        QFETCH(int, in);
        QFETCH(int, out);
        const auto n = static_cast<std::int16_t>(in);
        QCOMPARE(effect ? KRZFile::Convert48(n) : KRZFile::Convert96(n), out);
    }

    void byteOrder()
    {
        const struct {
            std::uint8_t bytes[2];
            int value;
        } pairs[] = {{{0x12, 0x34}, 4660}, {{0xFF, 0x80}, -128}, {{0x80, 0x00}, -32768}, {{0xFF, 0xFF}, -1}};
        for (const auto& pair : pairs)
            QCOMPARE(ReadBig16(pair.bytes), pair.value);
        // The result is signed: 0xFFFFFF98 is -(0x68) = -104.
        const std::uint8_t length[] = {0xFF, 0xFF, 0xFF, 0x98};
        QCOMPARE(ReadBig32(length), -104);
        QCOMPARE(SwapBytes16(static_cast<std::int16_t>(0x0080)), static_cast<std::int16_t>(-32768));
        QCOMPARE(SwapBytes32(0x78563412), 0x12345678);
        QCOMPARE(SwapBytes32(0x00000080), static_cast<std::int32_t>(0x80000000u));
    }
};

QTEST_APPLESS_MAIN(TypeNamesTest)
#include "test_type_names.moc"
