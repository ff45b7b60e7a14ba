#pragma once

#include "domain/base/json.h"
#include "domain/business/cashier.h"
#include "domain/cash/exchange_rate.h"
#include "domain/cash/shift.h"
#include "ui/cash/open_shift_logic.h"

#include <optional>
#include <vector>

class Register;
class RegisterShell;

// The `shift.opened` payload: `exchangeRates` only when the shift has rates, `expectedFloat` only
// when a close left a known drawer balance.
Json shiftOpenedPayload(const Shift &shift, const QString &primaryCurrency,
                        const std::vector<ExchangeRate> &rates, std::optional<qint64> expectedFloat);

// Opens a shift for the cashier and records it: the shift and its opening entry, the day's rates
// of the foreign floats, `shift.opened`, then each foreign float of at least one cent as a change
// fund deposit with its own event (the foreign drawers open at zero and receive their float).
Shift recordShiftOpening(Register &reg, const Cashier &cashier, qint64 openingFloat,
                         const std::vector<OpeningForeignCash> &foreign = {});

// What the open-shift screen calls: records the opening, then lets the shell's gates move on. A
// refused opening is told in a toast and leaves the shell where it was.
void openShift(RegisterShell &shell, const Cashier &cashier, qint64 openingFloat,
               const std::vector<OpeningForeignCash> &foreign = {});
