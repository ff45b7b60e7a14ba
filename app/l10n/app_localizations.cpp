/*
 * Holds the Spanish and English wording of the export messages and picks a catalogue from a locale
 * string. Both functions that take a locale first reduce it to its language through languageOf, so
 * letter case, outer blanks and region make no difference. A caller unsure of a locale can ask
 * isSupportedLocale first, because lookupAppLocalizations throws for a language without a
 * catalogue.
 */
#include "l10n/app_localizations.h"

#include "domain/base/errors.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// The language part of a locale, with the deprecated ISO 639 codes replaced by their current ones.
QString languageOf(const QString &locale)
{
    QString language = locale.trimmed().toLower();
    // Either separator ends the language part: "es-MX" and "es_MX" both become "es". With neither,
    // the whole string is kept.
    const qsizetype cut = language.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) {
        language.truncate(cut);
    }
    static const QHash<QString, QString> replaced{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")}};
    // A code that is not in the table comes back unchanged: "iw-IL" gives "he", "en" stays "en".
    return replaced.value(language, language);
}

} // namespace

QString AppLocalizationsEs::exportFailed(const QString &error) const
{
    return QStringLiteral("No se pudo exportar: ") + error;
}

QString AppLocalizationsEs::exportSavedTo(const QString &path) const
{
    return QStringLiteral("Guardado en ") + path;
}

QString AppLocalizationsEs::exportPage(int page, int pageCount) const
{
    // The first arg() fills %1 and the next one fills %2, so the order of the calls must follow
    // the markers.
    return QStringLiteral("Página %1 de %2").arg(page).arg(pageCount);
}

QString AppLocalizationsEs::exportGeneratedAt(const QString &dateTime) const
{
    return QStringLiteral("Generado el ") + dateTime;
}

QString AppLocalizationsEn::exportFailed(const QString &error) const
{
    return QStringLiteral("Could not export: ") + error;
}

QString AppLocalizationsEn::exportSavedTo(const QString &path) const
{
    return QStringLiteral("Saved to ") + path;
}

QString AppLocalizationsEn::exportPage(int page, int pageCount) const
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
}

QString AppLocalizationsEn::exportGeneratedAt(const QString &dateTime) const
{
    return QStringLiteral("Generated on ") + dateTime;
}

bool isSupportedLocale(const QString &locale)
{
    const QString language = languageOf(locale);
    // These languages must stay the same as the branches of lookupAppLocalizations; one accepted
    // here without a branch there would still throw.
    return language == QStringLiteral("es") || language == QStringLiteral("en");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &locale)
{
    const QString language = languageOf(locale);
    if (language == QStringLiteral("en")) {
        return std::make_unique<AppLocalizationsEn>();
    }
    if (language == QStringLiteral("es")) {
        return std::make_unique<AppLocalizationsEs>();
    }
    throw ArgumentError(QStringLiteral("Idioma no disponible: ") + locale);
}
