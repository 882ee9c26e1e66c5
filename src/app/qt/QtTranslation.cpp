/*
 * Installs Qt's base translation for Russian while the object lives. Any other langId leaves Qt's
 * standard dialogs in their built-in English.
 */
#include "app/qt/QtTranslation.h"

#include "app/window/MessageCatalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kestrio {

TQtTranslation::TQtTranslation(int langId)
{
    if (langId != LangRussian)
        return;
    // Debian's qt6-translations-l10n; without it the dialogs stay in English.
    FInstalled = FTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                 && QCoreApplication::installTranslator(&FTranslator);
}

TQtTranslation::~TQtTranslation()
{
    // FInstalled holds only when both the load and the install succeeded, so only a translator
    // actually installed is removed.
    if (FInstalled)
        QCoreApplication::removeTranslator(&FTranslator);
}

} // namespace kestrio
