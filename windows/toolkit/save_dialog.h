#pragma once

#include <string>

class QWidget;
class Services;

// The save dialog of one sweep window: it offers the name chosen last.
class SaveDialog {
public:
    std::string FileName;
    // Dialog options as the commands set them ("Crawl To Disk" sets 250).
    // Whatever they say, the dialog asks before it replaces an existing file.
    int Flags = 0;

    // Shows the dialog modally. True when the user chose a name (FileName
    // then holds it); false when the dialog was cancelled.
    bool ShowSave(QWidget* parent, Services& services);
};
