#include "data/catalog_import/import_money.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"

#include <QLocale>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// The three-letter codes of the world's currencies, as the locales this computer knows use them.
const QSet<QString> &currencyCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> found;
        for (const QLocale &locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
            if (code.size() == 3) {
                found.insert(code.toUpper());
            }
        }
        return found;
    }();
    return codes;
}

// The pieces of a cell around and between its figures: "US$10 M.N." gives "US$" and "M.N".
QStringList wordsAround(const QString &cell)
{
    QStringList words;
    QString word;
    const auto flush = [&] {
        while (word.startsWith(u'.')) {
            word.remove(0, 1);
        }
        while (word.endsWith(u'.')) {
            word.chop(1);
        }
        if (!word.isEmpty()) {
            words.append(word);
        }
        word.clear();
    };
    for (const QChar character : cell) {
        if (character.isDigit() || character.isSpace() || character == u',' || character == u'-'
            || character == u'+') {
            flush();
        } else {
            word.append(character);
        }
    }
    flush();
    return words;
}

// A word as it is compared: lower case, without points ("M.N." is "mn").
QString moneyWordKey(const QString &word)
{
    return word.toLower().remove(u'.');
}

// The shop's own money as exports write it around a figure: "$", "MXN", "M.N.", "pesos", and a
// dollar sign beside Mexico's own letters ("MX$", "MXN$", "$MXN").
bool isOwnMoney(const QString &key)
{
    static const QSet<QString> words = {QStringLiteral("mxn"), QStringLiteral("mxp"), QStringLiteral("mn"),
                                        QStringLiteral("peso"), QStringLiteral("pesos")};
    static const QSet<QString> beside = {QStringLiteral("mxn"), QStringLiteral("mxp"), QStringLiteral("mn"),
                                         QStringLiteral("mx"), QStringLiteral("mex")};
    if (words.contains(key)) {
        return true;
    }
    if (!key.contains(u'$')) {
        return false;
    }
    const QString letters = QString(key).remove(u'$');
    return letters.isEmpty() || beside.contains(letters);
}

bool isCentsWord(const QString &key)
{
    static const QSet<QString> words = {QStringLiteral("centavo"), QStringLiteral("centavos"),
                                        QStringLiteral("ctvo"),    QStringLiteral("ctvos"),
                                        QStringLiteral("ctv"),     QStringLiteral("ctvs"),
                                        QStringLiteral("cts"),     QStringLiteral("¢")};
    return words.contains(key);
}

// How the word names another currency, or none when it names none the register knows.
std::optional<QString> foreignCurrencyIn(const QString &word, const QString &key)
{
    static const QSet<QString> names = {
        QStringLiteral("dólar"),   QStringLiteral("dólares"), QStringLiteral("dolar"),
        QStringLiteral("dolares"), QStringLiteral("dollar"),  QStringLiteral("dollars"),
        QStringLiteral("dls"),     QStringLiteral("dll"),     QStringLiteral("dlls"),
        QStringLiteral("dlr"),     QStringLiteral("dlrs"),    QStringLiteral("us"),
        QStringLiteral("usa"),     QStringLiteral("euro"),    QStringLiteral("euros")};
    const bool otherSign = std::ranges::any_of(key, [](QChar character) {
        return character.category() == QChar::Symbol_Currency && character != u'$';
    });
    // "US$", "U$S", "CA$": a dollar sign among letters that are not Mexico's.
    const bool dollarOfElsewhere =
        key.contains(u'$') && std::ranges::any_of(key, [](QChar character) { return character.isLetter(); });
    if (otherSign || dollarOfElsewhere || names.contains(key)) {
        return word;
    }
    const QString code = key.toUpper();
    if (code.size() == 3 && currencyCodes().contains(code)) {
        return code;
    }
    return std::nullopt;
}

// A note that the figure already holds the tax, which is how the register keeps its prices:
// "IVA incluido", "con IVA". Any other word about the tax ("+ IVA", "sin IVA") is a different price.
int taxNoteLength(const QStringList &keys, qsizetype at)
{
    static const QSet<QString> included = {QStringLiteral("incluido"), QStringLiteral("incluida"),
                                           QStringLiteral("incluído"), QStringLiteral("inc"),
                                           QStringLiteral("incl")};
    const bool hasNext = at + 1 < keys.size();
    if (keys[at] == u"iva" && hasNext && included.contains(keys[at + 1])) {
        return 2;
    }
    if (keys[at] == u"con" && hasNext && keys[at + 1] == u"iva") {
        return 2;
    }
    return 0;
}

} // namespace

QString figureOf(const QString &cell)
{
    QString figure;
    figure.reserve(cell.size());
    for (const QChar character : cell) {
        if (!character.isSpace() && character.category() != QChar::Symbol_Currency) {
            figure.append(character);
        }
    }
    qsizetype first = 0;
    while (first < figure.size() && figure[first].isLetter()) {
        ++first;
    }
    qsizetype last = figure.size();
    while (last > first && (figure[last - 1].isLetter() || figure[last - 1] == u'.')) {
        --last;
    }
    return figure.mid(first, last - first);
}

ImportMoney readImportMoney(const QString &text)
{
    // A text without a figure is no amount, whatever its words say.
    if (!std::ranges::any_of(text, [](QChar character) { return character.isDigit(); })) {
        return {};
    }
    const QStringList words = wordsAround(text);
    QStringList keys;
    for (const QString &word : words) {
        keys.append(moneyWordKey(word));
    }
    bool inCents = false;
    for (qsizetype at = 0; at < words.size(); ++at) {
        if (const int note = taxNoteLength(keys, at); note > 0) {
            at += note - 1;
            continue;
        }
        const QString &key = keys[at];
        if (key.isEmpty() || isOwnMoney(key)) {
            continue;
        }
        if (isCentsWord(key)) {
            inCents = true;
            continue;
        }
        if (const std::optional<QString> currency = foreignCurrencyIn(words[at], key)) {
            return {std::nullopt, QStringLiteral("en otra moneda (%1): captúralo en pesos").arg(*currency)};
        }
        return {std::nullopt, QStringLiteral("con «%1»: captura solo la cifra en pesos").arg(words[at])};
    }
    const TypedNumber number = readTypedNumber(figureOf(text));
    if (!number.value) {
        return {};
    }
    return {centsFromPesos(inCents ? *number.value / 100 : *number.value), {}};
}

std::optional<qint64> importCents(const QString &text)
{
    return readImportMoney(text).cents;
}

std::optional<qint64> typedPriceCents(const ImportMoney &money)
{
    if (!money.cents || *money.cents <= 0) {
        return std::nullopt;
    }
    return money.cents;
}

QString typedPriceRefusal(const ImportMoney &money)
{
    if (money.refusal.isEmpty()) {
        return {};
    }
    return QStringLiteral("Precio ") + money.refusal + QLatin1Char('.');
}
