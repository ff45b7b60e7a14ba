/*
 * Checks how a branch's sales are read and what is computed from them, largely by getting one
 * answer in two ways and requiring both to be equal. Sales enter through the register's own event
 * recording or as rows written straight into si_history for another register. localPanoramaSales
 * reads them for a given now, while a PanoramaKeptSales is asked with the tables' current version
 * and, in some tests, the start of the days shown. Reports and rankings built from both reads are
 * then compared. The clock has to be set before a sale is recorded, because the sale's time
 * decides whether the 100-day window takes it.
 */
#include "data/panorama/panorama_sales.h"

#include "data/panorama/panorama_rankings.h"
#include "data/panorama/panorama_report.h"
#include "data/sql_values.h"
#include "domain/base/errors.h"
#include "support/local_zone.h"
#include "support/test_register_database.h"

#include <QDateTime>

#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace {

// GoogleTest builds a new fixture object for each test, so every test that uses it gets its own
// zone and database. The helpers cover both sources of sales: this register's events and the other
// registers' history rows.
class LocalPanoramaSales : public ::testing::Test
{
protected:
    // Moves the clock to the given time first, so the event recorded next is dated there, and
    // returns the event id that a later void or refund names. The clock stays at that time
    // afterwards.
    QString recordSale(const char *when, qint64 total)
    {
        registerDb.clock.set(Timestamp::parseIso(QString::fromLatin1(when)));
        return registerDb.record(EventType::saleRecorded, Json{{"total", total}}).id();
    }

    // What the branch's other registers leave in the sales history.
    void otherRegister(const char *id, const char *type, const char *when, const std::string &payload)
    {
        // Writes the row directly instead of going through record, so the id, the time's text form
        // and the payload are stored just as given. That is what lets a test store text that is
        // not JSON or a time in another form.
        SQLite::Statement insert(registerDb.db(), "INSERT INTO si_history (id, type, register_id, user_id, "
                                                  "occurred_at, payload) VALUES (?, ?, 'other', 'u', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, type);
        insert.bind(3, when);
        insert.bind(4, payload);
        insert.exec();
    }

    // Reads at a fixed now, whatever the clock was last set to. One hundred days before
    // 2026-03-30T12:00Z is 2025-12-20T12:00Z, the start of the window these totals come from.
    std::vector<qint64> totals()
    {
        std::vector<qint64> kept;
        for (const PanoramaSale &sale : localPanoramaSales(
                 registerDb.db(), Timestamp::parseIso(QStringLiteral("2026-03-30T12:00:00Z")))) {
            kept.push_back(sale.total());
        }
        // Sorting keeps the expectation independent of the order in which the sales are read.
        std::sort(kept.begin(), kept.end());
        return kept;
    }

    // Declared before the database because members are constructed in order of declaration and
    // destroyed in reverse: the zone is in place before registerDb is built and outlasts it.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase registerDb;
};

// Best sellers, departments and payment methods, each row as name, quantity and amount.
std::vector<std::tuple<QString, double, qint64>> rankingsOf(const PanoramaSalesInRange &sales,
                                                            PanoramaProducts &products)
{
    // The three rankings go one after another into a single list, so one comparison covers names,
    // amounts and the order within each ranking.
    std::vector<std::tuple<QString, double, qint64>> ranked;
    for (const PanoramaSeller &seller : panoramaTopSellers(sales, products)) {
        ranked.emplace_back(seller.name, seller.quantity, seller.amount);
    }
    for (const std::vector<PanoramaRanked> &rows :
         {panoramaDepartments(sales, products), panoramaMethods(sales)}) {
        for (const PanoramaRanked &row : rows) {
            // Departments and methods are compared by label and amount only, so their quantity is
            // filled with 0.
            ranked.emplace_back(row.label, 0, row.amount);
        }
    }
    return ranked;
}

} // namespace

