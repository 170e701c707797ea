#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

// One mounted volume that holds files: a drive of the drive lists.
// The user's home folder is one too, listed after the volume that holds it,
// and so is an image opened in the browser, listed after them all.
struct Volume {
    std::string root; // mount point (or the home folder, or the image's path), the file system's bytes
    QString label;    // may be empty
    bool home = false;
    bool image = false;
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

    // A modal dialog for a .KRZ file, an image or an archive to open,
    // starting in `folder`; the file chosen, or nothing.
    virtual std::optional<std::string> AskOpenFileName(QWidget* parent, const std::string& folder) = 0;

    // The images opened lately, the latest first, as kept between runs.
    virtual std::vector<std::string> RecentImages() = 0;
    virtual void SetRecentImages(const std::vector<std::string>& images) = 0;

    // The drives, in the order the drive lists show them.
    virtual std::vector<Volume> Volumes() = 0;

    // The volume to fall back to after a read error (the one at "/").
    virtual Volume SystemVolume() = 0;

    // The user's home folder, offered as a drive; empty for none.
    virtual std::string HomeFolder() = 0;
};

// The real desktop: Qt's message box and file dialogs, the user's settings
// (~/.config/krzsweeper/krzsweeper.conf), and the mounted volumes.
class DesktopServices : public Services {
public:
    void Message(QWidget* parent, const QString& text) override;
    std::optional<std::string> AskSaveFileName(QWidget* parent, const std::string& fileName) override;
    std::optional<std::string> AskOpenFileName(QWidget* parent, const std::string& folder) override;
    std::vector<std::string> RecentImages() override; // in the user's settings
    void SetRecentImages(const std::vector<std::string>& images) override;
    std::vector<Volume> Volumes() override;
    Volume SystemVolume() override;
    std::string HomeFolder() override;
};
