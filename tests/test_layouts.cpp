// The two windows as created: frames, every control's place and first state,
// tab order, and the windows' life cycle.
#include "browser/form1.h"
#include "dark_palette.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"
#include "windows/fonts.h"
#include "windows/screen_placement.h"
#include "windows/window_factories.h"
#include "windows/window_registry.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

struct Expected {
    const char* name;
    double left, top, width, height;
    bool visible;
    bool enabled;
    const char* text; // nullptr: not checked
};

TwipsPlacement* PlacementOf(QWidget* widget) { return dynamic_cast<TwipsPlacement*>(widget); }

QString TextOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return {};
}

// The colours a control of the layout tables is given; every other role of
// every control keeps the toolkit's default for its class.
struct GivenColours {
    const char* name;
    std::vector<std::pair<QPalette::ColorRole, QColor>> roles;
};

void CheckColours(QWidget* window, const std::vector<GivenColours>& given)
{
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->isWindow())
            continue;
        const QPalette defaults = QApplication::palette(control);
        QWidget* top = control; // the control of the layout that this widget is or lies in
        while (top->parentWidget() != window)
            top = top->parentWidget();
        const GivenColours* own = nullptr;
        for (const GivenColours& g : given)
            if (top->objectName() == g.name)
                own = &g;
        if (own && top != control)
            continue; // the parts of a control inherit the colours it is given
        std::vector<std::pair<QPalette::ColorRole, QColor>> expected;
        if (own)
            expected = own->roles;
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r == QPalette::NoRole)
                continue;
            QColor want = defaults.color(QPalette::Active, r);
            for (const auto& [givenRole, colour] : expected)
                if (givenRole == r)
                    want = colour;
            const QString what = QString("%1 (%2 in %3) role %4")
                                     .arg(control->objectName(), control->metaObject()->className(),
                                          control->parentWidget()->objectName())
                                     .arg(role);
            QVERIFY2(control->palette().color(QPalette::Active, r) == want, qPrintable(what));
        }
    }
}

// The largest change of grey level between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
    return largest;
}

// Relative luminance and contrast ratio, as accessibility guidelines measure text.
double Luminance(const QColor& colour)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a picture of it: the picture's most common
// colour is the background, the colour that differs most from it the text.
double TextContrast(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 1;
    const QColor background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
    double most = 1;
    for (const auto& [rgb, count] : counts)
        most = std::max(most, Contrast(background, QColor(rgb)));
    return most;
}

// The application's style and palette, put back at the end of a test.
class StyleAndPalette {
public:
    StyleAndPalette() : style_(QApplication::style()->name()), palette_(QApplication::palette()) {}
    ~StyleAndPalette()
    {
        QApplication::setStyle(style_);
        QApplication::setPalette(palette_);
    }

private:
    QString style_;
    QPalette palette_;
};

} // namespace

class LayoutsTest : public QObject, public TestDrives {
    Q_OBJECT
private:

    void CheckControls(QWidget* window, const std::vector<Expected>& table)
    {
        for (const Expected& e : table) {
            auto* widget = window->findChild<QWidget*>(e.name);
            QVERIFY2(widget, e.name);
            TwipsPlacement* placed = PlacementOf(widget);
            QVERIFY2(placed, e.name);
            const QString what = QString("%1 at %2,%3 %4x%5")
                                     .arg(e.name)
                                     .arg(placed->Left())
                                     .arg(placed->Top())
                                     .arg(placed->Width())
                                     .arg(placed->Height());
            QVERIFY2(placed->Left() == e.left && placed->Top() == e.top && placed->Width() == e.width &&
                         placed->Height() == e.height,
                     qPrintable(what));
            QVERIFY2(widget->isVisible() == e.visible, e.name);
            QVERIFY2(widget->isEnabled() == e.enabled, e.name);
            if (e.text)
                QCOMPARE(TextOf(widget), QString(e.text));
        }
    }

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

