#include "sweeper/sweeper.h"

#include "text/size_text.h"
#include "krz/krz_file.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"
#include "text/listing.h"
#include "platform/failure.h"
#include "sweeper/report_file.h"
#include "windows/toolkit/drives.h"
#include "windows/toolkit/services.h"
#include "windows/toolkit/task_bar_count.h"
#include "text/shown_name.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kFirstReportName = "KRZLIST.TXT";
// The numeric option "Crawl To Disk" gives the save dialog; the dialog keeps
// it and behaves the same whatever it says (it always asks before replacing).
constexpr int kToDiskDialogFlags = 250;

QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes); }

// What the user is told of a failure; of a failed write, also how much of
// the file (`what`) there is.
std::string FailureMessage(const std::exception& failure, const char* what)
{
    std::string message = dynamic_cast<const std::system_error*>(&failure) ? failure.what() : FailureText(failure);
    if (const auto* incomplete = dynamic_cast<const IncompleteFile*>(&failure)) {
        message += ". ";
        message += what;
        message += " is incomplete: it holds ";
        AppendNumber(message, static_cast<std::int64_t>(incomplete->Lines()));
        message += incomplete->Lines() == 1 ? " line." : " lines.";
    }
    return message;
}

} // namespace

Sweeper::Sweeper(Services& services, Drives& drives)
    : services_(services), drives_(drives)
{
    c_ = BuildSweeper(this, drives_);
    c_.File->UseDirectories(drives_.Directories());
    c_.KRZList->Activate = [this](int index) { KRZListActivate(index); };
    c_.Drive->Change = [this] { DriveChange(); };
    connect(c_.Enum, &QPushButton::clicked, this, [this] { EnumClick(); });
    connect(c_.ToDisk, &QPushButton::clicked, this, [this] { ToDiskClick(); });
    connect(c_.StopIt, &QPushButton::clicked, this, [this] { StopItClick(); });
    connect(c_.Save, &QPushButton::clicked, this, [this] { SaveClick(); });
    taskBar_ = new TaskBarCount(this, [this] { return static_cast<std::int64_t>(lineFiles_.Files()); });
}

Sweeper::~Sweeper() = default;

void Sweeper::Load()
{
    c_.Image1->SetLeft(c_.KRZList->Left() + (c_.KRZList->Width() - c_.Image1->Width()) / 2);
    dialog_.FileName = kFirstReportName;
}

std::string Sweeper::DecimalSeparator() const
{
    // Asked for once per sweep: the locale is not changed while one runs.
    return sweeping_ && !separator_.empty() ? separator_ : QLocale::system().decimalPoint().toStdString();
}

std::string Sweeper::Bkm(std::int64_t number) const { return ::Bkm(number, DecimalSeparator()); }

void Sweeper::ReportError(const std::string& error)
{
    // The text names a file or directory, whose name may hold any byte.
    services_.Message(this, Shown(ShownName(error)));
}

// --- Commands ---------------------------------------------------------------

void Sweeper::DriveChange()
{
    const std::string text = c_.Drive->Drive();
    if (const Volume* volume = drives_.FindMounted(text)) {
        try {
            c_.Dir->SetPath(volume->root);
            return;
        } catch (const std::system_error&) {
            // An unreadable drive: reported below, as a drive that is gone.
        }
    }
    DriveReadError(text);
}

void Sweeper::DriveReadError(const std::string& text)
{
    services_.Message(this, "Error Reading Drive " + Shown(ShownName(text)));
    const Volume system = drives_.System();
    c_.Drive->SetDrive(system.root);
    try {
        c_.Dir->SetPath(system.root);
        c_.File->SetPath(system.root);
    } catch (const std::system_error&) {
        // The system drive cannot be read either; the next sweep reports it.
    }
}

void Sweeper::EnumClick()
{
    ClearList();
    ToFileNo = 0;
    if (auto error = StartEnumeration())
        ReportError(*error);
}

void Sweeper::ToDiskClick()
{
    dialog_.Flags = kToDiskDialogFlags;
    // A cancelled dialog cancels the command: no file is touched, the list stays.
    if (!dialog_.ShowSave(this, services_))
        return;
    try {
        report_ = std::make_unique<ReportFile>(dialog_.FileName);
    } catch (const std::system_error& error) {
        ReportError(error.what());
        return;
    }
    ToFileNo = 1;
    ClearList();
    std::optional<std::string> error = StartEnumeration();
    try {
        report_->Close();
    } catch (const std::system_error& closeError) {
        if (!error)
            error = FailureMessage(closeError, "The report");
    }
    report_.reset();
    if (error)
        ReportError(*error);
    else
        TellWritten("Report written to ", dialog_.FileName);
}

