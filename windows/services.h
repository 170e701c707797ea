#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

// One mounted volume that holds files: a drive of the drive lists.
struct Volume {
    std::string root; // mount point, the file system's bytes
    QString label;    // may be empty
};

// What the windows ask of the desktop. The application hands one instance to
// every window; tests replace it to record messages, answer dialogs and offer
// temporary directories as drives.
class Services {
public:
    virtual ~Services() = default;

    // A modal message box with one text, an OK button and the title "Sweeper".
    virtual void Message(QWidget* parent, const QString& text) = 0;

    // A modal save dialog offering `fileName`; the chosen name, or nothing
    // when the user cancelled.
    virtual std::optional<std::string> AskSaveFileName(QWidget* parent, const std::string& fileName) = 0;

    // The drives, in the order the drive lists show them.
    virtual std::vector<Volume> Volumes() = 0;

    // The volume to fall back to after a read error (the one at "/").
    virtual Volume SystemVolume() = 0;
};

// The real desktop: Qt's message box and file dialog, and the mounted volumes.
class DesktopServices : public Services {
public:
    void Message(QWidget* parent, const QString& text) override;
    std::optional<std::string> AskSaveFileName(QWidget* parent, const std::string& fileName) override;
    std::vector<Volume> Volumes() override;
    Volume SystemVolume() override;
};
