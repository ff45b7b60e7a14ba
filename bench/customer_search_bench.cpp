// The customer picker's search, run on every keystroke, over a shop with 10,000 credit customers;
// and the customers page over the same shop with 100,000 ledger movements: a search keystroke
// redrawn on real widgets, and the whole list exported to Excel.
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"
#include "exports/export_labels.h"
#include "exports/xlsx_writer.h"
#include "ui/customers/customers_export.h"
#include "ui/customers/customers_screen.h"
#include "ui/design/signal/l_signal_field.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Sizes both shops and is also the limit given to the export's list call, so raising it grows the
// seeded data and the exported sheet together.
constexpr int customerCount = 10000;
constexpr int pickerLimit = 30;

// The seeding loops index these arrays with a literal 8 and 7, so adding or removing a name means
// changing both loops as well.
const char *const givenNames[] = {"José", "María", "Ana", "Luis", "Sofía", "Jorge", "Lucía", "Pedro"};
const char *const surnames[] = {"Núñez", "López", "García", "Hernández", "Martínez", "Pérez", "Ruiz"};

// Members are built in this order and destroyed in reverse: the repository goes before the
// database it refers to, and the database before the temporary directory that holds its file.
struct Shop
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    CustomerRepository customers{database};

    Shop()
    {
        customers.migrate();
        // One transaction around all 10,000 events; outside it SQLite would commit, and sync,
        // statement by statement. Leaving the constructor without the commit below would roll
        // everything back.
        SQLite::Transaction batch(database.connection());
        const Timestamp at = Timestamp::parseIso(QStringLiteral("2025-01-01T08:00:00.000Z"));
        for (int index = 0; index < customerCount; ++index) {
            // The given name changes on each index and the surname every eight, which gives 56
            // pairs before they repeat. Index 9 becomes "María López 9"; the index at the end
            // keeps names distinct.
            const std::string name = std::string(givenNames[index % 8]) + " " + surnames[(index / 8) % 7]
                                     + " " + std::to_string(index);
            // Phones step by 7 from 5510000000, so index 9 gets 5510000063 and the last customer
            // 5510069993. They all share the prefix 55100, which makes short phone searches match
            // everybody.
            const Json payload{{"customerId", "c" + std::to_string(index)},
                               {"name", name},
                               {"phone", std::to_string(5510000000LL + index * 7)}};
            customers.applyEvent(Event(QStringLiteral("e%1").arg(index), EventType::customerSaved,
                                       QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("reg"),
                                       QStringLiteral("user"), QStringLiteral("register"), index + 1, at,
                                       payload));
        }
        batch.commit();
    }
};

Shop &shop()
{
    // Built on the first call and shared by the three picker benchmarks, which only read from it.
    static Shop built;
    return built;
}

// Each keystroke of "josé núñez" reads the list again, as the picker does.
void typingAName(benchmark::State &state)
{
    const QString typed = QStringLiteral("josé núñez");
    CustomerRepository &customers = shop().customers; // built before the timing starts
    int keystroke = 0;
    for (auto _ : state) {
        // The prefix length runs from 1 to the whole text and then starts over, so an empty search
        // is never timed and short, broad prefixes weigh as much as long ones.
        const QString sofar = typed.left(1 + keystroke % typed.size());
        benchmark::DoNotOptimize(customers.list(pickerLimit, sofar));
        ++keystroke;
    }
}
BENCHMARK(typingAName)->Unit(benchmark::kMillisecond);

void typingAPhone(benchmark::State &state)
{
    // Even the full text stays broad: 142 phones begin with it, from index 4858 (5510034006) to
    // index 4999 (5510034993), well above the picker's limit.
    const QString typed = QStringLiteral("5510034");
    int keystroke = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            shop().customers.list(pickerLimit, typed.left(1 + keystroke % typed.size())));
        ++keystroke;
    }
}
BENCHMARK(typingAPhone)->Unit(benchmark::kMillisecond);

void nobodyMatches(benchmark::State &state)
{
    // No seeded name or phone contains this text, so the limit of 30 is never reached and cannot
    // cut the search short.
    CustomerRepository &customers = shop().customers;
    for (auto _ : state) {
        benchmark::DoNotOptimize(customers.list(pickerLimit, QStringLiteral("zzzz")));
    }
}
BENCHMARK(nobodyMatches)->Unit(benchmark::kMillisecond);

// Each customer bought on credit nine times over the last 90 days and paid once: 100,000 movements,
// with the oldest tickets past the 30 days that make a customer overdue.
constexpr int salesPerCustomer = 9;

