/*
 * Loads Qt's own Spanish texts into the caller's translator and installs it, telling by its result
 * whether that worked.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace {

Q_LOGGING_CATEGORY(qtTranslationLog, "lumaro.host.translation")

} // namespace

bool installQtSpanish(QCoreApplication &application, QTranslator &translator, const QString &directory)
{
    // Mexico first, then plain Spanish: Qt ships only the latter.
    const QLocale spanish(QLocale::Spanish, QLocale::Mexico);
    if (!translator.load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"), directory)) {
        qCWarning(qtTranslationLog) << "Qt's Spanish translation not found in" << directory
                                    << "- its dialogs stay in English";
        return false;
    }
    // The application keeps only the pointer, so the translator must outlive its use; destroying
    // it takes the translation out again.
    application.installTranslator(&translator);
    return true;
}
