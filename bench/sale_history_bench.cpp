// History searches and a 30-day report over a register that recorded 100,000 sales in a year; the
// history page's keystroke with a period and a method filter, and its export, over 200,000 events.
#include "data/database/app_database.h"
#include "data/history/find_sale.h"
#include "data/history/sale_history_repository.h"
#include "data/reports/reports_repository.h"
#include "domain/base/clock.h"
#include "domain/events/event.h"
#include "exports/export_labels.h"
#include "exports/xlsx_writer.h"
#include "ui/history/sales_history_export.h"
#include "ui/history/sales_history_logic.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

// Times reading, filtering, reporting and exporting over sales written straight into the events
// table. RecordedYear builds such a register, and two of them are shared: year() with 100,000
// sales and busyRegister() with 198,000. Each is built on first use and then kept, so the
// benchmarks must leave its events as they are. Repositories are built per benchmark, mostly ahead
// of the loop, so that opening them is timed only where that is the subject.
constexpr int saleCount = 100000;
constexpr int productCount = 3000;
// The last products never sell, so the slow movers must look at every sale.
constexpr int soldProductCount = 2500;
// 100,000 sales at this spacing span 31,500,000 seconds, about 364.6 days, or some 274 sales a
// day.
constexpr qint64 secondsBetweenSales = 315;
const Timestamp firstSale = Timestamp::parseIso(QStringLiteral("2025-01-01T08:00:00.000Z"));

// salePayloadOf picks from these with a modulus of 5, which has to match the number of entries.
// Three neighbouring entries go into each sale, so three sales in five contain the coffee that
// searchByText looks for.
const char *const descriptions[] = {"Refresco de cola 600 ml", "Leche entera 1 l", "Pan blanco grande",
                                    "Café soluble 200 g", "Jabón de tocador"};

std::string saleId(int index)
{
    return "sale" + std::to_string(index);
}

Json salePayloadOf(int index)
{
    Json lines = Json::array();
    for (int line = 0; line < 3; ++line) {
        // 7 and 2500 share no factor, so any 2500 sales in a row reach every product that sells.
        // Sale 1 holds p7, p138 and p269.
        const int product = (index * 7 + line * 131) % soldProductCount;
        // The price includes the tax. Two units at 2000 make 4000, and 4000 × 1600 / 11600 is
        // 551.7, stored as 552.
        lines.push_back(Json{{"productId", "p" + std::to_string(product)},
                             {"description", descriptions[(index + line) % 5]},
                             {"quantity", 2.0},
                             {"unitPrice", 2000},
                             {"unitCost", 1500},
                             {"discount", 0},
                             {"tax", 552},
                             {"taxRate", 1600}});
    }
    // The totals follow from the three lines: 3 × 4000 is 12000 and 3 × 552 is 1656. Shifts change
    // every 300 sales, so sale 299 is in shift0 and sale 300 in shift1, and one sale in four is
    // paid by card.
    return Json{{"receiptNumber", "A1-" + std::to_string(index)},
                {"shiftId", "shift" + std::to_string(index / 300)},
                {"lines", lines},
                {"payments", Json::array({Json{{"method", index % 4 == 0 ? "card" : "cash"},
                                               {"amount", 12000},
                                               {"currency", "MXN"},
                                               {"fee", 0}}})},
                {"total", 12000},
                {"taxTotal", 1656},
                {"cashierId", "c1"},
                {"cashierName", "Ana"}};
}

// Takes the prepared insert from the caller so that it is compiled once for the whole log. The
// bind order must match the placeholders in RecordedYear, and the reset leaves the statement ready
// for the next row.
void insertEvent(SQLite::Statement &insert, const std::string &id, const char *type, int sequence,
                 Timestamp at, const Json &payload)
{
    insert.bind(1, id);
    insert.bind(2, type);
    insert.bind(3, sequence);
    insert.bind(4, at.toIso().toStdString());
    insert.bind(5, dumpJson(payload));
    insert.exec();
    insert.reset();
}