TEST_F(LocalPanoramaSales, takesTheBranchsSalesOfOneHundredDaysOnceAndNoVoidedOne)
{
    // The totals in this test are distinct powers of two, so the list that comes back tells
    // exactly which sales were taken, and a sale taken from both the events and the history would
    // show its total twice.
    recordSale("2026-03-30T10:00:00Z", 1); // ours, copied into the history too
    const QString voidedHere = recordSale("2026-03-29T10:00:00Z", 2);
    recordSale("2025-12-20T11:59:00Z", 4); // older than 100 days
    recordSale("2025-12-20T12:00:00Z", 8); // exactly 100 days
    otherRegister("B1", "sale.recorded", "2026-03-28T10:00:00.000Z", R"({"total":16})");
    otherRegister("B2", "sale.recorded", "2026-03-28T11:00:00.000Z", R"({"total":32})");
    // A payload that cannot be parsed must be passed over without making the whole read fail: the
    // expected totals still hold the other sales.
    otherRegister("B3", "sale.recorded", "2026-03-28T12:00:00.000Z", "not json");
    // voided on the other register: only its history knows
    otherRegister("V2", "sale.voided", "2026-03-28T13:00:00.000Z", R"({"saleEventId":"B2"})");
    // The clock was last set to 2025-12-20T12:00Z, earlier than the voided sale of 29 March. The
    // sale must go all the same, since the void names it by id.
    registerDb.record(EventType::saleVoided,
                      Json{{"saleEventId", voidedHere.toStdString()}, {"reason", "x"}});

    // Gone are 2 (voided here), 4 (one minute before the window), 32 (voided by V2) and the
    // unreadable B3. The 8 stays because the start of the window is inclusive.
    EXPECT_EQ(totals(), (std::vector<qint64>{1, 8, 16}));
}

TEST(PanoramaServerSales, keepsWellFormedEntriesAndRejectsAnyOther)
{
    // Carries milliseconds in its time, while the expectation below is written without them; both
    // must parse to the same instant.
    const Json good{{"id", "s1"}, {"occurredAt", "2026-03-30T10:00:00.000Z"}, {"payload", {{"total", 5}}}};
    const std::vector<PanoramaSale> sales = panoramaSalesFromServer({good});
    ASSERT_EQ(sales.size(), 1U);
    EXPECT_EQ(sales[0].total(), 5);
    EXPECT_EQ(sales[0].occurredAt, Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));

    struct Row
    {
        const char *name;
        Json entry;
    };
    // Each row breaks one thing and leaves the rest in order, so a failure points at a single
    // check. The last row is a bare JSON string, which has no fields at all.
    const Row rows[] = {
        {"numeric id", Json{{"id", 1}, {"occurredAt", "2026-03-30T10:00:00Z"}, {"payload", Json::object()}}},
        {"no time", Json{{"id", "s"}, {"payload", Json::object()}}},
        {"bad time", Json{{"id", "s"}, {"occurredAt", "ayer"}, {"payload", Json::object()}}},
        {"payload list",
         Json{{"id", "s"}, {"occurredAt", "2026-03-30T10:00:00Z"}, {"payload", Json::array()}}},
        {"not a map", Json("venta")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The good entry comes first, which shows that one bad entry rejects the whole list rather
        // than being dropped from it.
        EXPECT_THROW(panoramaSalesFromServer({good, row.entry}), TypeError);
    }
}

// The kept read is what a fresh read gives at every step: a window that moves past a sale, a void
// from another register, another register's sale, and a clock set back past the kept read.
TEST_F(LocalPanoramaSales, aKeptReadGivesWhatAFreshReadGivesAsTheSalesAndTheWindowChange)
{
    // The totals 1, 2, 4 and 8 again tell the sales apart. The first two lie at the old edge of
    // the window, so small moves of now take them out one by one.
    recordSale("2025-12-20T12:00:00.000Z", 1);
    recordSale("2025-12-21T09:00:00.000Z", 2);
    recordSale("2026-03-29T10:00:00.000Z", 4);
    otherRegister("B1", "sale.recorded", "2026-03-28T10:00:00.000Z", R"({"total":8})");

    struct Step
    {
        const char *name;
        const char *now;
        std::function<void()> change;
    };
    // With an inclusive start 100 days back, the totals go {1, 2, 4, 8}, then {2, 4, 8} one
    // millisecond later, still {2, 4, 8} with the second sale exactly on the start, then {2, 4}
    // after the void, then {4, 16} once the start reaches 2025-12-21T10:00Z. The steps build on
    // each other, so their order matters.
    const Step steps[] = {
        {"first read", "2026-03-30T12:00:00Z", [] {}},
        {"the window passes the oldest sale", "2026-03-30T12:00:00.001Z", [] {}},
        {"the window reaches the second sale exactly", "2026-03-31T09:00:00Z", [] {}},
        {"a void from another register", "2026-03-31T09:00:00Z",
         [this] {
             otherRegister("V1", "sale.voided", "2026-03-31T08:00:00.000Z", R"({"saleEventId":"B1"})");
         }},
        {"another register's sale", "2026-03-31T10:00:00Z",
         [this] { otherRegister("B2", "sale.recorded", "2026-03-31T09:30:00.000Z", R"({"total":16})"); }},
        {"the clock set back", "2026-03-30T12:00:00Z", [] {}},
    };
    // Lives outside the loop on purpose: each step must find what the previous one left in it. A
    // new object per step would only compare two fresh reads.
    PanoramaKeptSales kept;
    // Reduces a sale to its time and total and keeps the order, so the kept read must match the
    // fresh one in sequence as well as in content.
    const auto read = [](const std::vector<PanoramaSale> &sales) {
        std::vector<std::pair<Timestamp, qint64>> seen;
        for (const PanoramaSale &sale : sales) {
            seen.emplace_back(sale.occurredAt, sale.total());
        }
        return seen;
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const Timestamp now = Timestamp::parseIso(QString::fromLatin1(step.now));
        const auto fresh = read(localPanoramaSales(registerDb.db(), now));
        // The version is read again after the change and passed along with now, so the kept read
        // is given both the tables' state and the moved window.
        EXPECT_EQ(read(kept.at(registerDb.db(), now, panoramaSalesVersion(registerDb.db()))), fresh);
    }
    // Comparing with a fresh read would not notice both being wrong alike, so this fixes a count
    // by hand. Coming after the step that set the clock back, it also moves the window forward
    // again.
    EXPECT_EQ(read(kept.at(registerDb.db(), Timestamp::parseIso(QStringLiteral("2026-03-31T10:00:00Z")),
                           panoramaSalesVersion(registerDb.db())))
                  .size(),
              2U)
        << "the sale of 2025-12-21 09:00 left the window, B1 was voided and B2 arrived";
}

