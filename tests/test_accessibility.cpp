// What the windows offer those who do not use the mouse or the screen: the
// keyboard's paths through the controls, and the names, roles and
// descriptions that assistive technology reads.
#include "browser/form1.h"
#include "finder/finder.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"

#include <QFile>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QtTest>

#include <memory>

// Checks the program's three windows through Qt alone: real key presses are sent to whatever has
// the focus, and accessible interfaces are queried as assistive technology would query them. The
// two table-driven tests take their rows from the _data function beside them, and each row builds
// a new window, so no focus or selection carries over. The windows are given services_ and
// *drives_ from TestDrives, so initTestCase has to call StartDrives before any of them is made.
// The last test starts a second TestDrives of its own, because it writes a file to the drive.
class AccessibilityTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    // Every Finder made here is given a catalogue path in this directory. The FindNote row expects
    // "There is no catalogue yet", so no test may leave a catalogue.sqlite in it.
    QTemporaryDir catalogue_;

    // The window named `window`, made as the program makes it.
    std::unique_ptr<QWidget> Window(const QString& window)
    {
        if (window == "browser")
            return std::make_unique<Form1>(services_, *drives_, [] {});
        if (window == "sweeper")
            return std::make_unique<Sweeper>(services_, *drives_);
        // Any name but the two above ends up here, so a further window needs its own branch before
        // this point.
        FinderSettings settings;
        settings.catalogue = QFile::encodeName(catalogue_.filePath("catalogue.sqlite")).toStdString();
        return std::make_unique<Finder>(services_, settings);
    }

