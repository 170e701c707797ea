#include "browser/form1.h"

#include "text/shown_name.h"

#include "archive/archive_names.h"
#include "text/catalogue_text.h"
#include "text/size_text.h"
#include "platform/failure.h"
#include "platform/directory_entries.h"
#include "platform/path_rules.h"
#include "windows/toolkit/drives.h"
#include "windows/toolkit/services.h"

#include <QDropEvent>
#include <QShortcut>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

const QString kHeading = "ID\tName\tType\tSize";
const QString kPlaceholder = "\t(Nothing)\t\t0";

QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes); }
QString Shown(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
// A path in the one-line label and in messages: control bytes as "?", as the listing lines show them.
QString ShownPath(const std::string& path) { return Shown(ShownName(path)); }

// A grid row travels as tab-separated text: a tab or other control byte in
// an object name is shown as a space, so that the row keeps its four cells.
QString GridRow(catalogue_text::Row row)
{
    for (char& c : row[1])
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return Shown(catalogue_text::RowText(row));
}

// The one local .KRZ file, image or directory that a drag carries, as the
// file system's bytes; nothing for anything else. A file is taken by its
// name: one matching the file list's pattern, or named as an image.
std::optional<std::string> DroppedPath(const QMimeData* data, std::string_view filePattern)
{
    if (!data || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return std::nullopt;
    // The URL's bytes, not its decoded text, so that a name that is not UTF-8 survives.
    const QByteArray encoded = data->urls().front().path(QUrl::FullyEncoded).toLatin1();
    const std::string path = QByteArray::fromPercentEncoding(encoded).toStdString();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error)
        return std::nullopt;
    const std::string name = std::filesystem::path(path).filename().string();
    const bool file =
        std::filesystem::is_regular_file(status) && (MatchesPattern(name, filePattern) || IsArchiveName(name));
    if (!file && !std::filesystem::is_directory(status))
        return std::nullopt;
    return path;
}

// The images and archives in `folder` (a folder on disk; none in an image), at most a few dozen.
std::vector<std::string> FolderImages(const std::string& folder)
{
    constexpr std::size_t kOffered = 32;
    std::vector<std::string> images;
    try {
        for (const std::string& name : ReadDirectoryEntries(folder, "*").files)
            if (IsArchiveName(name) && images.size() < kOffered)
                images.push_back(JoinPath(folder, name));
    } catch (const std::system_error&) {
        // A folder inside an image, or one that has gone: nothing to offer.
    }
    return images;
}

// Restores the idle state on every way out of a file selection.
class SelectionScope {
public:
    SelectionScope(QWidget* window, PushButton* invokeSweeper, bool& busy)
        : window_(window), button_(invokeSweeper), busy_(busy)
    {
        busy_ = true;
        button_->setEnabled(false);
    }
    ~SelectionScope()
    {
        SetMousePointer(window_, kDefaultPointer);
        button_->setEnabled(true);
        busy_ = false;
    }

private:
    QWidget* window_;
    PushButton* button_;
    bool& busy_;
};

} // namespace

Form1::Form1(Services& services, Drives& drives, std::function<void()> openSweeper)
    : services_(services), drives_(drives), openSweeper_(std::move(openSweeper))
{
    c_ = BuildForm1(this, drives_);
    c_.File->UseDirectories(drives_.Directories());
    c_.Drive->Change = [this] { DriveChange(); };
    c_.Dir->Change = [this] { DirChange(); };
    c_.File->Click = [this] { FileClick(); };
    connect(c_.InvokeSweeper, &QPushButton::clicked, this, [this] { InvokeSweeperClick(); });
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, [this] { OpenFileClick(); });
    // The images in the folder shown are offered as drives.
    c_.Drive->SetOffers([this] { return FolderImages(c_.Dir->Path()); });
    setAcceptDrops(true);

    // Like any directory box, the lists start on the drive's current directory.
    try {
        c_.Dir->SetDrive(c_.Drive->Drive());
    } catch (const std::system_error&) {
        // An unreadable start directory leaves the lists empty until the user picks a drive.
    }
}

Form1::~Form1() = default;

