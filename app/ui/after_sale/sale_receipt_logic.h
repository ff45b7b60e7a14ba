#pragma once

#include "data/history/sale_record.h"

#include <QString>

#include <optional>

// "0.35×", "2×", "1.125×": whole quantities without decimals, others to the thousandth without
// trailing zeros.
QString receiptQuantityText(double quantity);
// What the line cost after its discount.
qint64 receiptLineAmount(const SoldLine &line);
qint64 receiptDiscounts(const SaleRecord &sale);
qint64 receiptRefunded(const SaleRecord &sale);
QString receiptPaymentLabel(const QString &methodKey);
// "Cancelado", "Con devolución" or none.
std::optional<QString> receiptStatusPill(const SaleRecord &sale);
