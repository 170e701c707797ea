/*
 * Swaps the application's Qt translator for that of another language. The new one is loaded before
 * the old one is touched, so a failed load changes nothing.
 */
#include "windows/toolkit/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool LoadToolkitTranslations(const QLocale& locale)
{
    static QTranslator* loaded = nullptr; // one language at a time
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (loaded)
        QCoreApplication::removeTranslator(loaded);
    delete loaded;
    loaded = translator.release();
    QCoreApplication::installTranslator(loaded);
    return true;
}
