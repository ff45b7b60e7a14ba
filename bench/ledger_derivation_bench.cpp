/*
 * Times how long projectLedgers takes to turn a log of 200,000 events, stored in a file database,
 * into stock, shift and drawer rows. ownEventAt derives each event from its number alone, so the
 * log comes out the same on each run and one event can point at another by arithmetic. The
 * catalogue and the log are written in a single transaction, after the migrations and before
 * timing starts. Once the loop is over, the resulting row counts are reported beside the time.
 */
#include "data/database/app_database.h"
#include "data/kits/kit_repository.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "large_register.h"
#include "support/sale_payloads.h"

#include <QString>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <string>

namespace {

// At 192 events a shift, 200,000 events make 1,041 whole shifts (199,872 events) and 128 events of
// one more, so the log ends with a shift still open.
constexpr int ownEvents = 200000;
constexpr int products = 1000;
constexpr int kits = 50;
// One shift's worth of the register's day, repeated: its opening, 150 sales, 5 voids, 5 refunds,
// 10 stock movements (every fifth a transfer in), 10 drawer movements, 10 credit payments, its close.
constexpr int shiftLength = 192;

std::string productId(int n)
{
    // Wraps round the catalogue, so an event number, or a multiple of one, names a product that
    // exists: 1003 gives p3.
    return QStringLiteral("p%1").arg(n % products).toStdString();
}

void addCatalogue(SQLite::Database &db)
{
    SQLite::Statement product(
        db, "INSERT INTO products (id, code, description, normalized_description, price, "
            "cost, updated_at) VALUES (?, ?, ?, ?, 2500, 1500, '2026-01-01T00:00:00.000Z')");
    for (int n = 0; n < products; ++n) {
        product.bind(1, productId(n));
        product.bind(2, "750" + std::to_string(n));
        product.bind(3, "Producto " + std::to_string(n));
        product.bind(4, "producto " + std::to_string(n));
        product.exec();
        product.reset();
    }
    SQLite::Statement kit(db,
                          "INSERT INTO kits (product_id, updated_at) VALUES (?, '2026-01-01T00:00:00.000Z')");
    SQLite::Statement component(
        db, "INSERT INTO kit_components (kit_id, component_id, quantity) VALUES (?, ?, 2)");
    // Kits are p0 to p49 and their components p50 to p99, so no kit is a component of another.
    // Raising `kits` past half of `products` would break that, since productId wraps.
    for (int n = 0; n < kits; ++n) {
        kit.bind(1, productId(n));
        kit.exec();
        kit.reset();
        component.bind(1, productId(n));
        component.bind(2, productId(n + kits));
        component.exec();
        component.reset();
    }
}

// The payload and type of the register's event number `n`.
std::pair<const char *, Json> ownEventAt(int n)
{
    const int shift = n / shiftLength;
    const int step = n % shiftLength;
    const std::string shiftId = QStringLiteral("s%1").arg(shift).toStdString();
    if (step == 0) {
        return {"shift.opened", Json{{"shiftId", shiftId}, {"cashierId", "c1"}, {"openingFloat", 50000}}};
    }
    if (step == shiftLength - 1) {
        return {"shift.closed", Json{{"shiftId", shiftId}, {"countedCash", 90000}}};
    }
    if (step <= 150) {
        const std::string receipt = QStringLiteral("A-%1").arg(n).toStdString();
        Json payload = salePayload(receipt.c_str(),
                                   Json::array({saleLine(productId(n).c_str(), "Uno", 2, 2500),
                                                saleLine(productId(n * 7).c_str(), "Otro", 1, 1200)}),
                                   Json::array({salePayment("cash", 6200)}), 6200);
        payload["shiftId"] = shiftId;
        return {"sale.recorded", payload};
    }
    if (step <= 155) {
        // Twenty events back lands on a sale of the same shift: steps 151 to 155 void steps 131 to
        // 135. The id repeats the formula in addOwnLog, so both must change together; event 151
        // voids 01ledger1000131.
        return {"sale.voided", Json{{"saleEventId", "01ledger" + std::to_string(1000000 + n - 20)}}};
    }
    if (step <= 160) {
        return {"sale.refunded",
                Json{{"lines", Json::array({saleLine(productId(n).c_str(), "Uno", 1, 2500)})},
                     {"cashAmount", 2500}}};
    }
    if (step <= 170) {
        Json movement{{"productId", productId(n)}, {"type", "in"}, {"quantity", 24}, {"unitCost", 1400}};
        // Steps 165 and 170 meet this, two transfers a shift; the event number keeps each
        // reference distinct.
        if (step % 5 == 0) {
            movement["reference"] = "transfer_in:b2:t" + std::to_string(n);
        }
        return {"inventory.movement", movement};
    }
    if (step <= 180) {
        return {
            "register.cash_movement",
            Json{{"shiftId", shiftId}, {"type", step % 2 == 0 ? "deposit" : "withdrawal"}, {"amount", 1000}}};
    }
    return {"credit.payment", Json{{"amount", 3000}, {"method", "cash"}}};
}

void addOwnLog(SQLite::Database &db)
{
    SQLite::Statement event(db,
                            "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
                            "sequence, occurred_at, payload) VALUES (?, ?, 'org', 'branch', 'register', "
                            "'user', ?, ?, ?)");
    for (int n = 0; n < ownEvents; ++n) {
        const auto [type, payload] = ownEventAt(n);
        // Starting at 1000000 keeps the number seven digits long up to 1199999, so the ids sort as
        // text in the order of their sequence.
        event.bind(1, "01ledger" + std::to_string(1000000 + n));
        event.bind(2, type);
        event.bind(3, n + 1);
        // One minute per event, so the whole log covers almost 139 days.
        event.bind(4, Timestamp::parseIso(QStringLiteral("2026-01-01T00:00:00.000Z"))
                          .plusSeconds(static_cast<qint64>(n) * 60)
                          .toIso()
                          .toStdString());
        event.bind(5, payload.dump());
        event.exec();
        event.reset();
    }
}

// The stock, shifts and drawer of 200,000 of the register's own events, derived in one go.
void derivingTheLedgersOfALargeLog(benchmark::State &state)
{
    large_register::application();
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    PinHasher hasher(random, 2);
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SQLite::Database &db = database.connection();
    StockSqlite(db, clock, ids).migrate();
    KitRepository(db).migrate();
    {
        SQLite::Transaction transaction(db);
        addCatalogue(db);
        addOwnLog(db);
        transaction.commit();
    }
    for (auto _ : state) {
        projectLedgers(database, ReplayTools{clock, ids, hasher},
                       Identity{"org", "branch", "register", "user", "A"});
    }
    // Used after the loop, so counting is not timed. COUNT(*) gives one row even for an empty
    // table, so the single step has a column to read.
    const auto count = [&db](const char *sql) {
        SQLite::Statement query(db, sql);
        query.executeStep();
        return static_cast<double>(query.getColumn(0).getInt64());
    };
    state.counters["events"] = ownEvents;
    state.counters["movements"] = count("SELECT COUNT(*) FROM stock_movements");
    state.counters["shifts"] = count("SELECT COUNT(*) FROM shifts");
    state.counters["drawer"] = count("SELECT COUNT(*) FROM cash_movements");
}
// One iteration, because the log is filled once outside the loop and a second pass would start
// from the ledgers the first one left. Real time takes in waits on the disk, which processor time
// leaves out.
BENCHMARK(derivingTheLedgersOfALargeLog)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
