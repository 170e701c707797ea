#pragma once

#include "archive/image_registry.h"
#include "krz/krz_file.h"
#include "windows/layouts/form1_layout.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class Drives;
class Services;

// The browser window: drive, directory and file navigation, and the object
// grid of the file the user selects.
class Form1 : public QWidget {
public:
    Form1(Services& services, Drives& drives, std::function<void()> openSweeper);
    ~Form1() override;

    // The load event: grid set-up, then the splash group centred on the grid.
    void Load();

    void PrepareGrid();
    void CleanUpGrid();
    std::string Bkm(std::int64_t number) const; // with the locale's decimal separator

    // Shows `path` as if the user had gone there: a file in its drive and
    // directory, selected in the file list and shown as a click shows it
    // (also when its name does not match the list's pattern; it is then
    // shown without a selection); a directory opened in the lists. A file
    // that is no K2000 file but an image (a disc image, an archive, a raw
    // disk image) becomes a drive, "PATH [Image]", whose root is shown; one
    // that cannot be read is a drive that cannot be. A path inside an image
    // is shown as one on disk, its image opened first when it is not yet.
    // A path that cannot be opened changes nothing and is reported in a
    // message.
    // Ignored, as a file selection is, while one is being handled.
    // `object`, for a file: the catalogue entry (1-based) whose row is
    // selected and scrolled into view once it shows; 0 for none.
    void OpenPath(const std::string& path, int object = 0);

    const Form1Controls& Controls() const { return c_; }

    // Event handlers.
    void DriveChange();
    void DirChange();
    void FileClick();
    void InvokeSweeperClick();
    // Ctrl+O: a .KRZ file, an image or an archive chosen in a dialog,
    // opened as OpenPath opens it.
    void OpenFileClick();

protected:
    // A .KRZ file, an image by its name or a directory dropped on the
    // window is opened as OpenPath opens it; anything else is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Opens the file at `path` as an image drive, when it is no K2000 file
    // and is an image; false when it is neither, and so is shown as a file.
    bool OpenImage(const std::string& path);
    // Opens the image that `path` lies in, not opened yet (as `krz list`
    // names its members), then `path` in it; false when no file above it
    // is an image.
    bool OpenBelowImage(const std::string& path, int object);
    // Reads the image at `path` as a drive; one that cannot be read is
    // reported as a drive that cannot be.
    ImageRegistry::Outcome ReadImage(const std::string& path);
    // "Error Reading Drive TEXT", then the lists on the system drive.
    void DriveReadError(const std::string& text);
    void ShowFile(const std::string& path);
    void ShowCatalogue(); // of a K2000 file just loaded: its totals and rows
    void ClearSizes(); // the three size labels, in their order
    std::string DecimalSeparator() const;
    double CentreOnGrid(double width) const;

    Services& services_;
    Drives& drives_;
    std::function<void()> openSweeper_;
    Form1Controls c_;
    bool busy_ = false;
    std::unique_ptr<KRZFile> catalogue_; // created at the first selection, then reloaded
};