void Sweeper::StopItClick() { Abort = true; }

void Sweeper::KRZListActivate(int index)
{
    if (const std::string* path = lineFiles_.Path(index); path && ShowFile)
        ShowFile(*path, lineFiles_.Object(index));
}

std::string Sweeper::LineFile(int index) const
{
    const std::string* path = lineFiles_.Path(index);
    return path ? *path : std::string();
}

void Sweeper::ClearList()
{
    c_.KRZList->Clear();
    lineFiles_.Clear();
    TellWritten("", {});
}

void Sweeper::SaveClick()
{
    if (!dialog_.ShowSave(this, services_))
        return;
    SetMousePointer(c_.Enum, kHourglass);
    c_.Drive->setEnabled(false);
    c_.Enum->setEnabled(false);
    c_.Save->setEnabled(false);
    std::optional<std::string> error;
    try {
        ReportFile file(dialog_.FileName);
        const int lines = c_.KRZList->ListCount();
        for (int i = 0; i < lines; ++i)
            file.WriteLine(c_.KRZList->List(i));
        file.Close();
    } catch (const std::exception& e) {
        error = FailureMessage(e, "The saved list");
    }
    c_.Drive->setEnabled(true);
    c_.Enum->setEnabled(true);
    c_.Save->setEnabled(true);
    SetMousePointer(c_.Enum, kDefaultPointer);
    if (error)
        ReportError(*error);
    else
        TellWritten("List saved to ", dialog_.FileName);
}

void Sweeper::TellWritten(const char* what, const std::string& path)
{
    const QString told = path.empty() ? QString() : what + Shown(ShownName(path));
    c_.KRZList->setAccessibleDescription(told);
    c_.KRZList->setToolTip(told);
}

