#include "data/backup/backup_service.h"
#include "data/backup/restore_service.h"
#include "data/cash/cash_movement_book.h"
#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/summary_catch_up.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_log.h"
#include "data/events/event_projections.h"
#include "data/history/sale_history_repository.h"
#include "data/identity/credentials_repository.h"
#include "data/kits/kit_service.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/refunds/shift_cash_hooks.h"
#include "data/refunds/stock_sqlite_returns.h"
#include "data/sales/sale_recorder.h"
#include "data/services_sale/http_services_api.h"
#include "data/services_sale/service_operation_store.h"
#include "data/services_sale/services_sale_service.h"
#include "data/shifts/shift_recorder.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/opportunistic_synchronizer.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_client_http.h"
#include "data/sync/sync_server_address.h"
#include "domain/base/errors.h"
#include "domain/catalog/kit.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/fake_services_server.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_test_register.h"
#include "support/ticking_clock.h"
#include "support/wait_for_task.h"

#include <QFile>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// The ledgers a register keeps, as rows to compare; identifiers the stores draw at random are left
// out. A drawer movement is named by its event, so its id and its journal entries are compared whole.
const char *const ledgerQueries[][2] = {
    {"stock", "SELECT product_id, quantity FROM stock ORDER BY product_id"},
    {"stock_movements",
     "SELECT product_id, type, quantity, delta, balance, unit_cost, reference, user_name, occurred_at,"
     " event_id FROM stock_movements ORDER BY occurred_at, product_id, type, delta"},
    {"stock_costs", "SELECT * FROM stock_costs ORDER BY product_id"},
    {"stock_applied_events", "SELECT event_id, type, moves FROM stock_applied_events ORDER BY event_id"},
    {"cash_journal", "SELECT shift_id, kind, ref, amount, at FROM cash_journal ORDER BY id"},
    {"cash_movements",
     "SELECT id, shift_id, type, amount, currency, reason, counterparty, occurred_at,"
     " event_id, cancelled_at, cancel_event_id FROM cash_movements ORDER BY occurred_at, amount"},
    {"shifts", "SELECT * FROM shifts ORDER BY opened_at"},
    {"shift_exchange_rates", "SELECT * FROM shift_exchange_rates ORDER BY shift_id, currency"},
    {"drawer_balance", "SELECT currency, amount, updated_at, by_name FROM drawer_balance ORDER BY currency"},
    {"customer_balances", "SELECT customer_id, SUM(amount) FROM customer_movements GROUP BY customer_id"},
    {"customer_purchases", "SELECT event_id, customer_id, receipt_number, total, credit, occurred_at"
                           " FROM customer_purchases ORDER BY event_id"},
    {"credit_allocations", "SELECT * FROM credit_allocations ORDER BY payment_event_id, sale_event_id"},
    {"customer_movements", "SELECT event_id, customer_id, kind, amount, reference, occurred_at"
                           " FROM customer_movements ORDER BY occurred_at, event_id, kind"},
    {"receipt_counter", "SELECT prefix, sequence FROM receipt_counter ORDER BY prefix"},
    {"sequence_counter", "SELECT value FROM sequence_counter"},
};

using LedgerRows = std::vector<std::string>;

// A ledger the database does not have reads as one row that says so.
LedgerRows ledgerRowsOf(SQLite::Database &db, const char *sql)
{
    LedgerRows rows;
    try {
        SQLite::Statement query(db, sql);
        while (query.executeStep()) {
            std::string row;
            for (int column = 0; column < query.getColumnCount(); ++column) {
                row += (column > 0 ? "|" : "")
                       + (query.getColumn(column).isNull() ? std::string("NULL")
                                                           : query.getColumn(column).getString());
            }
            rows.push_back(std::move(row));
        }
    } catch (const SQLite::Exception &error) {
        rows.assign(1, std::string("(") + error.what() + ")");
    }
    return rows;
}

std::map<std::string, LedgerRows> ledgersOf(SQLite::Database &db)
{
    std::map<std::string, LedgerRows> ledgers;
    for (const auto &[table, sql] : ledgerQueries) {
        ledgers[table] = ledgerRowsOf(db, sql);
    }
    return ledgers;
}

void expectSameLedgers(const std::map<std::string, LedgerRows> &expected,
                       const std::map<std::string, LedgerRows> &actual)
{
    for (const auto &[table, rows] : expected) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(rows.empty() && table != "drawer_balance");
        EXPECT_EQ(actual.at(table), rows);
    }
}

Payment dayTender(const char *method, qint64 amount)
{
    Payment payment;
    payment.method = QString::fromLatin1(method);
    payment.amount = amount;
    return payment;
}

