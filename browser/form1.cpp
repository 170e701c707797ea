#include "browser/form1.h"

#include "browser/catalogue_text.h"
#include "browser/size_text.h"
#include "platform/path_rules.h"
#include "windows/drives.h"
#include "windows/services.h"

#include <QLocale>

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

const QString kHeading = "ID\tName\tType\tSize";
const QString kPlaceholder = "\t(Nothing)\t\t0";

QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes); }
QString Shown(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// A grid row travels as tab-separated text: a tab or other control byte in
// an object name is shown as a space, so that the row keeps its four cells.
QString GridRow(catalogue_text::Row row)
{
    for (char& c : row[1])
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return Shown(catalogue_text::RowText(row));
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
    c_.Drive->Change = [this] { DriveChange(); };
    c_.Dir->Change = [this] { DirChange(); };
    c_.File->Click = [this] { FileClick(); };
    connect(c_.InvokeSweeper, &QPushButton::clicked, this, [this] { InvokeSweeperClick(); });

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
    const std::string before = c_.Dir->Path();
    try {
        c_.Dir->SetDrive(failed);
        c_.File->SetPath(c_.Dir->Path());
        return;
    } catch (const std::system_error&) {
    }
    services_.Message(this, "Error Reading Drive " + Shown(failed));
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
    c_.File->SetPath(c_.Dir->Path());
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

void Form1::ShowFile(const std::string& path)
{
    // The label shows the path decoded; the catalogue loads the bytes, so a
    // name that is not valid UTF-8 still opens.
    c_.FileName->SetCaption(Shown(path));
    c_.FileName->setToolTip(Shown(path)); // the label cuts a long path at its end
    SetMousePointer(this, kHourglass);
    PrepareGrid();

    if (!catalogue_)
        catalogue_ = std::make_unique<KRZFile>();
    QString failure;
    try {
        catalogue_->Load(path);
    } catch (const std::system_error& e) {
        failure = QString::fromStdString(e.code().message());
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what()); // out of memory, say: the window goes on
    }
    if (!failure.isEmpty()) {
        c_.Ocount->SetCaption(QString());
        ClearSizes();
        services_.Message(this, "Cannot read " + Shown(path) + ": " + failure);
        CleanUpGrid();
        return;
    }

    if (!catalogue_->Valid) {
        c_.Ocount->SetCaption(Shown(catalogue_text::kNotK2000));
        ClearSizes();
        services_.Message(this, Shown(catalogue_text::NotK2000Message(catalogue_->FileName)));
    } else {
        const std::string separator = DecimalSeparator();
        c_.OBJGrid->show();
        c_.FileSZ->SetCaption(Shown(catalogue_text::FileSize(catalogue_->SizeOfFile, separator)));
        c_.ObjectsSZ->SetCaption(Shown(catalogue_text::ObjectsSize(catalogue_->SizeOfObjects, separator)));
        c_.SamplesSZ->SetCaption(Shown(catalogue_text::SamplesSize(catalogue_->SizeOfSamples, separator)));
        c_.Ocount->SetCaption(Shown(catalogue_text::ObjectCount(catalogue_->OBJCount)));
        // One batch: the grid then changes its view once, not once per row.
        std::vector<QString> rows;
        rows.reserve(static_cast<std::size_t>(catalogue_->OBJCount));
        for (int i = 1; i <= catalogue_->OBJCount; ++i)
            rows.push_back(GridRow(catalogue_text::CatalogueRow(*catalogue_, i)));
        c_.OBJGrid->AddItems(rows);
    }
    CleanUpGrid();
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
