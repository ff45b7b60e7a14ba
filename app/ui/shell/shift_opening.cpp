#include "ui/shell/shift_opening.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "session/register.h"
#include "ui/cash/cash_movement_book.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/shell/register_shell.h"

Json shiftOpenedPayload(const Shift &shift, const QString &primaryCurrency,
                        const std::vector<ExchangeRate> &rates, std::optional<qint64> expectedFloat)
{
    Json payload = Json::object();
    payload["shiftId"] = shift.id.toStdString();
    payload["openingFloat"] = shift.openingFloat;
    payload["currency"] = primaryCurrency.toStdString();
    payload["cashierId"] = shift.cashierId.toStdString();
    payload["cashierName"] = shift.cashierName.toStdString();
    if (!rates.empty()) {
        Json list = Json::array();
        for (const ExchangeRate &rate : rates) {
            Json entry = Json::object();
            entry["currency"] = rate.currency.toStdString();
            entry["rate"] = rate.rate;
            list.push_back(std::move(entry));
        }
        payload["exchangeRates"] = std::move(list);
    }
    if (expectedFloat) {
        payload["expectedFloat"] = *expectedFloat;
    }
    return payload;
}

Shift recordShiftOpening(Register &reg, const Cashier &cashier, qint64 openingFloat,
                         const std::vector<OpeningForeignCash> &foreign)
{
    const QString primary = reg.currencies().readCurrencies().primary.code;
    Shift shift = reg.shifts().open(cashier.id, cashier.name, openingFloat);
    std::vector<ExchangeRate> captured;
    captured.reserve(foreign.size());
    for (const OpeningForeignCash &cash : foreign) {
        captured.push_back(ExchangeRate{cash.currency.code, cash.rate});
    }
    const std::vector<ExchangeRate> rates = reg.currencies().captureRates(shift.id, captured);
    std::optional<qint64> expectedFloat;
    if (const auto balance = reg.drawer().knownBalance()) {
        if (const auto found = balance->find(primary); found != balance->end()) {
            expectedFloat = found->second;
        }
    }
    reg.record(EventType::shiftOpened, shiftOpenedPayload(shift, primary, rates, expectedFloat));
    CashMovementBook book(reg.cashMovements(), reg.recorder());
    for (const OpeningForeignCash &cash : foreign) {
        // Less than a cent is no float at all: skipped, not refused.
        if (cash.amount >= 1) {
            book.record(CashMovementRequest{CashMovementType::deposit, cash.amount,
                                            CashMovementReason::changeFund, cash.currency.code, std::nullopt},
                        shift.id);
        }
    }
    return shift;
}

void openShift(RegisterShell &shell, const Cashier &cashier, qint64 openingFloat,
               const std::vector<OpeningForeignCash> &foreign)
{
    try {
        recordShiftOpening(shell.reg(), cashier, openingFloat, foreign);
    } catch (const UserError &error) {
        showLToast(&shell, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        showLToast(&shell, QStringLiteral("No se pudo abrir el turno. Inténtalo otra vez."), LTone::red,
                   std::chrono::seconds(8));
    }
    shell.refresh();
}
