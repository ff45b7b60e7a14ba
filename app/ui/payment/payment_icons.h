#pragma once

#include <QString>

// Line icons the checkout draws that the design system's set does not hold (24 × 24 grid).
namespace PaymentIcons {
const QString &method(const QString &methodKey);
const QString &card();
const QString &person();
const QString &backspace();
} // namespace PaymentIcons
