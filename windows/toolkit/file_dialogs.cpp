/*
 * Asks the user for a file to save or open and returns the first one selected, or nothing when the
 * dialog is cancelled. Both functions set up their own dialog and hand it to Ask, which adds what
 * they share (types by name, the start folder, the column widths) and runs it until it closes. The
 * start folder always passes through DialogStartFolder.
 */
#include "windows/toolkit/file_dialogs.h"

#include "windows/toolkit/drive_file_systems.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QTreeView>

namespace {

// A file's type by its name: the toolkit's own provider reads the file to
// tell it, which waits for ever on some (a FIFO, /proc/kmsg).
class TypeByName : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

int Ask(QFileDialog& dialog, const QString& folder)
{
    // The dialog does not own its icon provider, so one that outlives every dialog is kept.
    static TypeByName types;
    dialog.setIconProvider(&types);
    dialog.setDirectory(DialogStartFolder(folder));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    // The name takes the room that the size, type and date leave it.
    if (auto* details = dialog.findChild<QTreeView*>("treeView")) {
        details->header()->setStretchLastSection(false);
        // This sets all columns, so the name's own mode has to follow it.
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    return dialog.exec();
}

} // namespace

QString DialogStartFolder(const QString& wanted)
{
    QFileInfo folder(wanted.isEmpty() ? QDir::currentPath() : wanted);
    // Climbs until a folder is there: `/home/ann/gone/x` ends at `/home/ann` when `gone` is
    // missing. The root is its own parent, which ends the loop.
    while (!folder.isDir() && folder.absolutePath() != folder.absoluteFilePath())
        folder = QFileInfo(folder.absolutePath());
    if (!folder.isDir() || InPseudoFileSystem(folder.absoluteFilePath()))
        return QDir::homePath();
    return folder.absoluteFilePath();
}

std::optional<QString> AskSaveFile(QWidget* parent, const QString& fileName, const QStringList& filters)
{
    QFileDialog dialog(parent, "Save As");
    dialog.setAcceptMode(QFileDialog::AcceptSave); // it asks before it replaces a file
    dialog.setNameFilters(filters);
    // Only the bare name goes in here; the folder is set in Ask.
    dialog.selectFile(QFileInfo(fileName).fileName());
    // A relative name starts in the working directory itself, whatever folders it names.
    const QString folder = QFileInfo(fileName).isAbsolute() ? QFileInfo(fileName).absolutePath() : QDir::currentPath();
    if (Ask(dialog, folder) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> AskOpenFile(QWidget* parent, const QString& caption, const QString& folder,
                                   const QStringList& filters)
{
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (Ask(dialog, folder) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}
