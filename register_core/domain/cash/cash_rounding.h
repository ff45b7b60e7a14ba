#pragma once

#include <QString>
#include <QtGlobal>

// The business's rule for the cash total: always rounded down to a multiple of the step.
enum class CashRounding { none, fiftyCents, peso };

QString toKey(CashRounding rounding);
// The stored key or the value's name ("fiftyCents"); anything else is `none`.
CashRounding cashRoundingFromKey(const QString &key);
// 1 (no rounding), 50 or 100 cents.
qint64 cashRoundingStep(CashRounding rounding);