void Form1::Load()
{
    // Grid set-up: the heading goes in above the grid's own rows and is its fixed row.
    c_.OBJGrid->AddItem(kHeading, 0);
    c_.OBJGrid->SetFixedRows(1);
    c_.OBJGrid->SetColWidth(0, 400);
    c_.OBJGrid->SetColWidth(1, 2000);
    c_.OBJGrid->SetColWidth(2, 900);

    // The splash group, centred on the grid: two stacks 5 twips apart.
    c_.splashpic->SetLeft(CentreOnGrid(c_.splashpic->Width()));
    c_.Label1->SetLeft(CentreOnGrid(c_.Label1->Width()));
    c_.Label1->SetTop(c_.splashpic->Top() + c_.splashpic->Height() + 5);
    c_.Label2->SetLeft(CentreOnGrid(c_.Label2->Width()));
    c_.Label2->SetTop(c_.Image1->Top() + c_.Image1->Height() + 5);
    c_.Label3->SetLeft(CentreOnGrid(c_.Label3->Width()));
    c_.Label3->SetTop(c_.Label1->Top() + c_.Label1->Height() + 5);
    c_.Image1->SetLeft(CentreOnGrid(c_.Image1->Width()));
}

double Form1::CentreOnGrid(double width) const
{
    return c_.OBJGrid->Left() + (c_.OBJGrid->Width() - width) / 2;
}

std::string Form1::DecimalSeparator() const { return QLocale::system().decimalPoint().toStdString(); }

std::string Form1::Bkm(std::int64_t number) const { return ::Bkm(number, DecimalSeparator()); }

void Form1::DriveChange()
{
    const std::string failed = c_.Drive->Drive();
    try {
        c_.Dir->SetDrive(failed);
        c_.File->SetPath(c_.Dir->Path());
        return;
    } catch (const std::system_error&) {
    }
    DriveReadError(failed);
}

void Form1::DriveReadError(const std::string& text)
{
    const std::string before = c_.Dir->Path();
    services_.Message(this, "Error Reading Drive " + Shown(ShownName(text)));
    const Volume system = drives_.System();
    try {
        c_.Drive->SetDrive(system.root);
        c_.Dir->SetDrive(Drives::DriveText(system));
        c_.File->SetPath(c_.Dir->Path());
    } catch (const std::system_error&) {
        // The system drive cannot be read either: show the drive the lists
        // are still on rather than try again.
        if (const Volume* volume = drives_.VolumeOfPath(before))
            c_.Drive->SetDrive(volume->root);
    }
}

void Form1::DirChange()
{
    // The drive list shows the drive of the directory shown: entering the
    // home folder from "/" lands on the home drive, whose root it is.
    c_.Drive->OffersChanged();
    if (const Volume* volume = drives_.VolumeOfPath(c_.Dir->Path()))
        c_.Drive->SetDrive(volume->root);
    c_.File->SetPath(c_.Dir->Path());
}

void Form1::OpenFileClick()
{
    if (busy_)
        return;
    if (const auto chosen = services_.AskOpenFileName(this, c_.Dir->Path()))
        OpenPath(*chosen);
}

void Form1::InvokeSweeperClick()
{
    if (openSweeper_)
        openSweeper_();
}

void Form1::FileClick()
{
    if (busy_)
        return;
    const std::string name = c_.File->FileName();
    if (name.empty())
        return;
    SelectionScope scope(this, c_.InvokeSweeper, busy_);
    ShowFile(JoinPath(c_.File->Path(), name));
}