// A temporary register with its products and its log, written by the constructor in one
// transaction because a commit per event would make the set-up very slow. Sales, voids and refunds
// share one running sequence.
struct RecordedYear
{
    explicit RecordedYear(int sales = saleCount)
        : sales(sales)
        , database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
    {
        SQLite::Database &db = database.connection();
        db.exec("BEGIN");
        SQLite::Statement product(
            db, "INSERT INTO products (id, code, description, normalized_description, "
                "price, cost, updated_at) VALUES (?, ?, 'Producto', 'producto', 2000, 1500, "
                "'2025-01-01T00:00:00.000Z')");
        for (int index = 0; index < productCount; ++index) {
            product.bind(1, "p" + std::to_string(index));
            product.bind(2, std::to_string(7500000 + index));
            product.exec();
            product.reset();
        }
        SQLite::Statement insert(db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                     "user_id, sequence, occurred_at, payload) "
                                     "VALUES (?, ?, 'org', 'branch', 'register', 'user', ?, ?, ?)");
        int sequence = 0;
        for (int index = 0; index < sales; ++index) {
            const Timestamp at = firstSale.plusSeconds(index * secondsBetweenSales);
            insertEvent(insert, saleId(index), "sale.recorded", ++sequence, at, salePayloadOf(index));
            // Every 200th sale is voided, starting with sale 7, which makes 500 voids in 100,000
            // sales. The void comes 60 seconds after its sale and before the next one at 315, so
            // times rise along with the sequence.
            if (index % 200 == 7) {
                insertEvent(insert, "void" + std::to_string(index), "sale.voided", ++sequence,
                            at.plusSeconds(60),
                            Json{{"saleEventId", saleId(index)},
                                 {"cashierId", "c1"},
                                 {"cashierName", "Ana"},
                                 {"reason", "error"}});
            } else if (index % 300 == 11) {
                // Refunds start at sale 11 and come every 300, which makes 334 in 100,000 sales.
                // Voided indexes end in 07 and refunded ones in 11, so no sale gets both.
                insertEvent(
                    insert, "refund" + std::to_string(index), "sale.refunded", ++sequence, at.plusSeconds(60),
                    Json{{"saleEventId", saleId(index)},
                         {"lines",
                          Json::array({Json{{"productId", "p1"}, {"quantity", 1.0}, {"amount", 2000}}})},
                         {"reason", "caducado"},
                         {"creditAmount", 0},
                         {"cashAmount", 2000}});
            }
        }
        db.exec("COMMIT");
    }

    // The first sale is at offset zero, hence sales - 1. The product is taken in 64 bits.
    Timestamp lastSale() const { return firstSale.plusSeconds(qint64{sales - 1} * secondsBetweenSales); }

    int sales;
    // Must stay above database: members are built in this order, so the folder exists before the
    // file is opened, and it is removed only after the database has closed.
    QTemporaryDir dir;
    AppDatabase database;
};

// Built by the first benchmark that asks for it, ahead of its timed loop, and reused by the others
// until the program ends.
RecordedYear &year()
{
    static RecordedYear recorded;
    return recorded;
}

SaleHistoryRepository historyOf(RecordedYear &recorded)
{
    return {recorded.database,
            [](EventType, const Json &, const EventProjection &) -> Event {
                // These benchmarks only read. If a call ever tried to record an event, it would
                // throw here instead of changing the log that the others share.
                throw std::logic_error("read only");
            },
            nullptr, QStringLiteral("MXN"), SaleHistoryHooks{}};
}

void newestSales(benchmark::State &state)
{
    SaleHistoryRepository history = historyOf(year());
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.search({}));
    }
}
BENCHMARK(newestSales)->Unit(benchmark::kMillisecond);

// Two words, one of them a date, over the 2,000 newest sales the screen scans.
void searchByText(benchmark::State &state)
{
    SaleHistoryRepository history = historyOf(year());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history.search({QStringLiteral("café 12/12"), std::nullopt, std::nullopt, 100, 2000}));
    }
}
BENCHMARK(searchByText)->Unit(benchmark::kMillisecond);

// The customer-credit lookup of an old receipt: up to 20,000 sales scanned.
void findOldReceipt(benchmark::State &state)
{
    SaleHistoryRepository history = historyOf(year());
    // Receipt A1-81000 has 18,999 newer sales, so a lookup from the newest back comes close to its
    // limit of 20,000 and still finds it.
    const QString receipt = QStringLiteral("A1-%1").arg(saleCount - 19000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findSale(history, std::nullopt, receipt));
    }
}
BENCHMARK(findOldReceipt)->Unit(benchmark::kMillisecond);