private slots:
    void initTestCase() { StartDrives(); }

    // The entries of keys and after pair up by position, and the two lists must be equally long,
    // since the test compares the whole of after at the end. gridShown is read for browser rows
    // only.
    void keyboardPaths_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("gridShown");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        // After each key: the control with the focus, and for a list the
        // entry it has made current ("Dir:kappa").
        QTest::addColumn<QStringList>("after");
        // With the grid shown the browser has five stops, so five presses go round once and end
        // where they began.
        const QStringList tabs(5, "Tab"), backtabs(5, "Shift+Tab");
        // A table can keep Tab for moving from cell to cell; here the very first press has to
        // reach Drive.
        QTest::newRow("Tab leaves the grid") << "browser" << true << "OBJGrid" << tabs
                                             << QStringList{"Drive", "Dir", "File", "InvokeSweeper", "OBJGrid"};
        QTest::newRow("Shift+Tab leaves the grid") << "browser" << true << "OBJGrid" << backtabs
                                                   << QStringList{"InvokeSweeper", "File", "Dir", "Drive", "OBJGrid"};
        QTest::newRow("Ctrl+Tab leaves the grid") << "browser" << true << "OBJGrid"
                                                  << QStringList{"Ctrl+Tab", "Shift+Tab", "Ctrl+Shift+Tab"}
                                                  << QStringList{"Drive", "OBJGrid", "InvokeSweeper"};
        // Without the grid four stops remain, so the fifth press begins a second round and lands
        // on InvokeSweeper again.
        QTest::newRow("the hidden grid is passed by") << "browser" << false << "Drive" << backtabs
                                                      << QStringList{"InvokeSweeper", "File", "Dir", "Drive", "InvokeSweeper"};
        // "k" selects kappa, the first match, and "i" then extends the search to "ki", which only
        // kilo fits. This works only while the two keys arrive within Qt's keyboard input
        // interval; after a longer pause "i" would start a new search.
        QTest::newRow("typing a directory's first letters")
            << "browser" << false << "Dir" << QStringList{"k", "i", "Tab"}
            << QStringList{"Dir:kappa", "Dir:kilo", "File"};
        // Six presses for six stops, ending back on Drive. StopIt and Save are not among them.
        QTest::newRow("sweep window backwards") << "sweeper" << false << "Drive" << QStringList(6, "Shift+Tab")
                                                << QStringList{"ToDisk", "ObjectList", "ObjectSummary", "KRZList", "Enum", "Drive"};
        QTest::newRow("find window") << "finder" << false << "FindText" << QStringList(4, "Tab")
                                     << QStringList{"ObjectType", "Found", "AddToCatalogue", "FindText"};
        // Found is left forwards with Ctrl+Tab, entered again with Shift+Tab, then left backwards
        // with Ctrl+Shift+Tab, so both ways out of the table are covered.
        QTest::newRow("find window backwards, and out of its table")
            << "finder" << false << "FindText"
            << QStringList{"Shift+Tab", "Shift+Tab", "Ctrl+Tab", "Shift+Tab", "Ctrl+Shift+Tab"}
            << QStringList{"AddToCatalogue", "Found", "AddToCatalogue", "Found", "ObjectType"};
    }

    void keyboardPaths()
    {
        QFETCH(QString, window);
        QFETCH(bool, gridShown);
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, after);
        // The directories must exist before SetPath fills the Dir list below. This runs for every
        // row, which does no harm, as mkpath also succeeds on a directory that is already there.
        for (const char* name : {"alpha", "kappa", "kilo", ".cache"})
            QDir(QString::fromStdString(Root())).mkpath(name);
        std::unique_ptr<QWidget> shown;
        // Window() is not used for these two, because it returns a plain QWidget, through which
        // Load and Controls cannot be reached.
        if (window == "browser") {
            auto form = std::make_unique<Form1>(services_, *drives_, [] {});
            form->Load();
            form->Controls().Dir->SetPath(Root());
            form->Controls().OBJGrid->setVisible(gridShown);
            shown = std::move(form);
        } else if (window == "sweeper") {
            auto sweeper = std::make_unique<Sweeper>(services_, *drives_);
            sweeper->Load();
            shown = std::move(sweeper);
        } else {
            shown = Window(window);
        }
        shown->show();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // loop below uses its result unchecked.
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        auto* first = shown->findChild<QWidget*>(start);
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (const QString& key : keys) {
            // Asked anew for each key, since the key before may have moved the focus.
            QWidget* focused = QApplication::focusWidget();
            // A one-character entry is typed as that character; a longer one, such as "Shift+Tab",
            // is parsed as a key with its modifiers.
            if (key.size() == 1)
                QTest::keyClick(focused, key.at(0).toLatin1());
            else {
                const QKeyCombination combination = QKeySequence::fromString(key)[0];
                QTest::keyClick(focused, combination.key(), combination.keyboardModifiers());
            }
            QString where = QApplication::focusWidget()->objectName();
            // The current entry is added only after a typed character. Tabbing into a list records
            // its bare name, as in "Dir", whatever entry is current.
            if (auto* list = qobject_cast<QListWidget*>(QApplication::focusWidget()); list && list->currentItem() &&
                                                                                      key.size() == 1)
                where += ":" + list->currentItem()->text();
            reached << where;
        }
        QCOMPARE(reached, after);
    }

    void accessibleNamesAndRoles_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control"); // empty: the window itself
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // The row's tag is the window and the control, as in "browser Drive", or "browser window"
        // when control is empty. A description left out is still compared, so such a row asserts
        // that the control has none.
        const auto row = [](const char* window, const char* control, QAccessible::Role role, const QString& name,
                            const QString& description = {}) {
            QTest::addRow("%s %s", window, *control ? control : "window")
                << window << control << int(role) << name << description;
        };
        row("browser", "", QAccessible::Window, "V2000 Ezizid Uzedezu");
        // "(the drive)", like "(the type)" further down, is never compared: for a drop-down list
        // the test uses its current text instead.
        row("browser", "Drive", QAccessible::ComboBox, "(the drive)", "Drive");
        row("browser", "Dir", QAccessible::List, "Directories");
        row("browser", "File", QAccessible::List, "Files");
        row("browser", "OBJGrid", QAccessible::Table, "Objects");
        row("browser", "InvokeSweeper", QAccessible::Button, "Sweeper",
            "Opens the sweep window, which lists the .KRZ files of a whole drive.");
        row("browser", "splashpic", QAccessible::Graphic, "KRZ Sweeper, a K2000 object file browser");
        row("browser", "Image1", QAccessible::Graphic, "Emblem: a candle wrapped in wire");
        row("browser", "Label2", QAccessible::StaticText, "https://www.amnesty.org");
        row("browser", "FileName", QAccessible::StaticText, "");
        row("sweeper", "", QAccessible::Window, "KRZ Sweeper");
        row("sweeper", "Drive", QAccessible::ComboBox, "(the drive)", "Drive");
        row("sweeper", "KRZList", QAccessible::List, "Listing");
        row("sweeper", "ObjectSummary", QAccessible::CheckBox, "Include object summary");
        row("sweeper", "Enum", QAccessible::Button, "Crawl Thru Disk",
            "Sweeps the whole drive for .KRZ files into the list, with the details ticked above.");
        row("sweeper", "ToDisk", QAccessible::Button, "Crawl To Disk",
            "Sweeps the whole drive into a report file that you name, and into the list.");
        row("sweeper", "StopIt", QAccessible::Button, "Stop", "Ends the sweep; the list keeps what it has found so far.");
        row("sweeper", "Save", QAccessible::Button, "Save", "Writes the lines of the list to a text file that you name.");
        row("sweeper", "Image1", QAccessible::Graphic, "KRZ Sweeper: finds every .KRZ file on a drive, with its objects");
        row("sweeper", "HoldOn", QAccessible::StaticText, "HOLD ON, THIS MAY TAKE A WHILE!");
        row("finder", "", QAccessible::Window, "KRZ Finder");
        row("finder", "FindText", QAccessible::EditableText, "Find",
            "A part of the name of an object or .KRZ file, on any catalogued disc");
        row("finder", "ObjectType", QAccessible::ComboBox, "(the type)", "Type");
        row("finder", "Found", QAccessible::Table, "Found",
            "Double-click a row, or press Enter on it, to open its file in the browser");
        row("finder", "FindLabel", QAccessible::StaticText, "Find:");
        row("finder", "FindNote", QAccessible::StaticText,
            "There is no catalogue yet: \"Add to Catalogue\" adds the browser's drive to it, and what it holds can be "
            "found here from then on.",
            "What the search found");
        // kAddTip is the program's own constant, so this row checks that the button carries it,
        // not how it is worded.
        row("finder", "AddToCatalogue", QAccessible::Button, "Add to Catalogue", kAddTip);
        // The directory's name differs from run to run, so the expected text is built from the
        // same catalogue_ that Window() uses.
        row("finder", "AddNote", QAccessible::StaticText,
            "Catalogue: " + QString::fromStdString(catalogue_.filePath("catalogue.sqlite").toStdString()),
            "What adding to the catalogue did");
    }

    void accessibleNamesAndRoles()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // Load is not called here, so what the rows expect must hold for a window that has only
        // been made and shown.
        std::unique_ptr<QWidget> shown = Window(window);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QObject* object = control.isEmpty() ? shown.get() : shown->findChild<QWidget*>(control);
        QVERIFY(object);
        // Qt owns the interface and keeps it in its cache; it must not be deleted here.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        // A drop-down list is named by its current item, and described by what it is.
        auto* list = qobject_cast<QComboBox*>(object);
        const QString drive = list ? list->currentText() : QString();
        QCOMPARE(iface->text(QAccessible::Name), list ? drive : name);
        // The comparison above takes a drop-down's name from the control itself, so its text is
        // pinned separately: to kAllTypes here, and to the test's root for Drive below.
        if (control == "ObjectType")
            QCOMPARE(drive, QString(kAllTypes));
        QCOMPARE(iface->text(QAccessible::Description), description);
        if (control == "Drive") {
            QCOMPARE(drive, QString::fromStdString(Root()));
            QCOMPARE(iface->text(QAccessible::Value), drive);
            QCOMPARE(iface->childCount(), 1);
            QCOMPARE(iface->child(0)->role(), QAccessible::List);
            QCOMPARE(iface->child(0)->text(QAccessible::Name), QString("Drives"));
            // The current drive is the drop-down's selected item, and no item
            // of the closed drop-down has the focus.
            QAccessibleInterface* current = iface->child(0)->child(0);
            // The item examined is the first of the list, so the test's root has to be the first
            // drive offered.
            QVERIFY(current);
            QCOMPARE(current->text(QAccessible::Name), drive);
            QVERIFY(current->state().selected);
            QVERIFY(!current->state().focused);
        }
    }

    // Once a file shows, the start screen under the grid is hidden, so that
    // assistive technology does not read it as shown; the grid and its
    // texts are what is read.
    void startScreenHiddenUnderTheGrid()
    {
        // Declared before the form so that it is destroyed after it, as the form is given its
        // services and drives.
        TestDrives disk;
        disk.StartDrives();
        disk.Write("ONE.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        Form1 form(disk.services_, *disk.drives_, [] {});
        form.Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const Form1Controls& c = form.Controls();
        const std::vector<QWidget*> start = {c.splashpic, c.Label1, c.Label2, c.Label3, c.Image1};
        // Establishes that the controls start out visible; without this, the check after OpenPath
        // would also pass for a start screen that never appeared.
        for (QWidget* control : start)
            QVERIFY2(!QAccessible::queryAccessibleInterface(control)->state().invisible, qPrintable(control->objectName()));
        form.OpenPath(QFile::encodeName(disk.Path("ONE.KRZ")).toStdString());
        QVERIFY(c.OBJGrid->isVisible());
        for (QWidget* control : start)
            QVERIFY2(QAccessible::queryAccessibleInterface(control)->state().invisible, qPrintable(control->objectName()));
        // The grid is hidden directly, without going through the form, so the start screen's
        // return has to follow from the grid's own visibility.
        c.OBJGrid->hide();
        for (QWidget* control : start)
            QVERIFY(control->isVisible());
    }
};

// The tests make widgets, so this must be the main that creates a QApplication, not the guiless
// one.
QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
