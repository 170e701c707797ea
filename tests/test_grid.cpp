// The grid's rows: rows of their own and runs made on demand, mixed by
// inserting and removing anywhere, read back as a plain list of texts would
// hold them, and told to the view as such.
#include "windows/toolkit/grid.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A step of a sequence: insert a row of its own, append a made run, remove rows.
struct Step {
    enum { insert, made, remove } kind;
    int at = 0;    // row (insert, remove)
    int count = 1; // rows (made, remove)
};

QString MadeText(char run, int k) { return QString("%1%2\t%3\t\tx").arg(run).arg(k).arg(k * 2); }

QStringList Texts(const Grid& grid)
{
    QStringList rows;
    for (int r = 0; r < grid.Rows(); ++r)
        rows << grid.RowText(r);
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void sequences_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        using S = Step;
        QTest::newRow("heading, placeholder, run, placeholder removed")
            << std::vector<S>{{S::insert, 0}, {S::insert, 1}, {S::made, 0, 5}, {S::remove, 1}};
        QTest::newRow("a row into the middle of a run") << std::vector<S>{{S::made, 0, 6}, {S::insert, 3}};
        QTest::newRow("rows out of the middle of a run") << std::vector<S>{{S::made, 0, 8}, {S::remove, 2, 3}};
        QTest::newRow("a removal across stretches")
            << std::vector<S>{{S::insert, 0}, {S::made, 0, 4}, {S::insert, 3}, {S::made, 0, 3}, {S::remove, 2, 5}};
        QTest::newRow("everything but the heading and the last row, then the placeholder")
            << std::vector<S>{{S::insert, 0}, {S::insert, 1}, {S::made, 0, 7}, {S::remove, 1, 7}, {S::insert, 1}, {S::remove, 2}};
        QTest::newRow("the heading removed") << std::vector<S>{{S::made, 0, 3}, {S::remove, 0}};
    }
    void sequences()
    {
        QFETCH(std::vector<Step>, steps);
        QWidget window;
        Grid grid(4, 0, &window);
        QStringList expected;
        char run = 'a';
        int own = 0;
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::insert: {
                const QString text = QString("own%1\tn\t\t%1").arg(own++);
                grid.AddItem(text, step.at);
                expected.insert(step.at, text);
                break;
            }
            case Step::made: {
                const char name = run++;
                grid.AddRows(step.count, [name](int k) { return MadeText(name, k); });
                for (int k = 0; k < step.count; ++k)
                    expected << MadeText(name, k);
                break;
            }
            case Step::remove:
                grid.RemoveItems(step.at, step.count);
                expected.remove(step.at, step.count);
                break;
            }
            QCOMPARE(Texts(grid), expected);
            QCOMPARE(grid.model()->rowCount(), std::max<int>(0, expected.size() - 1));
        }
        if (!expected.isEmpty())
            QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), expected.front().section('\t', 1, 1));
        QCOMPARE(grid.Cell(grid.Rows() - 1, 3), expected.back().section('\t', 3, 3));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, grid.Cell(grid.Rows(), 0));
    }

    // A run is one change of the view, however many rows it makes, and no
    // row text is made until one is read.
    void aRunIsOneChange()
    {
        QWidget window;
        Grid grid(4, 2, &window);
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        int made = 0;
        grid.AddRows(65537, [&made](int k) {
            ++made;
            return QString::number(k);
        });
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0].mid(1), QVariantList({1, 65537}));
        QCOMPARE(made, 0);
        QCOMPARE(grid.Rows(), 65539);
        QCOMPARE(grid.Cell(65538, 0), QString("65536"));
        QCOMPARE(made, 1);
    }
};

QTEST_MAIN(GridTest)
#include "test_grid.moc"
