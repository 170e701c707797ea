// The two windows as created: frames, every control's place and first state,
// tab order, placement on the screen, and the windows' life cycle.
#include "browser/form1.h"
#include "finder/finder.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"
#include "windows/toolkit/fonts.h"
#include "windows/toolkit/screen_placement.h"
#include "windows/window_factories.h"
#include "windows/toolkit/window_registry.h"

#include <QApplication>
#include <QScreen>
#include <QStyleOption>
#include <QWindow>
#include <QtTest>


namespace {

// Puts the browser, sweep and find windows on the screen and compares what Qt reports of them with
// fixed expectations. The layout tests pass a table of controls to one shared checker and then
// walk the Tab order with simulated keys, so the window must be shown first and a control must
// hold the focus. Placement is tested first as plain arithmetic on rectangles, then with real
// windows on the current screen. Windows are built on the stack where one test needs them alone,
// and through a registry where opening, reusing and closing them is the point.
struct Expected {
    const char* name;
    // In twips, twelve to the pixel here: splashpic is 2760 by 1548 and its picture 230 by 129
    // pixels.
    double left, top, width, height;
    bool visible;
    bool enabled;
    // An empty string is a real expectation, that the control shows no text, and so differs from
    // nullptr.
    const char* text; // nullptr: not checked
};

// The cast is decided at run time and gives null for a widget that has no TwipsPlacement base.
// CheckControls reports that as a failure under the control's name.
TwipsPlacement* PlacementOf(QWidget* widget) { return dynamic_cast<TwipsPlacement*>(widget); }

// Reads buttons, check boxes included, and labels. Any other widget gives an empty string, so
// table rows for lists and pictures carry nullptr instead of a text.
QString TextOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return {};
}

