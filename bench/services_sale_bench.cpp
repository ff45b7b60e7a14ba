#include "data/database/app_database.h"
#include "data/services_sale/service_operation_store.h"
#include "data/services_sale/services_api.h"
#include "data/services_sale/services_sale_service.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "net/timer_factory.h"
#include "session/register.h"
#include "session/services_sale_session.h"
#include "support/wait_for_task.h"
#include "ui/topup/topup_screen.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

constexpr int storedOperations = 10000;

// Sorts its own copy, so the caller's samples keep their order, and picks an existing sample by
// cutting the position down to a whole index, without interpolating. With 200 samples and rank
// 0.99 the position is 0.99 * 199 = 197.01, so index 197, the third slowest. The rank must lie
// between 0 and 1 or the index leaves the vector; no samples give 0.
double servicesPercentile(std::vector<double> values, double rank)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[static_cast<std::size_t>(rank * static_cast<double>(values.size() - 1))];
}

// The server as it answers when the provider applies everything at once and its catalogue is at
// hand; no network in the way, so what is timed is the register's own journal, recording and
// screens.
class ApprovingServicesApi final : public ServicesApi
{
public:
    QCoro::Task<ServiceCatalog> catalog() override
    {
        ServiceCatalog catalog;
        catalog.balance = 150000;
        // Five carriers by six amounts make 30 products. Amounts are in cents: Telcel with 2000
        // becomes code TEL2000 and name "Telcel $20". The first three characters differ between
        // these carriers, which keeps the codes distinct; a new carrier sharing them would produce
        // duplicates.
        for (const char *carrier : {"Telcel", "Movistar", "AT&T", "Bait", "Unefon"}) {
            for (const qint64 amount : {2000, 3000, 5000, 10000, 20000, 50000}) {
                ServiceProduct product;
                product.code =
                    QStringLiteral("%1%2").arg(QString::fromLatin1(carrier).left(3).toUpper()).arg(amount);
                product.kind = ServiceKind::topup;
                product.carrier = QString::fromLatin1(carrier);
                product.name = QStringLiteral("%1 $%2").arg(product.carrier).arg(amount / 100);
                product.amount = amount;
                catalog.products.push_back(product);
            }
        }
        co_return catalog;
    }
    QCoro::Task<BillQuote> quote(QString, QString) override { co_return BillQuote{}; }
    // Finishes without suspending and approves whatever it is given. The id, kind, product code
    // and reference come back as sent, while the product name and carrier are fixed texts whatever
    // the code. A missing amount or fee becomes 0, and the authorisation code is built from the
    // last six characters of the id.
    QCoro::Task<ServiceOperation> submit(QString id, ServiceKind kind, QString productCode, QString reference,
                                         std::optional<qint64> amount,
                                         std::optional<qint64> customerFee) override
    {
        ServiceOperation answer;
        answer.id = id;
        answer.kind = kind;
        answer.status = OperationStatus::approved;
        answer.provider = QStringLiteral("Proveedor");
        answer.productCode = productCode;
        answer.productName = QStringLiteral("Telcel $100");
        answer.carrier = QStringLiteral("Telcel");
        answer.reference = reference;
        answer.amount = amount.value_or(0);
        answer.customerFee = customerFee.value_or(0);
        answer.authorizationCode = QStringLiteral("AUT-") + id.right(6);
        co_return answer;
    }
    QCoro::Task<std::optional<ServiceOperation>> status(QString, ServiceKind) override
    {
        co_return std::nullopt;
    }
};

// Shared by the journal's filling and the timed requests, so both use the same product. The amount
// of 10000 cents matches the $100 in its name.
ServiceProduct benchTopup()
{
    ServiceProduct product;
    product.code = QStringLiteral("TELCEL100");
    product.carrier = QStringLiteral("Telcel");
    product.name = QStringLiteral("Telcel $100");
    product.amount = 10000;
    return product;
}

