/*
 * Drives the repair of shift-closed events whose payload lacks a shift id or a whole counted cash,
 * and the helper that works out that cash from the list of counts. The fixture appends events to
 * an in-memory store, runs the repair with a lookup from a moment to the shift open then, and
 * reads the payload back from the table. Whether an event was already sent, refused or still waits
 * decides if the repair may touch it, so the tests set that state through the store before or
 * between runs.
 */
#include "data/events/legacy_shift_close_repair.h"

#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

const Identity repairIdentity{QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("r"),
                              QStringLiteral("u"), QStringLiteral("A1")};

Json parsed(const char *text)
{
    return Json::parse(text);
}

class LegacyShiftCloseRepair : public ::testing::Test
{
protected:
    // The generator and the store are built from the database, clock and random source, so those
    // three members must stay declared ahead of them: members initialise in declaration order,
    // whatever the order of this list.
    LegacyShiftCloseRepair()
        : _database(AppDatabase::inMemory())
        , _ids(_clock, _random)
        , _store(_database, _clock)
    {
    }

    // The store hands the sequence number to the callback, so the event is created with the number
    // it is stored under. Its time comes from the fake clock at that moment.
    Event record(EventType type, const Json &payload)
    {
        return _store.append(
            [&](qint64 sequence) {
                return Event::create(repairIdentity, type, payload, sequence, _clock, _ids);
            },
            {});
    }

    // Reads the row with plain SQL, so it works for sent and failed events as well as pending
    // ones. The id must belong to a stored event: the result of the step is not checked, and
    // SQLiteCpp throws on reading a column when there is no row.
    Json storedPayload(const QString &id)
    {
        SQLite::Statement query(_database.connection(), "SELECT payload FROM events WHERE id = ?");
        query.bind(1, id.toStdString());
        query.executeStep();
        return Json::parse(query.getColumn(0).getString());
    }

    AppDatabase _database;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
};

} // namespace

TEST_F(LegacyShiftCloseRepair, completesOnlyWhatIsMissing)
{
    const auto openShift = [](Timestamp) { return std::optional<QString>(QStringLiteral("shift-7")); };
    const auto noShift = [](Timestamp) { return std::optional<QString>(); };
    struct Row
    {
        const char *name;
        const char *payload;
        // Chooses the lookup: true answers shift-7 for whatever moment is asked, false answers
        // that no shift was open.
        bool shiftOpen;
        const char *expected;
        int repaired;
    };
    // The MXN count supplies the cash, cut to a whole number: 1234.9 becomes 1234. A stored 10.5
    // is not whole, so the count of 10 replaces it. An empty shift id with no open shift is
    // removed only when the cash is repaired in the same pass; with the cash already 80 the
    // payload stays as it was and counts as 0 repairs.
    const Row rows[] = {
        {"no counts", R"({"shiftId":"","counts":[]})", true, R"({"shiftId":"","counts":[]})", 0},
        {"shift id filled in",
         R"({"shiftId":"","countedCash":500,"counts":[{"currency":"MXN","countedCash":500}]})", true,
         R"({"shiftId":"shift-7","countedCash":500,"counts":[{"currency":"MXN","countedCash":500}]})", 1},
        {"shift id kept",
         R"({"shiftId":"shift-1","countedCash":5,"counts":[{"currency":"MXN","countedCash":5}]})", true,
         R"({"shiftId":"shift-1","countedCash":5,"counts":[{"currency":"MXN","countedCash":5}]})", 0},
        {"counted cash from the MXN count, truncated",
         R"({"shiftId":"shift-1","counts":[{"currency":"MXN","countedCash":1234.9},{"currency":"USD","countedCash":50}]})",
         false,
         R"({"shiftId":"shift-1","counts":[{"currency":"MXN","countedCash":1234.9},{"currency":"USD","countedCash":50}],"countedCash":1234})",
         1},
        {"fractional counted cash replaced",
         R"({"shiftId":"s","countedCash":10.5,"counts":[{"currency":"MXN","countedCash":10}]})", false,
         R"({"shiftId":"s","countedCash":10,"counts":[{"currency":"MXN","countedCash":10}]})", 1},
        {"no MXN count leaves counted cash missing",
         R"({"shiftId":"s","counts":[{"currency":"USD","countedCash":50}]})", false,
         R"({"shiftId":"s","counts":[{"currency":"USD","countedCash":50}]})", 0},
        {"empty shift id dropped only with a counted cash repair",
         R"({"shiftId":"","counts":[{"currency":"MXN","countedCash":80}]})", false,
         R"({"counts":[{"currency":"MXN","countedCash":80}],"countedCash":80})", 1},
        {"empty shift id kept when nothing else changes",
         R"({"shiftId":"","countedCash":80,"counts":[{"currency":"MXN","countedCash":80}]})", false,
         R"({"shiftId":"","countedCash":80,"counts":[{"currency":"MXN","countedCash":80}]})", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Event event = record(EventType::shiftClosed, parsed(row.payload));
        EXPECT_EQ(
            repairLegacyShiftCloses(_store, row.shiftOpen ? ShiftLookup(openShift) : ShiftLookup(noShift)),
            row.repaired);
        EXPECT_EQ(storedPayload(event.id()), parsed(row.expected));
        // The rows share one store. Marking the event as sent takes it out of the repair's reach,
        // so the next row's count speaks only of its own event.
        _store.markSent({event.id()});
    }
}

TEST_F(LegacyShiftCloseRepair, asksForTheShiftOpenWhenTheCloseWasRecorded)
{
    // The cash is already whole here, which leaves the shift as the only thing to look up. Moving
    // the clock 30 days on after recording separates the two moments: a lookup by the current time
    // would be asked about 2 December instead of 2 November.
    _clock.set(Timestamp::parseIso(QStringLiteral("2024-11-02T21:30:00.000Z")));
    record(EventType::shiftClosed,
           parsed(R"({"counts":[{"currency":"MXN","countedCash":1}],"countedCash":1})"));
    _clock.advanceDays(30);

    std::vector<Timestamp> asked;
    repairLegacyShiftCloses(_store, [&asked](Timestamp at) {
        asked.push_back(at);
        return std::optional<QString>();
    });

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().toIso(), QStringLiteral("2024-11-02T21:30:00.000Z"));
}

