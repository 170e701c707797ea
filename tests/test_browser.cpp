// The browser window end to end on temporary drives: start-up, navigation,
// file selection and the object grid.
#include "archive/archive_writer.h"
#include "browser/form1.h"
#include "failing_allocations.h"
#include "krz_fixture.h"
#include "platform/path_rules.h"
#include "test_drives.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using fixture::Layout;

namespace {

// A row's text is its four cells joined by tabs, so each expected row below holds exactly three
// tabs.
const QString kHeading = "ID\tName\tType\tSize";
// The four cells of the placeholder row: an empty ID, "(Nothing)" as the name, an empty type and
// the size 0.
const QString kPlaceholder = "\t(Nothing)\t\t0";

// Row 0 is the heading, so an expected list starts with kHeading and a file of one object gives
// two entries.
QStringList Rows(const Form1& form)
{
    QStringList rows;
    for (int r = 0; r < form.Controls().OBJGrid->Rows(); ++r)
        rows << form.Controls().OBJGrid->RowText(r);
    return rows;
}

// The focus announcements made to assistive technology, by control.
std::vector<QPointer<QObject>>& Announced()
{
    // The handler that fills this list is a plain function with no test object to write to, so the
    // record is static and lasts for the whole run. A user must clear it first. QPointer turns
    // null when its object is deleted, so a late check never touches a dead control.
    static std::vector<QPointer<QObject>> announced;
    return announced;
}

// Installed with QAccessible::installUpdateHandler, which takes a plain function pointer. While it
// is installed the events come here, and those of other types than Focus are dropped.
void RecordFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        Announced().emplace_back(event->object());
}

// Every accessible object below `iface` that says it has the focus.
void CollectFocused(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& focused)
{
    // The state is asked of the interface itself, so this finds what a screen reader would read
    // from the tree, apart from what was announced as an event.
    if (iface->state().focused)
        focused.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            CollectFocused(child, focused);
}

// "@" stands for the first drive's root, "&" for the second's.
QString Placed(QString text, const QString& first, const QString& second)
{
    // The text is taken by value, so replacing in place leaves the caller's string alone. Both
    // marks stand for a root without a trailing slash: "@/sub" becomes the first root followed by
    // "/sub".
    return text.replace("@", first).replace("&", second);
}

} // namespace

// QObject has to be the first base for moc. The drives, the services and their recorded messages
// come from TestDrives. init() builds a new drive and window for each test function and for each
// row of a data-driven one, so no test sees the files or messages of another through them.
class BrowserTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    // The window is handed services_ and *drives_ from the base class. As a member of the derived
    // class it is destroyed before them. Tests that add a volume and want it in the drive list
    // from the start make the window anew.
    std::unique_ptr<Form1> form_;

    // Does what a click on a file does: makes the row current, then calls FileClick(). The name
    // must match the listed one exactly, case included. A file written after the list was filled
    // must first be listed, which the tests do by setting the path of Dir again.
    void Select(const QString& name)
    {
        const FileList* list = form_->Controls().File;
        for (int i = 0; i < list->ListCount(); ++i)
            if (QString::fromStdString(list->List(i)) == name) {
                form_->Controls().File->setCurrentRow(i);
                form_->FileClick();
                return;
            }
        // QFAIL marks the test as failed but returns from this helper alone, so the calling test
        // function runs on to its own checks.
        QFAIL(qPrintable("not listed: " + name));
    }

