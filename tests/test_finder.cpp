// The find window driven offscreen on catalogues made in the test: the
// table follows the typing (the newest search wins), the type filter, the
// sort by each column, the limit and its note; a present file opens in the
// browser with its object's row selected, also inside a disc image; a disc
// that is not present says which to insert; the browser's drive is added
// to the catalogue on a thread while the window goes on. And the first
// hour of a new user, from a floppy image to the choir found and opened.
#include "browser/form1.h"
#include "catalogue/catalogue_add.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_messages.h"
#include "catalogue/catalogue_volumes.h"
#include "disk_image_fixture.h"
#include "finder/finder.h"
#include "finder/found_table_model.h"
#include "finder/insert_message.h"
#include "remove_tree.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"
#include "windows/toolkit/window_registry.h"
#include "windows/window_factories.h"

#include <QHeaderView>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>

using fixture::Layout;

namespace {

fixture::Bytes File(const std::vector<fixture::Object>& objects) { return fixture::KrzBytes(Layout::single_block, objects, 64); }

// Each row of the table as its five cells, joined by "|".
QStringList Rows(const Finder& finder)
{
    QStringList rows;
    const FoundTableModel& model = finder.Model();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < FoundTableModel::columns; ++c)
            cells << model.Text(r, c);
        rows << cells.join('|');
    }
    return rows;
}

// One column's cells, top to bottom.
QStringList Column(const Finder& finder, int column)
{
    QStringList cells;
    for (int r = 0; r < finder.Model().rowCount(); ++r)
        cells << finder.Model().Text(r, column);
    return cells;
}

void Type(Finder& finder, const QString& text)
{
    finder.Controls().FindText->clear();
    QTest::keyClicks(finder.Controls().FindText, text);
    QTRY_VERIFY(!finder.Searching());
}

// The row whose object (or, for a file, whose file) cell is `text`.
int RowOf(const Finder& finder, const QString& text, int column = FoundTableModel::object)
{
    for (int r = 0; r < finder.Model().rowCount(); ++r)
        if (finder.Model().Text(r, column) == text)
            return r;
    return -1;
}

// The grid row the browser has selected (entry i is row i), or -1.
int SelectedRow(const Form1& browser)
{
    const QModelIndexList rows = browser.Controls().OBJGrid->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() + browser.Controls().OBJGrid->FixedRows() : -1;
}

// A volume of the catalogue as the insert message takes it.
CataloguedVolume Catalogued(const char* name, const char* kind, const char* root, const char* uuid = "",
                        const char* fsPath = "", std::int64_t size = 0, const char* label = "")
{
    CataloguedVolume volume;
    volume.name = name;
    volume.kind = kind;
    volume.root = root;
    volume.uuid = uuid;
    volume.fsPath = *fsPath ? fsPath : root;
    volume.size = size;
    volume.label = label;
    return volume;
}

} // namespace

Q_DECLARE_METATYPE(CataloguedVolume)

class FinderTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> home_; // the catalogue and the system's tables
    FinderSettings settings_;

    QString Home(const QString& name) const { return home_->path() + "/" + name; }
    std::string Bytes(const QString& path) const { return QFile::encodeName(path).toStdString(); }

    // Adds `root` to the test's catalogue, as `krz catalogue add` would.
    QString Add(const QString& root)
    {
        CatalogueForWriting catalogue(settings_.catalogue, 1000);
        AddOptions options;
        options.tables = settings_.tables;
        return QString::fromStdString(AddSummaryLine(AddAndPlace(catalogue, Bytes(root), options)));
    }

    // A floppy image at `path` labelled FLOPPY01, holding CHOIR/AAHS.KRZ
    // with "Choir Aahs" as its second object.
    void WriteFloppy(const QString& path)
    {
        const QString tree = Home("floppy-tree");
        WriteFile(tree + "/CHOIR/AAHS.KRZ",
                  File({{0x9001, 40, "Strings Pad"}, {0x9002, 40, "Choir Aahs"}, {0x9801, 30, "Aahs C4"}}));
        disk_image_fixture::FileSystem floppy;
        floppy.tree = Bytes(tree);
        floppy.label = "FLOPPY01";
        floppy.volumeId = "2A3B4C5D";
        QDir().mkpath(QFileInfo(path).path());
        disk_image_fixture::WriteFileSystemImage(Bytes(path), floppy);
        RemoveTree(tree);
    }
    void WriteFile(const QString& path, const fixture::Bytes& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        fixture::WriteFile(Bytes(path), bytes);
    }

    // A library of three files, and a backup folder with a copy of one.
    void WriteLibrary()
    {
        WriteFile(Path("LIBRARY/PIANOS/GRAND.KRZ"),
                  File({{0x9001, 40, "Grand Piano"}, {0x9401, 60, "Piano Map"}, {0x9801, 30, "Piano C4"}}));
        WriteFile(Path("LIBRARY/CHOIR/AAHS.KRZ"), File({{0x9002, 40, "Choir Aahs"}, {0x9802, 30, "Aahs C3"}}));
        WriteFile(Path("LIBRARY/STRINGS.KRZ"), File({{0x9003, 40, "Violin"}, {0x9004, 40, "Viola"}}));
        WriteFile(Path("BACKUP/STRINGS.KRZ"), File({{0x9003, 40, "Violin"}, {0x9004, 40, "Viola"}}));
    }