// Each product is looked up once per drawing; what the look-up gives must still reach every line
// that names the product, in every sale, and a product the catalogue lacks must not borrow another's.
TEST_F(LocalPanoramaSales, rankingsNameEveryLineOfAProductFromItsOneLookUp)
{
    // The three products cover the cases that matter: one active with a department, one active
    // with an empty department, and one inactive whose description and department must not appear.
    // The id fantasma, used below, is left out of the catalogue.
    registerDb.db().exec(
        "INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at, "
        "department, active, unit) VALUES "
        "('leche', '1', 'Leche entera', 'leche entera', 100, 50, '2026-01-01T00:00:00.000Z', 'Lácteos', 1, "
        "'liter'), "
        "('pan', '2', 'Pan blanco', 'pan blanco', 100, 50, '2026-01-01T00:00:00.000Z', '', 1, 'unit'), "
        "('viejo', '3', 'Ya no se vende', 'ya no se vende', 100, 50, '2026-01-01T00:00:00.000Z', "
        "'Abarrotes', 0, 'kg')");
    const auto line = [](const char *id, qint64 price) {
        return Json{{"productId", id}, {"quantity", 1}, {"unitPrice", price}};
    };
    // leche appears twice in one sale and once in the next, so a look-up that reached only the
    // first line or the first sale would give less than 3 units and 300.
    const std::vector<PanoramaSale> sales = {
        {Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")),
         Json{{"lines", Json::array({line("leche", 100), line("pan", 30), line("leche", 100)})}}},
        {Timestamp::parseIso(QStringLiteral("2026-03-30T11:00:00Z")),
         Json{{"lines", Json::array({line("viejo", 500), line("leche", 100), line("fantasma", 40)})}}},
    };
    // Holds pointers into sales, so sales must stay alive and unchanged in size while all is in
    // use.
    PanoramaSalesInRange all;
    for (const PanoramaSale &sale : sales) {
        all.push_back(&sale);
    }
    PanoramaProducts products(registerDb.db());

    std::vector<std::tuple<QString, double, qint64>> best;
    QStringList units;
    for (const PanoramaSeller &seller : panoramaTopSellers(all, products)) {
        best.emplace_back(seller.name, seller.quantity, seller.amount);
        units << seller.unit;
    }
    // In ranking order the sellers are viejo, leche, fantasma and pan, so the empty units belong
    // to the inactive product and to the one not in the catalogue.
    EXPECT_EQ(units, (QStringList{QString(), QStringLiteral("liter"), QString(), QStringLiteral("unit")}))
        << "each counted in its catalogue unit; none for a product the catalogue no longer sells";
    // Ordered by amount: 500, then 3 × 100, then 40, then 30. viejo and fantasma are shown by
    // their ids because neither has an active catalogue entry.
    EXPECT_EQ(best, (std::vector<std::tuple<QString, double, qint64>>{
                        {QStringLiteral("viejo"), 1, 500},
                        {QStringLiteral("Leche entera"), 3, 300},
                        {QStringLiteral("fantasma"), 1, 40},
                        {QStringLiteral("Pan blanco"), 1, 30},
                    }));

    std::vector<std::pair<QString, qint64>> departments;
    for (const PanoramaRanked &row : panoramaDepartments(all, products)) {
        departments.emplace_back(row.label, row.amount);
    }
    // 570 is 500 from the inactive viejo, 40 from the unknown fantasma and 30 from pan, whose
    // department is empty. All three cases fall under the same label.
    EXPECT_EQ(departments, (std::vector<std::pair<QString, qint64>>{
                               {QStringLiteral("Sin departamento"), 570},
                               {QStringLiteral("Lácteos"), 300},
                           }));
}

