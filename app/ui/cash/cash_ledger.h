#pragma once

#include "domain/base/timestamp.h"
#include "domain/cash/cash_movement.h"

#include <QString>

#include <optional>
#include <vector>

class CashMovementRepository;
class ShiftRepository;
struct CashStores;

// One line of a shift's money: a sale's payment, a customer's credit payment, a refund's cash, the
// opening float or a drawer movement.
struct CashLedgerRow
{
    Timestamp at;
    QString conceptText;
    QString method;
    qint64 amount = 0; // cents of `currency`; negative for money out
    QString currency;
    std::optional<QString> reference;
    std::optional<CashMovement> movement;
    std::optional<QString> receiptNumber;
    bool voided = false;
};

// The shift's ledger from the event log and the drawer movements, every currency, newest first.
std::vector<CashLedgerRow> cashLedgerOf(const CashStores &stores, const QString &shiftId);

// The shift's tickets: the distinct receipt numbers among its sale rows, voided sales included.
int ticketCountOf(const std::vector<CashLedgerRow> &ledger);

// True while the open shift's single cash limit is exceeded and set to stop cash sales.
bool cashSalesBlocked(ShiftRepository &shifts, CashMovementRepository &movements);
