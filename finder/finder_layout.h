#pragma once

#include "windows/toolkit/simple_controls.h"
#include "windows/toolkit/sorted_table.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>

class QWidget;

// The find window's controls: what to find and of which type, the table of
// what was found, and the catalogue's add of the browser's drive.
struct FinderControls {
    Label* FindLabel;          // "Find:", the text field's
    QLineEdit* FindText;
    Label* TypeLabel;          // "Type:", the type filter's
    QComboBox* ObjectType;     // "All types", then the reader's types
    SortedTable* Found;
    Label* FindNote;           // how many were found, the limit, an error
    PushButton* AddToCatalogue;
    Label* AddNote;            // the add's progress, then its summary
};

inline constexpr const char* kFinderCaption = "KRZ Finder";
inline constexpr const char* kAllTypes = "All types";
inline constexpr const char* kAddTip = "Adds the browser's drive to the catalogue, or reads it again: each of its .KRZ "
                                       "files can then be found here, also once the disc is out.";

// Creates the controls in `window` with their first states, its frame,
// tab order and first place.
FinderControls BuildFinder(QWidget* window);
// Gives the table its model and its columns' widths.
void SetFoundModel(SortedTable* table, QAbstractItemModel* model);
