/*
 * Runs the find window: what is typed there becomes numbered searches on a worker thread, whose
 * parts come back through the window's event queue into Take, which fills the table model and
 * words the note. The newest search's number, kept in search_, decides which parts count.
 * Activating a row looks up where its disc is now, then opens the file or asks for the disc. An
 * add to the catalogue runs on a second thread, with add_ set from its start until TakeAdd; that
 * pointer decides what the button does and whether the window may close.
 */
#include "finder/finder.h"

#include "finder/found_table_model.h"
#include "finder/insert_message.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"
#include "windows/toolkit/drives.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

namespace {

QString Shown(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* const kHint = "Type a part of a name to find it on every catalogued disc, present or not.";
const char* const kNoCatalogue =
    "There is no catalogue yet: \"Add to Catalogue\" adds the browser's drive to it, and what it holds can be found "
    "here from then on.";
const char* const kAddCaption = "&Add to Catalogue";
const char* const kStopCaption = "&Stop Adding";

bool CatalogueExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

// The members are made in the order the class declares them, so worker_ comes last and takes
// settings_, as the parameter has been moved from by then.
Finder::Finder(Services& services, FinderSettings settings)
    : services_(services), settings_(std::move(settings)), c_(BuildFinder(this)), model_(new FoundTableModel(this)),
      worker_(settings_, [this](FoundBatch batch) {
          // From the worker's thread to this window's.
          QMetaObject::invokeMethod(this, [this, batch = std::move(batch)]() mutable { Take(std::move(batch)); },
                                    Qt::QueuedConnection);
      })
{
    SetFoundModel(c_.Found, model_);
    c_.Found->Activate = [this](int row) { FoundActivate(row); };
    // Connected only now, after BuildFinder has filled the type list, so that filling it starts no
    // search.
    connect(c_.FindText, &QLineEdit::textChanged, this, [this] { FindTextChange(); });
    connect(c_.FindText, &QLineEdit::returnPressed, this, [this] { FindTextReturn(); });
    connect(c_.ObjectType, &QComboBox::currentIndexChanged, this, [this] { FindTextChange(); });
    connect(c_.AddToCatalogue, &QPushButton::clicked, this, [this] { AddToCatalogueClick(); });
    progress_.setInterval(100);
    connect(&progress_, &QTimer::timeout, this, [this] { ShowAddProgress(); });
    ShowNote(CatalogueExists(settings_.catalogue) ? kHint : kNoCatalogue);
    c_.AddNote->SetCaption("Catalogue: " + Shown(ShownName(settings_.catalogue)));
}

Finder::~Finder() = default;

void Finder::ShowNote(const std::string& text) { c_.FindNote->SetCaption(Shown(text)); }

void Finder::FindTextChange()
{
    FindQuery query;
    query.text = c_.FindText->text().toStdString();
    // Entry 0 is "All types" and leaves query.type empty. A type without text is still a search.
    if (c_.ObjectType->currentIndex() > 0)
        query.type = c_.ObjectType->currentText().toStdString();
    if (query.text.empty() && query.type.empty()) {
        // Cancel's number belongs to no search, so parts still queued from the old one fail the
        // test in Take and cannot refill the cleared table.
        search_ = worker_.Cancel();
        searching_ = false;
        model_->Clear();
        ShowNote(CatalogueExists(settings_.catalogue) ? kHint : kNoCatalogue);
        return;
    }
    // The rows shown stay until the new ones come, so that the table does not flicker at each key.
    firstPart_ = true;
    searching_ = true;
    // Take is queued, so it cannot run before search_ holds the new number, even when the worker
    // has no thread and delivers inside this call.
    search_ = worker_.Search(std::move(query));
}

// Runs on the window's thread, once for each part delivered. A search's first part replaces the
// table's rows even when it is empty, so a search that finds nothing clears the old ones; later
// parts are appended. Example: once search 8 has replaced search 7, a late part of 7 is dropped
// and leaves firstPart_ set for 8.
void Finder::Take(FoundBatch batch)
{
    if (batch.search != search_)
        return; // a part of a search that a newer one has replaced
    if (firstPart_)
        model_->Replace(std::move(batch.rows));
    else
        model_->Append(std::move(batch.rows));
    firstPart_ = false;
    if (batch.volumes)
        volumes_ = batch.volumes;
    if (!batch.last)
        return;
    searching_ = false;
    // A search without a catalogue or with an error may leave items at 0, so both are asked about
    // before "Nothing of that name".
    if (batch.noCatalogue)
        ShowNote(kNoCatalogue);
    else if (!batch.error.empty())
        ShowNote(batch.error);
    else if (batch.items == 0)
        ShowNote("Nothing of that name is catalogued.");
    else if (batch.limited)
        ShowNote("The first " + std::to_string(batch.items) + " are shown; more match. Type more of the name to see "
                 "fewer.");
    else
        ShowNote(std::to_string(batch.items) + " found.");
}

// The pointer leads into the shared list and holds only until volumes_ is given another one; null
// when no list has come yet or the id is not in it.
const CataloguedVolume* Finder::VolumeOf(std::int64_t id) const
{
    if (!volumes_)
        return nullptr;
    const auto it = std::find_if(volumes_->begin(), volumes_->end(), [id](const CataloguedVolume& v) { return v.id == id; });
    return it == volumes_->end() ? nullptr : &*it;
}

void Finder::FoundActivate(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const FoundRow& found = model_->Row(row);
    const int entry = found.object ? found.entry : 0;
    const CataloguedVolume* volume = VolumeOf(found.volumeId);
    if (!volume) { // not known to this search (it cannot be): as it was found
        if (found.present && OpenFile)
            OpenFile(found.openPath, entry);
        return;
    }
    // Where the disc is now, which may not be where it was when found.
    const VolumePlace place = PlaceOf(*volume, settings_.tables);
    // Only the next search sees the new state; the rows shown keep their old Present value until
    // then.
    if (place.Present() != found.present)
        worker_.Reread();
    if (!place.Present()) {
        services_.Message(this, Shown(InsertMessage(*volume)));
        return;
    }
    if (OpenFile)
        OpenFile(JoinPath(place.path, found.path), entry);
}

void Finder::FindTextReturn()
{
    if (model_->rowCount() == 0)
        return;
    const QModelIndex current = c_.Found->currentIndex();
    FoundActivate(current.isValid() ? current.row() : 0);
}

void Finder::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && c_.FindText->hasFocus()) {
        // clear() emits textChanged, so FindTextChange runs: it cancels, or searches by the type
        // alone when one is chosen.
        c_.FindText->clear();
        return;
    }
    // Down from the text field goes to the table, at its first row.
    if (event->key() == Qt::Key_Down && c_.FindText->hasFocus() && model_->rowCount() > 0) {
        c_.Found->setFocus(Qt::TabFocusReason);
        if (!c_.Found->currentIndex().isValid())
            c_.Found->setCurrentIndex(model_->index(0, 0));
        c_.Found->selectRow(c_.Found->currentIndex().row());
        return;
    }
    QWidget::keyPressEvent(event);
}

