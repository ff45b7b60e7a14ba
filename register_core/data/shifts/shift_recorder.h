#pragma once

#include "data/drawer/drawer_types.h"
#include "data/events/events_types.h"
#include "domain/business/cashier.h"
#include "domain/cash/cash_movement.h"
#include "domain/cash/drawer_count.h"
#include "domain/cash/shift.h"
#include "domain/events/event.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class CashMovementRepository;
class CurrencyCatalog;
class CurrencyRepository;
class DrawerRepository;
class EventLog;
class ShiftRepository;
struct ShiftClosedReading;

// An additional currency's opening float, with the day's rate in primary cents per unit.
struct ForeignFloat
{
    QString currency;
    qint64 amount = 0;
    qint64 rate = 0;
};

// A confirmed close as the close screen hands it back.
struct ShiftToClose
{
    std::vector<DrawerCount> counts; // the primary currency's first
    QString note;                    // as typed
    qint64 floatLeft = 0;
    // Cents staying in each drawer for the next shift; none leaves the float in the primary one.
    std::vector<std::pair<QString, qint64>> leftInDrawer;
};

struct ClosedShift
{
    Shift closed;
    std::optional<CashMovement> shortage;
    Event event;
};

// The stores a shift's opening and close write to.
struct ShiftStores
{
    EventLog &log;
    EventRecorder record;
    ShiftRepository &shifts;
    CashMovementRepository &movements;
    CurrencyRepository &currencies;
    DrawerRepository &drawer;
    const CurrencyCatalog &catalog;
};

// Opens and closes the register's cash shifts. Each is one unit with its events: when any write
// fails, nothing of it stays, so a shift is never closed without its `shift.closed` nor opened
// without its `shift.opened`.
class ShiftRecorder final
{
public:
    explicit ShiftRecorder(ShiftStores stores);

    // The shift and its opening entry, the day's rates of the foreign floats, `shift.opened`, then
    // each foreign float of at least one cent as a change fund deposit with its own event (the
    // foreign drawers open at zero and receive their float). Throws StateError while a shift is
    // open: a second one would lock the next cashier out.
    Shift open(const Cashier &cashier, qint64 openingFloat, const std::vector<ForeignFloat> &foreign = {});

    // The shortage withdrawal, the closed shift, `shift.closed`, the drawer left for the next shift
    // and the end of any pause. Throws ArgumentError for a close without counts and StateError for
    // a shift that is gone or already closed, before anything is written.
    ClosedShift close(const Shift &shift, const ShiftToClose &close, const std::optional<Cashier> &closedBy);

private:
    ShiftStores _stores;
};

// The drawer a recorded close leaves for the next shift, read from its `shift.closed`, and the end
// of any pause: the register closing and a replay of its log leave the same drawer.
void leaveDrawerAfterClose(DrawerRepository &drawer, const ShiftClosedReading &closed,
                           const QString &primaryCurrency, const QString &shiftCashierName);

// "9:05": the hour without a leading zero.
QString shiftClockText(const QDateTime &local);
// "Arqueo de Ana (9:05): contó $1,000.00 MXN, debía haber $1,050.00 MXN."
QString drawerCheckSentence(const DrawerCheck &check, const CurrencyCatalog &currencies);
