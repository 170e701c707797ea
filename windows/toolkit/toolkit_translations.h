#pragma once

class QLocale;

// The toolkit's own texts (the buttons and labels of its dialogs, "Cancel",
// "File name:") in the language of `locale`, from the translations that
// come with the toolkit; the program's own texts stay as they are. False,
// and the language loaded before kept, when there are none for it.
bool LoadToolkitTranslations(const QLocale& locale);
