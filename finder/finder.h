#pragma once

#include "finder/catalogue_add_job.h"
#include "finder/find_worker.h"
#include "finder/finder_layout.h"
#include "finder/finder_settings.h"
#include "windows/toolkit/services.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FoundTableModel;

// The find window: every object and .KRZ file whose name holds the text
// typed, on every catalogued disc, present or not, in a table that follows
// the typing; a row opens its file in the browser, or says which disc to
// insert; the browser's drive is added to the catalogue from here.
class Finder : public QWidget {
public:
    Finder(Services& services, FinderSettings settings);
    ~Finder() override;

    // What the program sets. OpenFile shows `path` in the browser window,
    // brought to the front, with the row of catalogue entry `entry` (1-based;
    // 0 for none) selected. BrowserDrive is the drive the browser shows now,
    // the one an add adds; nothing when there is none.
    std::function<void(const std::string& path, int entry)> OpenFile;
    std::function<std::optional<Volume>()> BrowserDrive;

    const FinderControls& Controls() const { return c_; }
    const FoundTableModel& Model() const { return *model_; }
    // A search's rows are still on their way.
    bool Searching() const { return searching_; }
    bool Adding() const { return add_ != nullptr; }

    // Event handlers.
    void FindTextChange(); // the text or the type filter changed: a search starts
    void FoundActivate(int row);
    void AddToCatalogueClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Take(FoundBatch batch);
    void TakeAdd(const AddOutcome& outcome);
    void ShowAddProgress();
    void ShowNote(const std::string& text);
    void FindTextReturn(); // Enter in the text field: the current row, or the first, is opened
    const CataloguedVolume* VolumeOf(std::int64_t id) const;

    Services& services_;
    const FinderSettings settings_;
    FinderControls c_;
    FoundTableModel* model_;
    std::uint64_t search_ = 0;  // the newest search's number: only its rows are shown
    bool firstPart_ = false;    // the newest search's first rows have yet to come
    bool searching_ = false;
    // The discs as the newest search read them, with where each was then.
    std::shared_ptr<const std::vector<CataloguedVolume>> volumes_;
    std::unique_ptr<CatalogueAddJob> add_; // while an add runs
    std::string adding_;                   // the drive it adds, as the drive lists show it
    QTimer progress_;                      // shows the add's count while it runs
    bool closeRequested_ = false;          // closed while an add ran: closes once it has stopped
    FindWorker worker_; // last: its thread hands its rows to the members above until it has ended
};
