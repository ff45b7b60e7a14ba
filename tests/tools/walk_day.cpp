// A shop's day recorded into an enrolled register's database by the register's own recorders, for
// walking the real register by hand (the program closed meanwhile). "first": the owner Ana Ruiz
// (PIN 4821), four products received into stock, cheese sold by the kilo, a kit of rice and beans,
// the customer Rosa Mejía with $1,000.00 of credit, a shift opened with $500.00, eight sales (kits,
// 0.750 kg of cheese, one partly on credit), a refund of beans and one of a kit, a void, a credit
// payment, a deposit and a withdrawal cancelled, the shift closed $20.01 short with $300.00 left.
// "second": a shift (the open one, or a new one) with two sales and a withdrawal, closed even.
//
//   lumaro_walk_day CAJA.DB first|second

#include "data/cash/cash_movement_book.h"
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_log.h"
#include "data/history/sale_history_repository.h"
#include "data/identity/credentials_repository.h"
#include "data/kits/kit_service.h"
#include "data/refunds/shift_cash_hooks.h"
#include "data/refunds/stock_sqlite_returns.h"
#include "data/sales/sale_recorder.h"
#include "data/shifts/shift_recorder.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/kit.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/test_events.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>

namespace {

// Amounts here are whole cents, so 11000 is $110.00. The method goes in as Latin-1 text, which
// suits plain keys such as "cash" and "credit".
Payment tender(const char *method, qint64 amount)
{
    Payment payment;
    payment.method = QString::fromLatin1(method);
    payment.amount = amount;
    return payment;
}

Payment cashOf(qint64 amount)
{
    return tender("cash", amount);
}

// Drives one register through a day. The small methods each record one kind of operation, and
// first() and second() string them together. It owns no store: everything is written through the
// register it refers to, which must outlive it.
struct WalkDay
{
    Register &reg;
    // Starts blank and must be set before first() or second() runs, since opening a shift, each
    // sale, the void and the close are recorded under it.
    Cashier owner;

    // Builds a new recorder over the register's own stores on each call, so nothing is kept
    // between calls. To read shifts, the methods go to reg.shifts() instead.
    ShiftRecorder shifts()
    {
        return ShiftRecorder(ShiftStores{reg.eventLog(), reg.recorder(), reg.shifts(), reg.cashMovements(),
                                         reg.currencies(), reg.drawer(), reg.currencyCatalog()});
    }

    // Saves the product, then receives its stock if there is any, each as an event with its own
    // change to the database. The id also serves as the payload's second argument, and the name is
    // read as UTF-8 because some carry accents.
    Product product(const char *id, const char *name, qint64 price, qint64 cost, double received,
                    const char *unit = "unit")
    {
        Json payload = productPayload(QString::fromLatin1(id), QString::fromLatin1(id),
                                      QString::fromUtf8(name), price, cost);
        payload["unit"] = unit;
        reg.record(EventType::productSaved, payload,
                   [this](const Event &event) { reg.catalog().applyProductEvent(event); });
        // The kit comes through here with 0 received: it gets no movement of its own.
        if (received <= 0) {
            return *reg.catalog().findById(QString::fromLatin1(id));
        }
        MovementDetails details;
        details.unitCost = cost;
        details.reason = InventoryReason::purchase;
        StockSqlite &stock = reg.stock();
        // The movement is recorded before its event because the event's payload is built from it.
        // The callback then ties the two by writing the event's id on the movement. It borrows
        // locals of this method, so it is valid only while this call runs.
        const InventoryMovement movement =
            stock.record(QString::fromLatin1(id), InventoryMovementType::inbound, received, details);
        reg.record(EventType::inventoryMovement, StockSqlite::payloadFor(movement),
                   [&stock, &movement](const Event &event) { stock.attachEvent(movement.id, event.id()); });
        // Read again after the movement, so the caller gets the product as the catalog holds it
        // now.
        return *reg.catalog().findById(QString::fromLatin1(id));
    }

    // A sale paid in cash alone. `paid` is what the customer hands over, change included: goods of
    // 9050 paid with 10000 go in as paid 10000, change 950.
    Event sell(const QString &shiftId, const std::vector<std::pair<const Product *, double>> &lines,
               qint64 paid, qint64 change = 0)
    {
        return sellWith(shiftId, lines, {cashOf(paid)}, change, std::nullopt);
    }