// Top-ups sold at a register's counter through a local services server that approves at once.
struct ServiceCounter
{
    explicit ServiceCounter(SaleTestRegister &shop)
        : api(SyncServerAddress::parse(server.base()), QStringLiteral("secreto"), timers)
        , store(shop.reg->database().connection(), shop.clock)
        , cash(shop.reg->cashMovements(), shop.reg->recorder())
        , service(ServicesSaleParts{
              .api = api,
              .store = store,
              .cash = cash,
              .record = shop.reg->recorder(),
              .together =
                  [&shop](const std::function<void()> &work) { shop.reg->eventLog().recordTogether(work); },
              .currentShift = [&shop]() -> std::optional<QString> {
                  if (const std::optional<Shift> shift = shop.reg->shifts().currentOpen()) {
                      return shift->id;
                  }
                  return std::nullopt;
              },
              .shiftsInUse =
                  [&shop] { return shop.reg->settings().read().value_or(BusinessSettings{}).shiftsEnabled; },
              .clock = shop.clock,
              .random = random,
          })
    {
    }

    void sellTopUp(const char *phone)
    {
        ServiceProduct product;
        product.code = QStringLiteral("TELCEL100");
        product.kind = ServiceKind::topup;
        product.carrier = QStringLiteral("Telcel");
        product.name = QStringLiteral("Telcel $100");
        product.amount = 10000;
        const ServiceOperation sold = waitForTask(service.request(product, QString::fromLatin1(phone)));
        ASSERT_EQ(sold.status, OperationStatus::approved);
    }

    FakeServicesServer server;
    FakeTimerFactory timers;
    SecureRandomSource random;
    HttpServicesApi api;
    ServiceOperationStore store;
    CashMovementBook cash;
    ServicesSaleService service;
};

// A register's working day, recorded by the register's own recorders at the times a clock gives:
// stock received and a count corrected by hand, a shift with cash, weight, kit and credit sales, a
// refund of a kit, a void, a credit payment, drawer movements with one cancelled, a phone top-up, a supplier
// paid from the drawer, a dollar rate typed after the opening, a close short of cash, then a second shift
// opened with dollars at the day's rate.
struct ShopDay
{
    explicit ShopDay(SaleTestRegister &shop)
        : shop(shop)
    {
    }

