// Size texts: the byte, kilobyte and megabyte forms, cut down, never rounded up.
#include "text/size_text.h"

#include <QtTest>

// Checks Bkm by a table of counts around each change of unit, then against integer arithmetic over
// the kilobyte range, and checks Round1 and Round2, which cut a value to one and two decimals,
// directly. The tests share no state.
class SizeTextTest : public QObject {
    Q_OBJECT
private slots:
    void bkm_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Negative counts stay in bytes whatever their size. 10485 bytes past 1 Meg is 0.00999
        // Meg, so no decimals show, while 104858 is just over 0.1. The largest qint64 would round
        // up to 2^63 as a double, yet its text must still end in .99.
        const std::pair<qint64, const char*> rows[] = {
            {0, "0 bytes"},          {1, "1 bytes"},           {1023, "1023 bytes"},
            {1024, "1K"},            {1025, "1K"},             {1535, "1.4K"},
            {1536, "1.5K"},          {10239, "9.9K"},          {102400, "100K"},
            {1048575, "1023.9K"},    {1048576, "1 Meg"},       {1500000, "1.43 Meg"},
            {1572864, "1.5 Meg"},    {52428800, "50 Meg"},     {2147483647, "2047.99 Meg"},
            {-200, "-200 bytes"},    {-2147483648LL, "-2147483648 bytes"},
            {1048576 + 10485, "1 Meg"}, {1048576 + 104858, "1.1 Meg"}, // just below and at 0.01 and 0.1
            {1048576 + 10486 * 5, "1.05 Meg"},
            {4LL * 1024 * 1024 * 1024, "4096 Meg"},
            {std::numeric_limits<qint64>::max(), "8796093022207.99 Meg"},
        };
        // The casts to the column's exact type matter, since QTest checks streamed types against
        // addColumn.
        for (const auto& [count, text] : rows)
            QTest::addRow("%lld", static_cast<long long>(count)) << count << QString(text);
    }
    void bkm()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(Bkm(count)), text);
    }

    // The cut-down values are exact for every 32-bit count, including the
    // ones where a floating-point product lands just below a whole number.
    void exactAgainstIntegerFormula()
    {
        // 7 shares no factor with 1024, so the steps reach every remainder of a kilobyte.
        for (std::int64_t n = 1024; n < 1048576; n += 7) {
            // Integer division cuts: 1535 gives 15350 / 1024 = 14, hence "1.4K".
            const std::int64_t tenths = n * 10 / 1024;
            QCOMPARE(QString::fromStdString(Bkm(n)),
                     (tenths % 10 ? QString("%1.%2K").arg(tenths / 10).arg(tenths % 10) : QString("%1K").arg(tenths / 10)));
        }
    }

    void separator()
    {
        QCOMPARE(QString::fromStdString(Bkm(1536, ",")), QString("1,5K"));
        QCOMPARE(QString::fromStdString(Bkm(1500000, ",")), QString("1,43 Meg"));
        // A whole value has no decimals, so no separator either.
        QCOMPARE(QString::fromStdString(Bkm(1048576, ",")), QString("1 Meg"));
    }

    void rounding()
    {
        // 1535 / 1024 is about 1.499, which rounding to nearest would make 1.5.
        QCOMPARE(Round1(1535.0 / 1024), 1.4);
        QCOMPARE(Round2(1500000.0 / 1048576), 1.43);
        QCOMPARE(Round1(2.0), 2.0);
    }
};

QTEST_APPLESS_MAIN(SizeTextTest)
#include "test_size_text.moc"
