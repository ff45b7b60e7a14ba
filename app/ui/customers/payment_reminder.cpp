/*
 * Builds the link that opens a chat with a customer with a balance reminder already typed: the
 * phone is reduced to a number, the message is percent-encoded, and both are joined to the base
 * address.
 */
#include "ui/customers/payment_reminder.h"

#include "l10n/money_format.h"

QString defaultClickToChatAddress()
{
    return QStringLiteral("https://wa.me");
}

std::optional<QString> reminderNumber(const std::optional<QString> &phone)
{
    QString kept;
    for (const QChar c : phone.value_or(QString())) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) {
            kept.append(c);
        }
    }
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    // Only the first "+" goes: "+52 (55) 12" is kept as "+525512" and ends as "525512". A lone "+"
    // ends as an empty string, not as none.
    if (const qsizetype plus = kept.indexOf(QLatin1Char('+')); plus >= 0) {
        kept.remove(plus, 1);
    }
    return kept;
}

QString reminderMessage(const Customer &customer, const CurrencyCatalog &currencies)
{
    return QStringLiteral("Hola ") + customer.name + QStringLiteral(", te recordamos tu saldo de ")
           + formatMoneyCode(customer.balance, currencies) + QStringLiteral(". ¡Gracias!");
}

std::optional<QUrl> paymentReminderLink(const QString &clickToChatAddress, const Customer &customer,
                                        const CurrencyCatalog &currencies)
{
    const std::optional<QString> number = reminderNumber(customer.phone);
    if (!number) {
        return std::nullopt;
    }
    // Encoded as a URI component: what a browser's encodeURIComponent leaves alone stays as it is.
    const QByteArray text = QUrl::toPercentEncoding(reminderMessage(customer, currencies), "!*'()");
    QString base = clickToChatAddress;
    // Trailing slashes go so that the join below puts exactly one between address and number.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl::fromEncoded(base.toUtf8() + '/' + number->toUtf8() + "?text=" + text, QUrl::StrictMode);
}
