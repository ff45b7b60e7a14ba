/*
 * Checks how the sales history chooses what to read and what to list, without widgets or a
 * database. SalesHistoryLogic gets a reader function that either records the query it is handed or
 * returns prepared sales, along with a clock and, where a case needs them, a shift id and a source
 * of invoiced sale ids. The range decides the query; the kind then filters the sales that were
 * read.
 */
#include "ui/history/sales_history_logic.h"

#include "support/fake_clock.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace {

// The id doubles as the receipt number, so expected lists can name sales by what they stand for. A
// sale counts as voided by having a voidedAt; the date itself is not compared in these tests.
SaleRecord historySale(const char *id, std::vector<SalePaymentRecord> payments, bool voided = false)
{
    SaleRecord sale;
    sale.id = QLatin1String(id);
    sale.receiptNumber = QLatin1String(id);
    sale.payments = std::move(payments);
    if (voided) {
        sale.voidedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 0));
    }
    return sale;
}

// The periods start at local midnight, the week seven times 24 hours before it: across a change of
// clocks that is not a midnight. The shift is asked for by its id, never by a time.
TEST(SalesHistoryLogic, periodsAskFromLocalMidnight)
{
    struct Row
    {
        const char *name;
        const char *zone;
        const char *now;
        HistoryRange range;
        const char *since; // empty: no start time
        bool byShift;
    };
    // Mexico City is six hours behind UTC, so its midnight is 06:00Z, and 05:30Z on 8 March is
    // still 23:30 on the 7th. In New York, midnight on 10 March is 04:00Z; 168 hours earlier is
    // 04:00Z on the 3rd, which was 23:00 on the 2nd before the clocks changed.
    const Row rows[] = {
        {"today", "America/Mexico_City", "2025-03-07T18:04:05Z", HistoryRange::today,
         "2025-03-07T06:00:00.000Z", false},
        {"week", "America/Mexico_City", "2025-03-07T18:04:05Z", HistoryRange::week,
         "2025-02-28T06:00:00.000Z", false},
        {"early hours belong to their own day", "America/Mexico_City", "2025-03-08T05:30:00Z",
         HistoryRange::today, "2025-03-07T06:00:00.000Z", false},
        {"week over the spring change", "America/New_York", "2025-03-10T15:00:00Z", HistoryRange::week,
         "2025-03-03T04:00:00.000Z", false},
        {"shift", "America/Mexico_City", "2025-03-07T18:04:05Z", HistoryRange::shift, "", true},
        {"all", "America/Mexico_City", "2025-03-07T18:04:05Z", HistoryRange::all, "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Has to be in place before the logic works out local midnight, and stays so until the row
        // ends.
        LocalZone zone(row.zone);
        FakeClock clock(Timestamp::parseIso(QLatin1String(row.now)));
        // Empty until the reader is called, and overwritten by each later query, so the checks
        // below see the latest one.
        std::optional<SaleHistoryQuery> asked;
        SalesHistoryLogic logic(
            [&asked](const SaleHistoryQuery &query) {
                asked = query;
                return std::vector<SaleRecord>{};
            },
            clock, QStringLiteral("turno-1"));
        logic.setRange(row.range);
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->since ? asked->since->toIso() : QString(), QLatin1String(row.since));
        // The logic knows an open shift in all the rows, so this also shows that the other periods
        // do not narrow their query to it.
        EXPECT_EQ(asked->shiftId, row.byShift ? std::optional(QStringLiteral("turno-1")) : std::nullopt);
        EXPECT_EQ(asked->limit, 100);
        EXPECT_EQ(asked->scanLimit, 2000);
    }
}

TEST(SalesHistoryLogic, withoutAnOpenShiftTheListStartsOnToday)
{
    FakeClock clock;
    const auto none = [](const SaleHistoryQuery &) { return std::vector<SaleRecord>{}; };
    SalesHistoryLogic withShift(none, clock, QStringLiteral("turno-1"));
    EXPECT_EQ(withShift.range(), HistoryRange::shift);
    EXPECT_EQ(withShift.ranges().front(), HistoryRange::shift);

    SalesHistoryLogic without(none, clock);
    EXPECT_EQ(without.range(), HistoryRange::today);
    EXPECT_EQ(without.ranges(),
              (QList<HistoryRange>{HistoryRange::today, HistoryRange::week, HistoryRange::all}));
    // Asking for a range that is not offered leaves the current one in place.
    without.setRange(HistoryRange::shift);
    EXPECT_EQ(without.range(), HistoryRange::today) << "there is no shift to list";
}

// Each filter keeps the sales it names among those read; a sale paid several ways matches each of
// them, and only the invoiced filter asks which sales have an invoice request.
TEST(SalesHistoryLogic, methodFiltersKeepTheSalesTheyName)
{
    FakeClock clock;
    // The mixed sale belongs under both card and cash, the voucher sale under neither, and the
    // voided one was paid in cash, so it appears under cash too.
    const std::vector<SaleRecord> read{
        historySale("efectivo", {{QStringLiteral("cash"), 100, {}}}),
        historySale("tarjeta", {{QStringLiteral("card"), 100, {}}}),
        historySale("mixta", {{QStringLiteral("card"), 60, {}}, {QStringLiteral("cash"), 40, {}}}),
        historySale("vale", {{QStringLiteral("voucher"), 100, {}}}),
        historySale("cancelada", {{QStringLiteral("cash"), 100, {}}}, true),
    };
    int invoicedAsked = 0;
    SalesHistoryLogic logic([&read](const SaleHistoryQuery &) { return read; }, clock, std::nullopt,
                            [&invoicedAsked] {
                                ++invoicedAsked;
                                // The second id is not among the sales read: an invoiced id may
                                // pick out a sale that was read, but not add one to the list.
                                return QSet<QString>{QStringLiteral("tarjeta"), QStringLiteral("otra-caja")};
                            });
    struct Row
    {
        const char *key;
        QStringList expected;
    };
    const Row rows[] = {
        {"todos", {"efectivo", "tarjeta", "mixta", "vale", "cancelada"}},
        {"cash", {"efectivo", "mixta", "cancelada"}},
        {"card", {"tarjeta", "mixta"}},
        {"invoiced", {"tarjeta"}},
        {"voided", {"cancelada"}},
    };
    // The rows share one logic, so each filter must start again from the sales read. Card after
    // cash would otherwise find the mixed sale and miss the one paid by card alone.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        logic.setKind(historyKindFromKey(QLatin1String(row.key)));
        QStringList listed;
        for (const SaleRecord &sale : logic.results()) {
            listed << sale.id;
        }
        EXPECT_EQ(listed, row.expected);
    }
    // One call over five filters: the other four do not ask, and neither does reading the results
    // again.
    EXPECT_EQ(invoicedAsked, 1);
}

// The page counts what was read, not what the filter kept: a full page of card sales under the
// cash filter still offers older sales.
TEST(SalesHistoryLogic, aFilteredPageStillOffersOlderSales)
{
    FakeClock clock;
    SalesHistoryLogic logic(
        [](const SaleHistoryQuery &query) {
            std::vector<SaleRecord> read;
            // Returns exactly as many sales as the query allows, which is what makes the page
            // full.
            for (int i = 0; i < query.limit; ++i) {
                read.push_back(historySale("tarjeta", {{QStringLiteral("card"), 100, {}}}));
            }
            return read;
        },
        clock);
    logic.setKind(HistoryKind::cash);
    EXPECT_TRUE(logic.results().empty());
    // Counting the filtered list would give 0 sales, look like a short page and hide the older
    // ones.
    EXPECT_TRUE(logic.hasMore());
}

} // namespace