    void at(const char *time)
    {
        shop.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T%1:00.000Z").arg(QLatin1String(time)))
                           .plusMicros(pastTheMinute));
    }

    void catalogue()
    {
        at("07:00");
        bar = shop.addProduct(QStringLiteral("p-barra"), QStringLiteral("Barra de cereal"), 1500, 800, 0);
        box = shop.addProduct(QStringLiteral("p-caja"), QStringLiteral("Caja de regalo"), 500, 200, 0);
        kit = shop.addProduct(QStringLiteral("p-kit"), QStringLiteral("Kit de regalo"), 3000, 0, 0);
        cheese =
            shop.addProduct(QStringLiteral("p-queso"), QStringLiteral("Queso fresco"), 16000, 9000, 0, "kg");
        milk = shop.addProduct(QStringLiteral("p-leche"), QStringLiteral("Leche 1 L"), 2500, 1800, 0);
        shop.reg->kitService().save(Kit{kit.id, {{bar.id, 2}, {box.id, 1}}, true});
        customerId = shop.reg->customerService()
                         .save(CustomerDraft{
                             std::nullopt, QStringLiteral("Rosa"), QStringLiteral("Mejía"), {}, {}, 100000})
                         .id;
    }

    // Stock received as the stock screen records it: the movement and its event in one unit.
    void receive(const Product &product, double quantity, qint64 unitCost)
    {
        MovementDetails details;
        details.unitCost = unitCost;
        details.reason = InventoryReason::purchase;
        recordMovement(product, InventoryMovementType::inbound, quantity, details);
    }

    // A count corrected at the stock screen, which names who corrected it: the open shift's cashier.
    void correctCount(const Product &product, double quantity)
    {
        MovementDetails details;
        details.reason = InventoryReason::physicalCount;
        details.by = shop.reg->shifts().currentOpen()->cashierName;
        recordMovement(product, InventoryMovementType::adjustment, quantity, details);
    }

    void recordMovement(const Product &product, InventoryMovementType type, double quantity,
                        const MovementDetails &details)
    {
        StockSqlite &stock = shop.reg->stock();
        shop.reg->eventLog().recordTogether([&] {
            const InventoryMovement movement = stock.record(product.id, type, quantity, details);
            shop.reg->record(
                EventType::inventoryMovement, StockSqlite::payloadFor(movement),
                [&stock, &movement](const Event &event) { stock.attachEvent(movement.id, event.id()); });
        });
    }

    ShiftRecorder shifts()
    {
        Register &reg = *shop.reg;
        return ShiftRecorder(ShiftStores{reg.eventLog(), reg.recorder(), reg.shifts(), reg.cashMovements(),
                                         reg.currencies(), reg.drawer(), reg.currencyCatalog()});
    }

    Event sell(std::vector<std::pair<const Product *, double>> lines, std::vector<Payment> payments,
               qint64 change = 0, bool onCredit = false)
    {
        Cart cart;
        for (const auto &[product, quantity] : lines) {
            cart.add(*product, quantity);
        }
        if (onCredit) {
            cart.setCustomerId(customerId);
        }
        return SaleRecorder(saleRecorderStoresOf(*shop.reg), nullptr)
            .record(SaleToRecord{&cart, std::move(payments), change, shop.owner, shiftId, nullptr, {}})
            .event;
    }

    // The sale history as the register's screens bind it.
    std::unique_ptr<SaleHistoryRepository> history()
    {
        Register &reg = *shop.reg;
        returns = std::make_unique<StockSqliteReturns>(reg.stock(), reg.database().connection());
        SaleHistoryHooks hooks;
        bindShiftOpenAtEachReversal(hooks, reg.shifts(), reg.cashMovements(), reg.recorder());
        hooks.customerEvents = [&reg](const Event &event) { reg.customers().applyEvent(event); };
        return std::make_unique<SaleHistoryRepository>(reg.database(), reg.recorder(), returns.get(),
                                                       reg.currencyCatalog().primary().code,
                                                       std::move(hooks));
    }

    // A count of the drawer holding `cents` in the largest bills and coins.
    ShiftToClose closing(qint64 cents, qint64 floatLeft)
    {
        DrawerCount drawer(shop.reg->currencies().readCurrencies().primary, 0);
        std::vector<Denomination> denominations = drawer.currency().denominations;
        std::sort(denominations.begin(), denominations.end(),
                  [](const Denomination &a, const Denomination &b) { return a.value > b.value; });
        for (const Denomination &denomination : denominations) {
            if (cents >= denomination.value) {
                drawer.setPieces(denomination, cents / denomination.value);
                cents %= denomination.value;
            }
        }
        return ShiftToClose{{drawer}, QStringLiteral("Corte"), floatLeft, {}};
    }

    void close(qint64 shortBy, qint64 floatLeft, std::vector<std::pair<QString, qint64>> leftInDrawer = {})
    {
        const std::optional<Shift> open = shop.reg->shifts().currentOpen();
        const qint64 expected = shop.reg->shifts().expectedForClose(open->id);
        ShiftToClose counted = closing(expected - shortBy, floatLeft);
        counted.leftInDrawer = std::move(leftInDrawer);
        shifts().close(*open, counted, shop.owner);
    }

    // Everything up to the second shift's opening.
    void firstShift()
    {
        morning();
        secondOpening();
    }

    // Everything up to the first shift's close.
    void morning()
    {
        catalogue();
        at("07:30");
        for (const Product *product : {&bar, &box, &cheese, &milk}) {
            receive(*product, 20, product->cost + 100);
        }
        at("08:00");
        shiftId = shifts().open(shop.owner, 50000, {}).id;
        // Dollars taken from mid-morning on: the rates screen asks for the day's rate, as the
        // shell stores it.
        at("08:05");
        shop.reg->currencies().captureRates(shiftId, {ExchangeRate{QStringLiteral("USD"), 1740}});
        at("08:10");
        sell({{&kit, 2}, {&cheese, 0.75}, {&milk, 1}}, {dayTender("cash", 25000)}, 4500);
        at("08:20");
        sell({{&milk, 3}}, {dayTender("cash", 7500)});
        at("08:30");
        const Event onCredit =
            sell({{&bar, 1}, {&milk, 2}}, {dayTender("credit", 4000), dayTender("cash", 2500)}, 0, true);
        at("08:40");
        const Event kitSale = sell({{&kit, 1}, {&bar, 1}}, {dayTender("cash", 4500)});
        at("08:50");
        const Event toVoid = sell({{&milk, 1}, {&kit, 1}}, {dayTender("cash", 5500)});
        std::unique_ptr<SaleHistoryRepository> sales = history();
        at("09:00");
        sales->refund(*sales->byId(kitSale.id()), {RefundLine{kit.id, 1, 0}}, QStringLiteral("No lo quiso"));
        at("09:10");
        sales->voidSale(*sales->byId(toVoid.id()), shop.owner.id, shop.owner.name, QStringLiteral("Error"));
        at("09:20");
        shop.reg->customerService().registerPayment(customerId, 1000, CreditPaymentMethod::cash, QString(),
                                                    onCredit.id());
        CashMovementBook book(shop.reg->cashMovements(), shop.reg->recorder());
        at("09:30");
        book.record(CashMovementRequest{CashMovementType::deposit, 10000, CashMovementReason::changeFund,
                                        QString(), QStringLiteral("Banco")},
                    shiftId);
        at("09:40");
        const CashMovement spent = book.record(
            CashMovementRequest{CashMovementType::withdrawal, 5000, CashMovementReason::other, QString(), {}},
            shiftId);
        at("09:50");
        book.cancel(spent.id);
        at("09:55");
        correctCount(cheese, -0.25);
        if (counter) {
            counter->sellTopUp("5512345678");
        }
        // The milk supplier is paid from the drawer.
        at("09:57");
        Supplier dairy;
        dairy.id = QStringLiteral("s-lacteos");
        dairy.name = QStringLiteral("Lácteos del Valle");
        shop.reg->suppliers().save(dairy);
        shop.reg->suppliers().pay(3000, dairy.id, SupplierPaymentMethod::cash, QString(), shiftId);
        at("10:00");
        close(2001, 30000);
    }

    void secondOpening()
    {
        at("11:00");
        shiftId = shifts().open(shop.owner, 30000, {ForeignFloat{QStringLiteral("USD"), 2000, 1750}}).id;
    }

    // Four sales of the second shift, one paid in dollars, change brought into the drawer, and its close,
    // which leaves the dollars in their drawer.
    void lastSales()
    {
        at("11:10");
        sell({{&milk, 2}}, {dayTender("cash", 5000)});
        at("11:20");
        sell({{&kit, 1}}, {dayTender("cash", 3000)});
        at("11:30");
        sell({{&cheese, 0.5}}, {dayTender("cash", 8000)});
        // Dollars go to their own drawer, as a movement named after the sale.
        at("11:35");
        Payment dollars = dayTender("cash", 3500);
        dollars.currency = QStringLiteral("USD");
        dollars.amountInCurrency = 200;
        dollars.exchangeRate = 1750;
        sell({{&milk, 1}}, {dollars}, 1000);
        at("11:40");
        CashMovementBook(shop.reg->cashMovements(), shop.reg->recorder())
            .record(CashMovementRequest{CashMovementType::deposit, 15650, CashMovementReason::changeFund,
                                        QString(), QStringLiteral("Banco")},
                    shiftId);
        at("12:00");
        close(0, 25000, {{QStringLiteral("MXN"), 25000}, {QStringLiteral("USD"), 2000}});
    }

    SaleTestRegister &shop;
    Product bar;
    Product box;
    Product kit;
    Product cheese;
    Product milk;
    QString customerId;
    QString shiftId;
    std::unique_ptr<StockSqliteReturns> returns;
    ServiceCounter *counter = nullptr;
    // How far past each minute the clock reads when the day's steps happen.
    qint64 pastTheMinute = 0;
};