private slots:
    void init()
    {
        // The order matters: the drive exists before it becomes the working directory, the files
        // are written before the window lists them, and the drives are read before the window is
        // made from them.
        OfferDrive("DISK");
        // The lists start on the working directory, so this is what makes the window open on the
        // test drive; startUp() checks it.
        QDir::setCurrent(drive_->path());
        using fixture::Object;
        // With no objects the file is 36 bytes long, and the sizes expected in selections_data()
        // build on that number.
        Write("EMPTY.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        Write("ONE.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}}));
        Write("THREE.KRZ", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects()));
        Write("NOTK2.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        // Three good objects and a fourth whose size field has its top bit set, which reads as
        // negative in a signed 16-bit field. The reader has to stop there and still list the three
        // before it.
        Write("DAMAGED.KRZ", [] {
            auto objects = fixture::ThreeObjects();
            objects.push_back({0x9803, 40, "Delta"});
            auto bytes = fixture::KrzBytes(Layout::single_block, objects);
            fixture::PutBig16(bytes, fixture::SizeFieldOffset(Layout::single_block, objects, 3), 0x8001); // negative
            return bytes;
        }());
        // The two objects take 2 * 148 + 4 = 300 bytes, and with the 36 bytes of an empty file
        // that makes 336. Adding 2048 - 336 = 1712 bytes brings the file to exactly 2048, which
        // shows as "2K".
        Write("SIZES.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 148, "a"}, {0x9002, 148, "b"}}, 2048 - 336));
        auto negative = fixture::KrzBytes(Layout::block_per_object, {{0x9001, 40, "n"}});
        // The 32-bit field at offset 4 is made to point past the end of the file. The file has 80
        // bytes, so the field gets 80 + 200 + 36 = 316; less 36 that gives 280 bytes of objects,
        // and 80 - 280 leaves -200 for the samples.
        fixture::PutBig32(negative, 4, static_cast<std::uint32_t>(negative.size() + 200 + 36));
        Write("NEGATIVE.KRZ", negative);
        Write("GONE.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        ReadDrives();
        form_ = std::make_unique<Form1>(services_, *drives_, [] {});
        form_->Load();
        form_->show();
    }
    // The window goes before the drives and services it was given. The working directory is then
    // moved off the test drive, so that the process is not left in a directory that is about to be
    // removed.
    void cleanup()
    {
        form_.reset();
        QDir::setCurrent(QDir::tempPath());
    }

    void startUp()
    {
        const Grid* grid = form_->Controls().OBJGrid;
        // Before any file is chosen the grid has the heading and two more rows. A load that finds
        // nothing to list leaves two rows in all, as selections_data() expects.
        QCOMPARE(grid->Rows(), 3);
        QCOMPARE(grid->RowText(0), kHeading);
        QCOMPARE(grid->FixedRows(), 1);
        // These are doubles, which QCOMPARE compares with a small tolerance, so fractional
        // positions such as 3628.5 below do not depend on the last bit.
        QCOMPARE(grid->ColWidth(0), 400.0);
        QCOMPARE(grid->ColWidth(1), 2000.0);
        QCOMPARE(grid->ColWidth(2), 900.0);
        // init() has already shown the window, so a false here means that the grid itself is
        // hidden and not just that its parent is.
        QVERIFY(!grid->isVisible());

        const Form1Controls& c = form_->Controls();
        QCOMPARE(c.splashpic->Left(), 4056.0);
        QCOMPARE(c.splashpic->Top(), 840.0);
        QCOMPARE(c.Label1->Left(), 3628.5);
        QCOMPARE(c.Label1->Top(), 2393.0);
        QCOMPARE(c.Label3->Left(), 4618.5);
        QCOMPARE(c.Label3->Top(), 2893.0);
        QCOMPARE(c.Image1->Left(), 5028.0);
        QCOMPARE(c.Image1->Top(), 3720.0);
        QCOMPARE(c.Label2->Left(), 4408.5);
        QCOMPARE(c.Label2->Top(), 4745.0);

        // The lists start on the working directory of the drive.
        QCOMPARE(QString::fromStdString(c.Dir->Path()), drive_->path());
        QCOMPARE(QString::fromStdString(c.File->Path()), drive_->path());
    }

    // Each row selects its files in order in one window and gives the state after the last of
    // them. A row with two files therefore checks what the second load does to the results of the
    // first.
    void selections_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("gridVisible");
        QTest::addColumn<QStringList>("labels"); // Ocount, FileSZ, ObjectsSZ, SamplesSZ
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        const QString notK2 = " is not a K2000 File!";
        // A valid file without objects still brings up the grid, with the placeholder row. The
        // samples size is the file size less the objects size, here 36 - 0.
        QTest::newRow("empty K2000 file") << QStringList{"EMPTY.KRZ"} << true
                                          << QStringList{"0 Objects", "File size: 36 bytes", "Objects: 0 bytes", "Samples: 36 bytes"}
                                          << QStringList{kHeading, kPlaceholder} << QStringList{};
        // One object of 40 bytes takes 40 + 4 = 44 bytes, and the file has 44 + 36 = 80. The size
        // column shows the object's own 40.
        QTest::newRow("one object") << QStringList{"ONE.KRZ"} << true
                                    << QStringList{"1 Objects", "File size: 80 bytes", "Objects: 44 bytes", "Samples: 36 bytes"}
                                    << QStringList{kHeading, "1\tPiano\tProgram\t40"} << QStringList{};
        // The second file has fewer objects than the first, so a row left over from THREE.KRZ
        // would show up here.
        QTest::newRow("three then one") << QStringList{"THREE.KRZ", "ONE.KRZ"} << true
                                        << QStringList{"1 Objects", "File size: 80 bytes", "Objects: 44 bytes", "Samples: 36 bytes"}
                                        << QStringList{kHeading, "1\tPiano\tProgram\t40"} << QStringList{};
        // The grid has not been shown yet and a refused file does not show it, though its rows are
        // already reset to the placeholder.
        QTest::newRow("not K2000 first") << QStringList{"NOTK2.KRZ"} << false
                                         << QStringList{"Not a K2000 File!", "", "", ""}
                                         << QStringList{kHeading, kPlaceholder} << QStringList{"@NOTK2.KRZ" + notK2};
        // Once a good file has shown the grid, a refused one leaves it visible but empties it, and
        // clears the three size labels.
        QTest::newRow("not K2000 after K2000") << QStringList{"THREE.KRZ", "NOTK2.KRZ"} << true
                                               << QStringList{"Not a K2000 File!", "", "", ""}
                                               << QStringList{kHeading, kPlaceholder} << QStringList{"@NOTK2.KRZ" + notK2};
        // The object that cannot be read counts as one of the four and gets a row of its own. The
        // sizes are not affected: 40 + 48 + 60 + 40 + 4 = 192 bytes of objects, and 192 + 36 = 228
        // for the file.
        QTest::newRow("damaged area") << QStringList{"DAMAGED.KRZ"} << true
                                      << QStringList{"4 Objects", "File size: 228 bytes", "Objects: 192 bytes", "Samples: 36 bytes"}
                                      << QStringList{kHeading, "1\tAlpha\tProgram\t40", "1\tBeta\tKeymap\t48",
                                                     "1\tGamma\tSample\t60", "0\t(Invalid Stuff)\t\t0"}
                                      << QStringList{};
        // Sizes below 1024 are given in bytes and larger ones in K: 300 stays "300 bytes", 2048 is
        // "2K" without a decimal, and 2048 - 300 = 1748 is 1748 / 1024 = 1.707, shown as "1.7K".
        QTest::newRow("size texts") << QStringList{"SIZES.KRZ"} << true
                                    << QStringList{"2 Objects", "File size: 2K", "Objects: 300 bytes", "Samples: 1.7K"}
                                    << QStringList{kHeading, "1\ta\tProgram\t148", "2\tb\tProgram\t148"} << QStringList{};
        // A negative samples size is shown as it is, in bytes, and raises no message; the one
        // object is listed as usual.
        QTest::newRow("negative samples") << QStringList{"NEGATIVE.KRZ"} << true
                                          << QStringList{"1 Objects", "File size: 80 bytes", "Objects: 280 bytes", "Samples: -200 bytes"}
                                          << QStringList{kHeading, "1\tn\tProgram\t40"} << QStringList{};
        // A file that cannot be opened clears all four labels, the count among them, where a file
        // of the wrong kind leaves its own text in the count.
        QTest::newRow("unreadable after K2000") << QStringList{"THREE.KRZ", "GONE.KRZ"} << true
                                                << QStringList{"", "", "", ""} << QStringList{kHeading, kPlaceholder}
                                                << QStringList{"Cannot read @GONE.KRZ: No such file or directory"};
    }
    void selections()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, gridVisible);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        QFile::remove(Path("GONE.KRZ")); // listed, then removed: it cannot be opened
        for (const QString& file : files)
            Select(file);
        const Form1Controls& c = form_->Controls();
        // The label names the file chosen last even if it was refused or could not be read.
        QCOMPARE(c.FileName->Caption(), Path(files.last()));
        QCOMPARE(QStringList({c.Ocount->Caption(), c.FileSZ->Caption(), c.ObjectsSZ->Caption(), c.SamplesSZ->Caption()}),
                 labels);
        QCOMPARE(Rows(*form_), rows);
        QCOMPARE(c.OBJGrid->isVisible(), gridVisible);
        // Here "@" stands for the drive's root with the slash after it, unlike in Placed(). QFETCH
        // made a local copy, so the test table is not changed.
        for (QString& message : messages)
            message.replace("@", drive_->path() + "/");
        QCOMPARE(services_.messages, messages);
        // Back to idle on every path.
        QVERIFY(c.InvokeSweeper->isEnabled());
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
    }

    // Cells are separated by tabs, so a tab inside a name would shift the type and size by one
    // column. The tab, the 0x07 and the 0x7F byte each come out as one space.
    void controlBytesInNamesKeepFourCells()
    {
        Write("CONTROL.KRZ", fixture::KrzBytes(Layout::single_block,
                                               {{0x9001, 40, "Tab\tName"}, {0x9002, 40, "Bell\x07"}, {0x9003, 40, "Del\x7F!"}}));
        form_->Controls().Dir->SetPath(drive_->path().toStdString()); // list the new file
        Select("CONTROL.KRZ");
        const Grid* grid = form_->Controls().OBJGrid;
        QCOMPARE(Rows(*form_), QStringList({kHeading, "1\tTab Name\tProgram\t40", "2\tBell \tProgram\t40",
                                            "3\tDel !\tProgram\t40"}));
        for (int r = 1; r < grid->Rows(); ++r)
            QCOMPARE(grid->RowText(r).count('\t'), 3);
    }

    // A path too long for FileName shows its end, the file name; the text,
    // the tooltip and what assistive technology reads keep the whole path.
    void fileNameLabelShowsTheEndOfALongPath()
    {
        Select("ONE.KRZ");
        Label* label = form_->Controls().FileName;
        QCOMPARE(label->ShownText(), Path("ONE.KRZ")); // a short one whole

        // Two long folder names make the path wider than the label, whose width is fixed, while
        // the file name at the end stays short.
        QDir(drive_->path()).mkpath("a rather long directory name/and another long one below it");
        const QString name = "a rather long directory name/and another long one below it/ONE.KRZ";
        QFile::copy(Path("ONE.KRZ"), Path(name));
        form_->Controls().Dir->SetPath(QFileInfo(Path(name)).path().toStdString());
        Select("ONE.KRZ");
        QCOMPARE(label->Caption(), Path(name));
        QCOMPARE(label->toolTip(), Path(name));
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), Path(name));
        QCOMPARE(label->Width(), 3132.0); // the label keeps its size
        const QString shown = label->ShownText();
        // The text is cut at the front: it starts with an ellipsis (U+2026) and keeps the end of
        // the path. The next check makes sure that what is left really fits the label.
        QVERIFY2(shown.startsWith(QChar(0x2026)) && shown.endsWith("one below it/ONE.KRZ"), qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());

        // The text keeps clear of the box's left edge.
        const QImage drawn = label->grab().toImage();
        // Finds the leftmost dark pixel of the label as drawn. Starting from the image's width
        // means that a label with no dark pixel at all fails the upper bound below.
        int left = drawn.width();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qGray(drawn.pixel(x, y)) < 128)
                    left = std::min(left, x);
        QVERIFY2(left >= 2 && left < 10, qPrintable(QString::number(left)));
    }

    // A load changes the grid's rows while the file list has the focus:
    // only the file list tells assistive technology of a focus, and only it
    // says it has the focus.
    void focusIsAnnouncedForTheFocusedControlOnly()
    {
        QAccessible::installUpdateHandler(&RecordFocus);
        // Qt sends accessibility updates only while accessibility is active, and a test run has no
        // screen reader to turn it on. Without this the record could stay empty and the check on
        // it would prove nothing.
        QAccessible::setActive(true);
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        FileList* list = form_->Controls().File;
        list->setFocus();
        // Drops what was recorded while the window was activated and the focus moved to the list,
        // so that just the events of the loads below are judged.
        Announced().clear();
        Select("THREE.KRZ");
        Select("ONE.KRZ");
        QTest::keyClick(list, Qt::Key_Home); // to EMPTY.KRZ, as a user goes through the files
        Select("DAMAGED.KRZ");
        // The handler is global to the process. It is taken out before the checks, since a failing
        // one returns from the function at once.
        QAccessible::installUpdateHandler(nullptr);
        for (const QPointer<QObject>& object : Announced())
            QVERIFY2(object == list, qPrintable(object ? object->objectName() : QString("a deleted object")));

        QCoreApplication::processEvents();
        std::vector<QAccessibleInterface*> focused;
        CollectFocused(QAccessible::queryAccessibleInterface(form_.get()), focused);
        // Without this the loop below would pass on an empty list, that is, if nothing at all
        // claimed the focus.
        QVERIFY(!focused.empty());
        for (QAccessibleInterface* iface : focused) {
            // The focus may be reported by the list itself or by one of its rows, whose parent
            // interface is the list.
            const bool inList = iface->object() == list || (iface->parent() && iface->parent()->object() == list);
            QVERIFY2(inList, qPrintable(iface->text(QAccessible::Name) + " in " + iface->parent()->text(QAccessible::Name)));
        }
    }

    void prepareGridRemovesTheRowsInOneChange()
    {
        // 2000 small objects give a grid of 2001 rows with the heading. Removing them one at a
        // time would send some 2000 signals instead of the two expected below.
        std::vector<fixture::Object> objects(2000, {0x9001, 24, "x"});
        Write("MANY.KRZ", fixture::KrzBytes(Layout::single_block, objects));
        form_->Controls().Dir->SetPath(drive_->path().toStdString());
        Select("MANY.KRZ");
        const QAbstractItemModel* model = form_->Controls().OBJGrid->model();
        // The spies are made after the load, so they count the changes made by PrepareGrid()
        // alone.
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        form_->PrepareGrid();
        // Rows 1 .. 1999 go at once, then the former last row after the
        // placeholder went in above it (model rows count below the heading).
        QCOMPARE(removed.size(), 2);
        // The signal's arguments are the parent index, the first row and the last row; mid(1)
        // skips the parent. Rows 0 to 1998 are 1999 of the 2000 model rows, so one stays until the
        // placeholder is in.
        QCOMPARE(removed[0].mid(1), QVariantList({0, 1998}));
        QCOMPARE(removed[1].mid(1), QVariantList({1, 1}));
        // A model reset would also empty the grid, but views then forget their state; the change
        // has to go through row removals.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(Rows(*form_), QStringList({kHeading, kPlaceholder}));
    }

    // A file of objects 2 bytes apart lists its first 65,536 and then
    // "(Invalid Stuff)"; the rows are made from the catalogue as they are read.
    void denseFile()
    {
        Write("DENSE.KRZ", fixture::DenseBytes(4 << 20));
        form_->Controls().Dir->SetPath(drive_->path().toStdString());
        Select("DENSE.KRZ");
        const Grid* grid = form_->Controls().OBJGrid;
        // The count includes the closing "(Invalid Stuff)" row: 65,536 + 1 = 65,537. The heading
        // brings the grid to 65,538 rows.
        QCOMPARE(form_->Controls().Ocount->Caption(), QString("65537 Objects"));
        QCOMPARE(grid->Rows(), 65538);
        QCOMPARE(grid->RowText(1), QString("2\t\t[0]\t2"));
        QCOMPARE(grid->RowText(65536), QString("2\t\t[0]\t2"));
        QCOMPARE(grid->RowText(65537), QString("0\t(Invalid Stuff)\t\t0"));
        // The same cell asked of the model directly: model rows start below the heading, so grid
        // row 65537 is model row 65536, and column 1 is the name.
        QCOMPARE(grid->model()->data(grid->model()->index(65536, 1)).toString(), QString("(Invalid Stuff)"));
        Select("ONE.KRZ");
        QCOMPARE(Rows(*form_), QStringList({kHeading, "1\tPiano\tProgram\t40"}));
    }

    // Memory that runs out while a file is read ends that load with a
    // message naming the file; the window goes on and reads it later.
    void outOfMemoryEndsTheLoad()
    {
        Write("DENSE.KRZ", fixture::DenseBytes(4 << 20));
        form_->Controls().Dir->SetPath(drive_->path().toStdString());
        // A good load comes first, so that the checks below tell labels and rows that were cleared
        // from ones that were never filled.
        Select("ONE.KRZ");
        {
            // The block ends the life of this object before the checks, which build strings and
            // need memory themselves, and before the second reading of the same file.
            const FailingAllocations failing(256 << 10);
            Select("DENSE.KRZ");
        }
        const Form1Controls& c = form_->Controls();
        QCOMPARE(services_.messages, QStringList{"Cannot read " + Path("DENSE.KRZ") + ": out of memory"});
        // The window ends up as it does after a file that cannot be opened: placeholder row, empty
        // labels, button enabled and normal cursor.
        QCOMPARE(Rows(*form_), QStringList({kHeading, kPlaceholder}));
        QCOMPARE(c.Ocount->Caption(), QString());
        QCOMPARE(c.FileSZ->Caption(), QString());
        QVERIFY(c.InvokeSweeper->isEnabled());
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        // The same file in the same window now loads in full, so the failed attempt left nothing
        // behind that stops a later one.
        Select("DENSE.KRZ");
        QCOMPARE(c.Ocount->Caption(), QString("65537 Objects"));
    }