// Whatever the period shown, the figures from the summary, with payloads read only for the days
// shown, are the ones computed from every sale's own payload.
TEST_F(LocalPanoramaSales, summaryFiguresEqualThoseComputedFromEveryPayload)
{
    registerDb.db().exec(
        "INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at, "
        "department, active) VALUES "
        "('leche', '1', 'Leche entera', 'leche entera', 100, 50, '2026-01-01T00:00:00.000Z', 'Lácteos', 1), "
        "('pan', '2', 'Pan blanco', 'pan blanco', 100, 50, '2026-01-01T00:00:00.000Z', 'Panadería', 1)");
    // Derives every varying field from one number, so sales differ in a repeatable way. For 8 it
    // gives total 4056, cashier Ana, 1.5 of leche, a cash payment of 4008, and a second one of
    // 3800 made as 208 USD because 8 is a multiple of 4.
    const auto payload = [](int day) {
        // The fractional quantity makes amounts that need rounding: 1.5 × 3333 is 4999.5 and 1.5 ×
        // 1999 is 2998.5. Both routes must round such a line alike.
        const double quantity = day % 2 == 0 ? 1.5 : 2;
        Json payments =
            Json::array({Json{{"method", day % 3 == 0 ? "card" : "cash"}, {"amount", 4000 + day}}});
        if (day % 4 == 0) {
            payments.push_back(Json{
                {"method", "cash"}, {"amount", 3800}, {"currency", "USD"}, {"amountInCurrency", 200 + day}});
        }
        return Json{{"total", 4000 + day * 7},
                    {"cashierName", day % 5 == 0 ? "Luis" : "Ana"},
                    {"lines", Json::array({Json{{"productId", day % 3 == 0 ? "pan" : "leche"},
                                                {"quantity", quantity},
                                                {"unitPrice", 3333},
                                                {"unitCost", 1999},
                                                {"discount", day % 2}},
                                           Json{{"productId", "suelto"},
                                                {"description", "Suelto"},
                                                {"quantity", 1},
                                                {"unitPrice", 50 + day}}})},
                    {"payments", payments}};
    };
    const QDateTime today(QDate(2026, 3, 30), QTime(0, 0));
    // Seventy days by three hours by two registers gives 420 sales, all inside the 100-day window.
    // The day * 60 seconds shift the time by one minute per day, so sales do not all sit on the
    // hour.
    for (int day = 0; day < 70; day += 1) {
        for (int hour : {8, 13, 19}) {
            const QDateTime at = today.addDays(-day).addSecs(hour * 3600 + day * 60);
            registerDb.clock.set(Timestamp::fromDateTime(at));
            registerDb.record(EventType::saleRecorded, payload(day + hour));
            const std::string id = "B" + std::to_string(day) + "-" + std::to_string(hour);
            const std::string when = utf8(Timestamp::fromDateTime(at.addSecs(600)).toIso());
            otherRegister(id.c_str(), "sale.recorded", when.c_str(), dumpJson(payload(day * 2 + hour)));
        }
    }
    // At 14:00 the 8:00 and 13:00 sales of the current day have passed and the 19:00 ones are
    // still ahead, so both routes must also agree on sales later than now.
    const Timestamp now = Timestamp::fromDateTime(today.addSecs(14 * 3600));
    std::vector<PanoramaSale> fromPayloads;
    for (const PanoramaSale &sale : localPanoramaSales(registerDb.db(), now)) {
        // Copies only the time and the payload, so nothing else a read sale may carry can feed the
        // figures, and the expected side is computed from the payload alone.
        fromPayloads.push_back({sale.occurredAt, sale.payload});
    }
    PanoramaProducts products(registerDb.db());
    const auto rankings = [&products](const PanoramaSalesInRange &sales) {
        return rankingsOf(sales, products);
    };
    PanoramaKeptSales kept;
    // One kept read serves all three periods, and the longest comes in the middle. The days shown
    // therefore grow and then shrink, and what was kept for one period must not distort the next.
    for (PanoramaPeriod period : {PanoramaPeriod::today, PanoramaPeriod::month, PanoramaPeriod::week}) {
        SCOPED_TRACE(panoramaKey(period).toStdString());
        const std::vector<PanoramaSale> &summarised = kept.at(
            registerDb.db(), now, panoramaSalesVersion(registerDb.db()), panoramaRange(period, now).first);
        const PanoramaReport expected = computePanorama(fromPayloads, period, now, QStringLiteral("MXN"));
        EXPECT_EQ(computePanorama(summarised, period, now, QStringLiteral("MXN")), expected);
        // Makes sure the comparison above covers foreign currency in every period. Even today has
        // some: day 0 at 8:00 uses payload(8), which adds the USD payment.
        EXPECT_FALSE(expected.foreign.empty());
        EXPECT_EQ(rankings(panoramaInRange(summarised, period, now)),
                  rankings(panoramaInRange(fromPayloads, period, now)));
    }
}

