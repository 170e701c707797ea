// What the sweep window shows of a sweep's progress and outcome: the list
// follows its newest line and ends with the totals in view, the task bar's
// count of files found so far goes over the session bus, and the list
// names the file that "Crawl To Disk" or "Save" wrote.
#include "sweeper/sweeper.h"
#include "test_desktop.h"
#include "test_drives.h"
#include "windows/toolkit/task_bar_count.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

#include <memory>

// The launcher entry updates a task bar would receive.
class LauncherUpdates : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<qint64, bool>> updates; // count, shown
public slots:
    void Update(const QString& application, const QVariantMap& properties)
    {
        if (application == "application://krzsweeper.desktop")
            updates.emplace_back(properties.value("count").toLongLong(), properties.value("count-visible").toBool());
    }
};

class SweepProgressTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    std::unique_ptr<TestSessionBus> bus_;
    std::unique_ptr<Sweeper> sweeper_;
    static constexpr int kFiles = 150;

private slots:
    void initTestCase()
    {
        // The program's own session bus, before anything asks for one.
        bus_ = std::make_unique<TestSessionBus>();
        if (!bus_->Address().isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().toUtf8());
        StartDrives("SAMPLES");
        for (int i = 0; i < kFiles; ++i)
            Write(QString("BANK%1/F%2.KRZ").arg(i % 3).arg(i, 3, 10, QChar('0')),
                  fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
    }
    void init()
    {
        sweeper_ = std::make_unique<Sweeper>(services_, *drives_);
        sweeper_->Load();
        sweeper_->YieldInterval = std::chrono::steady_clock::duration::zero();
        sweeper_->show();
        QVERIFY(QTest::qWaitForWindowExposed(sweeper_.get()));
    }
    void cleanup() { sweeper_.reset(); }

    // The totals are in view once the sweep is over (the list box's own
    // test shows it following its lines).
    void totalsInView()
    {
        ListBox* list = sweeper_->Controls().KRZList;
        sweeper_->EnumClick();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* last = iface->child(iface->childCount() - 1);
        QVERIFY(last->text(QAccessible::Name).startsWith("Files: 150\t"));
        QVERIFY(!last->state().offscreen);
        QVERIFY(iface->child(0)->state().offscreen);
    }

    void writtenFileNamed()
    {
        const ListBox* list = sweeper_->Controls().KRZList;
        QTemporaryDir out;
        const std::string report = QFile::encodeName(out.filePath("KRZLIST.TXT")).toStdString();
        const std::string saved = QFile::encodeName(out.filePath("SAVED \x01.TXT")).toStdString();
        services_.answers = {report, saved, out.filePath("none/X.TXT").toStdString()};
        QCOMPARE(list->accessibleDescription(), QString());
        sweeper_->ToDiskClick();
        const QString written = "Report written to " + QString::fromStdString(report);
        QCOMPARE(list->accessibleDescription(), written);
        QCOMPARE(list->toolTip(), written);
        sweeper_->SaveClick();
        const QString listed = "List saved to " + out.filePath("SAVED ?.TXT"); // as a name is shown
        QCOMPARE(list->accessibleDescription(), listed);
        QCOMPARE(list->toolTip(), listed);
        sweeper_->SaveClick(); // into a folder that is not there: the list still is where it was written
        QCOMPARE(services_.messages.size(), 1);
        QCOMPARE(list->accessibleDescription(), listed);
        sweeper_->EnumClick();
        QCOMPARE(list->accessibleDescription(), QString());
        QCOMPARE(list->toolTip(), QString());
    }

    // The count of files found so far, as a task bar reads it, then gone
    // when the sweep ends.
    void taskBarCount()
    {
        if (bus_->Address().isEmpty())
            QSKIP("no session bus (dbus-daemon)");
        QDBusConnection taskBar = QDBusConnection::connectToBus(bus_->Address(), "task bar");
        LauncherUpdates received;
        QVERIFY(taskBar.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &received,
                                SLOT(Update(QString, QVariantMap))));
        auto* count = sweeper_->findChild<TaskBarCount*>();
        QVERIFY(count);
        count->SetInterval(0); // every time events are processed
        sweeper_->EnumClick();
        QTRY_VERIFY(!received.updates.empty() && !received.updates.back().second);
        QVERIFY(received.updates.size() > 2);
        for (std::size_t i = 1; i + 1 < received.updates.size(); ++i) {
            QVERIFY(received.updates[i].first > received.updates[i - 1].first);
            QVERIFY(received.updates[i].second);
        }
        QCOMPARE(received.updates.back().first, qint64(kFiles));
        QDBusConnection::disconnectFromBus("task bar");
    }
};

QTEST_MAIN(SweepProgressTest)
#include "test_sweep_progress.moc"