    // Every text of both windows whose colours the layouts fix, as the
    // windows show it: the header's values, the splash texts, the grid's
    // heading and cells, the check boxes' captions and the sweep's notice.
    std::map<QString, QImage> TextsAsShown()
    {
        std::map<QString, QImage> shown;
        const auto take = [&](QWidget* window, const QString& name, QWidget* control, QRect part = {}) {
            if (part.isNull())
                part = control->rect();
            shown[name] = window->grab(QRect(control->mapTo(window, part.topLeft()), part.size())).toImage();
        };
        Form1 form(services_, *drives_, {});
        form.Load();
        form.show();
        const Form1Controls& c = form.Controls();
        c.FileName->SetCaption("/media/k2000/PIANOS/GRAND.KRZ");
        c.Ocount->SetCaption("7 Objects");
        c.FileSZ->SetCaption("File size: 2.3 Meg");
        c.ObjectsSZ->SetCaption("Objects: 904 bytes");
        c.SamplesSZ->SetCaption("Samples: 2.29 Meg");
        for (Label* label : {c.FileName, c.Ocount, c.FileSZ, c.ObjectsSZ, c.SamplesSZ, c.Label1, c.Label2, c.Label3})
            take(&form, label->objectName(), label);
        c.OBJGrid->AddItems({"1\tGrand Piano\tProgram\t120", "1\tGrand Map\tKeymap\t300"});
        c.OBJGrid->show();
        take(&form, "OBJGrid heading", c.OBJGrid->horizontalHeader());
        const QRect cell = c.OBJGrid->visualRect(c.OBJGrid->model()->index(c.OBJGrid->model()->rowCount() - 1, 1));
        take(&form, "OBJGrid cells", c.OBJGrid->viewport(), cell.adjusted(2, 2, -2, -2));

        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        for (CheckBox* box : {sweeper.Controls().ObjectSummary, sweeper.Controls().ObjectList}) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            take(&sweeper, box->objectName(), box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
        }
        sweeper.Controls().HoldOn->show();
        take(&sweeper, "HoldOn", sweeper.Controls().HoldOn);
        return shown;
    }

private slots:
    void initTestCase() { StartDrives(); }

    void browserLayout()
    {
        Form1 form(services_, *drives_, {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(638, 478));
        QCOMPARE(form.windowTitle(), QString("V2000 Ezizid Uzedezu"));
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

        form.Controls().Drive->setFocus();
        QCOMPARE(FocusChain(&form, 5), QStringList({"Drive", "Dir", "File", "InvokeSweeper", "Drive"}));
        form.Controls().OBJGrid->show();
        form.Controls().Drive->setFocus();
        QCOMPARE(FocusChain(&form, 5), QStringList({"Drive", "Dir", "File", "InvokeSweeper", "OBJGrid"}));
    }

    void sweeperLayout()
    {
        Sweeper sweeper(services_, *drives_);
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

        c.Drive->setFocus();
        QCOMPARE(FocusChain(&sweeper, 6), QStringList({"Drive", "Enum", "KRZList", "ObjectSummary", "ObjectList", "ToDisk"}));
        c.Save->setEnabled(true);
        c.StopIt->show();
        c.Drive->setFocus();
        QCOMPARE(FocusChain(&sweeper, 9), QStringList({"Drive", "Enum", "KRZList", "ObjectSummary", "ObjectList", "Save",
                                                       "ToDisk", "StopIt", "Drive"}));
    }

    void windowColours_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Fusion") << "Fusion" << false;
        QTest::newRow("Fusion, dark palette") << "Fusion" << true;
        QTest::newRow("Windows, dark palette") << "Windows" << true;
    }

