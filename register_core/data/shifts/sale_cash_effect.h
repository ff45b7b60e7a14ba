#pragma once

#include "domain/base/json.h"
#include "domain/events/sale_recorded.h"

#include <QString>

// The primary cash a recorded sale leaves in the drawer: its cash payments in the primary
// currency, less the primary change given for foreign cash. Card, credit and other methods
// leave nothing.
qint64 saleCashEffect(const SaleRecorded &sale, const QString &primaryCurrency);
// The same for a stored payload; one that is not an object leaves nothing.
qint64 saleCashEffect(const Json &salePayload, const QString &primaryCurrency);
