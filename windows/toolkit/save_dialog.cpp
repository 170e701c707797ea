/*
 * A cancelled dialog leaves FileName untouched, so the next one offers the same name.
 */
#include "windows/toolkit/save_dialog.h"

#include "windows/toolkit/services.h"

bool SaveDialog::ShowSave(QWidget* parent, Services& services)
{
    const auto chosen = services.AskSaveFileName(parent, FileName);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}