TEST_F(LegacyShiftCloseRepair, leavesAcknowledgedAndOtherEventsAloneAndRevivesARepairedFailure)
{
    // One incomplete payload serves all three events, so only their type and sending state can
    // explain a different outcome.
    const char *legacy = R"({"shiftId":"","counts":[{"currency":"MXN","countedCash":100}]})";
    const Event acknowledged = record(EventType::shiftClosed, parsed(legacy));
    _store.markSent({acknowledged.id()});
    const Event sale = record(EventType::saleRecorded, parsed(legacy));
    const Event refused = record(EventType::shiftClosed, parsed(legacy));
    _store.markFailed({{refused.id(), QStringLiteral("falta el turno")}});

    // Just the refused close is repaired, hence 1: the first close was already sent, and the sale
    // is of another type although its payload looks the same.
    EXPECT_EQ(repairLegacyShiftCloses(_store,
                                      [](Timestamp) { return std::optional<QString>(QStringLiteral("t")); }),
              1);

    EXPECT_EQ(storedPayload(acknowledged.id()), parsed(legacy));
    EXPECT_EQ(storedPayload(sale.id()), parsed(legacy));
    EXPECT_EQ(storedPayload(refused.id())["shiftId"], "t");
    // A repaired failure returns to the queue, so nothing is left as failed and two events wait:
    // the untouched sale and the mended close.
    EXPECT_EQ(_store.failedCount(), 0);
    EXPECT_EQ(_store.pendingCount(), 2);
}

TEST(CountedCashFromCounts, addsTheWholePesosOfEveryPrimaryCurrencyCount)
{
    struct Row
    {
        const char *name, *counts;
        // Empty means no usable MXN amount was found, which is a different answer from a count of
        // zero.
        std::optional<qint64> expected;
    };
    // Fractions are cut toward zero: 100.7 and 50 give 150, and -2.5 gives -2, where rounding down
    // would give -3. An amount held as text adds nothing, even when it reads as a number, and
    // elements that are not objects are passed over without failing. A lone object in place of the
    // list yields no amount.
    const Row rows[] = {
        {"two MXN entries", R"([{"currency":"MXN","countedCash":100.7},{"currency":"MXN","countedCash":50}])",
         150},
        {"other currencies ignored",
         R"([{"currency":"USD","countedCash":9},{"currency":"MXN","countedCash":3}])", 3},
        {"text amount ignored", R"([{"currency":"MXN","countedCash":"100"}])", std::nullopt},
        {"elements that are not objects", R"([7,"MXN",{"currency":"MXN","countedCash":-2.5}])", -2},
        {"no MXN entry", R"([{"currency":"EUR","countedCash":9}])", std::nullopt},
        {"empty", "[]", std::nullopt},
        {"not a list", R"({"currency":"MXN","countedCash":9})", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(countedCashFromCounts(parsed(row.counts)), row.expected);
    }
}
