/*
 * Reduces a locale text to one of two language codes, judging only what stands before the first
 * underscore or dash.
 */
#include "domain/base/app_locales.h"

QString AppLocales::normalize(const QString &locale)
{
    QString language = locale.trimmed().toLower();
    for (qsizetype i = 0; i < language.size(); ++i) {
        if (language[i] == QLatin1Char('_') || language[i] == QLatin1Char('-')) {
            language.truncate(i);
            break;
        }
    }
    return language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("es");
}