    // The payments less the change must come to the cart's total, which the callers work out by
    // hand. The returned event's id is also the id by which first() finds the sale again to refund
    // or void it.
    Event sellWith(const QString &shiftId, const std::vector<std::pair<const Product *, double>> &lines,
                   std::vector<Payment> payments, qint64 change, std::optional<QString> customerId)
    {
        Cart cart;
        for (const auto &[item, quantity] : lines) {
            cart.add(*item, quantity);
        }
        cart.setCustomerId(std::move(customerId));
        // The recorder is handed the cart by address, so the cart has to live until record()
        // returns.
        return SaleRecorder(saleRecorderStoresOf(reg), nullptr)
            .record(SaleToRecord{&cart, std::move(payments), change, owner, shiftId, nullptr, {}})
            .event;
    }

    // Closes the open shift with a drawer counted `shortBy` cents under what the register expects;
    // 0 closes it even. A shift must be open, as the result of currentOpen() is used unchecked.
    void close(qint64 shortBy, qint64 floatLeft)
    {
        const std::optional<Shift> open = reg.shifts().currentOpen();
        qint64 cents = reg.shifts().expectedForClose(open->id) - shortBy;
        DrawerCount drawer(reg.currencies().readCurrencies().primary, 0);
        std::vector<Denomination> denominations = drawer.currency().denominations;
        // The largest value goes first so that each one takes as many pieces as fit and leaves the
        // rest to the smaller ones. With values of 50000, 20000 and 10000, a total of 80000
        // becomes one piece of each.
        std::sort(denominations.begin(), denominations.end(),
                  [](const Denomination &a, const Denomination &b) { return a.value > b.value; });
        for (const Denomination &denomination : denominations) {
            // A value larger than what is left gets no pieces. When two denominations share a
            // value, the first takes them all, as the remainder is then below that value.
            if (cents >= denomination.value) {
                drawer.setPieces(denomination, cents / denomination.value);
                cents %= denomination.value;
            }
        }
        shifts().close(*open, ShiftToClose{{drawer}, QStringLiteral("Corte"), floatLeft, {}}, owner);
    }

    // Order matters: products come before the kit that names them, the shift before its sales, and
    // the refunds, void and cash movements before the close.
    void first()
    {
        const Product rice = product("p-arroz", "Arroz 1 kg", 3250, 2500, 40);
        const Product beans = product("p-frijol", "Frijol 1 kg", 3800, 3000, 30);
        const Product oil = product("p-aceite", "Aceite 1 L", 4500, 3600, 20);
        const Product sugar = product("p-azucar", "Azúcar 1 kg", 2900, 2200, 25);
        const Product cheese = product("p-queso", "Queso fresco", 16000, 9000, 5, "kg");
        // The kit is first a product with its own price and no stock; the next line gives it its
        // contents, one rice and one beans.
        const Product pantry = product("p-despensa", "Despensa básica", 6500, 0, 0);
        reg.kitService().save(Kit{pantry.id, {{rice.id, 1}, {beans.id, 1}}, true});
        const QString rosa =
            reg.customerService()
                .save(CustomerDraft{
                    std::nullopt, QStringLiteral("Rosa"), QStringLiteral("Mejía"), {}, {}, 100000})
                .id;
        const QString shiftId = shifts().open(owner, 50000, {}).id;
        // 2 × 3250 + 4500 = 11000, paid exactly.
        sell(shiftId, {{&rice, 2}, {&oil, 1}}, 11000);
        const Event toRefund = sell(shiftId, {{&beans, 3}}, 11400);
        sell(shiftId, {{&sugar, 2}, {&rice, 1}}, 10000, 950);
        sell(shiftId, {{&oil, 2}}, 9000);
        // 2 × 6500 for the kits plus 0.75 × 16000 for the cheese makes 25000.
        sell(shiftId, {{&pantry, 2}, {&cheese, 0.75}}, 25000);
        // 3800 + 4500 = 8300, split into 5000 on credit and 3300 in cash. The customer is named
        // because the credit is hers.
        const Event onCredit =
            sellWith(shiftId, {{&beans, 1}, {&oil, 1}}, {tender("credit", 5000), cashOf(3300)}, 0, rosa);
        const Event kitToRefund = sell(shiftId, {{&pantry, 1}, {&sugar, 1}}, 10000, 600);
        const Event toVoid = sell(shiftId, {{&oil, 1}}, 4500);
        // The sales repository takes this by address, so it is declared first and outlives it.
        StockSqliteReturns returns(reg.stock(), reg.database().connection());
        SaleHistoryHooks hooks;
        // The hooks are filled in before they are moved into the repository below; after that this
        // object is no longer the one in use.
        bindShiftOpenAtEachReversal(hooks, reg.shifts(), reg.cashMovements(), reg.recorder());
        hooks.customerEvents = [this](const Event &event) { reg.customers().applyEvent(event); };
        SaleHistoryRepository sales(reg.database(), reg.recorder(), &returns,
                                    reg.currencyCatalog().primary().code, std::move(hooks));
        // One of the three beans sold goes back; the sale is read again by its event's id.
        sales.refund(*sales.byId(toRefund.id()), {RefundLine{beans.id, 1, 0}}, QStringLiteral("Venía rota"));
        // Refunded by the kit's own id, not by its contents; the sugar on the same sale stays
        // sold.
        sales.refund(*sales.byId(kitToRefund.id()), {RefundLine{pantry.id, 1, 0}},
                     QStringLiteral("No la quiso"));
        sales.voidSale(*sales.byId(toVoid.id()), owner.id, owner.name, QStringLiteral("Error de captura"));
        // Pays 2000 of the 5000 put on credit, tied to that sale by its event's id.
        reg.customerService().registerPayment(rosa, 2000, CreditPaymentMethod::cash, QString(),
                                              onCredit.id());
        CashMovementBook book(reg.cashMovements(), reg.recorder());
        book.record(CashMovementRequest{CashMovementType::deposit, 15000, CashMovementReason::changeFund,
                                        QString(), QStringLiteral("Banco")},
                    shiftId);
        const CashMovement spent = book.record(
            CashMovementRequest{CashMovementType::withdrawal, 5000, CashMovementReason::other, QString(), {}},
            shiftId);
        book.cancel(spent.id);
        close(2001, 30000);
    }

