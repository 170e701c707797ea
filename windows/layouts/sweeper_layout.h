#pragma once

#include "windows/toolkit/directory_list.h"
#include "windows/toolkit/drive_list.h"
#include "windows/toolkit/file_list.h"
#include "windows/toolkit/list_box.h"
#include "windows/toolkit/simple_controls.h"

class Drives;
class QWidget;

// The sweep window's thirteen controls as the window creates them.
struct SweeperControls {
    PushButton* StopIt;
    PushButton* ToDisk;
    PushButton* Save;
    CheckBox* ObjectList;
    CheckBox* ObjectSummary;
    FileList* File; // the walk's working lists: never shown, never focused
    DirectoryList* Dir;
    ListBox* KRZList;
    PushButton* Enum;
    DriveList* Drive;
    Picture* Image1;
    Label* HoldOn;
};

inline constexpr const char* kSweeperCaption = "KRZ Sweeper";

// Creates the controls in `window` with their first states, sets the frame,
// fonts, colours and tab order, and places the window at its first position.
SweeperControls BuildSweeper(QWidget* window, Drives& drives);
