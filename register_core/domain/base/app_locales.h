#pragma once

#include <QString>

// The two languages the business and its people can choose.
class AppLocales final
{
public:
    // "es" or "en" from any locale text ("EN_us" → "en"); anything else, or nothing, is "es".
    static QString normalize(const QString &locale);
};