void Sweeper::closeEvent(QCloseEvent* event)
{
    // A running sweep is inside this window's handlers: stop it first and
    // close once it has returned.
    if (sweeping_) {
        Abort = true;
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// --- The sweep --------------------------------------------------------------

void Sweeper::EnterBusyState()
{
    sweeping_ = true;
    // A disabled control shows its window's pointer, not its own: the
    // hourglass is the window's, so that it shows over Enum too.
    SetMousePointer(c_.Enum, kHourglass);
    SetMousePointer(this, kHourglass);
    c_.StopIt->show();
    c_.HoldOn->show();
    c_.Drive->setEnabled(false);
    c_.Enum->setEnabled(false);
    c_.Save->setEnabled(false);
    c_.ToDisk->setEnabled(false);
    taskBar_->Start();
}

void Sweeper::LeaveBusyState()
{
    c_.ToDisk->setEnabled(true);
    c_.Drive->setEnabled(true);
    c_.Enum->setEnabled(true);
    c_.Save->setEnabled(true);
    c_.StopIt->hide();
    c_.HoldOn->hide();
    SetMousePointer(c_.Enum, kDefaultPointer);
    SetMousePointer(this, kDefaultPointer);
    taskBar_->Stop();
    c_.KRZList->ShowLastLine(); // the totals, when there are any
    sweeping_ = false;
    if (closeRequested_)
        QTimer::singleShot(0, this, &QWidget::close);
}

std::optional<std::string> Sweeper::StartEnumeration()
{
    EnterBusyState();
    // A drive taken away since it was chosen would be swept as its empty
    // mount point and reported as a success: it is a drive that cannot be read.
    const std::string text = c_.Drive->Drive();
    const Volume* volume = drives_.FindMounted(text);
    if (!volume) {
        LeaveBusyState();
        DriveReadError(text);
        return std::nullopt;
    }
    lastEvents_ = std::chrono::steady_clock::now();
    rootListed_ = false;
    separator_ = QLocale::system().decimalPoint().toStdString();
    std::optional<std::string> error;
    try {
        Abort = false;
        totals_ = {};
        SweepSettings settings;
        settings.root = volume->root;
        settings.loadFiles = Details();
        // The workers make each file's detail lines, all of them: the check
        // boxes are read when the file is listed (DumpCurrentFile), which
        // takes the lines they ask for.
        if (settings.loadFiles) {
            settings.format = [separator = separator_](const SweptFile& file, SweptText& made) {
                if (file.catalogue)
                    listing::AppendDetailLines(made.text, *file.catalogue, true, true, "\n", separator);
            };
            settings.joinFiles = true; // files that follow one another come in one event
        }
        settings.jobs = Jobs;
        settings.threads = drives_.Threads();
        // This thread reads nothing during the sweep: a slow drive keeps
        // the workers waiting, never the windows.
        settings.callerWorks = false;
        settings.pauseAt = PauseAt;
        settings.pause = Pause;
        settings.beforeRead = BeforeRead;
        SweepEngine engine(std::move(settings));
        engine_ = &engine;
        // Events are processed at least every YieldInterval, also while the
        // engine is still busy with the next directory (with no interval,
        // only at the walk's own points, as tests count them). Once "Stop"
        // is pressed the engine goes at once, its reads in flight with it;
        // the rest of the directory swept gets its file lines from the
        // names its read gave.
        SweepEvent event;
        while (!Abort) {
            const SweepEngine::Taken taken = engine.Take(event, Wait());
            if (taken == SweepEngine::Taken::end)
                break;
            if (taken == SweepEngine::Taken::later)
                Yield();
            else if (!Handle(event))
                break;
        }
        ListRestOfDirectory();
        engine_ = nullptr;
        if (Details())
            AddItem(listing::TotalsLine(totals_, DecimalSeparator()));
    } catch (const std::exception& e) {
        // Any failure, also running out of memory, ends the sweep; the
        // command reports it once the controls are restored.
        engine_ = nullptr;
        error = FailureMessage(e, "The report");
    }
    file_ = nullptr;
    linesHaveFile_ = false;
    LeaveBusyState();
    return error;
}

bool Sweeper::Handle(SweepEvent& event)
{
    switch (event.kind) {
    case SweepEvent::Kind::directory:
        if (Abort)
            return false;
        if (rootListed_) // events are processed before each subdirectory
            Yield();
        rootListed_ = true;
        directory_ = {};
        if (Abort)
            return false;
        c_.Dir->Show(event.path, event.entries);
        directory_.path = event.path;
        directory_.entries = event.entries;
        DescendTree(event.path);
        return !Abort;
    case SweepEvent::Kind::file:
        // The files of a directory loaded together, in one event: the last
        // of them perhaps one that could not be read.
        for (std::size_t i = 0; i < event.records.size(); ++i) {
            ++directory_.listed;
            ListFile(event, i);
        }
        return true;
    case SweepEvent::Kind::error:
        // A directory the user may not enter is not in the lists: passed by.
        if (event.refused)
            return true;
        throw std::runtime_error(event.path + ": " + event.failure.message);
    }
    return true;
}

// File `i` of `event`: its file line, its details when they are asked for,
// and then events are processed.
void Sweeper::ListFile(const SweepEvent& event, std::size_t i)
{
    const SweptRecord& record = event.records[i];
    lineFiles_.NextFile(event.PathOf(i));
    linesHaveFile_ = true;
    AddItem(listing::FileLine(record.name));
    linesHaveFile_ = false;
    if (Details()) {
        file_ = &event;
        record_ = &record;
        DumpCurrentFile(c_.File->Path(), std::string(record.name));
        record_ = nullptr;
        file_ = nullptr;
    }
    Yield();
}

// The files of the directory being swept that the engine had not handed
// over when the sweep stopped: their file lines, as the walk gives each file
// of its directory its line once "Stop" is pressed, and nothing more.
void Sweeper::ListRestOfDirectory()
{
    if (!directory_.entries)
        return;
    const std::vector<std::string>& files = directory_.entries->files;
    for (std::size_t i = directory_.listed; i < files.size(); ++i) {
        lineFiles_.NextFile(JoinPath(directory_.path, files[i]));
        linesHaveFile_ = true;
        AddItem(listing::FileLine(files[i]));
        linesHaveFile_ = false;
    }
    directory_ = {};
}

std::chrono::nanoseconds Sweeper::Wait() const
{
    if (YieldInterval.count() <= 0)
        return std::chrono::nanoseconds::max();
    return std::max(std::chrono::nanoseconds::zero(),
                    std::chrono::duration_cast<std::chrono::nanoseconds>(
                        YieldInterval - (std::chrono::steady_clock::now() - lastEvents_)));
}

// Lets the windows repaint and "Stop" be pressed, at most once per
// YieldInterval: processing events costs far more than reporting a file. The
// report's lines so far go to disk first: what the list shows is then in
// the file too.
void Sweeper::Yield()
{
    if (std::chrono::steady_clock::now() - lastEvents_ < YieldInterval)
        return;
    if (report_)
        report_->Flush();
    QCoreApplication::processEvents();
    lastEvents_ = std::chrono::steady_clock::now();
}

void Sweeper::DescendTree(const std::string& CDir)
{
    if (Abort)
        return;
    // Dir shows CDir (Handle set it, from the engine's read): its read serves File too.
    (void)CDir;
    c_.File->SetPath(*c_.Dir);
    DumpCurrentDirectory();
}

void Sweeper::DumpCurrentDirectory()
{
    if (Abort)
        return;
    if (c_.File->ListCount() == 0)
        return;
    AddItem(listing::DirectoryLine(c_.File->Path()));
}

void Sweeper::DumpCurrentFile(const std::string& Path, const std::string& FileName)
{
    if (Abort || !file_ || !record_)
        return;
    // The check boxes are read anew for every file. A file loaded ahead
    // comes with all its detail lines, of which the boxes take theirs; one
    // whose details were not asked for at the start is loaded now.
    const bool summary = c_.ObjectSummary->Value() == 1;
    const bool objects = c_.ObjectList->Value() == 1;
    // Summary and object lines lead to their file, an object's line to its
    // row; the not-K2000 and blank lines lead nowhere.
    const std::size_t firstObject = summary ? 1 : 0;
    const auto add = [&](std::size_t k, std::size_t count, bool valid, std::string_view line) {
        linesHaveFile_ = valid && k + 1 < count;
        lineObject_ = linesHaveFile_ && objects && k >= firstObject ? static_cast<std::int32_t>(k - firstObject + 1) : 0;
        AddItem(line);
    };
    const SweptRecord& record = *record_;
    if (record.failure) // loaded ahead, and it could not be read
        throw std::runtime_error(JoinPath(Path, FileName) + ": " + record.failure.message);
    if (record.loaded) {
        // Its lines, made ahead, each ended by a line feed (none holds one):
        // a K2000 file's summary line, its object lines and the blank line;
        // another's line that says so and the blank line.
        totals_ += record.tally;
        const std::string_view text = std::string_view(file_->text).substr(record.textAt, record.textEnd - record.textAt);
        const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const std::size_t shown = !record.valid ? count : count - (summary ? 0 : 1) - (objects ? 0 : count - 2);
        for (std::size_t k = 0, at = 0, listed = 0; k < count; ++k) {
            const std::size_t end = text.find('\n', at);
            const bool wanted = !record.valid || k + 1 == count || (k == 0 ? summary : objects);
            if (wanted)
                add(listed++, shown, record.valid, text.substr(at, end - at));
            at = end + 1;
        }
    } else {
        // Not loaded ahead (the boxes were clear when the sweep began): a
        // worker loads it while the windows go on answering.
        std::future<std::unique_ptr<KRZFile>> loading = engine_->LoadSoon(FileName, JoinPath(Path, FileName));
        const auto poll = [this] {
            return YieldInterval.count() > 0 ? std::max<std::chrono::nanoseconds>(Wait(), std::chrono::milliseconds(1))
                                             : std::chrono::milliseconds(1);
        };
        while (loading.wait_for(poll()) != std::future_status::ready) {
            Yield();
            if (Abort)
                return;
        }
        const std::unique_ptr<KRZFile> krz = loading.get();
        lines_.Clear();
        listing::SweepFile(lines_, *krz, summary, objects, totals_, DecimalSeparator());
        for (std::size_t k = 0; k < lines_.Count(); ++k)
            add(k, lines_.Count(), krz->Valid, lines_.Line(k));
    }
    linesHaveFile_ = false;
    lineObject_ = 0;
}

void Sweeper::AddItem(std::string_view Item)
{
    const int n = c_.KRZList->ListCount();
    if (n < listing::kListLimit) {
        c_.KRZList->AddItem(std::string(Item));
        lineFiles_.Add(linesHaveFile_, lineObject_);
    } else if (n == listing::kListLimit) {
        c_.KRZList->AddItem(listing::OverflowLine());
        lineFiles_.Add(false);
        if (ToFileNo == 0) {
            c_.KRZList->AddItem(listing::HintLine());
            lineFiles_.Add(false);
            Abort = true;
        }
    }
    if (ToFileNo > 0 && report_)
        report_->WriteLine(Item);
}
