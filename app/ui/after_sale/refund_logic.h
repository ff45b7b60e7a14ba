#pragma once

#include "data/history/sale_record.h"
#include "domain/business/cashier.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct RefundRequest
{
    std::vector<RefundLine> lines;
    QString reason;
    // Who allowed it: the acting cashier when they may refund, else the person who authorised it.
    std::optional<Cashier> authoriser;

    qint64 total() const;
};

// What a line of the refund dialog says under its description: how much is left to give back
// when part of it was refunded before, else how much was sold; then the unit price. A product
// weighed or measured (`unitKey` "kg" or "liter") reads in its unit and is priced by it.
QString refundLineText(double sold, double refundable, const QString &unitPrice,
                       const QString &unitKey = QStringLiteral("unit"));

// The figures and choices of the refund dialog; every amount comes from the sale record, the same
// arithmetic the history uses when it records the refund.
class RefundLogic final
{
public:
    explicit RefundLogic(SaleRecord sale);

    const SaleRecord &sale() const { return _sale; }
    // The sold lines that still have something to give back, in sale order.
    std::vector<SoldLine> offeredLines() const;

    double chosen(const QString &productId) const { return _quantities.value(productId, 0); }
    double stepOf(const SoldLine &line) const;
    bool canStepDown(const SoldLine &line) const;
    bool canStepUp(const SoldLine &line) const;
    void stepUp(const SoldLine &line);
    void stepDown(const SoldLine &line);
    // Everything that remains of the line, or back to nothing when it is already all chosen.
    void toggleAll(const SoldLine &line);

    std::vector<RefundLine> lines() const;
    qint64 total() const;
    qint64 cashPart() const;
    qint64 creditPart() const;
    // The sale's cash rounding when this refund empties the sale, else 0.
    qint64 roundingApplied() const;
    qint64 rowAmount(const SoldLine &line) const;

    std::optional<QString> error() const { return _error; }
    void setError(const std::optional<QString> &error) { _error = error; }
    void clearError() { _error.reset(); }

    // Checks what can be checked before asking anybody: the lines, then the reason.
    bool validate(const QString &reasonText);
    RefundRequest request(const QString &reasonText, std::optional<Cashier> authoriser) const;

private:
    void store(const QString &productId, double quantity);

    SaleRecord _sale;
    QHash<QString, double> _quantities;
    std::optional<QString> _error;
};

// "el cliente" for a sale without a named customer.
QString customerNameOrDefault(const SaleRecord &sale);
