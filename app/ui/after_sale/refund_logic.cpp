/*
 * Keeps the quantity chosen for each product of a refund and works out the rest from it when
 * asked, so there are no stored totals to keep in step. Changes of quantity go through store,
 * which rounds them and drops the last error. Amounts and the split between cash and credit come
 * from the sale record. Callers run validate before request, which checks nothing itself.
 */
#include "ui/after_sale/refund_logic.h"

#include "domain/base/money.h"
#include "domain/catalog/unit_quantity.h"

#include <algorithm>
#include <cmath>

// With 5 pieces sold and 3 left, the text says that 3 of 5 remain; with all 5 left, it says that 5
// were sold. The tolerance keeps a tiny floating-point difference from reading as an earlier
// refund.
QString refundLineText(double sold, double refundable, const QString &unitPrice, const QString &unitKey)
{
    if (isMeasuredUnit(unitKey)) {
        const QString per = QStringLiteral(" · ") + unitPrice + QLatin1Char('/') + unitShortOf(unitKey);
        if (refundable < sold - quantityTolerance) {
            return QStringLiteral("Quedan ") + quantityWithUnit(refundable, unitKey) + QStringLiteral(" de ")
                   + quantityWithUnit(sold, unitKey) + per;
        }
        return quantityWithUnit(sold, unitKey) + QStringLiteral(" vendidos") + per;
    }
    const QString each = QStringLiteral(" · ") + unitPrice + QStringLiteral(" c/u");
    if (refundable < sold - quantityTolerance) {
        return QStringLiteral("Quedan ") + soldQuantityText(refundable) + QStringLiteral(" de ")
               + soldQuantityText(sold) + each;
    }
    const bool one = std::abs(sold - 1) < quantityTolerance;
    return soldQuantityText(sold) + (one ? QStringLiteral(" vendida") : QStringLiteral(" vendidas")) + each;
}

qint64 RefundRequest::total() const
{
    qint64 sum = 0;
    for (const RefundLine &line : lines) {
        sum += line.amount;
    }
    return sum;
}

RefundLogic::RefundLogic(SaleRecord sale)
    : _sale(std::move(sale))
{
}

std::vector<SoldLine> RefundLogic::offeredLines() const
{
    std::vector<SoldLine> offered;
    for (const SoldLine &line : _sale.lines) {
        if (_sale.refundableQuantityOf(line) > 0) {
            offered.push_back(line);
        }
    }
    return offered;
}

// What is left decides the step: 3 left steps by 1, while 2.5 left is 0.5 away from a whole number
// and steps by 0.1.
double RefundLogic::stepOf(const SoldLine &line) const
{
    const double refundable = _sale.refundableQuantityOf(line);
    return std::abs(refundable - std::round(refundable)) >= quantityTolerance ? 0.1 : 1.0;
}

bool RefundLogic::canStepDown(const SoldLine &line) const
{
    return chosen(line.productId) > 0;
}

bool RefundLogic::canStepUp(const SoldLine &line) const
{
    return chosen(line.productId) < _sale.refundableQuantityOf(line) - quantityTolerance;
}

// Capped at what is left: with 0.25 left and 0.2 chosen, a step of 0.1 gives 0.25 and not 0.3.
void RefundLogic::stepUp(const SoldLine &line)
{
    store(line.productId, std::min(chosen(line.productId) + stepOf(line), _sale.refundableQuantityOf(line)));
}

void RefundLogic::stepDown(const SoldLine &line)
{
    store(line.productId, std::max(0.0, chosen(line.productId) - stepOf(line)));
}

void RefundLogic::toggleAll(const SoldLine &line)
{
    const double refundable = _sale.refundableQuantityOf(line);
    store(line.productId, chosen(line.productId) >= refundable - quantityTolerance ? 0 : refundable);
}

void RefundLogic::store(const QString &productId, double quantity)
{
    if (quantity > 0) {
        _quantities.insert(productId, static_cast<double>(roundToInt64(quantity * 1000)) / 1000);
    } else {
        _quantities.remove(productId);
    }
    _error.reset();
}

std::vector<RefundLine> RefundLogic::lines() const
{
    return _sale.refundLinesFor(_quantities);
}

qint64 RefundLogic::total() const
{
    return RefundRequest{lines(), {}, {}}.total();
}

qint64 RefundLogic::cashPart() const
{
    return _sale.splitRefund(total()).first;
}

qint64 RefundLogic::creditPart() const
{
    return _sale.splitRefund(total()).second;
}

// What the total holds beyond the sum of the rows: rows of 4970 and 5000 against a total of 10000
// give 30. Lines with nothing chosen are summed too, with a quantity of 0.
qint64 RefundLogic::roundingApplied() const
{
    qint64 withoutRounding = 0;
    for (const SoldLine &line : _sale.lines) {
        withoutRounding += rowAmount(line);
    }
    return total() - withoutRounding;
}

qint64 RefundLogic::rowAmount(const SoldLine &line) const
{
    return _sale.refundAmountFor(line, chosen(line.productId));
}

// On success an earlier error is left in place, so the caller clears it.
bool RefundLogic::validate(const QString &reasonText)
{
    if (lines().empty()) {
        _error = QStringLiteral("Elige al menos una pieza para devolver");
        return false;
    }
    if (reasonText.trimmed().isEmpty()) {
        _error = QStringLiteral("Escribe por qué se devuelve");
        return false;
    }
    return true;
}

RefundRequest RefundLogic::request(const QString &reasonText, std::optional<Cashier> authoriser) const
{
    return {lines(), reasonText.trimmed(), std::move(authoriser)};
}

QString customerNameOrDefault(const SaleRecord &sale)
{
    return sale.customerName && !sale.customerName->trimmed().isEmpty() ? *sale.customerName
                                                                        : QStringLiteral("el cliente");
}
