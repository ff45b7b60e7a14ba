#pragma once

#include "domain/json.h"

#include <QString>

// The primary cash a recorded sale leaves in the drawer: its cash payments in the primary
// currency, less the primary change given for foreign cash. Card, credit and other methods
// leave nothing.
qint64 saleCashEffect(const Json &salePayload, const QString &primaryCurrency);
