// The windows' colours under desktop palettes: the colours the layouts give
// stay as given, each text in the colour that goes with its fixed background,
// and every other colour is the palette's.
#include "browser/form1.h"
#include "dark_palette.h"
#include "finder/finder.h"
#include "finder/found_table_model.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"
#include "windows/toolkit/fonts.h"
#include "windows/toolkit/readable_palette.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>

#include <algorithm>

#include <cmath>
#include <map>

namespace {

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
        most = std::max(most, ContrastRatio(background, QColor(rgb)));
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

class WindowColoursTest : public QObject, public TestDrives {
    Q_OBJECT
private:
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
        c.OBJGrid->AddItem("1\tGrand Piano\tProgram\t120");
        c.OBJGrid->AddItem("1\tGrand Map\tKeymap\t300");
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

    // A text of a window: the part of a control where it is drawn, and the
    // least contrast it must have with its background there.
    struct Text {
        QString name;
        QWidget* control;
        QRect part;
        double least = kReadableContrast;
    };

    static QRect Inside(QWidget* control, int margin) { return control->rect().adjusted(margin, margin, -margin, -margin); }

    static QRect ComboText(QComboBox* combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }

    // Each text's contrast as its window, when it is `only` (or any), draws it now.
    static std::map<QString, double> Contrasts(const std::vector<Text>& texts, QWidget* only = nullptr)
    {
        std::map<QString, double> measured;
        for (const Text& text : texts) {
            if (only && text.control->window() != only)
                continue;
            QWidget* window = text.control->window(); // what shows through a control is the window's
            const QRect part(text.control->mapTo(window, text.part.topLeft()), text.part.size());
            measured[text.name] = TextContrast(window->grab(part).toImage());
        }
        return measured;
    }

private slots:
    void initTestCase() { StartDrives(); }

    void everyTextReadableInEveryState_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("palette");
        for (const char* style : {"Fusion", "Windows"})
            for (const char* palette : {"default", "Adwaita-Dark", "qt6ct dark", "high contrast"})
                QTest::addRow("%s, %s", style, palette) << style << palette;
    }

    // Every text of the three windows, in the active, inactive and disabled state
    // of its window and control, against its background: at least 4.5:1,
    // but for the layouts' own pairs on the windows' grey (white check box
    // captions, 3.95:1 and less where strokes are thin, and the red notice,
    // 1.6:1), which stay as the layouts
    // give them in every state.
    void everyTextReadableInEveryState()
    {
        QFETCH(QString, style);
        QFETCH(QString, palette);
        const StyleAndPalette restore;
        QApplication::setStyle(style);
        QApplication::setPalette(palette == "Adwaita-Dark"    ? AdwaitaDarkPalette()
                                 : palette == "qt6ct dark"    ? DarkPalette()
                                 : palette == "high contrast" ? HighContrastPalette()
                                                              : QApplication::style()->standardPalette());
        Write("GRAND.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        Write("PIANO.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));

        Form1 start(services_, *drives_, {}); // the start screen, before a file shows
        start.Load();
        start.show();
        Form1 form(services_, *drives_, {});
        form.Load();
        form.show();
        form.OpenPath(QFile::encodeName(Path("GRAND.KRZ")).toStdString());
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        FinderSettings settings;
        settings.catalogue = QFile::encodeName(Path("no-catalogue.sqlite")).toStdString();
        Finder finder(services_, settings);
        finder.show();
        const FinderControls& f = finder.Controls();
        f.FindText->setText("pian");
        std::vector<FoundRow> rows(2);
        for (FoundRow& row : rows) {
            row.object = true;
            row.name = "Grand Piano";
            row.type = "Program";
            row.path = "PIANOS/GRAND.KRZ";
            row.volume = "FLOPPY01";
        }
        rows[1].found = 1;
        static_cast<FoundTableModel*>(f.Found->model())->Replace(rows);
        f.Found->selectRow(0);
        f.AddNote->SetCaption("FLOPPY01: 1 files, 3 objects (1 read, 0 unchanged, 0 removed)");
        const SweeperControls& s = sweeper.Controls();
        s.StopIt->show();
        s.HoldOn->show();
        for (const char* line : {"/media/k2000/PIANOS", "\tGRAND.KRZ"})
            s.KRZList->AddItem(line);
        s.KRZList->setFocus();
        QTest::keyClick(s.KRZList, Qt::Key_Down); // the first line current
        QTest::qWait(60);                          // its lines shown

