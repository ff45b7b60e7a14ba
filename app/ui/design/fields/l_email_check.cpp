/*
 * Judges a typed e-mail address and offers corrected ones, in two independent functions that trim
 * the text first. emailProblem tests in a fixed order and returns the first problem it meets, so
 * its domain test can count on a single "@" with text before it. emailSuggestions lowercases the
 * part after the "@", looks it up among known misspellings, and failing that offers common domains
 * that begin with it.
 */
#include "ui/design/fields/l_email_check.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Misspellings of the five large providers' domains and their corrections.
const QHash<QString, QString> &misspellings()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("gmial.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmai.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.con"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.co"), QStringLiteral("gmail.com")},
        {QStringLiteral("hotmial.com"), QStringLiteral("hotmail.com")},
        {QStringLiteral("hotmai.com"), QStringLiteral("hotmail.com")},
        {QStringLiteral("hotmail.con"), QStringLiteral("hotmail.com")},
        {QStringLiteral("hotmail.co"), QStringLiteral("hotmail.com")},
        {QStringLiteral("outlok.com"), QStringLiteral("outlook.com")},
        {QStringLiteral("outlook.con"), QStringLiteral("outlook.com")},
        {QStringLiteral("yaho.com"), QStringLiteral("yahoo.com")},
        {QStringLiteral("yahoo.con"), QStringLiteral("yahoo.com")},
        {QStringLiteral("iclod.com"), QStringLiteral("icloud.com")},
        {QStringLiteral("icloud.con"), QStringLiteral("icloud.com")},
    };
    return table;
}

// The providers' main domains first, then regional ones of Mexico and Spain.
const QStringList &commonDomains()
{
    static const QStringList domains = {
        QStringLiteral("gmail.com"),  QStringLiteral("hotmail.com"), QStringLiteral("outlook.com"),
        QStringLiteral("yahoo.com"),  QStringLiteral("icloud.com"),  QStringLiteral("yahoo.com.mx"),
        QStringLiteral("hotmail.es"), QStringLiteral("outlook.es"),  QStringLiteral("prodigy.net.mx"),
        QStringLiteral("yahoo.es"),
    };
    return domains;
}

bool hasBlank(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

std::optional<QString> emailProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    if (at < 0) {
        return QStringLiteral("Falta la @ (ejemplo: nombre@gmail.com)");
    }
    if (trimmed.count(QLatin1Char('@')) > 1) {
        return QStringLiteral("Lleva una sola @");
    }
    if (at == 0) {
        return QStringLiteral("Falta lo que va antes de la @");
    }
    // Tested before the domain, whose pattern also refuses blanks, so "ana@ gmail.com" is told
    // about the space and not about a missing domain.
    if (hasBlank(trimmed)) {
        return QStringLiteral("Un correo no lleva espacios");
    }
    // At least two parts joined by single dots, none of them empty: "gmail.com" and "yahoo.com.mx"
    // pass, while "gmail", "gmail." and "gmail..com" do not.
    static const QRegularExpression domain(QStringLiteral("^[^.\\s]+(\\.[^.\\s]+)+$"));
    if (!domain.match(trimmed.mid(at + 1)).hasMatch()) {
        return QStringLiteral("Falta el dominio (ejemplo: gmail.com)");
    }
    return std::nullopt;
}

QStringList emailSuggestions(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    if (at <= 0 || trimmed.indexOf(QLatin1Char('@'), at + 1) >= 0) {
        return {};
    }
    const QString local = trimmed.left(at);
    const QString domain = trimmed.mid(at + 1).toLower();
    if (const auto fixed = misspellings().constFind(domain); fixed != misspellings().constEnd()) {
        return {local + QLatin1Char('@') + *fixed};
    }
    // A complete common domain gets no suggestion, even where a longer entry starts with it, as
    // yahoo.com.mx does with yahoo.com.
    if (commonDomains().contains(domain)) {
        return {};
    }
    // "ho" gives hotmail.com and hotmail.es, in list order. With nothing after the "@" every entry
    // matches, and the cap leaves the first four.
    QStringList suggestions;
    for (const QString &common : commonDomains()) {
        if (common.startsWith(domain) && suggestions.size() < 4) {
            suggestions << local + QLatin1Char('@') + common;
        }
    }
    return suggestions;
}
