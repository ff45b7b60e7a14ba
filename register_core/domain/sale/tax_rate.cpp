/*
 * Supplies tax rates from a fixed list or builds one for basis points outside it. The search by
 * code knows the fixed list alone, so a built rate such as "rate1100" is not found there.
 */
#include "domain/sale/tax_rate.h"

#include "domain/base/money.h"

#include <QHashFunctions>

const std::vector<TaxRate> &TaxRate::builtIn()
{
    static const std::vector<TaxRate> rates = {
        {QStringLiteral("iva16"), QStringLiteral("IVA 16%"), 1600, false},
        {QStringLiteral("iva8"), QStringLiteral("IVA 8%"), 800, false},
        {QStringLiteral("iva0"), QStringLiteral("Tasa 0%"), 0, false},
        {QStringLiteral("exempt"), QStringLiteral("Exento"), 0, true},
    };
    return rates;
}

std::optional<TaxRate> TaxRate::byCode(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    for (const TaxRate &rate : builtIn()) {
        if (rate.code == *code) {
            return rate;
        }
    }
    return std::nullopt;
}

TaxRate TaxRate::of(qint64 basisPoints, bool exempt)
{
    for (const TaxRate &rate : builtIn()) {
        // An exempt request ignores the basis points, and a 0 that is not exempt must skip the
        // exempt entry to reach "iva0".
        if (exempt ? rate.exempt : (!rate.exempt && rate.basisPoints == basisPoints)) {
            return rate;
        }
    }
    return {QStringLiteral("rate") + QString::number(basisPoints),
            QStringLiteral("Impuesto ") + percentText(basisPoints), basisPoints, false};
}

// Uses the same fields as equality and leaves the label out, so equal rates hash alike.
size_t qHash(const TaxRate &rate, size_t seed)
{
    return qHashMulti(seed, rate.code, rate.basisPoints, rate.exempt);
}