    // Needs the database first() has filled: the products are looked up by the ids given there and
    // used without a check.
    void second()
    {
        const Product rice = *reg.catalog().findById(QStringLiteral("p-arroz"));
        const Product sugar = *reg.catalog().findById(QStringLiteral("p-azucar"));
        // Signing in at the register may have opened it already.
        const std::optional<Shift> open = reg.shifts().currentOpen();
        // A new shift starts with 30000, the amount first() leaves in the drawer.
        const QString shiftId = open ? open->id : shifts().open(owner, 30000, {}).id;
        // 3250 + 2900 = 6150, and the next sale is 4 × 3250 = 13000, so neither needs change.
        sell(shiftId, {{&rice, 1}, {&sugar, 1}}, 6150);
        sell(shiftId, {{&rice, 4}}, 13000);
        CashMovementBook(reg.cashMovements(), reg.recorder())
            .record(CashMovementRequest{CashMovementType::withdrawal,
                                        2000,
                                        CashMovementReason::other,
                                        {},
                                        QStringLiteral("Garrafón")},
                    shiftId);
        close(0, 30000);
    }
};

} // namespace

// The day recorded; an error of the recorders ends the tool with its message.
int recordDay(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "lumaro_walk_day CAJA.DB first|second\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::string part = argv[2];
    // These four are declared before the register so that they are destroyed after it, however the
    // function ends.
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    CurrencyCatalog currencies;
    std::optional<Identity> identity;
    {
        // The inner block closes this connection before the register opens the same file; only a
        // copy of the identity leaves it.
        AppDatabase database = AppDatabase::open(path);
        if (const std::optional<Credentials> stored = CredentialsRepository(database.connection()).read()) {
            identity = stored->identity;
        }
    }
    if (!identity) {
        std::cerr << "the database holds no enrolled register\n";
        return 1;
    }
    std::unique_ptr<Register> reg = Register::open(path, std::make_unique<NoServerSyncClient>(), *identity,
                                                   RegisterContext{clock, ids, currencies, random});
    WalkDay day{*reg, {}};
    if (part == "first") {
        day.owner = waitForTask(
            reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));
        day.first();
    } else {
        // Finds the cashier that the "first" run created with this PIN, so that run must have come
        // before on the same database.
        day.owner = *waitForTask(reg->cashiers().findByPin(QStringLiteral("4821")));
        day.second();
    }
    // Closed before the success line is printed, so that line means the register has finished with
    // the file.
    reg->close();
    std::cout << "recorded " << part << "\n";
    return 0;
}

int main(int argc, char **argv)
{
    // Catching here turns a recorder's error into a message and exit code 1, and lets the register
    // be destroyed on the way out. Wrong usage returns 2 instead.
    try {
        return recordDay(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "lumaro_walk_day: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "lumaro_walk_day: unknown error\n";
    }
    return 1;
}
