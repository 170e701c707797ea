#include "windows/layouts/form1_layout.h"

#include "windows/toolkit/accessible_controls.h"
#include "windows/toolkit/covered_controls.h"
#include "windows/toolkit/current_while_focused.h"
#include "windows/toolkit/fonts.h"
#include "windows/toolkit/readable_palette.h"
#include "windows/toolkit/screen_placement.h"

#include <QHeaderView>
#include <QIcon>
#include <QWidget>

namespace {

// A white value field of the header block: black text, whatever the
// desktop's colours, and a little room before it.
Label* ValueField(QWidget* window, double left, double top, double width)
{
    auto* label = new Label(window);
    label->SetGeometry(left, top, width, 252);
    SetBackground(label, Qt::white);
    SetForeground(label, Qt::black);
    label->setContentsMargins(3, 0, 3, 0);
    return label;
}

Label* SplashText(QWidget* window, const QString& text, double left, double top, double width, double height)
{
    auto* label = new Label(window);
    label->setText(text);
    label->setFont(SmallFonts(6));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetForeground(label, Qt::black); // on the window's grey, which stays grey in a dark theme too
    label->SetGeometry(left, top, width, height);
    return label;
}

} // namespace

Form1Controls BuildForm1(QWidget* window, Drives& drives)
{
    InstallControlInterfaces();
    KeepPaletteReadable(); // before the controls take their colours
    window->setObjectName("Form1");
    window->setWindowTitle(kForm1Caption);
    window->setWindowIcon(QIcon(":/pictures/icon.png"));
    window->setFont(SansSerif(8));
    window->setFixedSize(638, 478); // 7656 x 5736 twips
    // Exactly these title bar buttons: none that would change the fixed size.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    PlaceOnScreen(window, {TwipsToPixels(420), TwipsToPixels(780)});

    Form1Controls c{};
    c.InvokeSweeper = new PushButton("Sweeper", window);
    c.InvokeSweeper->SetGeometry(6636, 5400, 852, 252);
    c.InvokeSweeper->setToolTip("Opens the sweep window, which lists the .KRZ files of a whole drive.");

    c.File = new FileList(window);
    c.File->SetPattern("*.krz");
    c.File->SetGeometry(108, 1812, 3132, 3504);
    c.File->setAccessibleName("Files");

    c.Dir = new DirectoryList(drives, window);
    c.Dir->SetGeometry(120, 600, 3132, 1104);
    c.Dir->setAccessibleName("Directories");

    c.Drive = new DriveList(drives, window);
    c.Drive->SetGeometry(120, 240, 3132, 288);
    c.Drive->setAccessibleName("Drive");

    c.Label3 = SplashText(window, "krzsweeper@example.org", 4800, 3360, 1635, 225);
    c.Label2 = SplashText(window, "https://www.amnesty.org", 4560, 5040, 2055, 255);

    c.Image1 = new Picture(":/pictures/emblem.png", window);
    c.Image1->SetGeometry(5040, 3720, 816, 1020);
    c.Image1->setAccessibleName("Emblem: a candle wrapped in wire");

    c.Label1 = SplashText(window,
                          "IF YOU USE THIS SOFTWARE REGULARLY PLEASE MAKE A DONATION TO AMNESTY INTERNATIONAL OR A "
                          "SIMILAR ORGANIZATION",
                          3840, 2880, 3615, 495);
    c.Label1->setWordWrap(true);

    c.splashpic = new Picture(":/pictures/title.png", window);
    c.splashpic->SetGeometry(4008, 840, 2760, 1548);
    c.splashpic->setAccessibleName("KRZ Sweeper, a K2000 object file browser");

    // Two rows, as a new grid has: the heading goes in above them at start-up.
    // Created after the splash group, the grid is drawn above it.
    c.OBJGrid = new Grid(4, 2, window);
    c.OBJGrid->SetGeometry(3360, 840, 4152, 4452);
    SetCellColours(c.OBJGrid, Qt::white, Qt::black);
    SetFixedColours(c.OBJGrid->horizontalHeader(), Qt::white, Qt::black); // the heading row is a row of cells too
    c.OBJGrid->setAccessibleName("Objects");
    new CurrentWhileFocused(c.OBJGrid);
    c.OBJGrid->hide();
    new CoveredControls(c.OBJGrid, {c.splashpic, c.Label1, c.Label2, c.Label3, c.Image1});

    c.Ocount = ValueField(window, 3480, 360, 1692);
    c.SamplesSZ = ValueField(window, 3480, 600, 1812);
    c.ObjectsSZ = ValueField(window, 5520, 600, 2052);
    c.FileSZ = ValueField(window, 5520, 360, 2052);
    c.FileName = ValueField(window, 3480, 120, 3132);
    c.FileName->ElideStart(); // a long path shows its file name

    // The focusable controls in tab order; labels and pictures take no focus.
    QWidget::setTabOrder(c.OBJGrid, c.Drive);
    QWidget::setTabOrder(c.Drive, c.Dir);
    QWidget::setTabOrder(c.Dir, c.File);
    QWidget::setTabOrder(c.File, c.InvokeSweeper);
    GiveStartFocus(c.Drive);

    c.InvokeSweeper->setObjectName("InvokeSweeper");
    c.File->setObjectName("File");
    c.Dir->setObjectName("Dir");
    c.Drive->setObjectName("Drive");
    c.Label3->setObjectName("Label3");
    c.Label2->setObjectName("Label2");
    c.Image1->setObjectName("Image1");
    c.Label1->setObjectName("Label1");
    c.splashpic->setObjectName("splashpic");
    c.OBJGrid->setObjectName("OBJGrid");
    c.Ocount->setObjectName("Ocount");
    c.SamplesSZ->setObjectName("SamplesSZ");
    c.ObjectsSZ->setObjectName("ObjectsSZ");
    c.FileSZ->setObjectName("FileSZ");
    c.FileName->setObjectName("FileName");
    SetWindowBackground(window, kFormGrey);
    return c;
}