class OneRoadTest : public ::testing::Test
{
protected:
    OneRoadTest()
    {
        _server.addToken("token-a", "register");
        _server.addToken("token-b", "register-2");
        _server.start();
    }

    // Another register's events reach `into` as its pull applies them.
    static void pull(SaleTestRegister &from, SaleTestRegister &into, std::vector<Event> &pushed)
    {
        const EventProjections &projections = into.reg->projectionsForPull();
        for (const Event &event : from.reg->events().unsent()) {
            if (std::find_if(pushed.begin(), pushed.end(),
                             [&](const Event &seen) { return seen.id() == event.id(); })
                == pushed.end()) {
                pushed.push_back(event);
                projections.project(event, EventOrigin::pulled);
            }
        }
    }

    void push(SaleTestRegister &shop, const char *token)
    {
        SyncClientHttp client(SyncServerAddress::parse(_server.base()), QString::fromLatin1(token), _timers);
        std::vector<Event> unsent = shop.reg->events().unsent();
        while (!unsent.empty()) {
            waitForTask(client.push(unsent));
            QStringList ids;
            for (const Event &event : unsent) {
                ids << event.id();
            }
            shop.reg->events().markSent(ids);
            unsent = shop.reg->events().unsent();
        }
    }

    QString rebuild(const QString &name)
    {
        const QString path = _after.dir.filePath(name);
        const CloudRecoveryTarget target{_server.base(), _a.identity, QStringLiteral("token-a")};
        waitForTask(target.recovery(_timers, ReplayTools{_after.clock, _after.ids, _hasher})
                        .rebuildInto(path, {}, &_a.reg->database().connection()));
        return path;
    }

    BackupService backupsOfA()
    {
        return BackupService(_a.reg->database().connection(), _a.dir.filePath(QStringLiteral("respaldos")),
                             QByteArray(32, '\x21'), _a.clock);
    }

