/*
 * Decides whether a past sale fits the words typed into the history search. The query is folded
 * and split into words, the sale's texts are folded the same way, and each word must then match
 * either the total as an amount or a part of some text.
 */
#include "data/history/history_match.h"

#include "domain/base/money.h"
#include "domain/base/text_fold.h"

#include <algorithm>
#include <cmath>

QStringList searchWords(const QString &query)
{
    return foldText(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString plainAmountText(qint64 cents)
{
    // The sign is written apart because integer division would lose it for small amounts: -5 / 100
    // is 0, so -5 becomes "-", "0" and "05".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> amountOfWord(const QString &word)
{
    QString plain = word;
    plain.remove(QLatin1Char(',')).remove(QLatin1Char('$'));
    bool ok = false;
    const double pesos = plain.toDouble(&ok);
    if (!ok || !std::isfinite(pesos)) {
        return std::nullopt;
    }
    return roundToInt64(pesos * 100);
}

bool matchesSearch(const QStringList &words, const SaleSearchText &sale)
{
    if (words.isEmpty()) {
        return true;
    }
    QStringList haystack{foldText(sale.receiptNumber), sale.occurredAt.toString(QStringLiteral("HH:mm")),
                         sale.occurredAt.toString(QStringLiteral("yyyy-MM-dd")),
                         sale.occurredAt.toString(QStringLiteral("dd/MM")), plainAmountText(sale.total)};
    for (const QString &description : sale.descriptions) {
        haystack.append(foldText(description));
    }
    if (sale.customerName) {
        haystack.append(foldText(*sale.customerName));
    }
    if (sale.customerId) {
        haystack.append(foldText(*sale.customerId));
    }
    for (const QString &word : words) {
        // A word that is no number gives an empty optional, which never equals the total, so it
        // goes on to the text search.
        if (amountOfWord(word) == sale.total) {
            continue;
        }
        // A part of a text is enough: "12" finds a total of "12.50" as well as a sale made at
        // "12:40".
        const bool found = std::any_of(haystack.cbegin(), haystack.cend(),
                                       [&](const QString &entry) { return entry.contains(word); });
        if (!found) {
            return false;
        }
    }
    return true;
}