private slots:
    void init()
    {
        StartDrives("DISK");
        home_ = std::make_unique<QTemporaryDir>();
        settings_ = FinderSettings{};
        settings_.catalogue = Bytes(Home("catalogue.sqlite"));
        // No mounts: a folder is known by its path, and present while it is there.
        settings_.tables.mountInfo = Bytes(Home("no-mountinfo"));
        settings_.tables.diskLinks = Bytes(Home("no-links"));
    }

    // The table follows the typing: each key starts a search that ends the
    // one before, and only the newest one's rows are shown; a file whose
    // name holds the text comes before its objects.
    void tableFollowsTheTyping()
    {
        WriteLibrary();
        Add(Path("LIBRARY"));
        Finder finder(services_, settings_);
        finder.show();
        QVERIFY(QTest::qWaitForWindowActive(&finder));
        QCOMPARE(QApplication::focusWidget(), finder.Controls().FindText);
        QVERIFY(finder.Controls().FindNote->Caption().startsWith("Type a part of a name"));
        QTest::keyClicks(finder.Controls().FindText, "aahs"); // four searches, one after the other at once
        QTRY_VERIFY(!finder.Searching());
        QCOMPARE(Rows(finder), QStringList({"|.KRZ file|CHOIR/AAHS.KRZ|LIBRARY|Yes",
                                            "Choir Aahs|Program|CHOIR/AAHS.KRZ|LIBRARY|Yes",
                                            "Aahs C3|Sample|CHOIR/AAHS.KRZ|LIBRARY|Yes"}));
        QCOMPARE(finder.Controls().FindNote->Caption(), QString("3 found."));
        QTest::keyClick(finder.Controls().FindText, Qt::Key_Backspace);
        QTest::keyClicks(finder.Controls().FindText, "x");
        QTRY_VERIFY(!finder.Searching());
        QCOMPARE(Rows(finder), QStringList());
        QCOMPARE(finder.Controls().FindNote->Caption(), QString("Nothing of that name is catalogued."));
        QTest::keyClick(finder.Controls().FindText, Qt::Key_Escape);
        QCOMPARE(finder.Controls().FindText->text(), QString());
        QCOMPARE(Rows(finder), QStringList());
        QVERIFY(finder.Controls().FindNote->Caption().startsWith("Type a part of a name"));
        QVERIFY(services_.messages.isEmpty());
    }

    // The type filter keeps objects of one type (and no files); with no
    // text, every object of that type.
    void typeFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("programs named piano") << "piano" << "Program" << QStringList{"Grand Piano"};
        QTest::newRow("samples named piano") << "piano" << "Sample" << QStringList{"Piano C4"};
        QTest::newRow("every keymap") << "" << "Keymap" << QStringList{"Piano Map"};
        QTest::newRow("all types") << "piano" << kAllTypes << QStringList{"Grand Piano", "Piano Map", "Piano C4"};
        QTest::newRow("no effect named piano") << "piano" << "Effect" << QStringList{};
    }
    void typeFilter()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QStringList, objects);
        WriteLibrary();
        Add(Path("LIBRARY"));
        Finder finder(services_, settings_);
        const FinderControls& c = finder.Controls();
        c.ObjectType->setCurrentIndex(c.ObjectType->findText(type));
        QVERIFY(c.ObjectType->currentIndex() >= 0);
        Type(finder, text);
        QTRY_VERIFY(!finder.Searching());
        QCOMPARE(Column(finder, FoundTableModel::object), objects);
        if (type != kAllTypes)
            for (const QString& shown : Column(finder, FoundTableModel::type))
                QCOMPARE(shown, type);
    }

    // A click on a column's heading sorts by it, a second the other way;
    // rows that are alike keep the catalogue's order. Present or not is a
    // column too: a folder no longer there is not.
    void sortByEachColumn()
    {
        WriteLibrary();
        Add(Path("LIBRARY"));
        Add(Path("BACKUP"));
        QVERIFY(QDir().rename(Path("BACKUP"), Path("BACKUP.old")));
        Finder finder(services_, settings_);
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        Type(finder, "a");
        const QStringList found = Rows(finder);
        QCOMPARE(found.size(), 9); // GRAND.KRZ, AAHS.KRZ and their five objects; Viola on each disc
        QHeaderView* heading = finder.Controls().Found->horizontalHeader();
        const auto click = [&](int column) {
            QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                              QPoint(heading->sectionViewportPosition(column) + 4, heading->height() / 2));
        };
        const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
        for (int column = 0; column < FoundTableModel::columns; ++column) {
            for (int pass = 0; pass < 2; ++pass) {
                click(column);
                QCOMPARE(heading->sortIndicatorSection(), column);
                QStringList cells = Column(finder, column);
                if (heading->sortIndicatorOrder() == Qt::DescendingOrder)
                    std::reverse(cells.begin(), cells.end());
                QVERIFY2(std::is_sorted(cells.begin(), cells.end(), less), qPrintable(cells.join(", ")));
                QCOMPARE(Rows(finder).size(), found.size());
            }
        }
        // By disc, the library first: its rows in the catalogue's order, then the backup's.
        heading->setSortIndicator(FoundTableModel::disc, Qt::DescendingOrder);
        QCOMPARE(Rows(finder), QStringList(found.mid(1) + found.mid(0, 1)));
        // Rows that come while sorted go to their places: the sort stays for the next search.
        heading->setSortIndicator(FoundTableModel::present, Qt::DescendingOrder);
        Type(finder, "vio");
        QCOMPARE(Column(finder, FoundTableModel::present), QStringList({"Yes", "Yes", "No", "No"}));
        QCOMPARE(Column(finder, FoundTableModel::object), QStringList({"Violin", "Viola", "Violin", "Viola"}));
        finder.Controls().Found->Unsort();
        QCOMPARE(Column(finder, FoundTableModel::disc), QStringList({"BACKUP", "BACKUP", "LIBRARY", "LIBRARY"}));
    }

    // A search that finds more than the limit shows the first ones, and a note says so.
    void limitWithNote()
    {
        WriteLibrary();
        Add(Path("LIBRARY"));
        settings_.limit = 3;
        Finder finder(services_, settings_);
        Type(finder, "a");
        QCOMPARE(Rows(finder).size(), 3);
        QCOMPARE(finder.Controls().FindNote->Caption(),
                 QString("The first 3 are shown; more match. Type more of the name to see fewer."));
    }

    // Without a catalogue, and with one that is not one, the note says what
    // is the matter; nothing else changes.
    void catalogueMissingOrDamaged()
    {
        Finder none(services_, settings_);
        QVERIFY(none.Controls().FindNote->Caption().startsWith("There is no catalogue yet"));
        Type(none, "piano");
        QVERIFY(none.Controls().FindNote->Caption().startsWith("There is no catalogue yet"));
        WriteFile(Home("catalogue.sqlite"), fixture::Bytes(8192, 'x'));
        Type(none, "pian");
        const QString note = none.Controls().FindNote->Caption();
        QVERIFY2(note.startsWith(Home("catalogue.sqlite") + ": "), qPrintable(note));
        QCOMPARE(Rows(none), QStringList());
        QVERIFY(services_.messages.isEmpty());
    }

    // Enter on a row, a double click, or Enter in the text field opens the
    // file of a present disc in the browser, that object's entry selected.
    void openAPresentFile()
    {
        WriteLibrary();
        Add(Path("LIBRARY"));
        Finder finder(services_, settings_);
        std::vector<std::pair<QString, int>> opened;
        finder.OpenFile = [&](const std::string& path, int entry) { opened.emplace_back(QString::fromStdString(path), entry); };
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        Type(finder, "piano");
        SortedTable* table = finder.Controls().Found;
        table->setFocus();
        table->selectRow(RowOf(finder, "Piano C4"));
        QTest::keyClick(table, Qt::Key_Return);
        const QRect map = table->visualRect(finder.Model().index(RowOf(finder, "Piano Map"), 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, map.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, map.center());
        finder.Controls().FindText->setFocus();
        table->setCurrentIndex({});
        QTest::keyClick(finder.Controls().FindText, Qt::Key_Return); // no row is current: the first
        const QString grand = Path("LIBRARY/PIANOS/GRAND.KRZ");
        QCOMPARE(opened, (std::vector<std::pair<QString, int>>{{grand, 3}, {grand, 2}, {grand, 1}}));
        QVERIFY(services_.messages.isEmpty());
    }

    // What is said of a disc that is not present, for each kind of disc.
    void insertMessages_data()
    {
        QTest::addColumn<CataloguedVolume>("volume");
        QTest::addColumn<QString>("message");
        QTest::newRow("a floppy image")
            << Catalogued("FLOPPY01", "image", "/home/ann/DISK02.IMG", "2A3B-4C5D", "/", 1474560, "FLOPPY01")
            << "Insert FLOPPY01 (floppy image DISK02.IMG not found)\nIt was catalogued from /home/ann/DISK02.IMG.";
        QTest::newRow("a floppy image without a label")
            << Catalogued("DISK03.IMG", "image", "/home/ann/DISK03.IMG", "", "", 737280)
            << "Insert the floppy of DISK03.IMG (floppy image not found)\nIt was catalogued from /home/ann/DISK03.IMG.";
        QTest::newRow("a drive image")
            << Catalogued("SCSI1", "image", "/home/ann/SCSI.IMG", "ABCD", "/", 104857600, "SCSI1")
            << "Insert SCSI1 (disk image SCSI.IMG not found)\nIt was catalogued from /home/ann/SCSI.IMG.";
        QTest::newRow("a CD image")
            << Catalogued("LIBRARY", "image", "/home/ann/LIBRARY.ISO", "2025-03-02-14-15-00-00", "/", 650000000, "LIBRARY")
            << "Insert LIBRARY (CD image LIBRARY.ISO not found)\nIt was catalogued from /home/ann/LIBRARY.ISO.";
        QTest::newRow("an archive") << Catalogued("SOUNDS.ZIP", "image", "/home/ann/SOUNDS.ZIP", "", "", 5000)
                                    << "Put back the archive SOUNDS.ZIP (not found)\nIt was catalogued from "
                                       "/home/ann/SOUNDS.ZIP.";
        QTest::newRow("a mounted disc") << Catalogued("ZIP100", "directory", "/media/ann/ZIP100", "0C1D-7E22", "/")
                                        << "Insert ZIP100 (disc not mounted; it was mounted at /media/ann/ZIP100)";
        QTest::newRow("a folder of a disc")
            << Catalogued("SAMPLES", "directory", "/media/ann/SAMPLES/K2000", "3F2A-91C0", "/K2000")
            << "Insert SAMPLES (disc not mounted; its folder /K2000 was at /media/ann/SAMPLES/K2000)";
        QTest::newRow("a folder") << Catalogued("K2000", "directory", "/home/ann/K2000")
                                  << "Folder /home/ann/K2000 not found: it was moved or renamed, or it lies on a disc "
                                     "that is not mounted";
        QTest::newRow("a name with a line end") << Catalogued("A\nB", "directory", "/media/ann/A\nB", "1234", "/")
                                                << "Insert A?B (disc not mounted; it was mounted at /media/ann/A?B)";
    }
    void insertMessages()
    {
        QFETCH(CataloguedVolume, volume);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(InsertMessage(volume)), message);
    }

    // A disc that is not present says which to insert; once it is back (the
    // image put back), the same row opens, though it was found absent.
    void missingDiscSaysWhichToInsert()
    {
        WriteFloppy(Path("images/DISK02.IMG"));
        QCOMPARE(Add(Path("images/DISK02.IMG")), QString("FLOPPY01: 1 files, 3 objects (1 read, 0 unchanged, 0 removed)"));
        QVERIFY(QDir().rename(Path("images"), Path("away")));
        Finder finder(services_, settings_);
        std::vector<std::pair<QString, int>> opened;
        finder.OpenFile = [&](const std::string& path, int entry) { opened.emplace_back(QString::fromStdString(path), entry); };
        Type(finder, "choir");
        QCOMPARE(Rows(finder), QStringList({"Choir Aahs|Program|CHOIR/AAHS.KRZ|FLOPPY01|No"}));
        finder.FoundActivate(0);
        QCOMPARE(services_.messages, QStringList({"Insert FLOPPY01 (floppy image DISK02.IMG not found)\nIt was "
                                                  "catalogued from " + Path("images/DISK02.IMG") + "."}));
        QVERIFY(opened.empty());
        QVERIFY(QDir().rename(Path("away"), Path("images")));
        finder.FoundActivate(0);
        QCOMPARE(opened, (std::vector<std::pair<QString, int>>{{Path("images/DISK02.IMG/CHOIR/AAHS.KRZ"), 2}}));
        Type(finder, "choir"); // found present now
        QCOMPARE(Rows(finder), QStringList({"Choir Aahs|Program|CHOIR/AAHS.KRZ|FLOPPY01|Yes"}));
    }

    // "Add to Catalogue" adds the browser's drive on a thread of its own:
    // the window goes on meanwhile, its note counts the files, then says
    // what the add did, and the table shows the search again with what
    // was added. An add that fails, and what could not be read, are told.
    void addTheBrowsersDrive()
    {
        WriteLibrary();
        Finder finder(services_, settings_);
        ::Volume drive{Bytes(Path("LIBRARY")), "LIB", false, false};
        finder.BrowserDrive = [&] { return std::optional<::Volume>(drive); };
        finder.show();
        Type(finder, "vio");
        QVERIFY(finder.Controls().FindNote->Caption().startsWith("There is no catalogue yet"));
        finder.Controls().AddToCatalogue->click();
        QVERIFY(finder.Adding()); // the click has returned, the add goes on
        QCOMPARE(finder.Controls().AddToCatalogue->text(), QString("&Stop Adding"));
        QVERIFY(finder.Controls().AddNote->Caption().startsWith("Adding " + Path("LIBRARY") + " [LIB] to the catalogue: "));
        QTRY_VERIFY(!finder.Adding());
        QCOMPARE(finder.Controls().AddNote->Caption(), QString("LIBRARY: 3 files, 7 objects (3 read, 0 unchanged, 0 removed)"));
        QCOMPARE(finder.Controls().AddToCatalogue->text(), QString("&Add to Catalogue"));
        QTRY_VERIFY(!finder.Searching());
        QCOMPARE(Column(finder, FoundTableModel::object), QStringList({"Violin", "Viola"}));
        QVERIFY(services_.messages.isEmpty());

        // An image whose file system is damaged in one entry: that file is
        // named in a message, the rest added.
        WriteFile(Home("tree/GOOD.KRZ"), File({{0x9005, 40, "Cello"}}));
        WriteFile(Home("tree/BAD.KRZ"), File({{0x9006, 40, "Oboe"}}));
        const std::string image = Bytes(Path("DAMAGED.IMG"));
        disk_image_fixture::WriteFileSystemImage(image, {16, 16384, Bytes(Home("tree")), 0, {}, {}});
        disk_image_fixture::SetStartCluster(image, 0, "BAD     KRZ", 0xFFF0);
        drive.root = image;
        finder.AddToCatalogueClick();
        QTRY_VERIFY(!finder.Adding());
        QCOMPARE(finder.Controls().AddNote->Caption(),
                 QString("DAMAGED.IMG: 1 files, 1 objects (1 read, 0 unchanged, 0 removed); 1 could not be read"));
        QCOMPARE(services_.messages,
                 QStringList({"These could not be read, and what they hold is not in the catalogue:\n" + Path("DAMAGED.IMG") +
                              "/BAD.KRZ: its first cluster lies past the end of the file system: the entry is damaged"}));

        // A root that is no disc adds nothing and says why.
        services_.messages.clear();
        WriteFile(Path("NOTES.TXT"), {'h', 'i'});
        drive.root = Bytes(Path("NOTES.TXT"));
        finder.AddToCatalogueClick();
        QTRY_VERIFY(!finder.Adding());
        QCOMPARE(services_.messages.size(), 1);
        QVERIFY2(services_.messages[0].endsWith("; nothing was added"), qPrintable(services_.messages[0]));
        QCOMPARE(finder.Controls().AddNote->Caption(), services_.messages[0]);

        // No browser, no drive.
        services_.messages.clear();
        finder.BrowserDrive = [] { return std::optional<::Volume>(); };
        finder.AddToCatalogueClick();
        QVERIFY(!finder.Adding());
        QCOMPARE(services_.messages, QStringList({"There is no drive to add: choose one in the browser window first."}));
    }

    // A catalogue that cannot be written to is named with the reason, and
    // the add changes nothing.
    void addToACatalogueThatCannotBeWritten()
    {
        WriteLibrary();
        QVERIFY(QDir().mkpath(Home("catalogue.sqlite"))); // a folder where the catalogue would be
        Finder finder(services_, settings_);
        finder.BrowserDrive = [&] { return std::optional<::Volume>({Bytes(Path("LIBRARY")), {}, false, false}); };
        finder.AddToCatalogueClick();
        QTRY_VERIFY(!finder.Adding());
        QCOMPARE(services_.messages, QStringList({Home("catalogue.sqlite") + ": is a directory, not a catalogue"}));
    }

    // Closed while it adds, the window stops the add and goes once it has.
    void closedWhileAdding()
    {
        WriteLibrary();
        auto* finder = new Finder(services_, settings_);
        finder->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<Finder> kept(finder);
        finder->BrowserDrive = [&] { return std::optional<::Volume>({Bytes(Path("LIBRARY")), {}, false, false}); };
        finder->show();
        finder->AddToCatalogueClick();
        QVERIFY(!finder->close()); // the add's end has not been taken yet
        QVERIFY(kept);
        QTRY_VERIFY(!kept);
        QVERIFY(services_.messages.isEmpty());
    }

    // Ctrl+F in the browser and in the sweep window opens the one find
    // window, or brings it to the front; closed, it is made anew.
    void openedWithCtrlFromEitherWindow()
    {
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_, settings_);
        auto* browser = static_cast<Form1*>(registry.OpenBrowser());
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        QVERIFY(!registry.Finder());
        QTest::keyClick(browser, Qt::Key_F, Qt::ControlModifier);
        QPointer<QWidget> finder = registry.Finder();
        QVERIFY(finder && finder->isVisible());
        QCOMPARE(finder->windowTitle(), QString("KRZ Finder"));
        registry.OpenSweeper();
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        QVERIFY(QTest::qWaitForWindowExposed(sweeper));
        QTest::keyClick(sweeper, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(registry.Finder(), finder.data());
        finder->close();
        QTRY_VERIFY(!finder);
        sweeper->activateWindow(); // a window's shortcut is its own while it is active
        QVERIFY(QTest::qWaitForWindowActive(sweeper));
        QTest::keyClick(sweeper, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(registry.Finder() && registry.Finder() != finder.data());
        registry.Finder()->close();
        sweeper->close();
        browser->close();
        QTRY_VERIFY(!registry.Browser() && !registry.Sweeper() && !registry.Finder());
    }

    // The first hour: a floppy image FLOPPY01 is opened in the browser and
    // its drive added to the catalogue from the find window (Ctrl+F); the
    // image is put away, as a floppy taken out; "choir" is found, the disc
    // named by its label and not present, and says to insert it; back, the
    // row opens the file in the browser on the image's drive, the choir's
    // row selected.
    void firstHour()
    {
        WriteFloppy(Path("DISK02.IMG"));
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_, settings_);
        auto* browser = static_cast<Form1*>(registry.OpenBrowser());
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        const QString image = Path("DISK02.IMG");
        browser->OpenPath(Bytes(image));
        QCOMPARE(QString::fromStdString(browser->Controls().Drive->Drive()), image + " [Image]");

        QTest::keyClick(browser, Qt::Key_F, Qt::ControlModifier);
        auto* finder = static_cast<Finder*>(registry.Finder());
        QVERIFY(finder);
        QVERIFY(QTest::qWaitForWindowExposed(finder));
        finder->Controls().AddToCatalogue->click();
        QTRY_VERIFY(!finder->Adding());
        QCOMPARE(finder->Controls().AddNote->Caption(), QString("FLOPPY01: 1 files, 3 objects (1 read, 0 unchanged, 0 removed)"));

        QVERIFY(QDir().rename(Path("DISK02.IMG"), Path("DISK02.OUT"))); // the floppy is out
        QTest::keyClick(finder, Qt::Key_F, Qt::AltModifier); // to the text field by its label's letter
        QCOMPARE(QApplication::focusWidget(), finder->Controls().FindText);
        Type(*finder, "choir");
        QCOMPARE(Rows(*finder), QStringList({"Choir Aahs|Program|CHOIR/AAHS.KRZ|FLOPPY01|No"}));
        QTest::keyClick(finder->Controls().FindText, Qt::Key_Down); // into the table, on its first row
        QCOMPARE(QApplication::focusWidget(), finder->Controls().Found);
        QTest::keyClick(finder->Controls().Found, Qt::Key_Return);
        QCOMPARE(services_.messages,
                 QStringList({"Insert FLOPPY01 (floppy image DISK02.IMG not found)\nIt was catalogued from " + image + "."}));

        QVERIFY(QDir().rename(Path("DISK02.OUT"), Path("DISK02.IMG")));
        QTest::keyClick(finder->Controls().Found, Qt::Key_Return);
        QCOMPARE(services_.messages.size(), 1);
        QVERIFY(browser->isVisible());
        const Form1Controls& c = browser->Controls();
        QCOMPARE(QString::fromStdString(c.Drive->Drive()), image + " [Image]");
        QCOMPARE(QString::fromStdString(c.Dir->Path()), image + "/CHOIR");
        QCOMPARE(c.FileName->Caption(), image + "/CHOIR/AAHS.KRZ");
        QCOMPARE(c.File->currentItem()->text(), QString("AAHS.KRZ"));
        QCOMPARE(c.Ocount->Caption(), QString("3 Objects"));
        QCOMPARE(SelectedRow(*browser), 2);
        QCOMPARE(c.OBJGrid->Cell(2, 1), QString("Choir Aahs"));
        finder->close();
        browser->close();
    }
};

QTEST_MAIN(FinderTest)
#include "test_finder.moc"
