/*
 * Holds the payment panel's fixed data: the cash denominations by currency, the method keys in the
 * order they are offered, and their labels.
 */
#include "ui/payment/payment_types.h"

BillTable defaultBills()
{
    // Amounts are in cents and ascend: 50 is $0.50 and 100000 is $1,000. The table is returned by
    // value, so a caller may change its own.
    return {{QStringLiteral("MXN"), {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000}},
            {QStringLiteral("USD"), {100, 500, 1000, 2000, 5000, 10000}}};
}

const std::vector<QString> &checkoutMethodKeys()
{
    // Built once, on the first call, so the returned reference stays valid.
    static const std::vector<QString> keys{QStringLiteral("cash"),     QStringLiteral("card"),
                                           QStringLiteral("transfer"), QStringLiteral("voucher"),
                                           QStringLiteral("credit"),   QStringLiteral("check")};
    return keys;
}

QString checkoutMethodLabel(const QString &methodKey)
{
    static const std::map<QString, QString> labels{
        {QStringLiteral("cash"), QStringLiteral("Efectivo")},
        {QStringLiteral("card"), QStringLiteral("Tarjeta")},
        {QStringLiteral("transfer"), QStringLiteral("Transferencia")},
        {QStringLiteral("voucher"), QStringLiteral("Vale")},
        {QStringLiteral("credit"), QStringLiteral("Crédito")},
        {QStringLiteral("check"), QStringLiteral("Cheque")}};
    // Looked up with find, because a const map has no operator[].
    const auto found = labels.find(methodKey);
    return found == labels.end() ? methodKey : found->second;
}