private:
    // Two drives, a folder with a .KRZ file, a K2000 file named otherwise
    // and a FIFO; the window made anew so that its drive list has both drives.
    void MakeOpenPathTree(QTemporaryDir& other)
    {
        QDir(drive_->path()).mkpath("sub/deeper");
        Write("sub/A.KRZ", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}}));
        Write("sub/piano.bin", fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}}));
        Write("sub/notes.txt", {});
        // The FIFO has the .KRZ ending, so it must be told apart by its type and not its name.
        // Opening a FIFO for reading waits until someone writes to it, so a window that simply
        // opened it would hang.
        QVERIFY(::mkfifo(Path("fifo.KRZ").toLocal8Bit().constData(), 0600) == 0);
        fixture::WriteFile(other.filePath("B.KRZ").toStdString(), fixture::KrzBytes(Layout::single_block, {}));
        services_.volumes.push_back({other.path().toStdString(), "OTHER"});
        drives_->Refresh();
        // The old window is destroyed before the new one is made. The new one fills its drive list
        // after Refresh(), so both drives are in it.
        form_.reset();
        form_ = std::make_unique<Form1>(services_, *drives_, [] {});
        form_->Load();
        form_->show();
    }

    // Checks the state shared by the openPath and drop tests. The directory is expected in both
    // lists, and an empty count means that no file has been loaded, in which case the grid must
    // still be hidden.
    void CheckShown(const QString& drive, const QString& dir, const QString& selected, const QString& label,
                    const QString& count)
    {
        const Form1Controls& c = form_->Controls();
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), drive);
        QCOMPARE(QString::fromStdString(c.Dir->Path()), dir);
        QCOMPARE(QString::fromStdString(c.File->Path()), dir);
        QCOMPARE(QString::fromStdString(c.File->FileName()), selected);
        QCOMPARE(c.FileName->Caption(), label);
        QCOMPARE(c.Ocount->Caption(), count);
        QCOMPARE(c.OBJGrid->isVisible(), !count.isEmpty());
        QVERIFY(c.InvokeSweeper->isEnabled());
    }

