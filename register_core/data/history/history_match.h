#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What of a sale the history's free-text search looks at.
struct SaleSearchText
{
    QString receiptNumber;
    QDateTime occurredAt; // local
    qint64 total = 0;
    std::vector<QString> descriptions;
    std::optional<QString> customerName;
    std::optional<QString> customerId;
};

// The folded words of a query; empty when the query holds none.
QStringList searchWords(const QString &query);
// Every word must be the sale's total read as an amount or appear in one of its texts.
bool matchesSearch(const QStringList &words, const SaleSearchText &sale);
// "12.50" for 1250 cents, "-0.05" for −5: the amount as a person types it, without separators.
QString plainAmountText(qint64 cents);
// "$1,250" → 125000 cents; nothing when the word is no number.
std::optional<qint64> amountOfWord(const QString &word);
