#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The commission as typed ("4.06", "4,5 %", "12") in basis points; none for anything else,
// including three decimals and 100 or more.
std::optional<qint64> commissionBasisPoints(const QString &text);
// Basis points as the commission field shows them: 406 → "4.06", 1200 → "12.00".
QString commissionText(qint64 basisPoints);
// A test amount as typed ("1.00", "$ 25,5") in cents; none for anything else.
std::optional<qint64> testAmountCents(const QString &text);
