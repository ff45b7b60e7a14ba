#pragma once

#include "domain/base/clock.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <memory>

class AppDatabase;
class Event;
class PinHasher;
class UlidGenerator;
struct Identity;
struct LedgerReplayStores;

// A clock that tells the time of the event being replayed, so rows written by the stores' own code
// carry the instant the register wrote them at.
class ReplayClock final : public Clock
{
public:
    Timestamp now() const override { return _at; }
    void set(Timestamp at) { _at = at; }

private:
    Timestamp _at;
};

// Applies logged events to the register's ledgers by the code that applied them when they happened:
// this register's own events as their recorders and the sale follow-ups did (shifts, drawer
// movements and the drawer's journal, the float left at each cut, stock with kits' components on
// voids and refunds, the applied-event marks), and the branch's other registers' events as a pull
// does. Equal events give equal ledgers, whether recorded, pulled, restored or rebuilt.
// Catalogue, customers and settings are not its business: they are replayed before it.
class LedgerReplay final
{
public:
    LedgerReplay(AppDatabase &database, UlidGenerator &ids, const Identity &identity);
    ~LedgerReplay();
    LedgerReplay(const LedgerReplay &) = delete;
    LedgerReplay &operator=(const LedgerReplay &) = delete;

    // One of this register's own events, in the order of its log.
    void applyOwn(const Event &event);
    // Another register's event, as a pull applies it.
    void applyPulled(const Event &event);

private:
    void shiftOpened(const Event &event);
    void shiftClosed(const Event &event);
    void cashMovement(const Event &event);
    void serviceSold(const Event &event);
    void saleReversed(const Event &event);
    void inventoryMovement(const Event &event);

    ReplayClock _clock;
    std::unique_ptr<LedgerReplayStores> _stores;
};
