/*
 * Creates the sweep window's controls at fixed positions, puts them in their first states and
 * returns plain pointers to them. Small helpers apply what the buttons, the tick boxes and the two
 * hidden lists have in common. The palette step comes before the controls are made, while tab
 * order and start focus follow once the controls they name exist.
 */
#include "windows/layouts/sweeper_layout.h"

#include "krz/krz_file.h"
#include "windows/toolkit/accessible_controls.h"
#include "windows/toolkit/fonts.h"
#include "windows/toolkit/readable_palette.h"
#include "windows/toolkit/screen_placement.h"

#include <QWidget>

namespace {

PushButton* Button(QWidget* window, const QString& caption, double left, double width, const char* name,
                   const QString& tip)
{
    auto* button = new PushButton(caption, window);
    button->setFont(SansSerif(7.8));
    // Top and height are shared, so the buttons form one row and only left and width need care:
    // Save ends at 1176 + 1680 = 2856, just where Enum begins.
    button->SetGeometry(left, 5832, width, 372);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

CheckBox* Check(QWidget* window, const QString& caption, double top, double width, const char* name)
{
    auto* box = new CheckBox(caption, window);
    box->setFont(SansSerif(7.8));
    SetBackground(box, kFormGrey);
    SetForeground(box, Qt::white);
    box->SetGeometry(5604, top, width, 252);
    box->SetValue(1);
    box->setObjectName(name);
    return box;
}

// Hidden for good: Qt shows a hidden child only when asked to, and it never
// takes the focus.
template <typename List>
List* WorkingList(List* list, double left, double width, double height, const char* name, const QString& what)
{
    list->setAccessibleName(what);
    list->setFont(SansSerif(7.8));
    list->SetGeometry(left, 0, width, height);
    list->setFocusPolicy(Qt::NoFocus);
    // A FileList builds its rows only when visible or being shown, so while hidden it costs the
    // directory read and the stored names, but no items.
    list->hide();
    list->setObjectName(name);
    // Handing back the caller's own type lets File and Dir be assigned without a cast.
    return list;
}

} // namespace

SweeperControls BuildSweeper(QWidget* window, Drives& drives)
{
    InstallControlInterfaces();
    KeepPaletteReadable(); // before the controls take their colours
    window->setObjectName("Sweeper");
    window->setWindowTitle(kSweeperCaption);
    window->setFont(SansSerif(9.6));
    // The window is sized in pixels but its controls in twips, here 12 to the pixel. The button
    // row ends at 5832 + 372 = 6204 twips, inside the 6264; check this sum when moving controls.
    window->setFixedSize(660, 522); // 7920 x 6264 twips
    // Exactly these title bar buttons: none that would change the fixed size.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    PlaceOnScreen(window, {TwipsToPixels(372), TwipsToPixels(468)});

    // The braces make every pointer null until its control is created.
    SweeperControls c{};
    c.StopIt = Button(window, "Stop", 6576, 1236, "StopIt", "Ends the sweep; the list keeps what it has found so far.");
    // A child hidden explicitly stays hidden when its window is shown, so Stop needs a show call
    // of its own to appear.
    c.StopIt->hide();
    c.ToDisk = Button(window, "Crawl To Disk", 4704, 1836, "ToDisk",
                      "Sweeps the whole drive into a report file that you name, and into the list.");
    c.Save = Button(window, "Save", 1176, 1680, "Save", "Writes the lines of the list to a text file that you name.");
    // The list starts empty, so there is nothing to write yet.
    c.Save->setEnabled(false);
    c.ObjectList = Check(window, "Include objects", 348, 2652, "ObjectList");
    c.ObjectSummary = Check(window, "Include object summary", 84, 2532, "ObjectSummary");

    c.File = WorkingList(new FileList(window), 360, 372, 48, "File", "Files");
    // The pattern has to be set before the first SetPath, which reads with the pattern of that
    // moment; changing it later does not read the directory again.
    c.File->SetPattern(std::string(kObjectFilePattern));
    c.Dir = WorkingList(new DirectoryList(drives, window), 960, 492, 240, "Dir", "Directories");

    c.KRZList = new ListBox(window);
    c.KRZList->SetGeometry(120, 720, 7692, 4368);
    c.KRZList->setObjectName("KRZList");
    c.KRZList->setAccessibleName("Listing");

    c.Enum = Button(window, "Crawl Thru Disk", 2856, 1836, "Enum",
                    "Sweeps the whole drive for .KRZ files into the list, with the details ticked above.");

    c.Drive = new DriveList(drives, window);
    c.Drive->setFont(SansSerif(7.8));
    c.Drive->SetGeometry(360, 120, 4932, 288);
    c.Drive->setObjectName("Drive");
    c.Drive->setAccessibleName("Drive");

    c.Image1 = new Picture(":/pictures/banner.png", window);
    c.Image1->SetGeometry(144, 5232, 5112, 420);
    c.Image1->setObjectName("Image1");
    c.Image1->setAccessibleName("KRZ Sweeper: finds every .KRZ file on a drive, with its objects");

    c.HoldOn = new Label(window);
    c.HoldOn->setText("HOLD ON, THIS MAY TAKE A WHILE!");
    c.HoldOn->setFont(SansSerif(9.6, true));
    SetForeground(c.HoldOn, QColor(192, 0, 0));
    c.HoldOn->SetGeometry(876, 444, 3972, 252);
    c.HoldOn->hide();
    c.HoldOn->setObjectName("HoldOn");

    // Each call puts its second control right after its first, so the pairs must run in chain
    // order. Stop has its place although it starts hidden, because Tab passes over hidden widgets.
    QWidget::setTabOrder(c.Drive, c.Enum);
    QWidget::setTabOrder(c.Enum, c.KRZList);
    QWidget::setTabOrder(c.KRZList, c.ObjectSummary);
    QWidget::setTabOrder(c.ObjectSummary, c.ObjectList);
    QWidget::setTabOrder(c.ObjectList, c.Save);
    QWidget::setTabOrder(c.Save, c.ToDisk);
    QWidget::setTabOrder(c.ToDisk, c.StopIt);
    GiveStartFocus(c.Drive);
    SetWindowBackground(window, kFormGrey);
    return c;
}
