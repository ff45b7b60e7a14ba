#pragma once

#include <QString>

// The Spanish name of a payment method key as receipts and report tables print it; a key the
// register does not know is shown as it was stored.
QString paymentMethodLabel(const QString &methodKey);
