// What the windows ask of the desktop beyond their controls: the save
// dialog (its filters, where it starts, its columns) and the toolkit's own
// texts in the user's language.
#include "windows/toolkit/file_dialogs.h"
#include "windows/toolkit/services.h"
#include "windows/toolkit/toolkit_translations.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include <functional>

// Opens real file dialogs through DesktopServices, inspects them while they are on screen and
// compares the outcome with what is expected. Both dialog tests go through WithDialog, which
// passes the open dialog to a checking function and then closes it, so that the blocking call can
// return. The save test runs once per data row, against two temporary folders, one of which stands
// in for the user's home. The translation test needs no dialog: it loads one language after
// another and looks up the same text each time.
class DesktopServicesTest : public QObject {
    Q_OBJECT
private:
    // Runs `look` on the dialog that `ask` opens, then closes it with `answer`
    // (a name to choose, or nothing to cancel).
    static void WithDialog(const std::function<void()>& ask, const std::function<void(QFileDialog&)>& look,
                           const QString& answer = {})
    {
        // The call in `ask` blocks in the dialog's own event loop, so the dialog can be reached
        // only from a timer that fires inside that loop.
        bool looked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog may not be up yet at the first ticks; returning here leaves the timer
            // running for another try 10 ms later.
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before `look` runs, so that events handled while the dialog is checked or
            // closed cannot start a second visit. A failed check in `look` returns from `look`
            // alone, so the dialog is still closed and `ask` does not hang.
            poll.stop();
            look(*dialog);
            looked = true;
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(answer); // as typed
                // accept() is protected in QFileDialog, so it is called by its slot name.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        // Must start before `ask`, which does not return until the dialog is closed.
        poll.start();
        ask();
        // Fails if `ask` came back without a dialog having been seen, as the checks in `look`
        // would then have been skipped silently.
        QVERIFY(looked);
    }

private slots:
    // Runs before the tests, so the home folder found through HOME is the temporary one and not
    // that of whoever runs them.
    void initTestCase() { qputenv("HOME", QFile::encodeName(home_.path())); }

    void saveDialog_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("startsIn");
        // Canonical, because the temporary folder may be reached through a symbolic link and the
        // test compares canonical paths.
        const QString folder = QDir(work_.path()).canonicalPath();
        QTest::newRow("the folder of the name offered") << folder + "/KRZLIST.TXT" << folder;
        // "gone" is not created, so the dialog has to climb to the nearest folder that exists.
        QTest::newRow("the folder above one that has gone") << folder + "/gone/KRZLIST.TXT" << folder;
        QTest::newRow("never a pseudo file system") << "/proc/KRZLIST.TXT" << "(home)";
        QTest::newRow("nor below one") << "/proc/self/fdinfo/KRZLIST.TXT" << "(home)";
    }
    void saveDialog()
    {
        QFETCH(QString, offered);
        QFETCH(QString, startsIn);
        // The marker in the data rows stands for the temporary home folder in canonical form.
        if (startsIn == "(home)")
            startsIn = QDir(home_.path()).canonicalPath();
        DesktopServices services;
        std::optional<std::string> chosen;
        // Differs from every name offered, so the last comparison shows that the typed name is
        // returned and not the offered one. No such file exists, so no question about overwriting
        // gets in the way.
        const QString answer = QDir(work_.path()).filePath("CHOSEN.TXT");
        WithDialog([&] { chosen = services.AskSaveFileName(nullptr, QFile::encodeName(offered).toStdString()); },
                   [&](QFileDialog& dialog) {
                       QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
                       QCOMPARE(dialog.nameFilters(), QStringList({"Text files (*.TXT *.txt)", "All files (*)"}));
                       QCOMPARE(QDir(dialog.directory()).canonicalPath(), startsIn);
                       // Every column as wide as its heading and what it shows need.
                       auto* details = dialog.findChild<QTreeView*>("treeView");
                       QVERIFY(details && details->isVisible());
                       QHeaderView* header = details->header();
                       // Hidden columns are skipped, as their size is 0 and would fail the
                       // comparison.
                       for (int column = 0; column < header->count(); ++column)
                           if (!header->isSectionHidden(column))
                               QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                                        qPrintable(QString("column %1").arg(column)));
                   },
                   answer);
        // Must come before the dereference below: a failure returns from the test while `chosen`
        // is still empty.
        QVERIFY(chosen);
        QCOMPARE(QString::fromStdString(*chosen), answer);
    }

    // The open dialog lists each kind of file the browser opens, in both letter cases.
    void openDialog()
    {
        DesktopServices services;
        // No answer is passed, so the dialog is cancelled after the checks and the result is of no
        // interest.
        WithDialog([&] { services.AskOpenFileName(nullptr, QFile::encodeName(work_.path()).toStdString()); },
                   [&](QFileDialog& dialog) {
                       QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
                       QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
                       const QStringList filters = dialog.nameFilters();
                       // Guards the indexing below: with fewer filters the check returns before
                       // filters[5] is touched.
                       QCOMPARE(filters.size(), 6);
                       // Only the start of this long list is compared; the archive filter further
                       // down is checked at its start and its end.
                       QVERIFY(filters[0].startsWith("K2000 files, images and archives (*.krz *.KRZ *.iso *.ISO *.img"));
                       QCOMPARE(filters[1], QString("K2000 files (*.krz *.KRZ)"));
                       QCOMPARE(filters[2], QString("Disc images (*.iso *.ISO)"));
                       QCOMPARE(filters[3], QString("Disk images (*.img *.ima *.dsk *.IMG *.IMA *.DSK)"));
                       QVERIFY(filters[4].startsWith("Archives (*.zip *.7z *.tar *.tar.gz"));
                       QVERIFY(filters[4].contains("*.LHA)"));
                       QCOMPARE(filters[5], QString("All files (*)"));
                       QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(work_.path()).canonicalPath());
                   });
    }

    void toolkitTextsInTheUsersLanguage()
    {
        QVERIFY(LoadToolkitTranslations(QLocale(QLocale::German, QLocale::Germany)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));
        QVERIFY(LoadToolkitTranslations(QLocale(QLocale::French, QLocale::France))); // one language at a time
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Annuler"));
        // There is no Zulu translation to load, so the call reports false and must leave the
        // French texts in place.
        QVERIFY(!LoadToolkitTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Annuler")); // kept
    }

private:
    // Two separate folders, so that a dialog starting in the home folder cannot be mistaken for
    // one starting in the work folder. Both are removed with the test object.
    QTemporaryDir home_, work_;
};

QTEST_MAIN(DesktopServicesTest)
#include "test_desktop_services.moc"
