#pragma once

#include "krz/krz_file.h"
#include "windows/form1_layout.h"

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

    const Form1Controls& Controls() const { return c_; }

    // Event handlers.
    void DriveChange();
    void DirChange();
    void FileClick();
    void InvokeSweeperClick();

private:
    void ShowFile(const std::string& path);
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