void Finder::AddToCatalogueClick()
{
    if (add_) {
        add_->Stop();
        c_.AddNote->SetCaption("Stopping: nothing of " + Shown(ShownName(adding_)) + " is added.");
        return;
    }
    const std::optional<Volume> drive = BrowserDrive ? BrowserDrive() : std::nullopt;
    if (!drive) {
        services_.Message(this, "There is no drive to add: choose one in the browser window first.");
        return;
    }
    adding_ = Drives::DriveText(*drive);
    try {
        // The outcome is queued to the window's thread, so TakeAdd cannot run, and reset add_,
        // before this assignment is done.
        add_ = std::make_unique<CatalogueAddJob>(settings_, drive->root, [this](AddOutcome outcome) {
            QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)] { TakeAdd(outcome); },
                                      Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        services_.Message(this, "No thread can be made for the add now; try again when fewer programs run.");
        return;
    }
    c_.AddToCatalogue->setText(kStopCaption);
    c_.AddToCatalogue->setToolTip("Stops the add; the catalogue stays as it was before it.");
    ShowAddProgress();
    progress_.start();
}

void Finder::ShowAddProgress()
{
    if (!add_)
        return;
    c_.AddNote->SetCaption("Adding " + Shown(ShownName(adding_)) + " to the catalogue: " + QString::number(add_->Files()) +
                           " .KRZ files so far");
}

void Finder::TakeAdd(const AddOutcome& outcome)
{
    progress_.stop();
    add_.reset(); // its thread has ended, or ends now
    c_.AddToCatalogue->setText(kAddCaption);
    c_.AddToCatalogue->setToolTip(kAddTip);
    // add_ is null by now, so closeEvent lets this close through; the outcome is not shown.
    if (closeRequested_) {
        close();
        return;
    }
    if (outcome.added) {
        QString note = Shown(outcome.summary);
        // The listed lines plus those only counted: 20 lines and moreUnreadable 5 give "25 could
        // not be read".
        const std::size_t unreadable = outcome.unreadable.size() + static_cast<std::size_t>(outcome.moreUnreadable);
        if (unreadable > 0)
            note += "; " + QString::number(unreadable) + " could not be read";
        c_.AddNote->SetCaption(note);
        // What was added is found from now on: the table shows the search again.
        worker_.Reread();
        // With no text and no type this starts no search, but it picks the note anew, now that a
        // catalogue may exist.
        FindTextChange();
    } else if (outcome.stopped) {
        c_.AddNote->SetCaption("Stopped: nothing of " + Shown(ShownName(adding_)) + " was added.");
    } else {
        c_.AddNote->SetCaption(Shown(outcome.error));
        services_.Message(this, Shown(outcome.error));
    }
    // Asked after each kind of outcome, so a stopped or failed add still names the files it lists
    // as unreadable.
    if (!outcome.unreadable.empty()) {
        std::string text = "These could not be read, and what they hold is not in the catalogue:";
        for (const std::string& line : outcome.unreadable)
            text += "\n" + line;
        if (outcome.moreUnreadable > 0)
            text += "\nand " + std::to_string(outcome.moreUnreadable) + " more";
        services_.Message(this, Shown(text));
    }
}

void Finder::closeEvent(QCloseEvent* event)
{
    // The add's thread writes the catalogue: it is stopped, and the window
    // closes once it has (nothing of it is committed).
    if (add_) {
        add_->Stop();
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Finder::changeEvent(QEvent* event)
{
    // Back in the window: a disc may have been inserted or an image put back meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        worker_.Reread();
    QWidget::changeEvent(event);
}