// What opening the history and the reports costs once their indexes exist, as at every start
// after the first: no stored sale may be read again.
void openOnceIndexed(benchmark::State &state)
{
    RecordedYear &recorded = year();
    // The returned repository is dropped on purpose. It is opened, like the reports below, so that
    // any first-time indexing is done before the loop starts.
    historyOf(recorded);
    ReportsRepository first(recorded.database);
    for (auto _ : state) {
        SaleHistoryRepository history = historyOf(recorded);
        ReportsRepository reports(recorded.database);
        benchmark::DoNotOptimize(&reports);
    }
}
BENCHMARK(openOnceIndexed)->Unit(benchmark::kMillisecond);

void report30Days(benchmark::State &state)
{
    RecordedYear &recorded = year();
    ReportsRepository reports(recorded.database);
    // One second past the last sale, so that sale falls inside the period even if the end itself
    // is left out. Thirty days back from here hold about 8,200 sales.
    const Timestamp to = recorded.lastSale().plusSeconds(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reports.report(to.plusDays(-30), to, static_cast<int>(state.range(0))));
    }
}
// Runs once with 10 and once with 0 as the last argument of report.
BENCHMARK(report30Days)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

// About 200,000 events: the sales and their voids and refunds.
RecordedYear &busyRegister()
{
    // 198,000 sales bring 990 voids and 660 refunds, 199,650 events in all.
    static RecordedYear recorded(198000);
    return recorded;
}

// Keeps the present at a chosen moment. The recorded sales have fixed dates, so a period counted
// back from the real date would hold a different number of them depending on the day of the run.
class StoppedClock final : public Clock
{
public:
    explicit StoppedClock(Timestamp at)
        : _at(at)
    {
    }
    Timestamp now() const override { return _at; }

private:
    Timestamp _at;
};

// Each keystroke of a receipt number on "7 días" with "Efectivo": the list is read again and
// filtered. The counter p99_ms is the slowest keystroke but one in a hundred.
void keystrokeWithPeriodAndMethod(benchmark::State &state)
{
    RecordedYear &recorded = busyRegister();
    SaleHistoryRepository history = historyOf(recorded);
    const StoppedClock clock(recorded.lastSale().plusSeconds(60));
    SalesHistoryLogic logic([&history](const SaleHistoryQuery &query) { return history.search(query); },
                            clock);
    // Both filters are set ahead of the loop, so the samples hold only what setText costs.
    logic.setRange(HistoryRange::week);
    logic.setKind(HistoryKind::cash);
    const QString receipt = QStringLiteral("A1-197");
    std::vector<double> took;
    int typed = 0;
    for (auto _ : state) {
        // Types the number one character longer each time, from "A" to "A1-197", then starts over.
        // The text therefore differs from the one before on each pass.
        const QString text = receipt.left(1 + typed++ % receipt.size());
        const auto start = std::chrono::steady_clock::now();
        logic.setText(text);
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(logic.results().size());
    }
    std::sort(took.begin(), took.end());
    // With 200 samples this reads index 198, the second slowest.
    state.counters["p99_ms"] = took[std::min(took.size() - 1, took.size() * 99 / 100)];
}
BENCHMARK(keystrokeWithPeriodAndMethod)->Unit(benchmark::kMillisecond)->Iterations(200);

// "Exportar" of 2,000 listed sales to a workbook, from the document to its bytes.
void export2000Sales(benchmark::State &state)
{
    SaleHistoryRepository history = historyOf(busyRegister());
    // Searched once, outside the loop, so the figure covers building the document and encoding it
    // but not reading the sales.
    const std::vector<SaleRecord> listed =
        history.search({QString(), std::nullopt, std::nullopt, 2000, 2000});
    SystemClock clock;
    const XlsxWriter writer(ExportLabels::spanish(), clock);
    for (auto _ : state) {
        const ExportDocument document = salesHistoryExportDocument(listed, HistoryRange::all, QString());
        benchmark::DoNotOptimize(writer.encodeDocument(document, {}));
    }
    // Shows how many sales the workbook really held, since the search may list fewer than it was
    // asked for.
    state.counters["sales"] = static_cast<double>(listed.size());
}
BENCHMARK(export2000Sales)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