// The days summed per cashier and quarter hour give the figures of every sale read on its own, in a
// zone that changes its offset within the days shown and in one a half hour off the hour; with times
// in other forms than the register's, voids on both sides, and a window start that falls among a
// quarter hour's sales once the clock moves on.
TEST(PanoramaSummedSales, giveTheFiguresOfEverySaleInAnyZone)
{
    // Madrid moves to summer time on 29 March 2026, the day before the one shown, and Kolkata is 5
    // hours 30 minutes ahead of UTC. Zone and database are built inside the loop, so each zone
    // starts with its own.
    for (const char *zoneName : {"Europe/Madrid", "Asia/Kolkata"}) {
        SCOPED_TRACE(zoneName);
        LocalZone zone(zoneName);
        TestRegisterDatabase registerDb;
        const auto other = [&registerDb](const std::string &id, const char *type, const std::string &when,
                                         const Json &payload) {
            SQLite::Statement insert(registerDb.db(),
                                     "INSERT INTO si_history (id, type, register_id, user_id, "
                                     "occurred_at, payload) VALUES (?, ?, 'other', 'u', ?, ?)");
            insert.bind(1, id);
            insert.bind(2, type);
            insert.bind(3, when);
            insert.bind(4, dumpJson(payload));
            insert.exec();
        };
        // Odd values of n give line amounts with a half: for n = 1, 1.5 × 601 is 901.5. Adding up
        // prices first and rounding once would differ from rounding each sale, which is what the
        // comparison can detect.
        const auto sale = [](int n) {
            return Json{
                {"total", 1000 + n},
                {"cashierName", n % 3 == 0 ? "Luis" : "Ana"},
                {"lines",
                 Json::array({Json{
                     {"productId", "x"}, {"quantity", 1.5}, {"unitPrice", 600 + n}, {"unitCost", 333}}})},
                {"payments", Json::array({Json{{"method", "cash"}, {"amount", 1000 + n}}})}};
        };
        const QDateTime today(QDate(2026, 3, 30), QTime(0, 0));
        const Timestamp now = Timestamp::fromDateTime(today.addSecs(qint64{14} * 3600));
        // Two sales a few minutes after the window's start, within one quarter hour.
        const Timestamp windowStart = now.plusDays(-100);
        // One and five minutes after the window's start. Both are inside it at now; moving now on
        // by three minutes puts the start between them.
        other("EDGE1", "sale.recorded", utf8(windowStart.plusMicros(60'000'000).toIso()), sale(1));
        other("EDGE2", "sale.recorded", utf8(windowStart.plusMicros(300'000'000).toIso()), sale(2));
        QString voidedHere;
        for (int day = 0; day < 40; ++day) {
            // Minutes after midnight: 0:10, 8:50, 12:14 and 19:59. Several lie close to the end of
            // a quarter hour, so the shift added below carries some over it: on day 4 it is 68
            // seconds and 12:14:00 becomes 12:15:08.
            for (int minutes : {10, 8 * 60 + 50, 12 * 60 + 14, 19 * 60 + 59}) {
                const QDateTime at = today.addDays(-day).addSecs(qint64{minutes} * 60 + day * 17);
                // Stays unique across the loop, because no two of the four minute values differ by
                // a multiple of 100. The history ids built from it depend on that.
                const int n = day * 100 + minutes;
                // Most times the register writes carry their microseconds.
                registerDb.clock.set(Timestamp::fromDateTime(at).plusMicros(day % 4 == 0 ? 0 : 250 + day));
                const QString id = registerDb.record(EventType::saleRecorded, sale(n)).id();
                // Picks this register's 0:10 sale of day 20 to be voided after the loop.
                if (day == 20 && minutes == 10) {
                    voidedHere = id;
                }
                const std::string theirs = "B" + std::to_string(n);
                // Seven minutes after our own sale and up to two microseconds more, so the two
                // registers' sales often fall in different quarter hours.
                other(theirs, "sale.recorded",
                      utf8(Timestamp::fromDateTime(at.addSecs(420)).plusMicros(day % 3).toIso()),
                      sale(n + 1));
            }
        }
        // Another register's own forms of a time: with its offset, and without its seconds.
        other("F1", "sale.recorded", "2026-03-10T10:07:00+05:30", sale(7));
        other("F2", "sale.recorded", "2026-03-11T11:20Z", sale(8));
        // B2734 is the other register's sale of day 20 at 12:14, since 20 × 100 + 734 = 2734.
        // Together with the void below, each register has one of its sales voided on the same day.
        other("V1", "sale.voided", "2026-03-29T10:00:00.000Z", Json{{"saleEventId", "B2734"}});
        registerDb.record(EventType::saleVoided,
                          Json{{"saleEventId", voidedHere.toStdString()}, {"reason", "x"}});

        // The reference side: a fresh read at the given time, reduced to time and payload, so each
        // sale is counted on its own.
        const auto everySale = [&registerDb](Timestamp at) {
            std::vector<PanoramaSale> read;
            for (const PanoramaSale &one : localPanoramaSales(registerDb.db(), at)) {
                read.push_back({one.occurredAt, one.payload});
            }
            return read;
        };
        PanoramaKeptSales kept;
        for (PanoramaPeriod period : {PanoramaPeriod::today, PanoramaPeriod::week, PanoramaPeriod::month}) {
            SCOPED_TRACE(panoramaKey(period).toStdString());
            const std::vector<PanoramaSale> &summed =
                kept.at(registerDb.db(), now, panoramaSalesVersion(registerDb.db()),
                        panoramaRange(period, now).first);
            EXPECT_EQ(computePanorama(summed, period, now, QStringLiteral("MXN")),
                      computePanorama(everySale(now), period, now, QStringLiteral("MXN")));
        }
        // Three minutes on, the window starts three minutes later: EDGE1 at one minute is out and
        // EDGE2 at five is still in.
        const Timestamp later = now.plusMicros(180'000'000);
        // Uses the same kept object with no change to the tables, so the clock is the only thing
        // that differs from the previous call.
        const std::vector<PanoramaSale> &moved =
            kept.at(registerDb.db(), later, panoramaSalesVersion(registerDb.db()),
                    panoramaRange(PanoramaPeriod::month, later).first);
        EXPECT_EQ(computePanorama(moved, PanoramaPeriod::month, later, QStringLiteral("MXN")),
                  computePanorama(everySale(later), PanoramaPeriod::month, later, QStringLiteral("MXN")))
            << "the window's start passed the first of two sales summed together";
    }
}

