#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

// The file dialogs of the windows (the desktop's own where its theme has
// one, else the toolkit's), set up so that they never start in a pseudo
// file system (where a file's type is read by reading the file, and
// /proc/kmsg never answers: the home folder stands in then), and, the
// toolkit's, tell a file's type by its name alone wherever they are and
// show their columns whole.

// A modal save dialog offering `fileName` (its folder is where it starts);
// asks before it replaces a file. The name chosen, or nothing.
std::optional<QString> AskSaveFile(QWidget* parent, const QString& fileName, const QStringList& filters);

// A modal dialog that opens an existing file, starting in `folder`.
std::optional<QString> AskOpenFile(QWidget* parent, const QString& caption, const QString& folder,
                                   const QStringList& filters);

// The folder a dialog starts in for `wanted`: it, or the nearest folder
// above it that is there, unless that lies in a pseudo file system; then
// the home folder.
QString DialogStartFolder(const QString& wanted);
