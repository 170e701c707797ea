#pragma once

#include "sweeper/line_files.h"
#include "text/listing.h"
#include "platform/thread_budget.h"
#include "sweep/sweep_engine.h"
#include "windows/toolkit/save_dialog.h"
#include "windows/layouts/sweeper_layout.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Drives;
class ReportFile;
class Services;
class TaskBarCount;

// The sweep window: sweeps a whole drive for .KRZ files into its list and,
// on request, into a report file; saves the list.
class Sweeper : public QWidget {
public:
    Sweeper(Services& services, Drives& drives);
    ~Sweeper() override;

    // The load event: the banner centred on the list, the dialog's first name.
    void Load();

    // Sweep state.
    bool Abort = false;
    std::int16_t ToFileNo = 0; // 1 while a report file is open, else 0
    // The walk processes events at its yield points, but no more often than
    // this; zero makes it process them at every point (as tests do).
    static constexpr std::chrono::milliseconds kYieldInterval{20};
    std::chrono::steady_clock::duration YieldInterval = kYieldInterval;

    // Threads that read directories and load files, this one among them.
    unsigned Jobs = ThreadBudget::DefaultThreads();
    // For tests: a pause at a place of the sweep, and a hook before each of
    // its reads, on the thread that reads (see SweepSettings).
    std::string PauseAt;
    std::function<void()> Pause;
    std::function<void(const std::string& path, bool directory)> BeforeRead;

    // The sweep. StartEnumeration returns the text of the error that ended
    // it, if any. The engine walks the drive on several threads and hands
    // its directories and files over in walk order; these are the steps
    // that list them.
    std::optional<std::string> StartEnumeration();
    void DescendTree(const std::string& CDir); // the engine has entered CDir: Dir and File show it
    void DumpCurrentDirectory();
    void DumpCurrentFile(const std::string& Path, const std::string& FileName);
    void AddItem(std::string_view Item);
    std::string Bkm(std::int64_t number) const; // with the locale's decimal separator

    // Shows a swept file in the browser window, with the row of its object
    // `object` selected (1-based; 0 for none); the program sets it.
    std::function<void(const std::string& path, int object)> ShowFile;
    // The path of the file that line `index` of KRZList belongs to (a file's
    // line, or one of its summary or object lines); empty for other lines.
    std::string LineFile(int index) const;

    bool Sweeping() const { return sweeping_; }
    const SweeperControls& Controls() const { return c_; }
    const SaveDialog& Dialog() const { return dialog_; }

    // Event handlers.
    void DriveChange();
    void EnumClick();
    void ToDiskClick();
    void StopItClick();
    void SaveClick();
    void KRZListActivate(int index); // a double click or Enter on a line: shows its file

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Yield();
    void ClearList();
    // Lists one event of the engine; false when the sweep ends there.
    bool Handle(SweepEvent& event);
    void ListFile(const SweepEvent& event, std::size_t i);
    void ListRestOfDirectory();
    std::chrono::nanoseconds Wait() const; // for the engine's next event, to the next yield
    void DriveReadError(const std::string& text);
    void EnterBusyState();
    void LeaveBusyState();
    void ReportError(const std::string& error);
    // The list's description and tooltip name the file it was written to
    // ("Report written to PATH"); empty for none.
    void TellWritten(const char* what, const std::string& path);
    bool Details() const { return c_.ObjectSummary->Value() == 1 || c_.ObjectList->Value() == 1; }
    std::string DecimalSeparator() const;

    Services& services_;
    Drives& drives_;
    SaveDialog dialog_;
    SweeperControls c_;

    listing::SweepTally totals_;
    listing::LineBlock lines_; // of the file being reported
    LineFiles lineFiles_;       // beside KRZList's lines, with the file being reported
    bool linesHaveFile_ = false; // whether the lines added now belong to that file,
    std::int32_t lineObject_ = 0; // as the line of that object

    std::unique_ptr<ReportFile> report_;
    std::chrono::steady_clock::time_point lastEvents_;
    SweepEngine* engine_ = nullptr; // while a sweep runs
    const SweepEvent* file_ = nullptr;        // the file event being listed,
    const SweptRecord* record_ = nullptr;     // and the file of it
    struct Directory {
        std::string path;
        std::shared_ptr<const DirectoryEntries> entries; // its .KRZ files, as its read gave them
        std::size_t listed = 0;                          // of them, listed so far
    };
    Directory directory_; // the directory whose files are being listed
    bool rootListed_ = false;
    std::string separator_; // the locale's decimal separator, for the sweep that runs
    bool sweeping_ = false;
    bool closeRequested_ = false;
    TaskBarCount* taskBar_; // the files listed so far, while a sweep runs
};