// The order of the members matters at destruction: the window goes first and takes the screen with
// it, then the service, and only then the currencies, clock and database they were given by
// reference. The screen pointer owns nothing.
struct LedgerShop
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SystemClock clock;
    CurrencyCatalog currencies;
    std::unique_ptr<CustomerService> service;
    std::unique_ptr<QWidget> window;
    CustomersScreen *screen = nullptr;

    LedgerShop()
    {
        // The page only reads here: nothing is recorded while it is timed.
        service = std::make_unique<CustomerService>(
            database,
            [](EventType, Json, const EventProjection &) -> Event { throw std::logic_error("read only"); },
            [](qint64, const QString &) {});
        // Events go straight to the repository, because the service's own recording callback above
        // throws.
        CustomerRepository &ledger = service->repository();
        SQLite::Transaction batch(database.connection());
        // Dates hang from the current time and not from a fixed day, so the tickets have the same
        // ages, and the same customers are overdue, whenever the benchmark runs.
        const Timestamp start = clock.now().plusSeconds(-90LL * 24 * 3600);
        qint64 sequence = 0;
        // Numbers the events from 1 across all customers and uses that number for both the id and
        // the sequence. The sequence follows the order of insertion, not of dates: each new
        // customer starts again 90 days back.
        const auto apply = [&](EventType type, const Json &payload, Timestamp at) {
            ++sequence;
            ledger.applyEvent(Event(QStringLiteral("e%1").arg(sequence), type, QStringLiteral("org"),
                                    QStringLiteral("branch"), QStringLiteral("reg"), QStringLiteral("user"),
                                    QStringLiteral("register"), sequence, at, payload));
        };
        for (int index = 0; index < customerCount; ++index) {
            const std::string id = "c" + std::to_string(index);
            const std::string name = std::string(givenNames[index % 8]) + " " + surnames[(index / 8) % 7]
                                     + " " + std::to_string(index);
            apply(EventType::customerSaved,
                  Json{{"customerId", id},
                       {"name", name},
                       {"phone", std::to_string(5510000000LL + index * 7)},
                       {"creditLimit", 500000}},
                  start);
            for (int sale = 0; sale < salesPerCustomer; ++sale) {
                // Amounts stay between 1000 and 9999: customer 100's third sale (sale 2) is 1000 +
                // 3722 = 4722. Nine sales add up to at least 9000 and at most 89991, under the
                // credit limit of 500000 and above the largest payment, 6999, so every customer
                // still owes.
                const qint64 amount = 1000 + (index * 37 + sale * 11) % 9000;
                // Sales fall ten days apart, on days 0 to 80, shifted by one second per customer.
                // Receipt numbers do not repeat: customer 2's sale 3 is A-21.
                apply(EventType::saleRecorded,
                      Json{{"customerId", id},
                           {"receiptNumber", "A-" + std::to_string(index * salesPerCustomer + sale)},
                           {"total", amount},
                           {"payments", Json::array({Json{{"method", "credit"}, {"amount", amount}}})}},
                      start.plusSeconds(qint64(sale) * 10 * 24 * 3600 + index));
            }
            // Day 85 comes after the last sale, which is on day 80 plus less than three hours, so
            // the payment finds all nine tickets already charged.
            apply(EventType::creditPayment,
                  Json{{"customerId", id}, {"amount", 2000 + index % 5000}, {"method", "cash"}},
                  start.plusSeconds(85LL * 24 * 3600));
        }
        // Committed before the screen is built, so the page reads a finished ledger and no write
        // transaction is open while it is timed.
        batch.commit();
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        screen = new CustomersScreen(*service, currencies, clock);
        // The layout hands the screen to the window, which deletes it from then on.
        layout->addWidget(screen);
        window->show();
        // Lets the first layout and paint happen here, outside the timed keystrokes.
        QApplication::processEvents();
    }

    // Finds the field by its object name, so the name must match the one the screen sets.
    QLineEdit *search() const { return screen->findChild<SField *>(QStringLiteral("tabla-buscar"))->input(); }
};

// Sorts the caller's vector in place and needs at least one value. With 200 values and a share of
// 0.99 it returns index 198, the second slowest; the min keeps a share of 1 on the last element.
double customersSortedShare(std::vector<double> &values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

// Typing a name, a phone and clearing the field: each keystroke lists up to 200 customers with the
// overdue set and their tags, rebuilds the table and the detail panel, and paints the window.
void customersPageKeystroke(benchmark::State &state)
{
    LedgerShop &shop = keptForTheRun<LedgerShop>();
    // Each text differs from the one before it, also when the list wraps round, because QLineEdit
    // does not signal a change when it is set to the text it already has.
    const QStringList typed{QStringLiteral("j"),
                            QStringLiteral("jo"),
                            QStringLiteral("jos"),
                            QStringLiteral("josé"),
                            QString(),
                            QStringLiteral("m"),
                            QStringLiteral("ma"),
                            QStringLiteral("mar"),
                            QString(),
                            QStringLiteral("5"),
                            QStringLiteral("55"),
                            QStringLiteral("551"),
                            QString()};
    std::vector<double> millis;
    int keystroke = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shop.search()->setText(typed.at(keystroke % typed.size()));
        // Paints at once, where update() would only queue the paint and leave it out of the
        // measured time.
        shop.window->repaint();
        millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++keystroke;
        state.PauseTiming();
        // No event loop runs between keystrokes, so widgets released with deleteLater would pile
        // up. They are deleted here while the benchmark's clock is paused.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["p99_ms"] = customersSortedShare(millis, 0.99);
    // Describes the last search only. Iteration 200 uses entry 199 % 13 = 4, the cleared field, so
    // this counts the unfiltered listing; another iteration count may end on a different text.
    state.counters["rows"] = double(shop.screen->listing().customers.size());
}
BENCHMARK(customersPageKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

// The whole list of 10,000 customers, from the ledger to the bytes of the Excel file.
void exportingTheWholeListToExcel(benchmark::State &state)
{
    LedgerShop &shop = keptForTheRun<LedgerShop>();
    for (auto _ : state) {
        // Reading the ledger, building the document and encoding it are all inside the timed loop.
        const std::vector<Customer> listed = shop.service->repository().list(customerCount);
        const QByteArray bytes =
            XlsxWriter(ExportLabels::spanish(), shop.clock)
                .encodeDocument(customersExportDocument(listed, CustomerFilter::all, QString()), {});
        benchmark::DoNotOptimize(bytes);
        state.counters["rows"] = double(listed.size());
    }
}
BENCHMARK(exportingTheWholeListToExcel)->Unit(benchmark::kMillisecond);

} // namespace
