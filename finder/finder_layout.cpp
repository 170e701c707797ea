/*
 * Builds the find window's look and hands the controls back to the window's code, which connects
 * them. BuildFinder makes the controls, lays them out and sets the tab order; two helpers give
 * captions and notes their common settings. SetFoundModel is a second step, for when the model
 * exists, since the column widths need a model's columns. The controls are children of the window,
 * which deletes them, so the pointers in FinderControls are good only while it lives.
 */
#include "finder/finder_layout.h"

#include "catalogue/catalogue_find.h"
#include "finder/found_table_model.h"
#include "windows/toolkit/accessible_controls.h"
#include "windows/toolkit/current_while_focused.h"
#include "windows/toolkit/fonts.h"
#include "windows/toolkit/readable_palette.h"
#include "windows/toolkit/screen_placement.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QWidget>

#include <algorithm>

namespace {

Label* Caption(QWidget* window, const QString& text, QWidget* buddy, const char* name)
{
    auto* label = new Label(window);
    label->setText(text);
    label->setBuddy(buddy); // its "&" letter with Alt moves there
    label->setObjectName(name);
    return label;
}

Label* Note(QWidget* window, const char* name, const QString& what)
{
    auto* note = new Label(window);
    note->setObjectName(name);
    note->setAccessibleDescription(what); // its text is what is read
    // A long error grows downwards instead of asking for a wider window.
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse); // an error's words can be copied
    // Comes after setTextInteractionFlags, which gives a QLabel a focus policy of its own.
    note->setFocusPolicy(Qt::NoFocus);                         // and it takes no place in the tab order
    return note;
}

} // namespace

FinderControls BuildFinder(QWidget* window)
{
    InstallControlInterfaces();
    KeepPaletteReadable();
    window->setObjectName("Finder");
    window->setWindowTitle(kFinderCaption);
    window->setWindowIcon(QIcon(":/pictures/icon.png"));
    window->setFont(SansSerif(9));
    window->resize(720, 440);
    window->setMinimumSize(480, 280);

    FinderControls c{};
    c.FindText = new QLineEdit(window);
    c.FindText->setObjectName("FindText");
    c.FindText->setAccessibleName("Find");
    c.FindText->setAccessibleDescription("A part of the name of an object or .KRZ file, on any catalogued disc");
    c.FindText->setPlaceholderText("a part of a name, such as choir");
    c.FindText->setMaxLength(static_cast<int>(kMaxFindBytes));
    c.FindLabel = Caption(window, "&Find:", c.FindText, "FindLabel");

    c.ObjectType = new QComboBox(window);
    c.ObjectType->setObjectName("ObjectType");
    c.ObjectType->setAccessibleName("Type");
    // By name, so that typing a type's first letters finds it.
    std::vector<std::string> types = KnownObjectTypes();
    std::sort(types.begin(), types.end());
    // Added apart from the sorted types so that it stays at index 0, which Finder::FindTextChange
    // takes as no filter.
    c.ObjectType->addItem(kAllTypes);
    for (const std::string& type : types)
        c.ObjectType->addItem(QString::fromStdString(type));
    c.ObjectType->setToolTip("Only objects of this type; with all types, .KRZ files by their names too.");
    c.TypeLabel = Caption(window, "&Type:", c.ObjectType, "TypeLabel");

    c.Found = new SortedTable(window);
    c.Found->setObjectName("Found");
    c.Found->setAccessibleName("Found");
    c.Found->setAccessibleDescription("Double-click a row, or press Enter on it, to open its file in the browser");

    c.FindNote = Note(window, "FindNote", "What the search found");
    c.AddToCatalogue = new PushButton("&Add to Catalogue", window);
    c.AddToCatalogue->setObjectName("AddToCatalogue");
    c.AddToCatalogue->setToolTip(kAddTip);
    c.AddNote = Note(window, "AddNote", "What adding to the catalogue did");

    auto* search = new QHBoxLayout;
    search->addWidget(c.FindLabel);
    search->addWidget(c.FindText, 1);
    search->addSpacing(12);
    search->addWidget(c.TypeLabel);
    search->addWidget(c.ObjectType);
    auto* add = new QHBoxLayout;
    add->addWidget(c.AddNote, 1);
    // The note may wrap to several lines; the button then stays level with the first.
    add->addWidget(c.AddToCatalogue, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(window);
    // The two rows have no parent until addLayout gives them to the column, which the window owns.
    column->addLayout(search);
    column->addWidget(c.Found, 1);
    column->addWidget(c.FindNote);
    column->addLayout(add);

    // Each call places its second control after its first, so the chain is built from the front.
    QWidget::setTabOrder(c.FindText, c.ObjectType);
    QWidget::setTabOrder(c.ObjectType, c.Found);
    QWidget::setTabOrder(c.Found, c.AddToCatalogue);
    GiveStartFocus(c.FindText);
    // Beside the browser, which opens at the screen's top left.
    PlaceOnScreen(window, {TwipsToPixels(8400), TwipsToPixels(780)});
    return c;
}

void SetFoundModel(SortedTable* table, QAbstractItemModel* model)
{
    table->setModel(model);
    table->Unsort();
    // setModel gives the view a new selection model, so this is made after it.
    new CurrentWhileFocused(table); // of the model's selection
    // The file's path takes the room there is; the other columns keep theirs.
    QHeaderView* heading = table->horizontalHeader();
    // Otherwise the last column would stretch too and share the spare width with the path.
    heading->setStretchLastSection(false);
    heading->setSectionResizeMode(FoundTableModel::file, QHeaderView::Stretch);
    // These four take 434 pixels, which leaves the path less than 286 at the window's first width
    // of 720 and less than 46 at its least, 480.
    table->setColumnWidth(FoundTableModel::object, 180);
    table->setColumnWidth(FoundTableModel::type, 80);
    table->setColumnWidth(FoundTableModel::disc, 110);
    table->setColumnWidth(FoundTableModel::present, 64);
}