void Form1::OpenPath(const std::string& path, int object)
{
    if (busy_)
        return;
    const std::string absolute = AbsolutePath(path);
    const auto refuse = [&](const std::string& reason) {
        services_.Message(this, "Cannot open " + ShownPath(absolute) + ": " + Shown(reason));
    };
    bool directory = false;
    switch (drives_.Images().KindOf(absolute)) {
    case ImageRegistry::Kind::directory:
        directory = true;
        break;
    case ImageRegistry::Kind::member:
        break;
    case ImageRegistry::Kind::missing:
        return refuse(std::generic_category().message(ENOENT));
    case ImageRegistry::Kind::outside: {
        // Known before anything moves: a FIFO would block the load, and an
        // unreadable file would leave the lists on a place the user never asked for.
        std::error_code error;
        const auto status = std::filesystem::status(absolute, error);
        if (error == std::errc::not_a_directory && OpenBelowImage(absolute, object))
            return;
        if (error)
            return refuse(error.message());
        directory = std::filesystem::is_directory(status);
        if (!directory && !std::filesystem::is_regular_file(status))
            return refuse("not a file or directory");
        if (!directory && ::access(absolute.c_str(), R_OK) != 0)
            return refuse(std::generic_category().message(errno));
        if (!directory && OpenImage(absolute))
            return;
        break;
    }
    }
    const std::filesystem::path fs(absolute);
    const std::string folder = directory ? absolute : fs.parent_path().string();
    const Volume* volume = drives_.VolumeOfPath(folder);
    if (!volume)
        return refuse("not on any drive");
    const std::string drive = Drives::DriveText(*volume);
    try {
        c_.Dir->SetPath(folder); // the file list follows through the change event
    } catch (const std::system_error& e) {
        return refuse(e.code().message());
    }
    c_.Drive->SetDrive(drive);
    if (directory)
        return;

    // Selected as a click selects it; a name that the list's pattern does not
    // match (a K2000 file can be called anything) is shown all the same.
    const std::string name = fs.filename().string();
    c_.File->clearSelection();
    for (int i = 0; i < c_.File->ListCount(); ++i)
        if (c_.File->List(i) == name)
            c_.File->setCurrentRow(i);
    SelectionScope scope(this, c_.InvokeSweeper, busy_);
    ShowFile(absolute);
    if (object > 0 && catalogue_ && catalogue_->Valid && object <= catalogue_->OBJCount)
        c_.OBJGrid->ShowRow(object); // row 0 is the heading: entry i is row i
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedPath(event->mimeData(), c_.File->Pattern()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form1::dropEvent(QDropEvent* event)
{
    const std::optional<std::string> path = DroppedPath(event->mimeData(), c_.File->Pattern());
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop is over: its source waits for the answer, and
    // opening may show a message box.
    QMetaObject::invokeMethod(this, [this, target = *path] { OpenPath(target); }, Qt::QueuedConnection);
}

void Form1::ShowFile(const std::string& path)
{
    // The label shows the path decoded; the catalogue loads the bytes, so a
    // name that is not valid UTF-8 still opens.
    c_.FileName->SetCaption(ShownPath(path));
    c_.FileName->setToolTip(ShownPath(path)); // the label shows a long path by its end
    SetMousePointer(this, kHourglass);
    PrepareGrid();
    try {
        if (!catalogue_)
            catalogue_ = std::make_unique<KRZFile>();
        // A member of an image opened as a drive was loaded when the image was read.
        if (const auto member = drives_.Images().Member(path)) {
            if (member->failure)
                throw KindedError(member->failure.kind, member->failure.message);
            *catalogue_ = member->file;
        } else {
            catalogue_->Load(path);
        }
        if (!catalogue_->Valid) {
            c_.Ocount->SetCaption(Shown(catalogue_text::kNotK2000));
            ClearSizes();
            services_.Message(this, Shown(catalogue_text::NotK2000Message(ShownName(catalogue_->FileName))));
        } else {
            ShowCatalogue();
        }
    } catch (const std::exception& e) {
        // A file that cannot be read, or no memory to read it: this load ends
        // with a message and the window goes on, showing no file.
        c_.OBJGrid->RemoveItems(2, std::max(0, c_.OBJGrid->Rows() - 2));
        c_.Ocount->SetCaption(QString());
        ClearSizes();
        services_.Message(this, "Cannot read " + ShownPath(path) + ": " + Shown(FailureText(e)));
    }
    CleanUpGrid();
}

void Form1::ShowCatalogue()
{
    const std::string separator = DecimalSeparator();
    c_.OBJGrid->show();
    c_.FileSZ->SetCaption(Shown(catalogue_text::FileSize(catalogue_->SizeOfFile, separator)));
    c_.ObjectsSZ->SetCaption(Shown(catalogue_text::ObjectsSize(catalogue_->SizeOfObjects, separator)));
    c_.SamplesSZ->SetCaption(Shown(catalogue_text::SamplesSize(catalogue_->SizeOfSamples, separator)));
    c_.Ocount->SetCaption(Shown(catalogue_text::ObjectCount(catalogue_->OBJCount)));
    // The rows are made from the catalogue as they are shown; PrepareGrid
    // removes them before the catalogue is loaded again.
    c_.OBJGrid->AddRows(catalogue_->OBJCount, [this](int k) {
        return k < catalogue_->OBJCount ? GridRow(catalogue_text::CatalogueRow(*catalogue_, k + 1)) : QString();
    });
}

void Form1::ClearSizes()
{
    c_.FileSZ->SetCaption(QString());
    c_.ObjectsSZ->SetCaption(QString());
    c_.SamplesSZ->SetCaption(QString());
}

void Form1::PrepareGrid()
{
    // Rows 1 .. Rows - 2 go in one batch, which leaves what removing them one
    // at a time would leave, in linear time.
    c_.OBJGrid->RemoveItems(1, std::max(0, c_.OBJGrid->Rows() - 2));
    c_.OBJGrid->AddItem(kPlaceholder, 1);
    c_.OBJGrid->RemoveItem(2);
}

void Form1::CleanUpGrid()
{
    if (c_.OBJGrid->Rows() > 2)
        c_.OBJGrid->RemoveItem(1);
}
