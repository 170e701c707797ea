#include "sweeper/sweeper.h"

#include "browser/size_text.h"
#include "krz/krz_file.h"
#include "platform/path_rules.h"
#include "sweeper/listing.h"
#include "sweeper/load_ahead.h"
#include "sweeper/report_file.h"
#include "windows/drives.h"
#include "windows/services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <cassert>

#include <system_error>

namespace {

constexpr const char* kFirstReportName = "KRZLIST.TXT";
// The numeric option "Crawl To Disk" gives the save dialog; the dialog keeps
// it and behaves the same whatever it says (it always asks before replacing).
constexpr int kToDiskDialogFlags = 250;

QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes); }

} // namespace

Sweeper::Sweeper(Services& services, Drives& drives)
    : services_(services), drives_(drives), loads_(std::make_unique<LoadAhead>())
{
    c_ = BuildSweeper(this, drives_);
    c_.File->UseDirectories(drives_.Directories());
    c_.KRZList->Activate = [this](int index) { KRZListActivate(index); };
    c_.Drive->Change = [this] { DriveChange(); };
    connect(c_.Enum, &QPushButton::clicked, this, [this] { EnumClick(); });
    connect(c_.ToDisk, &QPushButton::clicked, this, [this] { ToDiskClick(); });
    connect(c_.StopIt, &QPushButton::clicked, this, [this] { StopItClick(); });
    connect(c_.Save, &QPushButton::clicked, this, [this] { SaveClick(); });
}

Sweeper::~Sweeper() = default;

void Sweeper::Load()
{
    c_.Image1->SetLeft(c_.KRZList->Left() + (c_.KRZList->Width() - c_.Image1->Width()) / 2);
    dialog_.FileName = kFirstReportName;
}

std::string Sweeper::DecimalSeparator() const { return QLocale::system().decimalPoint().toStdString(); }

std::string Sweeper::Bkm(std::int64_t number) const { return ::Bkm(number, DecimalSeparator()); }

void Sweeper::ReportError(const std::string& error)
{
    services_.Message(this, QString::fromStdString(error));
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
    services_.Message(this, "Error Reading Drive " + Shown(text));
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
            error = closeError.what();
    }
    report_.reset();
    if (error)
        ReportError(*error);
}

void Sweeper::StopItClick() { Abort = true; }

void Sweeper::KRZListActivate(int index)
{
    if (const std::string* path = lineFiles_.Path(index); path && ShowFile)
        ShowFile(*path);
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
        error = e.what();
    }
    c_.Drive->setEnabled(true);
    c_.Enum->setEnabled(true);
    c_.Save->setEnabled(true);
    SetMousePointer(c_.Enum, kDefaultPointer);
    if (error)
        ReportError(*error);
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
    SetMousePointer(c_.Enum, kHourglass);
    c_.StopIt->show();
    c_.HoldOn->show();
    c_.Drive->setEnabled(false);
    c_.Enum->setEnabled(false);
    c_.Save->setEnabled(false);
    c_.ToDisk->setEnabled(false);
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
    sweeping_ = false;
    if (closeRequested_)
        QTimer::singleShot(0, this, &QWidget::close);
}

std::optional<std::string> Sweeper::StartEnumeration()
{
    // A drive taken away since it was chosen would be swept as its empty
    // mount point and reported as a success: it is a drive that cannot be read.
    const std::string text = c_.Drive->Drive();
    const Volume* volume = drives_.FindMounted(text);
    if (!volume) {
        DriveReadError(text);
        return std::nullopt;
    }
    const std::string root = volume->root;
    EnterBusyState();
    lastEvents_ = std::chrono::steady_clock::now();
    std::optional<std::string> error;
    try {
        chain_.emplace(kOpenDirectories);
        if (const int openError = chain_->OpenRoot(root))
            throw std::system_error(openError, std::generic_category(), root);
        c_.Dir->SetPath(root, *Deepest(root));
        Abort = false;
        totals_ = {};
        guard_.emplace(root);
        if (Details())
            loads_->Begin(root, c_.File->Pattern());
        DescendTree(root);
        if (Details())
            AddItem(listing::TotalsLine(totals_, DecimalSeparator()));
    } catch (const std::exception& e) {
        // Any failure, also running out of memory, ends the sweep; the
        // command reports it once the controls are restored.
        error = e.what();
    }
    guard_.reset();
    loads_->Stop();
    dumping_.reset();
    chain_.reset();
    linesHaveFile_ = false;
    LeaveBusyState();
    return error;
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
    loads_->NewRound();
    lastEvents_ = std::chrono::steady_clock::now();
}

void Sweeper::DescendTree([[maybe_unused]] const std::string& CDir)
{
    if (Abort)
        return;
    // Dir lists CDir (the caller set it): its read serves File too. CDir is
    // most often Dir's own path, so it is not read once Dir moves on: a deep
    // walk keeps no copy of each level's path.
    assert(c_.Dir->Path() == CDir);
    c_.File->SetPath(*c_.Dir);
    DumpCurrentDirectory();
    // Dir is read afresh after each subdirectory, and the walk goes on with
    // the first name that sorts after the one just swept: a sibling renamed
    // or removed meanwhile makes it neither skip a directory nor visit one
    // twice, and one made meanwhile is still found when its name comes later.
    for (int i = 0; i < c_.Dir->ListCount();) {
        if (Abort)
            return;
        Yield();
        const Subdirectory entry = c_.Dir->Entry(i);
        const std::size_t pathLength = c_.Dir->Path().size();
        if (EnterSubdirectory(entry)) {
            DescendTree(c_.Dir->Path());
            ReturnTo(pathLength);
        }
        i = c_.Dir->IndexAfter(entry.name);
    }
}

