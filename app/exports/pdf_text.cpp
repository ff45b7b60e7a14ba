/*
 * Rewrites text one UTF-16 unit at a time, appending a replacement, the unit itself or "?" to the
 * result. Inside the switch, continue moves on to the next unit, so only units without a case of
 * their own reach the range check at the end.
 */
#include "exports/pdf_text.h"

QString toPdfText(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = text.at(at).unicode();
        // A surrogate pair is one character, so its low half is skipped and an emoji gives one
        // "?", not two. A lone half ends as "?" below.
        if (QChar::isHighSurrogate(unit) && at + 1 < size && text.at(at + 1).isLowSurrogate()) {
            ++at;
            plain.append(QLatin1Char('?'));
            continue;
        }
        switch (unit) {
        case u'\u2013':
        case u'\u2014':
            plain.append(QLatin1Char('-'));
            continue;
        case u'\u2018':
        case u'\u2019':
            plain.append(QLatin1Char('\''));
            continue;
        case u'\u201C':
        case u'\u201D':
            plain.append(QLatin1Char('"'));
            continue;
        case u'\u2026':
            plain.append(QStringLiteral("..."));
            continue;
        case u'\u2022':
            plain.append(QChar(u'\u00B7'));
            continue;
        case u'\u20AC':
            plain.append(QStringLiteral("EUR"));
            continue;
        case u'\u2192':
            plain.append(QStringLiteral("->"));
            continue;
        case u'\u00A0':
        case u'\u202F':
        case u'\n':
            plain.append(QLatin1Char(' '));
            continue;
        default:
            break;
        }
        // Control codes other than tab fail this test, so a carriage return becomes "?".
        const bool kept = unit == u'\t' || (unit >= 32 && unit <= 126) || (unit >= 160 && unit <= 255);
        plain.append(kept ? QChar(unit) : QChar(u'?'));
    }
    return plain;
}