    // The colours the layouts give stay as given under any desktop palette,
    // each text in the colour that goes with its fixed background; every
    // other colour is the palette's.
    void windowColours()
    {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        const StyleAndPalette restore;
        QApplication::setStyle(style);
        QApplication::setPalette(QApplication::style()->standardPalette());
        const std::map<QString, QImage> standard = TextsAsShown();
        if (dark)
            QApplication::setPalette(DarkPalette());
        const std::map<QString, QImage> shown = TextsAsShown();

        // The minimum contrast of each text with its background: the
        // layouts' own pairs, black on white or grey, white or red on grey.
        const std::map<QString, double> contrast = {
            {"FileName", 4.5}, {"Ocount", 4.5},        {"FileSZ", 4.5},        {"ObjectsSZ", 4.5},
            {"SamplesSZ", 4.5}, {"Label1", 4.5},       {"Label2", 4.5},        {"Label3", 4.5},
            {"OBJGrid heading", 4.5}, {"OBJGrid cells", 4.5}, {"ObjectSummary", 3}, {"ObjectList", 3},
            {"HoldOn", 1.5}};
        QCOMPARE(shown.size(), contrast.size());
        for (const auto& [name, image] : shown) {
            const double measured = TextContrast(image);
            QVERIFY2(measured >= contrast.at(name), qPrintable(QString("%1: contrast %2").arg(name).arg(measured)));
            // All but the cells' grid lines are drawn in the layouts' colours alone.
            if (name != "OBJGrid cells")
                QVERIFY2(image == standard.at(name), qPrintable(name + " looks other than in the standard palette"));
        }

        Form1 form(services_, *drives_, {});
        form.Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.palette().color(QPalette::Window), kFormGrey);
        QCOMPARE(form.grab().toImage().pixelColor(2, 2), kFormGrey); // no control there
        const auto white = std::pair{QPalette::Window, QColor(Qt::white)};
        const auto black = std::pair{QPalette::WindowText, QColor(Qt::black)};
        CheckColours(&form, {{"Ocount", {white, black}}, {"SamplesSZ", {white, black}}, {"ObjectsSZ", {white, black}},
                             {"FileSZ", {white, black}}, {"FileName", {white, black}}, {"Label1", {black}},
                             {"Label2", {black}}, {"Label3", {black}},
                             {"OBJGrid", {{QPalette::Base, Qt::white}, {QPalette::Text, Qt::black}}}});
        const QPalette heading = form.Controls().OBJGrid->horizontalHeader()->palette();
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            QCOMPARE(heading.color(role), QColor(Qt::white));
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            QCOMPARE(heading.color(role), QColor(Qt::black));

        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sweeper));
        QCOMPARE(sweeper.palette().color(QPalette::Window), kFormGrey);
        const std::vector<std::pair<QPalette::ColorRole, QColor>> box = {{QPalette::Button, kFormGrey},
                                                                          {QPalette::WindowText, Qt::white}};
        CheckColours(&sweeper, {{"ObjectList", box},
                                {"ObjectSummary", box},
                                {"HoldOn", {{QPalette::WindowText, QColor(192, 0, 0)}}}});
    }

    void keyboardPaths_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("gridShown");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        // After each key: the control with the focus, and for a list the
        // entry it has made current ("Dir:kappa").
        QTest::addColumn<QStringList>("after");
        const QStringList tabs(5, "Tab"), backtabs(5, "Shift+Tab");
        QTest::newRow("Tab leaves the grid") << "browser" << true << "OBJGrid" << tabs
                                             << QStringList{"Drive", "Dir", "File", "InvokeSweeper", "OBJGrid"};
        QTest::newRow("Shift+Tab leaves the grid") << "browser" << true << "OBJGrid" << backtabs
                                                   << QStringList{"InvokeSweeper", "File", "Dir", "Drive", "OBJGrid"};
        QTest::newRow("Ctrl+Tab leaves the grid") << "browser" << true << "OBJGrid"
                                                  << QStringList{"Ctrl+Tab", "Shift+Tab", "Ctrl+Shift+Tab"}
                                                  << QStringList{"Drive", "OBJGrid", "InvokeSweeper"};
        QTest::newRow("the hidden grid is passed by") << "browser" << false << "Drive" << backtabs
                                                      << QStringList{"InvokeSweeper", "File", "Dir", "Drive", "InvokeSweeper"};
        QTest::newRow("typing a directory's first letters")
            << "browser" << false << "Dir" << QStringList{"k", "i", "Tab"}
            << QStringList{"Dir:kappa", "Dir:kilo", "File"};
        QTest::newRow("sweep window backwards") << "sweeper" << false << "Drive" << QStringList(6, "Shift+Tab")
                                                << QStringList{"ToDisk", "ObjectList", "ObjectSummary", "KRZList", "Enum", "Drive"};
    }

    void keyboardPaths()
    {
        QFETCH(QString, window);
        QFETCH(bool, gridShown);
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, after);
        for (const char* name : {"alpha", "kappa", "kilo", ".cache"})
            QDir(QString::fromStdString(Root())).mkpath(name);
        std::unique_ptr<QWidget> shown;
        if (window == "browser") {
            auto form = std::make_unique<Form1>(services_, *drives_, [] {});
            form->Load();
            form->Controls().Dir->SetPath(Root());
            form->Controls().OBJGrid->setVisible(gridShown);
            shown = std::move(form);
        } else {
            auto sweeper = std::make_unique<Sweeper>(services_, *drives_);
            sweeper->Load();
            shown = std::move(sweeper);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        auto* first = shown->findChild<QWidget*>(start);
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (const QString& key : keys) {
            QWidget* focused = QApplication::focusWidget();
            if (key.size() == 1)
                QTest::keyClick(focused, key.at(0).toLatin1());
            else {
                const QKeyCombination combination = QKeySequence::fromString(key)[0];
                QTest::keyClick(focused, combination.key(), combination.keyboardModifiers());
            }
            QString where = QApplication::focusWidget()->objectName();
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
        const auto row = [](const char* window, const char* control, QAccessible::Role role, const QString& name,
                            const QString& description = {}) {
            QTest::addRow("%s %s", window, *control ? control : "window")
                << window << control << int(role) << name << description;
        };
        row("browser", "", QAccessible::Window, "V2000 Ezizid Uzedezu");
        row("browser", "Drive", QAccessible::ComboBox, "Drive");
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
        row("sweeper", "Drive", QAccessible::ComboBox, "Drive");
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
    }

    void accessibleNamesAndRoles()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        std::unique_ptr<QWidget> shown;
        if (window == "browser")
            shown = std::make_unique<Form1>(services_, *drives_, [] {});
        else
            shown = std::make_unique<Sweeper>(services_, *drives_);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QObject* object = control.isEmpty() ? shown.get() : shown->findChild<QWidget*>(control);
        QVERIFY(object);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        if (control == "Drive") // the drive is the drop-down's value, its name what it is
            QCOMPARE(iface->text(QAccessible::Value), static_cast<QComboBox*>(object)->currentText());
    }

    void fitInside_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("fits") << QRect(0, 0, 1024, 768) << QSize(640, 500) << QPoint(35, 65) << QPoint(35, 65);
        QTest::newRow("too low") << QRect(0, 0, 960, 540) << QSize(640, 500) << QPoint(35, 65) << QPoint(35, 40);
        QTest::newRow("too wide") << QRect(0, 0, 660, 768) << QSize(640, 500) << QPoint(35, 65) << QPoint(20, 65);
        QTest::newRow("larger than the screen") << QRect(0, 0, 400, 300) << QSize(640, 500) << QPoint(35, 65)
                                                << QPoint(0, 0);
        QTest::newRow("under a panel") << QRect(0, 28, 1024, 740) << QSize(640, 500) << QPoint(35, 10) << QPoint(35, 28);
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
        for (const auto& [window, wanted] : {std::pair<QWidget*, QPoint>{&form, {35, 65}}, {&sweeper, {31, 39}}}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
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
            const QPoint first = window->screen()->geometry().topLeft() + wanted;
            const bool wide = first.x() + frame.width() > available.right() + 1;
            const bool tall = first.y() + frame.height() > available.bottom() + 1;
            if (qFuzzyCompare(window->devicePixelRatioF(), 1.0))
                QVERIFY2(!wide && !tall, qPrintable(what)); // the layouts' positions fit at scale 1
            QVERIFY2(frame.x() == (wide ? std::max(available.x(), available.right() + 1 - frame.width()) : first.x()),
                     qPrintable(what));
            QVERIFY2(frame.y() == (tall ? std::max(available.y(), available.bottom() + 1 - frame.height()) : first.y()),
                     qPrintable(what));
            QVERIFY2(available.contains(frame.topLeft()), qPrintable(what));
        }
    }

    // Neither window offers a button that would change its fixed size.
    void noTitleBarButtonChangesTheSize()
    {
        Form1 form(services_, *drives_, {});
        Sweeper sweeper(services_, *drives_);
        for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&sweeper)}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const Qt::WindowFlags flags = window->windowHandle()->flags();
            QVERIFY2(flags & Qt::CustomizeWindowHint, qPrintable(window->objectName())); // no buttons added by default
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(!(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint)));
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
            QCOMPARE(whole.pixelColor(whole.width() - 2, 1), kFormGrey);
        }
    }

    void enterPressesTheFocusedButton()
    {
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        QVERIFY(QTest::qWaitForWindowActive(&sweeper));
        PushButton* save = sweeper.Controls().Save;
        save->setEnabled(true);
        save->setFocus();
        QSignalSpy clicked(save, &QPushButton::clicked);
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
        for (const auto& [key, modifiers] : keys) {
            services_.answers = {std::nullopt}; // the save dialog that the click opens is cancelled
            QTest::keyClick(save, key, modifiers);
        }
        QCOMPARE(clicked.size(), 3);
        QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicked.size(), 3);
    }

    void startFocusShowsItsMark()
    {
        WindowRegistry registry;
        SetWindowFactories(registry, services_, *drives_);
        const auto check = [](QWidget* window, QWidget* drive) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), drive);
            QStyleOption option;
            option.initFrom(drive);
            // Styles draw the focus mark for keyboard focus only.
            QVERIFY(option.state & QStyle::State_HasFocus);
            QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
        };
        auto* form = static_cast<Form1*>(registry.OpenBrowser());
        check(form, form->Controls().Drive);
        registry.OpenSweeper();
        auto* sweeper = static_cast<Sweeper*>(registry.Sweeper());
        check(sweeper, sweeper->Controls().Drive);
        sweeper->close();
        form->close();
    }

    void titleBarShowsTheCaptionAlone()
    {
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
        sweeper->Controls().KRZList->AddItem("a line");
        sweeper->Controls().Image1->SetLeft(0); // a second load event would centre it again
        form->Controls().InvokeSweeper->click(); // brought to the front, not made anew
        QCOMPARE(registry.Sweeper(), sweeper);
        QCOMPARE(sweeper->Controls().Image1->Left(), 0.0);
        QCOMPARE(sweeper->Controls().KRZList->ListCount(), 1);

        sweeper->close();
        QTRY_VERIFY(registry.Sweeper() == nullptr);
        form->Controls().InvokeSweeper->click();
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
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
};

QTEST_MAIN(LayoutsTest)
#include "test_layouts.moc"