// The largest change of grey level between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b)
{
    // Starting from 0, equal or empty pictures give 0. The loops run over the size of a, so b must
    // be at least as large. The sign is dropped: grey 30 against 240 counts as 210 whichever
    // picture is the darker.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
    return largest;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase before the rest.
// The tests share services_ and drives_, so what one test leaves in them is seen by the next.
class LayoutsTest : public QObject, public TestDrives {
    Q_OBJECT
private:

    // Finds each control by object name at any depth, so the order of the rows is free. Call it
    // after the window is shown: a child of a hidden window reports itself as not visible,
    // whatever its own setting. The first mismatch leaves this helper, and the rows after it go
    // unchecked.
    void CheckControls(QWidget* window, const std::vector<Expected>& table)
    {
        for (const Expected& e : table) {
            auto* widget = window->findChild<QWidget*>(e.name);
            QVERIFY2(widget, e.name);
            TwipsPlacement* placed = PlacementOf(widget);
            QVERIFY2(placed, e.name);
            // Built before the comparison, so that a failure prints where the control really is
            // and not just its name.
            const QString what = QString("%1 at %2,%3 %4x%5")
                                     .arg(e.name)
                                     .arg(placed->Left())
                                     .arg(placed->Top())
                                     .arg(placed->Width())
                                     .arg(placed->Height());
            // Exact comparison of doubles is fine for these tables, since they hold whole numbers,
            // which a double represents exactly.
            QVERIFY2(placed->Left() == e.left && placed->Top() == e.top && placed->Width() == e.width &&
                         placed->Height() == e.height,
                     qPrintable(what));
            QVERIFY2(widget->isVisible() == e.visible, e.name);
            QVERIFY2(widget->isEnabled() == e.enabled, e.name);
            if (e.text)
                QCOMPARE(TextOf(widget), QString(e.text));
        }
    }

    // Notes the name of the focused control, then sends it a Tab, once per step. The starting
    // control is therefore the first name, and one last Tab is sent after the final name is noted.
    // Some control must have the focus at every step, as its pointer is used directly.
    static QStringList FocusChain(QWidget* window, int steps)
    {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            names << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        Q_UNUSED(window);
        return names;
    }

private slots:
    // The drives must be started before any test runs, since the window constructors below take
    // *drives_.
    void initTestCase() { StartDrives(); }

    void browserLayout()
    {
        Form1 form(services_, *drives_, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(638, 478));
        QCOMPARE(form.windowTitle(), QString("V2000 Ezizid Uzedezu"));
        // Equal minimum and maximum sizes are what keep a window from being resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(128, 128, 128));
        CheckControls(&form, {
            {"InvokeSweeper", 6636, 5400, 852, 252, true, true, "Sweeper"},
            {"File", 108, 1812, 3132, 3504, true, true, nullptr},
            {"Dir", 120, 600, 3132, 1104, true, true, nullptr},
            {"Drive", 120, 240, 3132, 288, true, true, nullptr},
            {"Label3", 4800, 3360, 1635, 225, true, true, "krzsweeper@example.org"},
            {"Label2", 4560, 5040, 2055, 255, true, true, "https://www.amnesty.org"},
            {"Image1", 5040, 3720, 816, 1020, true, true, nullptr},
            {"Label1", 3840, 2880, 3615, 495, true, true,
             "IF YOU USE THIS SOFTWARE REGULARLY PLEASE MAKE A DONATION TO AMNESTY INTERNATIONAL OR A SIMILAR "
             "ORGANIZATION"},
            {"splashpic", 4008, 840, 2760, 1548, true, true, nullptr},
            {"OBJGrid", 3360, 840, 4152, 4452, false, true, nullptr},
            {"Ocount", 3480, 360, 1692, 252, true, true, ""},
            {"SamplesSZ", 3480, 600, 1812, 252, true, true, ""},
            {"ObjectsSZ", 5520, 600, 2052, 252, true, true, ""},
            {"FileSZ", 5520, 360, 2052, 252, true, true, ""},
            {"FileName", 3480, 120, 3132, 252, true, true, ""},
        });
        QCOMPARE(form.Controls().OBJGrid->Rows(), 2);
        QCOMPARE(form.Controls().File->Pattern(), std::string("*.krz"));
        QCOMPARE(form.Controls().FileName->palette().color(QPalette::Window), QColor(Qt::white));
        // The picture controls are exactly as large as their pictures.
        QCOMPARE(form.Controls().splashpic->pixmap().size(), QSize(230, 129));
        QCOMPARE(form.Controls().Image1->pixmap().size(), QSize(68, 85));
        QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));

        // OBJGrid is still hidden here, and Tab passes over hidden controls. The chain has four
        // stops, so the fifth name is Drive again.
        form.Controls().Drive->setFocus();
        QCOMPARE(FocusChain(&form, 5), QStringList({"Drive", "Dir", "File", "InvokeSweeper", "Drive"}));
        // Once shown, the grid joins the chain after InvokeSweeper and takes the fifth place,
        // where the walk wrapped round before.
        form.Controls().OBJGrid->show();
        form.Controls().Drive->setFocus();
        QCOMPARE(FocusChain(&form, 5), QStringList({"Drive", "Dir", "File", "InvokeSweeper", "OBJGrid"}));
    }

    void sweeperLayout()
    {
        Sweeper sweeper(services_, *drives_);
        // Load has to come before the table is checked, because it moves Image1. The list's middle
        // is 120 + 7692 / 2 = 3966, and half the picture's width is 2556, which leaves 1410 as the
        // expected left edge.
        sweeper.Load();
        sweeper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sweeper));
        QCOMPARE(sweeper.size(), QSize(660, 522));
        QCOMPARE(sweeper.windowTitle(), QString("KRZ Sweeper"));
        QCOMPARE(sweeper.minimumSize(), sweeper.maximumSize());
        CheckControls(&sweeper, {
            {"StopIt", 6576, 5832, 1236, 372, false, true, "Stop"},
            {"ToDisk", 4704, 5832, 1836, 372, true, true, "Crawl To Disk"},
            {"Save", 1176, 5832, 1680, 372, true, false, "Save"},
            {"ObjectList", 5604, 348, 2652, 252, true, true, "Include objects"},
            {"ObjectSummary", 5604, 84, 2532, 252, true, true, "Include object summary"},
            {"File", 360, 0, 372, 48, false, true, nullptr},
            {"Dir", 960, 0, 492, 240, false, true, nullptr},
            {"KRZList", 120, 720, 7692, 4368, true, true, nullptr},
            {"Enum", 2856, 5832, 1836, 372, true, true, "Crawl Thru Disk"},
            {"Drive", 360, 120, 4932, 288, true, true, nullptr},
            {"Image1", 1410, 5232, 5112, 420, true, true, nullptr}, // centred on the list by the load event
            {"HoldOn", 876, 444, 3972, 252, false, true, "HOLD ON, THIS MAY TAKE A WHILE!"},
        });
        const SweeperControls& c = sweeper.Controls();
        QCOMPARE(c.ObjectList->Value(), 1);
        QCOMPARE(c.ObjectSummary->Value(), 1);
        QCOMPARE(c.KRZList->ListCount(), 0);
        QCOMPARE(c.File->Pattern(), std::string("*.KRZ"));
        QCOMPARE(c.HoldOn->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        QCOMPARE(c.Image1->pixmap().size(), QSize(426, 35));
        QCOMPARE(sweeper.Dialog().FileName, std::string("KRZLIST.TXT"));

        // Save is disabled and StopIt hidden at the start, so Tab skips both and goes from
        // ObjectList straight to ToDisk.
        c.Drive->setFocus();
        QCOMPARE(FocusChain(&sweeper, 6), QStringList({"Drive", "Enum", "KRZList", "ObjectSummary", "ObjectList", "ToDisk"}));
        // With Save enabled and StopIt shown there are eight stops. Nine steps therefore visit
        // each of them and prove that the chain closes at Drive.
        c.Save->setEnabled(true);
        c.StopIt->show();
        c.Drive->setFocus();
        QCOMPARE(FocusChain(&sweeper, 9), QStringList({"Drive", "Enum", "KRZList", "ObjectSummary", "ObjectList", "Save",
                                                       "ToDisk", "StopIt", "Drive"}));
    }

    // Qt Test pairs this with fitInside by its name and runs that test once per row. The column
    // names and types must match the QFETCH lines there.
    void fitInside_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("fits") << QRect(0, 0, 1024, 768) << QSize(640, 500) << QPoint(35, 65) << QPoint(35, 65);
        // The frame would end at 65 + 500 = 565, below the bottom at 540, so it moves up to 540 -
        // 500 = 40. The x position fits and stays.
        QTest::newRow("too low") << QRect(0, 0, 960, 540) << QSize(640, 500) << QPoint(35, 65) << QPoint(35, 40);
        QTest::newRow("too wide") << QRect(0, 0, 660, 768) << QSize(640, 500) << QPoint(35, 65) << QPoint(20, 65);
        // Aligning the right and bottom edges would give -240 and -200. The position stops at the
        // area's own top left corner instead, which keeps the title bar in view.
        QTest::newRow("larger than the screen") << QRect(0, 0, 400, 300) << QSize(640, 500) << QPoint(35, 65)
                                                << QPoint(0, 0);
        // The wanted y of 10 lies above the usable area, which starts at 28, so the frame is moved
        // down to it.
        QTest::newRow("under a panel") << QRect(0, 28, 1024, 740) << QSize(640, 500) << QPoint(35, 10) << QPoint(35, 28);
        // The area does not start at 0, so its offset has to count: 1955 + 640 = 2595 is still
        // within 1920 + 683 = 2603, and x stays. The height of 500 exceeds 384, so y becomes the
        // top edge.
        QTest::newRow("a second screen") << QRect(1920, 0, 683, 384) << QSize(640, 500) << QPoint(1955, 65)
                                         << QPoint(1955, 0);
    }

    void fitInside()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, frame);
        QFETCH(QPoint, wanted);
        QFETCH(QPoint, placed);
        QCOMPARE(FitInside(available, frame, wanted), placed);
    }

    // Each window at its first position where that fits the screen (always
    // at scale 1), else as much of it inside as fits, title bar first. CTest
    // runs this at a display scale of 2 too.
    void windowsFitTheScreen()
    {
        Form1 form(services_, *drives_, {});
        form.Load();
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        // The first pair spells out its type because the list needs one common element type; the
        // second is converted to it. Each point is the window's wanted position, relative to its
        // screen.
        for (const auto& [window, wanted] : {std::pair<QWidget*, QPoint>{&form, {35, 65}}, {&sweeper, {31, 39}}}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The available geometry leaves out panels and docks, and the frame geometry includes
            // the title bar and borders, so the two can be compared directly.
            const QRect available = window->screen()->availableGeometry();
            const QRect frame = window->frameGeometry();
            const QString what = QString("%1 at %2,%3 on %4,%5 %6x%7")
                                     .arg(window->objectName())
                                     .arg(frame.x())
                                     .arg(frame.y())
                                     .arg(available.x())
                                     .arg(available.y())
                                     .arg(available.width())
                                     .arg(available.height());
            // The first position counts from the corner of the full screen, not from that of the
            // available area.
            const QPoint first = window->screen()->geometry().topLeft() + wanted;
            // QRect::right() is the last column inside, left + width - 1, so adding 1 gives the
            // edge itself. On an area 1024 wide from 0, a frame 640 wide at 35 ends at 675 and is
            // not too wide.
            const bool wide = first.x() + frame.width() > available.right() + 1;
            const bool tall = first.y() + frame.height() > available.bottom() + 1;
            if (qFuzzyCompare(window->devicePixelRatioF(), 1.0))
                QVERIFY2(!wide && !tall, qPrintable(what)); // the layouts' positions fit at scale 1
            // Too wide a frame must touch the right edge, unless that would push its left side out
            // of the area; then the left edge wins. A frame that fits must not have been moved at
            // all.
            QVERIFY2(frame.x() == (wide ? std::max(available.x(), available.right() + 1 - frame.width()) : first.x()),
                     qPrintable(what));
            QVERIFY2(frame.y() == (tall ? std::max(available.y(), available.bottom() + 1 - frame.height()) : first.y()),
                     qPrintable(what));
            // Holds even for a frame larger than the screen: its top left corner, and with it the
            // start of the title bar, must stay in reach.
            QVERIFY2(available.contains(frame.topLeft()), qPrintable(what));
        }
        // The find window goes beside the browser, moved in as far as the screen needs.
        FinderSettings settings;
        // The catalogue goes under the test's own root folder.
        settings.catalogue = Root() + "/catalogue.sqlite";
        Finder finder(services_, settings);
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        const QRect available = finder.screen()->availableGeometry();
        QVERIFY(available.contains(finder.frameGeometry().topLeft()));
        // The whole frame is required to be inside only when it is no wider than the area.
        // Otherwise the corner checked above has to do.
        if (finder.frameGeometry().width() <= available.width())
            QVERIFY(available.contains(finder.frameGeometry()));
    }

    // Neither window offers a button that would change its fixed size.
    void noTitleBarButtonChangesTheSize()
    {
        Form1 form(services_, *drives_, {});
        Sweeper sweeper(services_, *drives_);
        // The casts give both pointers the same type, which a braced list in a range loop needs.
        for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&sweeper)}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The native window handle exists once the window has been shown, so this cannot move
            // above show().
            const Qt::WindowFlags flags = window->windowHandle()->flags();
            QVERIFY2(flags & Qt::CustomizeWindowHint, qPrintable(window->objectName())); // no buttons added by default
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(!(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint)));
            // Checked on the native window, since these are the limits passed on to the window
            // system, beyond what the widget itself reports.
            QCOMPARE(window->windowHandle()->minimumSize(), window->windowHandle()->maximumSize());
        }
    }

    void checkBoxesShowTheirState()
    {
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sweeper));
        for (CheckBox* box : {sweeper.Controls().ObjectSummary, sweeper.Controls().ObjectList}) {
            // The style works out the indicator's rectangle from this option. Filling it from the
            // box gives the size, direction and state that the box is drawn with, so the grabs
            // below cut out just the mark.
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            box->SetValue(1);
            const QImage checked = box->grab(indicator).toImage();
            box->SetValue(0);
            const QImage clear = box->grab(indicator).toImage();
            // The mark stands out from the box: at least half the range of grey.
            QVERIFY2(LargestDifference(checked, clear) >= 128, qPrintable(box->objectName()));
            // Grey behind the white text, as behind the rest of the window.
            const QImage whole = box->grab().toImage();
            // Samples the second column from the right in the second row, close to the corner,
            // where the background shows and not the text.
            QCOMPARE(whole.pixelColor(whole.width() - 2, 1), kFormGrey);
        }
    }

    void enterPressesTheFocusedButton()
    {
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        // Active and not merely exposed, since a control gets the keyboard focus only in the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(&sweeper));
        PushButton* save = sweeper.Controls().Save;
        // Save starts disabled, and a disabled button neither takes the focus nor clicks.
        save->setEnabled(true);
        save->setFocus();
        QSignalSpy clicked(save, &QPushButton::clicked);
        // Key_Return is the main key and Key_Enter the one on the keypad. Each of the three
        // presses must give exactly one click.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
        for (const auto& [key, modifiers] : keys) {
            // Set again before each press, because every click opens a dialog that needs its own
            // answer.
            services_.answers = {std::nullopt}; // the save dialog that the click opens is cancelled
            QTest::keyClick(save, key, modifiers);
        }
        QCOMPARE(clicked.size(), 3);
        // With Ctrl held, Return is not a press: the count must stay at 3.
        QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicked.size(), 3);
    }

    void startFocusShowsItsMark()
    {
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        // Compares the focus first and then asks for the style state. A control can have the focus
        // without the keyboard flag, and then the mark would not be drawn.
        const auto check = [](QWidget* window, QWidget* drive) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), drive);
            QStyleOption option;
            option.initFrom(drive);
            // Styles draw the focus mark for keyboard focus only.
            QVERIFY(option.state & QStyle::State_HasFocus);
            QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
        };
        // The registry hands out a more general type. The cast is unchecked and relies on the
        // factories set above making a Form1.
        auto* form = static_cast<Form1*>(registry.OpenBrowser());
        check(form, form->Controls().Drive);
        registry.OpenSweeper();
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        check(sweeper, sweeper->Controls().Drive);
        // Closed here because lifeCycle later requires that no top level window is visible.
        sweeper->close();
        form->close();
    }

    void titleBarShowsTheCaptionAlone()
    {
        // Without a display name of its own, Qt returns the application name in its place.
        // Equality of the two is thus the sign that none was set.
        NameProgram("0");
        // The toolkit appends a display name, when one is set, to every caption.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        Form1 form(services_, *drives_, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowHandle()->title(), QString("V2000 Ezizid Uzedezu"));
    }

    void lifeCycle()
    {
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);

        auto* form = static_cast<Form1*>(registry.OpenBrowser());
        QVERIFY(QTest::qWaitForWindowExposed(form));

        form->Controls().InvokeSweeper->click();
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        QVERIFY(sweeper && sweeper->isVisible());
        // This line and the moved picture mark the window. If the second click made or loaded it
        // anew, the list would be empty or the picture back at 1410.
        sweeper->Controls().KRZList->AddItem("a line");
        sweeper->Controls().Image1->SetLeft(0); // a second load event would centre it again
        form->Controls().InvokeSweeper->click(); // brought to the front, not made anew
        QCOMPARE(registry.Sweeper(), sweeper);
        QCOMPARE(sweeper->Controls().Image1->Left(), 0.0);
        QCOMPARE(sweeper->Controls().KRZList->ListCount(), 1);

        sweeper->close();
        // Polled, as the registry may let go of the window only once events have been processed
        // after close().
        QTRY_VERIFY(registry.Sweeper() == nullptr);
        form->Controls().InvokeSweeper->click();
        // Recognised as new by its state and not by its address, which the allocator may reuse:
        // the picture is centred again, the list empty and Save disabled.
        auto* fresh = static_cast<Sweeper*>(registry.Sweeper());
        QVERIFY(fresh);
        QCOMPARE(fresh->Controls().Image1->Left(), 1410.0);
        QCOMPARE(fresh->Controls().KRZList->ListCount(), 0);
        QVERIFY(!fresh->Controls().Save->isEnabled());

        // Closing the browser first leaves the sweep window open; the program
        // ends with its last window.
        QVERIFY(qApp->quitOnLastWindowClosed());
        form->close();
        QTRY_VERIFY(registry.Browser() == nullptr);
        QVERIFY(fresh->isVisible());
        fresh->close();
        QTRY_VERIFY(registry.Sweeper() == nullptr);
        // Qt may still list hidden top level widgets, so the test asks that none is visible, not
        // that there are none.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(LayoutsTest)
#include "test_layouts.moc"