// The kept sales read their lines and payments from the summary of the sales' parts; whatever
// reaches the tables (a sale pulled from another register, voids on either side, a refund, a
// payload rewritten, this register's event purged once sent, a sale with a time in its own form),
// the figures and rankings are the ones computed from every sale's own payload.
TEST_F(LocalPanoramaSales, keptPartsGiveThePayloadsFiguresAsTheTablesChange)
{
    registerDb.db().exec(
        "INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at, "
        "department, active) VALUES "
        "('leche', '1', 'Leche entera', 'leche entera', 100, 50, '2026-01-01T00:00:00.000Z', 'Lácteos', 1)");
    // For n = 3 this gives total 2003, cashier Luis, 2 of leche, a cash payment of 2003, and a
    // further 1900 paid as 103 USD. The second line's ids, x0 to x4, are not in the catalogue, so
    // they rank without a product.
    const auto sale = [](int n) {
        Json payments = Json::array({Json{{"method", n % 2 == 0 ? "card" : "cash"}, {"amount", 2000 + n}}});
        if (n % 3 == 0) {
            payments.push_back(Json{
                {"method", "cash"}, {"amount", 1900}, {"currency", "USD"}, {"amountInCurrency", 100 + n}});
        }
        return Json{{"total", 2000 + n},
                    {"cashierName", n % 2 == 0 ? "Ana" : "Luis"},
                    {"lines", Json::array({Json{{"productId", "leche"},
                                                {"quantity", 0.5 * (n % 4 + 1)},
                                                {"unitPrice", 3333},
                                                {"unitCost", 2000},
                                                {"discount", n % 3}},
                                           Json{{"productId", "x" + std::to_string(n % 5)},
                                                {"description", "Suelto " + std::to_string(n % 5)},
                                                {"quantity", 1},
                                                {"unitPrice", 100 + n}}})},
                    {"payments", payments}};
    };
    const QDateTime today(QDate(2026, 3, 30), QTime(0, 0));
    const auto at = [&today](int day, int hour) {
        return Timestamp::fromDateTime(today.addDays(-day).addSecs(qint64{hour} * 3600));
    };
    // Indexed by day, 0 being the current one, so a step can name a sale of this register by its
    // day.
    std::vector<QString> own;
    for (int day = 0; day < 12; ++day) {
        registerDb.clock.set(at(day, 9));
        own.push_back(registerDb.record(EventType::saleRecorded, sale(day)).id());
        // The strings made here are temporaries that live until the call ends, which is long
        // enough for the pointers taken from them.
        otherRegister(("B" + std::to_string(day)).c_str(), "sale.recorded", utf8(at(day, 11).toIso()).c_str(),
                      dumpJson(sale(day + 50)));
    }
    const auto run = [this](const std::string &sql, const QString &id) {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id.toStdString());
        statement.exec();
    };
    struct Step
    {
        const char *name;
        std::function<void()> change;
    };
    // The changes add up, since the database is not reset between steps. Voids, refund, rewrite
    // and purge each take a different sale, so one step does not hide the effect of another.
    const Step steps[] = {
        {"as recorded", [] {}},
        {"a sale pulled from another register",
         [&] { otherRegister("B99", "sale.recorded", utf8(at(1, 13).toIso()).c_str(), dumpJson(sale(99))); }},
        {"a void here",
         [&] {
             registerDb.record(EventType::saleVoided,
                               Json{{"saleEventId", own[2].toStdString()}, {"reason", "x"}});
         }},
        {"a void on another register",
         [&] {
             otherRegister("V1", "sale.voided", utf8(at(0, 10).toIso()).c_str(), R"({"saleEventId":"B3"})");
         }},
        {"a refund",
         [&] {
             registerDb.record(EventType::saleRefunded, Json{{"saleEventId", own[4].toStdString()}});
         }},
        {"a payload rewritten",
         [&] { run("UPDATE events SET payload = '" + dumpJson(sale(77)) + "' WHERE id = ?", own[1]); }},
        {"this register's event purged", [&] { run("DELETE FROM events WHERE id = ?", own[5]); }},
        {"a time in another register's form",
         [&] { otherRegister("F1", "sale.recorded", "2026-03-27T10:07:00-06:00", dumpJson(sale(31))); }},
    };
    const Timestamp now = Timestamp::fromDateTime(today.addSecs(qint64{14} * 3600));
    // Shared by all steps, which works because none of them changes the products table.
    PanoramaProducts products(registerDb.db());
    // Pairs the report with the rankings, so that one comparison checks both for a period.
    const auto figures = [&](const std::vector<PanoramaSale> &sales, PanoramaPeriod period) {
        return std::pair(computePanorama(sales, period, now, QStringLiteral("MXN")),
                         rankingsOf(panoramaInRange(sales, period, now), products));
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Read afresh: what the kept read notices of a change is another test's matter.
        PanoramaKeptSales kept;
        std::vector<PanoramaSale> fromPayloads;
        for (const PanoramaSale &one : localPanoramaSales(registerDb.db(), now)) {
            fromPayloads.push_back({one.occurredAt, one.payload});
        }
        for (PanoramaPeriod period : {PanoramaPeriod::week, PanoramaPeriod::today, PanoramaPeriod::month}) {
            SCOPED_TRACE(panoramaKey(period).toStdString());
            const std::vector<PanoramaSale> &summarised =
                kept.at(registerDb.db(), now, panoramaSalesVersion(registerDb.db()),
                        panoramaRange(period, now).first);
            // Shows that the equal figures below do not come from reading payloads after all.
            // all_of is also true for an empty list, so it is the comparison after it that shows
            // the sales are present.
            EXPECT_TRUE(std::all_of(summarised.begin(), summarised.end(), [](const PanoramaSale &one) {
                return one.payload.is_null();
            })) << "no payload is read";
            EXPECT_EQ(figures(summarised, period), figures(fromPayloads, period));
        }
    }
}