        const Form1Controls& c = form.Controls();
        const Form1Controls& b = start.Controls();
        std::vector<Text> texts = {{"Label1", b.Label1, b.Label1->rect()}, {"Label2", b.Label2, b.Label2->rect()},
                                   {"Label3", b.Label3, b.Label3->rect()}};
        for (Label* label : {c.FileName, c.Ocount, c.FileSZ, c.ObjectsSZ, c.SamplesSZ})
            texts.push_back({label->objectName(), label, label->rect()});
        texts.push_back({"OBJGrid heading", c.OBJGrid->horizontalHeader(), Inside(c.OBJGrid->horizontalHeader(), 2)});
        texts.push_back({"OBJGrid cells", c.OBJGrid->viewport(),
                         c.OBJGrid->visualRect(c.OBJGrid->model()->index(2, 1)).adjusted(2, 2, -2, -2)});
        texts.push_back({"InvokeSweeper", c.InvokeSweeper, Inside(c.InvokeSweeper, 5)});
        texts.push_back({"Drive", c.Drive, ComboText(c.Drive)});
        const QRect root = c.Dir->visualItemRect(c.Dir->item(0));
        texts.push_back({"Dir entry", c.Dir->viewport(), root.adjusted(root.height() + 6, 1, -2, -1)});
        QVERIFY(c.File->count() == 2 && c.File->item(0)->isSelected() && !c.File->item(1)->isSelected());
        texts.push_back({"File selected", c.File->viewport(), c.File->visualItemRect(c.File->item(0)).adjusted(1, 1, -1, -1)});
        texts.push_back({"File", c.File->viewport(), c.File->visualItemRect(c.File->item(1)).adjusted(1, 1, -1, -1)});
        for (CheckBox* box : {s.ObjectSummary, s.ObjectList}) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            texts.push_back({box->objectName(), box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box), 3.8});
        }
        texts.push_back({"HoldOn", s.HoldOn, s.HoldOn->rect(), 1.6});
        for (PushButton* button : {s.Enum, s.ToDisk, s.Save, s.StopIt})
            texts.push_back({button->objectName(), button, Inside(button, 6)});
        texts.push_back({"Sweeper Drive", s.Drive, ComboText(s.Drive)});
        const QRect line = QRect(0, 0, s.KRZList->viewport()->width(), s.KRZList->fontMetrics().height());
        texts.push_back({"KRZList current line", s.KRZList->viewport(), line});
        texts.push_back({"KRZList line", s.KRZList->viewport(), line.translated(0, line.height() + 1)});
        for (Label* label : {f.FindLabel, f.TypeLabel, f.FindNote, f.AddNote})
            texts.push_back({"Finder " + label->objectName(), label, label->contentsRect()});
        texts.push_back({"Finder FindText", f.FindText, QRect(4, 3, f.FindText->fontMetrics().horizontalAdvance("pian") + 4,
                                                              f.FindText->height() - 6)});
        texts.push_back({"Finder ObjectType", f.ObjectType, ComboText(f.ObjectType)});
        texts.push_back({"Finder Found heading", f.Found->horizontalHeader(), Inside(f.Found->horizontalHeader(), 2)});
        for (const int row : {0, 1})
            texts.push_back({row == 0 ? "Finder Found selected row" : "Finder Found row", f.Found->viewport(),
                             f.Found->visualRect(f.Found->model()->index(row, 0)).adjusted(2, 2, -2, -2)});
        texts.push_back({"Finder AddToCatalogue", f.AddToCatalogue, Inside(f.AddToCatalogue, 6)});

        const auto check = [&](const QString& state, QWidget* only = nullptr) {
            for (const auto& [name, contrast] : Contrasts(texts, only)) {
                const auto text = std::find_if(texts.begin(), texts.end(), [&](const Text& t) { return t.name == name; });
                QVERIFY2(contrast >= text->least,
                         qPrintable(QString("%1, %2: %3:1").arg(name, state).arg(contrast, 0, 'f', 2)));
            }
        };
        for (QWidget* window : std::vector<QWidget*>{&start, &form, &sweeper, &finder}) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            check("active", window);
        }
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        check("inactive");
        for (QWidget* window : std::vector<QWidget*>{&start, &form, &sweeper, &finder}) {
            for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                control->setEnabled(false);
        }
        check("disabled");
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

        // The find window takes every colour from the desktop's palette.
        FinderSettings settings;
        settings.catalogue = QFile::encodeName(Path("no-catalogue.sqlite")).toStdString();
        Finder finder(services_, settings);
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        QCOMPARE(finder.palette(), QApplication::palette(&finder));
        CheckColours(&finder, {});
    }
};

QTEST_MAIN(WindowColoursTest)
#include "test_window_colours.moc"
