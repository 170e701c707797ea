#pragma once

#include "windows/toolkit/directory_list.h"
#include "windows/toolkit/drive_list.h"
#include "windows/toolkit/file_list.h"
#include "windows/toolkit/grid.h"
#include "windows/toolkit/simple_controls.h"

class Drives;
class QWidget;

// The browser window's fifteen controls as the window creates them.
struct Form1Controls {
    PushButton* InvokeSweeper;
    FileList* File;
    DirectoryList* Dir;
    DriveList* Drive;
    Label* Label3;
    Label* Label2;
    Picture* Image1;
    Label* Label1;
    Picture* splashpic;
    Grid* OBJGrid;
    Label* Ocount;
    Label* SamplesSZ;
    Label* ObjectsSZ;
    Label* FileSZ;
    Label* FileName;
};

inline constexpr const char* kForm1Caption = "V2000 Ezizid Uzedezu";

// Creates the controls in `window`, sets the frame, colours, fonts and tab
// order, and places the window at its first position. The grid is hidden.
Form1Controls BuildForm1(QWidget* window, Drives& drives);