    // Register A's day, with a backup taken before its last sales.
    BackupInfo dayBackedUpBeforeTheLastSales(ShopDay &day)
    {
        day.firstShift();
        BackupService backups = backupsOfA();
        const BackupInfo backup = waitForTask(backups.create(BackupReason::manual));
        day.lastSales();
        return backup;
    }

    // The backup restored over register A, whose services nothing runs.
    void restoreA(const BackupInfo &backup)
    {
        BackupService backups = backupsOfA();
        struct NoPause final : RestorePause
        {
            void pause() override {}
            void resume() override {}
        } pause;
        BackupRestore restore(backups, _a.clock, ReplayTools{_a.clock, _a.ids, _hasher}, pause);
        waitForTask(restore.restore(waitForTask(restore.inspect(backup.file))));
    }

    // A register pushes two deliveries its last backup never saw, then loses its disk and comes
    // back from that backup, numbering past a margin. Returns the last number the server holds.
    qint64 restoreOverALostDatabase(ShopDay &day)
    {
        day.catalogue();
        CredentialsRepository(_a.reg->database().connection())
            .save(Credentials{QStringLiteral("token-a"), _a.identity, QStringLiteral("0")});
        const QString folder = _a.dir.filePath(QStringLiteral("respaldos"));
        const QByteArray key(32, '\x21');
        BackupService backups(_a.reg->database().connection(), folder, key, _a.clock);
        const BackupInfo backup = waitForTask(backups.create(BackupReason::manual));
        day.at("07:30");
        day.receive(day.milk, 20, 1900);
        day.receive(day.bar, 10, 900);
        push(_a, "token-a");
        const qint64 lastOnServer = _a.scalar("SELECT MAX(sequence) FROM events");

        _a.reg->close();
        _a.reg.reset();
        const QString path = _a.dir.filePath(QStringLiteral("caja.db"));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1String(suffix));
        }
        const RestoreReport report = waitForTask(
            BackupRestore::recoverDatabaseFile(backup.file, path, key, folder, {}, QStringLiteral("org"),
                                               _a.clock, ReplayTools{_a.clock, _a.ids, _hasher}));
        EXPECT_TRUE(report.liveUnreadable);
        _a.open();
        return lastOnServer;
    }

    // The register's own sync, two cycles of push then pull.
    void syncTwice()
    {
        SyncClientHttp client(SyncServerAddress::parse(_server.base()), QStringLiteral("token-a"), _timers);
        PushSynchronizer queue(client, _a.reg->eventLog(), _a.clock);
        CredentialsRepository credentials(_a.reg->database().connection());
        PullHooks hooks;
        hooks.serverProgress = [this](const Json &progress) { _a.reg->applyServerProgress(progress); };
        PullSynchronizer pull(client, _a.reg->database(), credentials, _a.clock, hooks);
        OpportunisticSynchronizer sync(pull, queue, _a.reg->events(), _timers, _a.random);
        waitForTask(sync.syncNow());
        waitForTask(sync.syncNow());
    }

    // With nothing left of the register, the server's log of it rebuilds whole, with the deliveries
    // the lost disk held and the backup never saw.
    void expectWholeOnServer(qint64 events)
    {
        const QString rebuilt = _after.dir.filePath(QStringLiteral("de-la-nube.db"));
        const CloudRecoveryTarget target{_server.base(), _a.identity, QStringLiteral("token-a")};
        const CloudRecoveryReport recovered =
            waitForTask(target.recovery(_timers, ReplayTools{_after.clock, _after.ids, _hasher})
                            .rebuildInto(rebuilt, {}, nullptr));
        EXPECT_EQ(recovered.events, events);
        SQLite::Database once(rebuilt.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(ledgerRowsOf(once, ledgerQueries[0][1]), (LedgerRows{"p-barra|10.0", "p-leche|25.0"}));
    }

    // Each register pushes what it recorded and pulls what the other pushed, as the day goes: the
    // server's log interleaves them as this register met them. The other register of the branch
    // sells from the same shelves in a shift of its own and voids one of its sales.
    void branchDay(ShopDay &day)
    {
        day.firstShift();
        std::vector<Event> aSeenByB;
        std::vector<Event> bSeenByA;
        pull(_a, _b, aSeenByB);
        push(_a, "token-a");
        _b.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T10:30:00.000Z")));
        ShopDay other(_b);
        other.bar = day.bar;
        other.milk = day.milk;
        other.kit = day.kit;
        other.shiftId = other.shifts().open(_b.owner, 10000, {}).id;
        other.sell({{&other.bar, 2}, {&other.kit, 1}}, {dayTender("cash", 6000)});
        other.sell({{&other.milk, 4}}, {dayTender("cash", 10000)});
        _b.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T10:40:00.000Z")));
        const Event mistaken = other.sell({{&other.milk, 1}}, {dayTender("cash", 2500)});
        std::unique_ptr<SaleHistoryRepository> sales = other.history();
        sales->voidSale(*sales->byId(mistaken.id()), _b.owner.id, _b.owner.name, QStringLiteral("Error"));
        pull(_b, _a, bSeenByA);
        push(_b, "token-b");
        day.lastSales();
        pull(_a, _b, aSeenByB);
        push(_a, "token-a");
    }

    FakeSyncServer _server;
    FakeTimerFactory _timers;
    SaleTestRegister _a;
    SaleTestRegister _b{QStringLiteral("register-2"), QStringLiteral("B")};
    SaleTestRegister _after{QStringLiteral("spare"), QStringLiteral("Z")};
    PinHasher _hasher{_after.random, 2};
};

} // namespace