private slots:
    void openPath_data()
    {
        QTest::addColumn<QString>("path"); // relative ones to the working directory, the first drive's root
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("a .KRZ file") << "sub/A.KRZ" << "@ [DISK]" << "@/sub" << "A.KRZ" << "@/sub/A.KRZ" << "1 Objects" << "";
        // The file list does not list this name, so nothing is selected in it, yet the file is
        // opened and its path and count are shown.
        QTest::newRow("a K2000 file named otherwise") << "@/sub/piano.bin" << "@ [DISK]" << "@/sub" << "" << "@/sub/piano.bin"
                                                      << "1 Objects" << "";
        QTest::newRow("a file on the other drive") << "&/B.KRZ" << "& [OTHER]" << "&" << "B.KRZ" << "&/B.KRZ" << "0 Objects"
                                                   << "";
        // The path is tidied before it is shown: "sub/deeper/.." ends as "@/sub". A directory is
        // only navigated to, so no file, label or count appears.
        QTest::newRow("a directory") << "sub/deeper/.." << "@ [DISK]" << "@/sub" << "" << "" << "" << "";
        QTest::newRow("the other drive's root") << "&/" << "& [OTHER]" << "&" << "" << "" << "" << "";
        // A relative path that fails is reported as an absolute one, and the window stays where it
        // was.
        QTest::newRow("a missing path") << "missing.KRZ" << "@ [DISK]" << "@" << "" << "" << ""
                                        << "Cannot open @/missing.KRZ: No such file or directory";
        QTest::newRow("a FIFO") << "fifo.KRZ" << "@ [DISK]" << "@" << "" << "" << ""
                                << "Cannot open @/fifo.KRZ: not a file or directory";
        // The root directory exists, but it lies above both temporary drives and so belongs to
        // neither.
        QTest::newRow("a path on no drive") << "/" << "@ [DISK]" << "@" << "" << "" << "" << "Cannot open /: not on any drive";
    }
    void openPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QFETCH(QString, dir);
        QFETCH(QString, selected);
        QFETCH(QString, label);
        QFETCH(QString, count);
        QFETCH(QString, message);
        QTemporaryDir other;
        MakeOpenPathTree(other);
        form_->OpenPath(Placed(path, drive_->path(), other.path()).toStdString());
        CheckShown(Placed(drive, drive_->path(), other.path()), Placed(dir, drive_->path(), other.path()), selected,
                   Placed(label, drive_->path(), other.path()), count);
        // Joining makes one check do for both cases: no messages give an empty text, and a second,
        // unexpected message would show up after a "|".
        QCOMPARE(services_.messages.join('|'), Placed(message, drive_->path(), other.path()));
    }

    void openPathOnAWindowInUse()
    {
        QTemporaryDir other;
        MakeOpenPathTree(other);
        Select("THREE.KRZ");
        form_->OpenPath(Path("sub/A.KRZ").toStdString());
        QCOMPARE(Rows(*form_), QStringList({kHeading, "1\tPiano\tProgram\t40"}));
        form_->OpenPath(other.path().toStdString()); // a directory: the grid keeps the file shown
        // The drive and both lists move to the other drive, while the label and the count still
        // describe the file loaded before.
        CheckShown(other.path() + " [OTHER]", other.path(), "", Path("sub/A.KRZ"), "1 Objects");
        QVERIFY(services_.messages.isEmpty());
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("count");
        QTest::newRow("a .KRZ file") << QStringList{"file://@/sub/A.KRZ"} << true << "@/sub" << "A.KRZ" << "1 Objects";
        QTest::newRow("a directory") << QStringList{"file://&"} << true << "&" << "" << "";
        QTest::newRow("another file") << QStringList{"file://@/sub/notes.txt"} << false << "@" << "" << "";
        // OpenPath() opens this same file, but a drop of it is refused: for drops the file's name
        // decides.
        QTest::newRow("a K2000 file named otherwise") << QStringList{"file://@/sub/piano.bin"} << false << "@" << "" << "";
        QTest::newRow("a missing file") << QStringList{"file://@/gone.KRZ"} << false << "@" << "" << "";
        // Both files would be accepted singly; it is the number of them that is refused.
        QTest::newRow("two files") << QStringList{"file://@/sub/A.KRZ", "file://&/B.KRZ"} << false << "@" << "" << "";
        QTest::newRow("a web address") << QStringList{"https://example.org/A.KRZ"} << false << "@" << "" << "";
    }
    void drops()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        QFETCH(QString, dir);
        QFETCH(QString, selected);
        QFETCH(QString, count);
        QTemporaryDir other;
        MakeOpenPathTree(other);
        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls)
            list << QUrl(Placed(url, drive_->path(), other.path()));
        data.setUrls(list);
        const QPoint middle = form_->rect().center();
        // The event keeps just a pointer to the data, so `data` has to live until both events have
        // been sent.
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // The drop is sent even when the drag was refused, so the window must judge it again and
        // not rely on the earlier answer.
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &drop);
        QCOMPARE(drop.isAccepted(), accepted);
        QCoreApplication::processEvents(); // the drop is opened once it is over
        // The drive follows from the expected folder, so the table needs no column for it. The
        // label below is likewise empty unless a file is selected.
        const QString drive = dir.startsWith("&") ? "& [OTHER]" : "@ [DISK]";
        const QString label = selected.isEmpty() ? "" : dir + "/" + selected;
        CheckShown(Placed(drive, drive_->path(), other.path()), Placed(dir, drive_->path(), other.path()), selected,
                   Placed(label, drive_->path(), other.path()), count);
        QVERIFY(services_.messages.isEmpty());
    }

    // A message box runs while the load that raised it is still going on, so another selection can
    // arrive in the middle. The callback makes one at that moment, and it must not start a second
    // load.
    void selectionWhileBusyIsDropped()
    {
        services_.onMessage = [this] {
            QVERIFY(!form_->Controls().InvokeSweeper->isEnabled());
            QCOMPARE(form_->cursor().shape(), Qt::WaitCursor);
            Select("ONE.KRZ"); // arrives while the message box is open
        };
        Select("NOTK2.KRZ");
        QCOMPARE(services_.messages.size(), 1);
        // Had the selection of ONE.KRZ been taken, the label would say "1 Objects".
        QCOMPARE(form_->Controls().Ocount->Caption(), QString("Not a K2000 File!"));
        QVERIFY(form_->Controls().InvokeSweeper->isEnabled());
    }

    void navigation()
    {
        QDir(drive_->path()).mkpath("sub/deeper");
        Write("sub/A.KRZ", fixture::KrzBytes(Layout::block_per_object, {}));
        Write("sub/b.krz", fixture::KrzBytes(Layout::block_per_object, {}));
        Write("sub/c.txt", {});
        DirectoryList* dir = form_->Controls().Dir;
        dir->SetPath(Path("sub").toStdString());
        const FileList* file = form_->Controls().File;
        QCOMPARE(QString::fromStdString(file->Path()), Path("sub"));
        // Both spellings of the ending are listed, .KRZ and .krz, and c.txt is left out.
        QCOMPARE(file->ListCount(), 2);
        QCOMPARE(file->List(0), std::string("A.KRZ"));
        QCOMPARE(file->List(1), std::string("b.krz"));
        QCOMPARE(dir->ListCount(), 1);
        QCOMPARE(QString::fromStdString(dir->List(0)), Path("sub/deeper"));
        // Opening an entry with Enter makes it the path.
        dir->setCurrentRow(dir->count() - 1);
        QTest::keyClick(dir, Qt::Key_Return);
        QCOMPARE(QString::fromStdString(file->Path()), Path("sub/deeper"));
        QCOMPARE(file->ListCount(), 0);

        // The drive's current directory is where the user last was on it.
        form_->Controls().Drive->SetDrive(drive_->path().toStdString());
        form_->DriveChange();
        QCOMPARE(QString::fromStdString(dir->Path()), Path("sub/deeper"));
        QVERIFY(services_.messages.isEmpty());
    }

    void nameNotUtf8StillOpens()
    {
        // The two bytes are not valid UTF-8, so the path is put together as bytes. Passed through
        // a QString they would become U+FFFD and no longer name the same file.
        const QByteArray name = QFile::encodeName(drive_->path()) + "/\xFF\xFE.KRZ";
        fixture::WriteFile(name.toStdString(), fixture::KrzBytes(Layout::single_block, {{0x9001, 40, "Piano"}}));
        form_->Controls().Dir->SetPath(drive_->path().toStdString());
        FileList* list = form_->Controls().File;
        const int last = list->ListCount() - 1; // bytes above 0x7F sort after the letters
        // List() gives the raw bytes, which are needed to open the file; just the text of the item
        // is decoded for display.
        QCOMPARE(list->List(last), std::string("\xFF\xFE.KRZ"));
        QCOMPARE(list->item(last)->text(), QString("\uFFFD\uFFFD.KRZ")); // shown decoded
        list->setCurrentRow(last);
        form_->FileClick();
        QCOMPARE(form_->Controls().Ocount->Caption(), QString("1 Objects"));
        QVERIFY(services_.messages.isEmpty());
        ::unlink(name.constData()); // a name QTemporaryDir cannot remove
    }

    // Exactly one slash is put between directory and name, whether the directory is the root, ends
    // in a slash or has none at its end.
    void rootDirectoryPathRule()
    {
        QCOMPARE(JoinPath("/", "A.KRZ"), std::string("/A.KRZ"));
        QCOMPARE(JoinPath("/media/k2000", "A.KRZ"), std::string("/media/k2000/A.KRZ"));
        QCOMPARE(JoinPath("/media/k2000/KRZ/", "A.KRZ"), std::string("/media/k2000/KRZ/A.KRZ"));
        Select("ONE.KRZ"); // in the root of its drive
        QCOMPARE(form_->Controls().FileName->Caption(), drive_->path() + "/ONE.KRZ");
    }

    void unreadableDrive()
    {
        // The folder is never created, so the volume is offered as a drive but cannot be read.
        const std::string missing = Path("no medium").toStdString();
        services_.volumes.push_back({missing, "FLOPPY"});
        drives_->Refresh();
        form_.reset();
        form_ = std::make_unique<Form1>(services_, *drives_, [] {});
        form_->Load();
        form_->show();
        form_->Controls().Dir->SetPath(Path("").toStdString());
        form_->Controls().Drive->SetDrive(missing);
        form_->DriveChange();
        QCOMPARE(services_.messages, QStringList{"Error Reading Drive " + QString::fromStdString(missing) + " [FLOPPY]"});
        // After the error the drive list goes back to the drive shown before, so that it still
        // agrees with the two lists below it.
        QCOMPARE(QString::fromStdString(form_->Controls().Drive->Drive()), drive_->path() + " [DISK]");
        QCOMPARE(form_->Controls().Dir->Path(), form_->Controls().File->Path());
    }

    void unreadableSystemDriveDoesNotLoop()
    {
        const std::string missing = Path("gone").toStdString();
        // The missing volume is put first, so falling back to the first drive would run into the
        // same error again. A single message and the return to DISK show that the fallback ends.
        services_.volumes.insert(services_.volumes.begin(), Volume{missing, {}});
        drives_->Refresh();
        form_->Controls().Drive->SetDrive(missing);
        form_->DriveChange();
        QCOMPARE(services_.messages.size(), 1);
        QCOMPARE(QString::fromStdString(form_->Controls().Dir->Path()), drive_->path());
        QCOMPARE(QString::fromStdString(form_->Controls().Drive->Drive()), drive_->path() + " [DISK]");
    }

    void driveReadSinceTheListWasFilled()
    {
        // Another list read the drives again (its drop-down opened) and a
        // file on a new drive is shown here: the drive list shows that drive.
        QTemporaryDir stick;
        fixture::WriteFile(QFile::encodeName(stick.filePath("NEW.KRZ")).toStdString(),
                           fixture::KrzBytes(Layout::block_per_object, {}));
        services_.volumes.push_back({QFile::encodeName(stick.path()).toStdString(), "STICK"});
        // The window is not made anew here, so its own drive list was filled before STICK was
        // added.
        drives_->Refresh();
        form_->OpenPath(QFile::encodeName(stick.filePath("NEW.KRZ")).toStdString());
        QCOMPARE(QString::fromStdString(form_->Controls().Drive->Drive()), stick.path() + " [STICK]");
        QCOMPARE(form_->Controls().FileName->Caption(), stick.filePath("NEW.KRZ"));
    }

    // Images from the window: Ctrl+O opens what a dialog chose; the images
    // of the folder shown are offered in the drive list by name, opened when
    // picked, and offered by their path in later runs.
    void imagesFromTheWindow()
    {
        // A set of drives separate from the one init() made. It is declared before both windows
        // and outlives them, so the images remembered in its services pass from the first window
        // to the later one.
        TestDrives disk;
        disk.StartDrives("DISK");
        disk.Write("ONE.KRZ", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects()));
        const std::string zip = QFile::encodeName(disk.Path("LIB.ZIP")).toStdString();
        archive_fixture::WriteArchiveFile(zip, archive_fixture::Format::zip_deflated,
                                          {{"BANK/PIANO.KRZ", fixture::KrzBytes(Layout::single_block, fixture::ThreeObjects())}});
        disk.Write("NOTES.IMG", fixture::Bytes(3000, 'x')); // named as an image, but none
        const auto offered = [&](const DriveList* list) {
            QStringList offers;
            for (int i = 0; i < list->count(); ++i)
                if (list->IsOffered(i))
                    offers << list->itemText(i);
            return offers;
        };
        {
            // The block stands for one run of the program: the window is gone at its end, before
            // the drives are read again.
            Form1 form(disk.services_, *disk.drives_, [] {});
            form.Load();
            form.show();
            // A key press reaches a window shortcut only while the window is active.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            const Form1Controls& c = form.Controls();
            c.Dir->SetPath(disk.Root());
    
            // The answers of the file dialog in order: first none, as if it was cancelled, then
            // the path of ONE.KRZ.
            disk.services_.opened = {std::nullopt, QFile::encodeName(disk.Path("ONE.KRZ")).toStdString()};
            QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier); // cancelled: nothing changes
            QVERIFY(!c.OBJGrid->isVisible());
            QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(c.Ocount->Caption(), QString("3 Objects"));
            // The dialog was opened twice, both times in the folder shown, and the cancelled one
            // counts too.
            QCOMPARE(disk.services_.openedIn, std::vector<std::string>(2, disk.Root()));
    
            // The offer goes by the file name alone, so NOTES.IMG is offered although it holds no
            // image. That it cannot be read shows when it is picked.
            QCOMPARE(offered(c.Drive), QStringList({"LIB.ZIP [Image]", "NOTES.IMG [Image]"}));
            // Picks an entry as a user would. setCurrentIndex() does not emit activated(), which
            // stands for a choice by the user, so the signal is sent by hand.
            const auto pick = [&](const QString& text) {
                const int index = c.Drive->findText(text);
                QVERIFY(index >= 0);
                c.Drive->setCurrentIndex(index);
                emit c.Drive->activated(index);
            };
            pick("LIB.ZIP [Image]");
            QCOMPARE(QString::fromStdString(c.Drive->Drive()), disk.Path("LIB.ZIP") + " [Image]");
            // An opened image is browsed like a folder, with the path of its file as the root.
            QCOMPARE(c.Dir->Path(), zip);
            QCOMPARE(c.Dir->ListCount(), 1); // BANK
            QCOMPARE(offered(c.Drive), QStringList()); // the folder shown is the image's root
            QCOMPARE(disk.services_.recentImages, std::vector<std::string>{zip});
    
            c.Dir->SetPath(disk.Root());
            QCOMPARE(offered(c.Drive), QStringList({"NOTES.IMG [Image]"})); // the image is a drive now
            pick("NOTES.IMG [Image]");
            QCOMPARE(disk.services_.messages, QStringList{"Error Reading Drive NOTES.IMG [Image]"});
            QCOMPARE(QString::fromStdString(c.Drive->Drive()), disk.Path({}) + " [DISK]");
            // The image that could not be read is not remembered, so later runs will not offer it.
            QCOMPARE(disk.services_.recentImages, std::vector<std::string>{zip});
        }

        // A later run offers the image by its path, wherever its browser is.
        disk.ReadDrives();
        // An empty folder has no images of its own to offer, so the one entry expected below can
        // come only from the images remembered.
        QVERIFY(QDir().mkpath(disk.Path("OTHER")));
        Form1 later(disk.services_, *disk.drives_, [] {});
        later.Load();
        later.Controls().Dir->SetPath(QFile::encodeName(disk.Path("OTHER")).toStdString());
        QCOMPARE(offered(later.Controls().Drive), QStringList({disk.Path("LIB.ZIP") + " [Image]"}));
    }
};

// Supplies main() with an application object for the widgets. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BrowserTest)
#include "test_browser.moc"