// Thousands of products sold are looked up in one pass over the catalogue: inactive ones and ids
// the catalogue lacks still rank as no product, exactly as when each is looked up on its own.
TEST_F(LocalPanoramaSales, manyProductsAreLookedUpTogetherWithTheSameAnswers)
{
    constexpr int productCount = 2500;
    // One transaction around the 2500 inserts spares a commit per row.
    SQLite::Transaction catalogue(registerDb.db());
    SQLite::Statement insert(
        registerDb.db(), "INSERT INTO products (id, code, description, normalized_description, price, cost, "
                         "updated_at, department, active) VALUES (?, ?, ?, '', 100, 50, "
                         "'2026-01-01T00:00:00.000Z', ?, ?)");
    // Cycles through no department, Abarrotes and Bebidas. It is used both to fill the catalogue
    // and to work out the expected sums, so the two cannot drift apart.
    const auto department = [](int i) { return i % 3 == 0 ? "" : (i % 3 == 1 ? "Abarrotes" : "Bebidas"); };
    for (int i = 0; i < productCount; ++i) {
        insert.bind(1, "p" + std::to_string(i));
        insert.bind(2, std::to_string(i));
        insert.bind(3, "Producto " + std::to_string(i));
        insert.bind(4, department(i));
        insert.bind(5, i % 7 == 0 ? 0 : 1);
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
    }
    catalogue.commit();
    std::vector<PanoramaSale> sales;
    std::map<QString, qint64> expected;
    // Makes 26 sales of 100 lines. The first 25 name p0 to p2499, and the last names fantasma2500
    // to fantasma2599, which the catalogue lacks.
    for (int first = 0; first < productCount + 100; first += 100) {
        Json lines = Json::array();
        for (int i = first; i < first + 100; ++i) {
            lines.push_back(Json{
                {"productId", i < productCount ? "p" + std::to_string(i) : "fantasma" + std::to_string(i)},
                {"quantity", 1},
                {"unitPrice", i + 1}});
            // A line counts for a department only if its product exists, is active and has one.
            // Thus i = 1 adds 2 to Abarrotes, while i = 7 is inactive and adds 8 to Sin
            // departamento, although its row also says Abarrotes.
            const bool known = i < productCount && i % 7 != 0 && i % 3 != 0;
            expected[known ? QString::fromLatin1(department(i)) : QStringLiteral("Sin departamento")] +=
                i + 1;
        }
        sales.push_back(
            {Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")), Json{{"lines", lines}}});
    }
    PanoramaSalesInRange all;
    for (const PanoramaSale &sale : sales) {
        all.push_back(&sale);
    }
    PanoramaProducts products(registerDb.db());
    std::map<QString, qint64> departments;
    for (const PanoramaRanked &row : panoramaDepartments(all, products)) {
        // Assigns rather than adds, so a label returned twice would lose an amount and fail the
        // comparison.
        departments[row.label] = row.amount;
    }
    EXPECT_EQ(departments, expected);
    std::vector<QString> best;
    for (const PanoramaSeller &seller : panoramaTopSellers(all, products)) {
        best.push_back(seller.name);
    }
    // The price is i + 1, so the last lines sell for the most: 2600 for fantasma2599, then down by
    // one. Six sellers are returned.
    EXPECT_EQ(best, (std::vector<QString>{QStringLiteral("fantasma2599"), QStringLiteral("fantasma2598"),
                                          QStringLiteral("fantasma2597"), QStringLiteral("fantasma2596"),
                                          QStringLiteral("fantasma2595"), QStringLiteral("fantasma2594")}));
    // Leaves out the last sale, the one with the unknown ids, so catalogue products lead the
    // ranking. The same products object answers again.
    std::vector<const PanoramaSale *> known(all.begin(), all.begin() + 25);
    std::vector<QString> named;
    for (const PanoramaSeller &seller : panoramaTopSellers(known, products)) {
        named.push_back(seller.name);
    }
    // 2499 is 7 × 357, so that product is inactive and only its id is shown. The next five are not
    // multiples of 7 and keep their descriptions.
    EXPECT_EQ(named, (std::vector<QString>{QStringLiteral("p2499"), QStringLiteral("Producto 2498"),
                                           QStringLiteral("Producto 2497"), QStringLiteral("Producto 2496"),
                                           QStringLiteral("Producto 2495"), QStringLiteral("Producto 2494")}))
        << "an inactive product is named by its id";
}
