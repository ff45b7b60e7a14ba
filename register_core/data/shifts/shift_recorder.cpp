/*
 * Turns a cashier's opening or close into store writes and journal events grouped in one
 * recordTogether call. Refusals come before that group starts. Inside it the shift is written
 * first, because the event payloads are built from what the stores return. A close ends by reading
 * its own recorded event back to set the drawer for the next shift, through the same function a
 * replay uses.
 */
#include "data/shifts/shift_recorder.h"

#include "data/cash/cash_movement_book.h"
#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_log.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/exchange_rate.h"
#include "domain/events/shift_events.h"

#include <QStringList>

#include <algorithm>
#include <map>

ShiftRecorder::ShiftRecorder(ShiftStores stores)
    : _stores(std::move(stores))
{
}

Shift ShiftRecorder::open(const Cashier &cashier, qint64 openingFloat,
                          const std::vector<ForeignFloat> &foreign)
{
    if (_stores.shifts.currentOpen()) {
        throw StateError(QStringLiteral("Ya hay un turno abierto; no se abrió otro."));
    }
    const QString primary = _stores.currencies.readCurrencies().primary.code;
    std::optional<Shift> opened;
    _stores.log.recordTogether([&] {
        const Shift shift = _stores.shifts.open(cashier.id, cashier.name, openingFloat);
        std::vector<ExchangeRate> captured;
        captured.reserve(foreign.size());
        for (const ForeignFloat &cash : foreign) {
            captured.push_back(ExchangeRate{cash.currency, cash.rate});
        }
        // Captured before the event is built, since shift.opened carries the rates as the store
        // returns them. A currency whose float is under one cent still has its rate captured.
        const std::vector<ExchangeRate> rates = _stores.currencies.captureRates(shift.id, captured);
        // What the drawer was last known to hold in the primary currency. It stays absent, which
        // is not the same as zero, when the balance is unknown or has no entry for that currency.
        std::optional<qint64> expectedFloat;
        if (const auto balance = _stores.drawer.knownBalance()) {
            if (const auto found = balance->find(primary); found != balance->end()) {
                expectedFloat = found->second;
            }
        }
        _stores.record(EventType::shiftOpened, ShiftOpened::of(shift, primary, rates, expectedFloat).toJson(),
                       {});
        // The deposits follow shift.opened, so the log holds the shift before the movements that
        // carry its id.
        CashMovementBook book(_stores.movements, _stores.record);
        for (const ForeignFloat &cash : foreign) {
            // Less than a cent is no float at all: skipped, not refused.
            if (cash.amount >= 1) {
                book.record(CashMovementRequest{CashMovementType::deposit, cash.amount,
                                                CashMovementReason::changeFund, cash.currency, std::nullopt},
                            shift.id);
            }
        }
        opened = shift;
    });
    return *opened;
}

ClosedShift ShiftRecorder::close(const Shift &shift, const ShiftToClose &close,
                                 const std::optional<Cashier> &closedBy)
{
    // Both refusals come before anything is written: a shortage recorded against a shift that
    // can no longer close would stay in the journal with no cut to explain it.
    ShiftClosed::checkCounts(close.counts);
    // The caller's shift may be an old copy, so the store is asked again; a different shift being
    // open is refused as well.
    const std::optional<Shift> open = _stores.shifts.currentOpen();
    if (!open || open->id != shift.id) {
        throw StateError(QStringLiteral("El turno ya no está abierto; no se anotó nada del corte."));
    }
    // The count check above has already thrown for an empty list, so there is a first entry, and
    // by the caller's contract it is the primary currency's.
    const qint64 counted = close.counts.front().counted();
    std::optional<ClosedShift> done;
    _stores.log.recordTogether([&] {
        // Recorded while the shift is still open, ahead of the close below.
        std::optional<CashMovement> shortage =
            CashMovementBook(_stores.movements, _stores.record).recordShortage(counted, shift.id);
        const Shift closed = _stores.shifts.close(shift.id, counted);
        ShiftClosed payload{shift.id, close.counts, close.note};
        payload.countedCash = closed.countedCash.value_or(counted);
        // No more can stay for the next shift than what was counted.
        const qint64 floatLeft = std::clamp<qint64>(close.floatLeft, 0, std::max<qint64>(counted, 0));
        // With 80000 counted, a float of 100000 becomes 80000 and one of -500 becomes 0. A
        // negative count also gives 0, because the upper bound is raised to 0 so that clamp never
        // gets its bounds reversed.
        payload.floatLeft = floatLeft;
        payload.expectedCash = closed.expectedCash.value_or(0);
        if (closedBy) {
            payload.cashierId = closedBy->id;
            payload.cashierName = closedBy->name;
        }
        for (const DrawerCheck &check : _stores.drawer.checks(shift.id)) {
            payload.drawerChecks << drawerCheckSentence(check, _stores.catalog);
        }
        const QString primary = _stores.currencies.readCurrencies().primary.code;
        payload.leftInDrawer = close.leftInDrawer;
        // Only this fallback uses the clamped float; a list given by the caller goes into the
        // event as it came.
        if (payload.leftInDrawer.empty()) {
            payload.leftInDrawer.emplace_back(primary, floatLeft);
        }
        // The rates captured for this shift at its opening, not whatever the currencies hold now.
        payload.exchangeRates = _stores.currencies.capturedRatesOf(shift.id);
        const Event event = _stores.record(EventType::shiftClosed, payload.toJson(), {});
        leaveDrawerAfterClose(_stores.drawer, ShiftClosedReading::fromJson(event.payload()), primary,
                              shift.cashierName);
        done = ClosedShift{closed, std::move(shortage), event};
    });
    return std::move(*done);
}

void leaveDrawerAfterClose(DrawerRepository &drawer, const ShiftClosedReading &closed,
                           const QString &primaryCurrency, const QString &shiftCashierName)
{
    // Without a reading of what was left, the stored balance stays untouched, yet the pause still
    // ends. The balance is signed by whoever closed, or by the shift's own cashier when the event
    // names nobody.
    if (const std::optional<std::map<QString, qint64>> left = closed.drawerLeft(primaryCurrency)) {
        drawer.setBalance(*left, closed.cashierName.value_or(shiftCashierName));
    }
    drawer.resume();
}

QString shiftClockText(const QDateTime &local)
{
    // Only the minutes are padded, to two digits: minute 5 gives "05".
    return QString::number(local.time().hour()) + QLatin1Char(':')
           + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString drawerCheckSentence(const DrawerCheck &check, const CurrencyCatalog &currencies)
{
    return QStringLiteral("Arqueo de ") + check.by + QStringLiteral(" (")
           + shiftClockText(check.at.toDateTime().toLocalTime()) + QStringLiteral("): contó ")
           + currencies.primary().formatWithCode(check.counted) + QStringLiteral(", debía haber ")
           + currencies.primary().formatWithCode(check.expected) + QLatin1Char('.');
}
