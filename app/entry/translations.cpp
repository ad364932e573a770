/*
 * Tries three folders in turn and installs the first Chinese Qt catalogue that both loads and is
 * accepted.
 */
#include "app/entry/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include <memory>

bool installQtTranslations(QCoreApplication &application)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList folders { QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        programFolder + QStringLiteral("/translations"), programFolder };
    for (const QString &folder : folders) {
        // "qt" gathers the module catalogues (qtbase, qtmultimedia) it names.
        auto translator = std::make_unique<QTranslator>(&application);
        if (translator->load(QStringLiteral("qt_zh_CN"), folder)
            && QCoreApplication::installTranslator(translator.get())) {
            // The application is the translator's parent and now its only owner; deleting it here
            // would remove the translation again. Translators that failed are deleted at the end
            // of their pass.
            translator.release();
            return true;
        }
    }
    return false;
}