namespace {

// Gone, or no longer one the user may enter, since its directory was
// listed: the lists would not show it now, so the sweep passes it by.
bool PassedBy(const std::system_error& e)
{
    return e.code() == std::errc::no_such_file_or_directory || e.code() == std::errc::not_a_directory ||
           e.code() == std::errc::permission_denied || e.code() == std::errc::too_many_symbolic_link_levels;
}

} // namespace

std::shared_ptr<const DirectoryHandle> Sweeper::Deepest(const std::string& path)
{
    int error = 0;
    auto dir = chain_->Deepest(error);
    if (!dir)
        throw std::system_error(error, std::generic_category(), path);
    return dir;
}

bool Sweeper::EnterSubdirectory(const Subdirectory& entry)
{
    if (entry.isLink)
        return false;
    std::string path = JoinPath(c_.Dir->Path(), entry.name);
    try {
        // The guard judges the directory as it is now, not as its parent's
        // cached listing saw it: a volume mounted or unmounted there since
        // changes its device without changing the parent. The look and the
        // open are relative to the parent, so depth costs nothing.
        const auto parent = Deepest(c_.Dir->Path());
        const DirectoryIdentity now = IdentifyDirectory(parent->Fd(), entry.name, path);
        if (!guard_->MayEnter({entry.name, false, now.device, now.inode}))
            return false;
        if (const int error = chain_->Enter(entry.name, now.device, now.inode))
            throw std::system_error(error, std::generic_category(), path);
        try {
            // Another directory put in its place between the look and the
            // open is not the one the guard let in: it is passed by.
            const auto dir = Deepest(path);
            const DirectoryIdentity opened = IdentifyDirectory(dir->Fd(), path);
            if (opened.device != now.device || opened.inode != now.inode)
                throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), path);
            // The walk ahead most often read it a moment ago: one read serves both.
            if (auto ahead = loads_->Read(path, now))
                drives_.Directories().Offer(path, ahead->identity, ahead->started, std::move(ahead->entries));
            c_.Dir->SetPath(std::move(path), *dir, &now);
        } catch (...) {
            chain_->Leave();
            throw;
        }
        return true;
    } catch (const std::system_error& e) {
        if (PassedBy(e))
            return false;
        throw;
    }
}

void Sweeper::ReturnTo(std::size_t parentLength)
{
    chain_->Leave();
    std::string parent = c_.Dir->Path().substr(0, parentLength); // Dir's path is JoinPath(parent, name)
    const auto dir = Deepest(parent);
    c_.Dir->SetPath(std::move(parent), *dir);
}

void Sweeper::DumpCurrentDirectory()
{
    if (Abort)
        return;
    if (c_.File->ListCount() == 0)
        return;
    AddItem(listing::DirectoryLine(c_.File->Path()));
    const int m = c_.File->ListCount();
    dumping_ = Deepest(c_.File->Path()); // the directory File lists: the chain's deepest
    if (Details())
        loads_->Directory(c_.File->Path(), c_.Dir->View().Identity()); // File shows Dir's read
    for (int i = 0; i < m; ++i) {
        JoinPath(fileOfLines_, c_.File->Path(), c_.File->List(i));
        linesHaveFile_ = true;
        AddItem(listing::FileLine(c_.File->List(i)));
        linesHaveFile_ = false;
        if (Details())
            DumpCurrentFile(c_.File->Path(), c_.File->List(i));
        Yield();
    }
    dumping_.reset();
}

void Sweeper::DumpCurrentFile(const std::string& Path, const std::string& FileName)
{
    if (Abort)
        return;
    JoinPath(fileOfLines_, Path, FileName);
    // A catalogue of its own for each file, most often loaded ahead already.
    const std::unique_ptr<KRZFile> krz = loads_->Take(fileOfLines_, dumping_.get());
    // The check boxes are read anew for every file.
    const bool summary = c_.ObjectSummary->Value() == 1;
    const bool objects = c_.ObjectList->Value() == 1;
    lines_.Clear();
    listing::SweepFile(lines_, *krz, summary, objects, totals_, DecimalSeparator());
    // Summary and object lines lead to their file; the not-K2000 and blank lines do not.
    for (std::size_t k = 0; k < lines_.Count(); ++k) {
        linesHaveFile_ = krz->Valid && k + 1 < lines_.Count();
        AddItem(lines_.Line(k));
    }
    linesHaveFile_ = false;
}

void Sweeper::AddItem(std::string_view Item)
{
    const int n = c_.KRZList->ListCount();
    if (n < listing::kListLimit) {
        c_.KRZList->AddItem(std::string(Item));
        lineFiles_.Add(linesHaveFile_ ? &fileOfLines_ : nullptr);
    } else if (n == listing::kListLimit) {
        c_.KRZList->AddItem(listing::OverflowLine());
        lineFiles_.Add(nullptr);
        if (ToFileNo == 0) {
            c_.KRZList->AddItem(listing::HintLine());
            lineFiles_.Add(nullptr);
            Abort = true;
        }
    }
    if (ToFileNo > 0 && report_)
        report_->WriteLine(Item);
}