TEST_F(OneRoadTest, aRebuildFromTheServerGivesTheLedgersTheRegisterRecordedAndTheBranchsStock)
{
    ShopDay day(_a);
    ServiceCounter counter(_a);
    day.counter = &counter;
    branchDay(day);

    const std::map<std::string, LedgerRows> live = ledgersOf(_a.reg->database().connection());
    const QString first = rebuild(QStringLiteral("primera.db"));
    const QString second = rebuild(QStringLiteral("segunda.db"));

    SQLite::Database once(first.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Database twice(second.toStdString(), SQLite::OPEN_READONLY);
    expectSameLedgers(live, ledgersOf(once));
    expectSameLedgers(live, ledgersOf(twice));
    EXPECT_EQ(ledgerRowsOf(once, ledgerQueries[0][1]),
              ledgerRowsOf(_b.reg->database().connection(), ledgerQueries[0][1]))
        << "the stock of the register that never lost anything";
}

// What the summaries, the dashboard and the suggestions read of the branch's sales, as rows to
// compare; the history's own row numbers are left out (a rebuild copies this register's sales in
// before the others', where the live register met them in turn).
const char *const historyQueries[][2] = {
    {"si_history", "SELECT id, type, register_id, user_id, occurred_at, payload FROM si_history ORDER BY id"},
    {"sale_summaries", "SELECT * FROM sale_summaries ORDER BY id, source"},
    {"sale_line_summaries", "SELECT * FROM sale_line_summaries ORDER BY 1, 2, 3"},
    {"sale_payment_summaries", "SELECT * FROM sale_payment_summaries ORDER BY 1, 2, 3"},
    {"sale_line_terms", "SELECT sort_time, occurred_at, id, lines FROM sale_line_terms ORDER BY 1, 2, 3"},
    {"sale_product_days", "SELECT * FROM sale_product_days ORDER BY 1, 2, 3"},
    {"sale_cashier_hours", "SELECT * FROM sale_cashier_hours ORDER BY 1, 2, 3"},
    {"panorama_quarter_sums", "SELECT * FROM panorama_quarter_sums ORDER BY 1, 2, 3"},
};

TEST_F(OneRoadTest, aRebuiltRegistersHistoryHoldsTheBranchsOtherSalesAsTheLiveOneDid)
{
    ShopDay day(_a);
    branchDay(day);
    SQLite::Database &live = _a.reg->database().connection();
    catchUpSummaries(live);
    ASSERT_EQ(_a.scalar("SELECT COUNT(*) FROM si_history WHERE register_id = 'register-2'"), 4)
        << "the other register's three sales and its void";

    SQLite::Database rebuilt(rebuild(QStringLiteral("de-la-nube.db")).toStdString(), SQLite::OPEN_READONLY);
    for (const auto &[table, sql] : historyQueries) {
        SCOPED_TRACE(table);
        const LedgerRows rows = ledgerRowsOf(live, sql);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(ledgerRowsOf(rebuilt, sql), rows);
    }
}

// A real clock reads finer than an event keeps its time: the rows the rebuild writes keep the
// times the live register wrote, to the microsecond.
TEST_F(OneRoadTest, rowsRebuiltFromTheServerKeepTheLiveTimesWhateverTheClocksFraction)
{
    ShopDay day(_a);
    day.pastTheMinute = 12'345'678;
    day.firstShift();
    day.lastSales();
    push(_a, "token-a");
    const std::map<std::string, LedgerRows> live = ledgersOf(_a.reg->database().connection());
    SQLite::Database rebuilt(rebuild(QStringLiteral("de-la-nube.db")).toStdString(), SQLite::OPEN_READONLY);
    expectSameLedgers(live, ledgersOf(rebuilt));
}

TEST_F(OneRoadTest, recordingsThatFailedLeaveNoHoleInTheLogSoTheRegisterStillRebuildsFromTheServer)
{
    ShopDay day(_a);
    day.firstShift();
    SQLite::Database &live = _a.reg->database().connection();
    // A store's own write fails after its event was numbered.
    day.at("11:05");
    EXPECT_THROW(_a.reg->record(EventType::productSaved,
                                productPayload(QStringLiteral("p-nuevo"), QStringLiteral("p-nuevo"),
                                               QStringLiteral("Nuevo"), 100, 50),
                                [](const Event &) { throw StateError(QStringLiteral("disco lleno")); }),
                 StateError);
    // A close short of cash whose own event the database refuses: the shortage recorded before it in
    // the same unit goes with it.
    live.exec("CREATE TRIGGER refused BEFORE INSERT ON events WHEN NEW.type = 'shift.closed'"
              " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    day.at("11:06");
    EXPECT_ANY_THROW(day.close(1000, 0));
    live.exec("DROP TRIGGER refused");
    day.lastSales();
    push(_a, "token-a");

    EXPECT_EQ(_a.scalar("SELECT MAX(sequence) FROM events"), _a.scalar("SELECT COUNT(*) FROM events"))
        << "every number the log holds from the first to the last";
    const std::map<std::string, LedgerRows> before = ledgersOf(live);
    SQLite::Database rebuilt(rebuild(QStringLiteral("de-la-nube.db")).toStdString(), SQLite::OPEN_READONLY);
    expectSameLedgers(before, ledgersOf(rebuilt));
}

TEST_F(OneRoadTest, aRestoreOfABackupTakenBeforeTheLastSalesKeepsTheDrawerAndTheLedgersAsTheyAre)
{
    struct NoPause final : RestorePause
    {
        void pause() override {}
        void resume() override {}
    } pause;
    for (const bool betweenShifts : {true, false}) {
        SCOPED_TRACE(betweenShifts ? "a backup between two shifts" : "a backup in the middle of a shift");
        SaleTestRegister shop;
        ShopDay day(shop);
        day.morning();
        if (!betweenShifts) {
            day.secondOpening();
        }
        SQLite::Database &live = shop.reg->database().connection();
        BackupService backups(live, shop.dir.filePath(QStringLiteral("respaldos")), QByteArray(32, '\x21'),
                              shop.clock);
        const BackupInfo backup = waitForTask(backups.create(BackupReason::manual));
        if (betweenShifts) {
            day.secondOpening();
        }
        day.lastSales();
        const std::map<std::string, LedgerRows> before = ledgersOf(live);

        BackupRestore restore(backups, shop.clock, ReplayTools{shop.clock, shop.ids, _hasher}, pause);
        waitForTask(restore.restore(waitForTask(restore.inspect(backup.file))));
        expectSameLedgers(before, ledgersOf(live));

        // The same backup restored again over the restored register changes nothing more.
        shop.clock.advanceSeconds(60);
        waitForTask(restore.restore(waitForTask(restore.inspect(backup.file))));
        expectSameLedgers(before, ledgersOf(live));
    }
}

TEST_F(OneRoadTest, aRestoreOverADatabaseThatCouldNotBeReadLeavesNoHoleInTheServersLogOfTheRegister)
{
    ShopDay day(_a);
    const qint64 lastOnServer = restoreOverALostDatabase(day);
    day.at("09:00");
    day.receive(day.milk, 5, 1900);

    syncTwice();
    EXPECT_EQ(_a.scalar("SELECT COUNT(*) FROM events WHERE sent = 0"), 0);
    EXPECT_EQ(_a.scalar("SELECT MAX(sequence) FROM events"), lastOnServer + 1)
        << "the first event after the restore follows the last the server holds";
    day.at("09:10");
    EXPECT_EQ(_a.reg
                  ->record(EventType::productSaved,
                           productPayload(QStringLiteral("p-nuevo"), QStringLiteral("p-nuevo"),
                                          QStringLiteral("Nuevo"), 100, 50))
                  .sequence(),
              lastOnServer + 2);

    // The disk dies again, with nothing left of it: the server's log of this register is whole.
    expectWholeOnServer(lastOnServer + 1);
}

TEST_F(OneRoadTest, aRebuildFromTheServerBeforeTheRestoresNumbersWereSettledKeepsThemWaitingForIt)
{
    ShopDay day(_a);
    const qint64 lastOnServer = restoreOverALostDatabase(day);
    day.at("09:00");
    day.receive(day.milk, 5, 1900);

    // Rebuilt from the server before any pull said where the register's log stands there.
    const QString rebuilt = rebuild(QStringLiteral("reconstruida.db"));
    _a.reg->close();
    _a.reg.reset();
    const QString path = _a.dir.filePath(QStringLiteral("caja.db"));
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
    ASSERT_TRUE(QFile::copy(rebuilt, path));
    _a.open();
    EXPECT_TRUE(_a.reg->events().pending().empty()) << "the numbers past the margin still wait";

    syncTwice();
    EXPECT_EQ(_a.scalar("SELECT COUNT(*) FROM events WHERE sent = 0"), 0);
    EXPECT_EQ(_a.scalar("SELECT MAX(sequence) FROM events"), lastOnServer + 1);
    expectWholeOnServer(lastOnServer + 1);
}

// A real clock moves between two reads: each fact's rows carry the one time its event holds, so the
// rows a rebuild writes from the events are the rows the register wrote, to the microsecond.
TEST_F(OneRoadTest, rowsRecordedWithAClockThatMovesOnEachReadAreTheRowsTheirEventsRebuild)
{
    TickingClock ticking(_a.clock, 1'234);
    _a.reg->close();
    _a.reg =
        Register::open(_a.dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                       _a.identity, RegisterContext{ticking, _a.ids, _a.currencies, _a.random});
    ShopDay day(_a);
    SQLite::Database &connection = _a.reg->database().connection();
    const BackupInfo backup = dayBackedUpBeforeTheLastSales(day);
    push(_a, "token-a");

    const std::map<std::string, LedgerRows> live = ledgersOf(connection);
    {
        SCOPED_TRACE("rebuilt from the server");
        SQLite::Database rebuilt(rebuild(QStringLiteral("de-la-nube.db")).toStdString(),
                                 SQLite::OPEN_READONLY);
        expectSameLedgers(live, ledgersOf(rebuilt));
    }
    {
        SCOPED_TRACE("restored from a backup before the last sales");
        restoreA(backup);
        expectSameLedgers(live, ledgersOf(_a.reg->database().connection()));
    }
}

// Each shift's cash total is kept as its amounts are posted, not summed again each time: after a
// day of sales, a refund, a void, a credit payment, deposits and withdrawals (one cancelled), an
// opening float and a close short of cash, it is still the sum of the shift's journal on the
// register that recorded the day, on the register that pulled the branch's other sales, after a
// restore that replays the last sales and in a rebuild from the server.
TEST_F(OneRoadTest, eachShiftsCashTotalIsTheSumOfItsJournalOnEveryRoad)
{
    ShopDay day(_a);
    const BackupInfo backup = dayBackedUpBeforeTheLastSales(day);
    std::vector<Event> aSeenByB;
    pull(_a, _b, aSeenByB);
    _b.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T12:30:00.000Z")));
    ShopDay other(_b);
    other.milk = day.milk;
    other.shiftId = other.shifts().open(_b.owner, 10000, {}).id;
    other.sell({{&other.milk, 2}}, {dayTender("cash", 5000)});
    std::vector<Event> bSeenByA;
    pull(_b, _a, bSeenByA);
    push(_a, "token-a");

    // Every shift with its total and its journal's sum; a total apart from its sum shows.
    const char *totals = "SELECT s.id, s.cash_total, (SELECT COALESCE(SUM(j.amount), 0) FROM cash_journal j"
                         " WHERE j.shift_id = s.id) FROM shifts s ORDER BY s.opened_at";
    const auto expectTotalsAreSums = [totals](SQLite::Database &db, std::size_t shifts) {
        const LedgerRows rows = ledgerRowsOf(db, totals);
        EXPECT_EQ(rows.size(), shifts);
        for (const std::string &row : rows) {
            const QStringList columns = QString::fromStdString(row).split(QLatin1Char('|'));
            ASSERT_EQ(columns.size(), 3) << row;
            EXPECT_EQ(columns[1], columns[2]) << row;
        }
    };
    const LedgerRows recorded = ledgerRowsOf(_a.reg->database().connection(), totals);
    {
        SCOPED_TRACE("recorded");
        expectTotalsAreSums(_a.reg->database().connection(), 2);
        expectTotalsAreSums(_b.reg->database().connection(), 1);
    }
    {
        SCOPED_TRACE("rebuilt from the server");
        SQLite::Database rebuilt(rebuild(QStringLiteral("de-la-nube.db")).toStdString(),
                                 SQLite::OPEN_READONLY);
        expectTotalsAreSums(rebuilt, 2);
        EXPECT_EQ(ledgerRowsOf(rebuilt, totals), recorded);
    }
    {
        SCOPED_TRACE("restored from a backup before the last sales");
        restoreA(backup);
        expectTotalsAreSums(_a.reg->database().connection(), 2);
        EXPECT_EQ(ledgerRowsOf(_a.reg->database().connection(), totals), recorded);
    }
}