// A register with an open shift and a journal of 10,000 operations, one in fifty still unresolved.
struct ServicesBenchShop
{
    // The order matters: the session is built on the open register, and the filling goes through
    // the session's store.
    ServicesBenchShop()
    {
        const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                                QStringLiteral("user"), QStringLiteral("A")};
        reg = Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             identity, RegisterContext{clock, ids, currencies, random});
        reg->shifts().open(QStringLiteral("cajero-1"), QStringLiteral("Lupita"), 50000);
        session = std::make_unique<ServicesSaleSession>(*reg, std::make_unique<ApprovingServicesApi>());
        // One transaction around the whole filling spares a disk commit for each row. Leaving the
        // scope before commit() would roll everything back.
        SQLite::Transaction filling(reg->database().connection());
        const ServiceProduct product = benchTopup();
        for (int index = 0; index < storedOperations; ++index) {
            const QString id = ids.next().toUpper();
            session->store().create(id, product, QStringLiteral("5512345678"), 10000, std::nullopt);
            // Multiples of 50 get no answer, which leaves 200 of the 10,000 rows unresolved. Of
            // the rest, multiples of 7 are declined (1,400) and the others approved (8,400). The
            // test for 50 comes first, so row 350 stays unresolved although 7 divides it too.
            if (index % 50 != 0) {
                ServiceOperation answer;
                answer.id = id;
                answer.status = index % 7 == 0 ? OperationStatus::declined : OperationStatus::approved;
                answer.productCode = product.code;
                answer.productName = product.name;
                answer.carrier = product.carrier;
                answer.reference = QStringLiteral("5512345678");
                answer.amount = 10000;
                session->store().saveResponse(answer);
                if (answer.status == OperationStatus::approved) {
                    // A journal as a register leaves it: each approval's sale recorded.
                    session->store().attachSaleEvent(id, ids.next());
                }
            }
        }
        filling.commit();
    }

    // Members are built in this order and destroyed in reverse. The id generator needs the clock
    // and the random source before it, the session must go before the register it was built on,
    // and the directory goes last, once the register using its database file is gone.
    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids{clock, random};
    CurrencyCatalog currencies;
    std::unique_ptr<Register> reg;
    std::unique_ptr<ServicesSaleSession> session;
};

// What a services screen reads at every redraw once its catalogue is in: the operations to confirm.
void pendingList(benchmark::State &state)
{
    ServicesBenchShop shop;
    std::vector<double> millis;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        listed = shop.session->service().unresolved().size();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Shows how many rows the timing covered, to be held against the 200 the filling leaves
    // without an answer.
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["p99_ms"] = servicesPercentile(millis, 0.99);
}
BENCHMARK(pendingList)->Unit(benchmark::kMillisecond)->Iterations(200);

// One top-up from the journal row to its approval recorded: the row, the answer stored, the
// deposit with its event, service.sold and the links.
void approvalRecorded(benchmark::State &state)
{
    // Every iteration adds an operation, so the journal grows by 500 during the run; a shop of its
    // own keeps that growth out of the other benchmarks.
    ServicesBenchShop shop;
    const ServiceProduct product = benchTopup();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ServiceOperation answer =
            waitForTask(shop.session->service().request(product, QStringLiteral("5512345678")));
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Comes after the sample is taken, and keeps the answer in use so the compiler cannot drop
        // it.
        benchmark::DoNotOptimize(answer.status);
    }
    state.counters["p99_ms"] = servicesPercentile(millis, 0.99);
}
BENCHMARK(approvalRecorded)->Unit(benchmark::kMillisecond)->Iterations(500);

// Shift+F1 as the cashier feels it: the top-up screen built, shown, its catalogue in and the day's
// operations to confirm listed, drawn once.
void topupScreenOpened(benchmark::State &state)
{
    ServicesBenchShop &shop = keptForTheRun<ServicesBenchShop>();
    QtTimerFactory timers;
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto screen =
            std::make_unique<TopupScreen>(ServicesScreenInputs{.service = shop.session->service(),
                                                               .timers = timers,
                                                               .currencies = shop.currencies,
                                                               .businessName = QStringLiteral("Abarrotes"),
                                                               .onClose = [] {}});
        screen->resize(1280, 800);
        screen->show();
        // Loading finishes through the event loop, so it has to be turned here; grabbing earlier
        // would time a screen still without its catalogue.
        while (screen->logic().isLoading()) {
            QApplication::processEvents();
        }
        // Renders the widget into a pixmap before returning, which puts the drawing inside the
        // sample instead of leaving it to a later paint event.
        screen->grab();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Tearing the screen down stays out of the library's time as well as the sample. The event
        // loop is turned once more so that events left over from this screen do not fall into the
        // next iteration.
        state.PauseTiming();
        screen.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // With 50 samples these are indexes 24 and 48, so p99 is the second slowest opening.
    state.counters["p50_ms"] = servicesPercentile(millis, 0.5);
    state.counters["p99_ms"] = servicesPercentile(millis, 0.99);
}
BENCHMARK(topupScreenOpened)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
