/*
 * Checks that an event leaves the same mark in a register's stores whether the register recorded
 * it or pulled it from another one. A table of rows pairs an event type with a way to record it
 * and a way to read the result as text; the first test records on one register, hands the unsent
 * events to the other and compares the two texts. The second test walks the event types and wants
 * a row or a pinned store list for any type projected when pulled. Rows build on earlier ones, so
 * their order counts.
 */
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/events/event_log.h"
#include "data/events/event_projections.h"
#include "data/events/event_store_sqlite.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/cash/cash_rounding.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/kit.h"
#include "domain/catalog/product.h"
#include "domain/catalog/promotion.h"
#include "domain/suppliers/supplier.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>

namespace {

// Two registers of one branch: what `there` records through its stores is pulled into `here`.
struct ProjectionRoutesFixture : ::testing::Test
{
    ProjectionRoutesFixture()
        : ids(clock, random)
    {
    }

    // Both registers use the same file name, so they must be given different folders; otherwise
    // they would share one database and the pull would prove nothing.
    std::unique_ptr<Register> openRegister(const QTemporaryDir &folder, const QString &registerId,
                                           const QString &prefix)
    {
        const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), registerId,
                                QStringLiteral("user"), prefix};
        return Register::open(folder.filePath(QStringLiteral("caja.db")),
                              std::make_unique<NoServerSyncClient>(), identity,
                              RegisterContext{clock, ids, currencies, random});
    }

    // Every event `there` has not sent yet, through `here`'s table as the pull hands them over;
    // they count as sent afterwards, so each is pulled once.
    static void pullNewEventsInto(Register &here, Register &there)
    {
        const EventProjections &projections = here.projectionsForPull();
        QStringList pulled;
        for (const Event &event : there.events().unsent()) {
            projections.project(event, EventOrigin::pulled);
            pulled.append(event.id());
        }
        // The ids are marked after the loop, so a projection that throws leaves the whole batch
        // unsent. Without the mark the next row's pull would hand over the earlier events again.
        there.events().markSent(pulled);
    }

    QTemporaryDir hereDir;
    QTemporaryDir thereDir;
    // Declared ahead of ids, which is built from clock and random. Both registers borrow this one
    // clock and generator, so they share a single source of time and ids.
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
};

// Records the product event and applies it to the catalogue in the same call. The projection
// borrows the catalogue by reference, which holds because record has run it by the time it
// returns.
void recordProductAt(Register &reg, const char *productId, const char *code)
{
    CatalogSqlite &catalog = reg.catalog();
    reg.record(EventType::productSaved,
               Json{{"productId", productId},
                    {"code", code},
                    {"description", std::string("Producto ") + code},
                    {"price", 1000},
                    {"cost", 600}},
               [&catalog](const Event &event) { catalog.applyProductEvent(event); });
}

// One text carries both name and balance, so the same reader notices a new supplier and a later
// payment, which changes the balance alone.
QString supplierLines(Register &reg)
{
    QStringList lines;
    for (const Supplier &supplier : reg.suppliers().list()) {
        lines.append(supplier.name + QStringLiteral(" debe ") + QString::number(supplier.balance));
    }
    return lines.join(QLatin1Char('|'));
}

// A row of the table: the type it covers, and two functions that work on the register they are
// given, so that the reader can be run on the sender and the receiver alike.
struct RoutedType
{
    EventType type;
    // Records through the store's own road, as a screen of `reg` does.
    std::function<void(Register &reg)> record;
    // What the store shows of it.
    std::function<QString(Register &reg)> read;
};

// Each store-kept type recorded here and the same event pulled into another register leave the
// store the same; a store-kept type with no row here fails, so that a new route brings its check.
std::vector<RoutedType> routedTypes()
{
    // State builds up across rows, so later ones lean on earlier ones: the branch price and the
    // kit name p1, the payment and the purchase order name s1.
    return {
        {EventType::productSaved, [](Register &reg) { recordProductAt(reg, "p1", "7501"); },
         [](Register &reg) {
             const std::optional<Product> product = reg.catalog().findById(QStringLiteral("p1"));
             return product ? product->description + QLatin1Char(' ') + QString::number(product->price)
                            : QString();
         }},
        {EventType::productBranchPrice,
         [](Register &reg) {
             CatalogSqlite &catalog = reg.catalog();
             // The price moves from the 1000 of the first row to 1250; an equal price would leave
             // the text unchanged and fail the check for a visible effect.
             reg.record(EventType::productBranchPrice, Json{{"productId", "p1"}, {"price", 1250}},
                        [&catalog](const Event &event) { catalog.applyBranchPriceEvent(event); });
         },
         [](Register &reg) {
             const std::optional<Product> product = reg.catalog().findById(QStringLiteral("p1"));
             return product ? QString::number(product->price) : QString();
         }},
        {EventType::supplierSaved,
         [](Register &reg) {
             Supplier supplier;
             supplier.id = QStringLiteral("s1");
             supplier.name = QStringLiteral("Dulces del Norte");
             reg.suppliers().save(supplier);
         },
         supplierLines},
        {EventType::supplierPayment,
         [](Register &reg) {
             reg.suppliers().pay(5000, QStringLiteral("s1"), SupplierPaymentMethod::transfer,
                                 QStringLiteral("ref"), std::nullopt);
         },
         supplierLines},
        {EventType::purchaseOrderSaved,
         [](Register &reg) {
             reg.purchaseOrders().create(
                 QStringLiteral("s1"),
                 {SupplierDeliveryLine{QStringLiteral("p1"), QStringLiteral("Chicle"), 6, 150, {}, {}}});
         },
         [](Register &reg) {
             QStringList orders;
             for (const PurchaseOrder &order : reg.purchaseOrders().list()) {
                 // The order number comes out of create on the sending register. Having it in the
                 // text makes the receiver show that same number, not one counted from its own
                 // orders.
                 orders.append(order.number + QLatin1Char(' ') + order.supplierId);
             }
             return orders.join(QLatin1Char('|'));
         }},
        {EventType::promotionSaved,
         [](Register &reg) {
             Promotion promotion;
             promotion.id = QStringLiteral("promo-1");
             promotion.productId = QStringLiteral("p1");
             promotion.quantity = 3;
             promotion.price = 2500;
             reg.promotions().save(promotion);
         },
         [](Register &reg) {
             QStringList promotions;
             for (const Promotion &promotion : reg.promotions().all()) {
                 promotions.append(promotion.id + QLatin1Char(' ') + QString::number(promotion.price));
             }
             return promotions.join(QLatin1Char('|'));
         }},
        {EventType::pricingSettingsSaved,
         [](Register &reg) { reg.promotions().saveRounding(CashRounding::peso); },
         [](Register &reg) { return toKey(reg.promotions().readRounding()); }},
        {EventType::departmentSaved,
         [](Register &reg) { reg.settings().addDepartment(QStringLiteral("Dulcería"), 30); },
         [](Register &reg) { return reg.departmentNames().join(QLatin1Char('|')); }},
        {EventType::kitSaved,
         [](Register &reg) {
             // The kit needs a second product, so this row sends two events, a product save and a
             // kit save, and the pull carries both.
             recordProductAt(reg, "p2", "7502");
             reg.kitService().save(Kit{QStringLiteral("p2"), {KitComponent{QStringLiteral("p1"), 2}}, true});
         },
         [](Register &reg) {
             QStringList kits;
             for (const Kit &kit : reg.kits().list()) {
                 // The size counts component entries and not their units: one entry of quantity 2
                 // reads as "p2 de 1".
                 kits.append(kit.productId + QStringLiteral(" de ") + QString::number(kit.components.size()));
             }
             return kits.join(QLatin1Char('|'));
         }},
        {EventType::cashierSaved,
         [](Register &reg) {
             // The creation is an asynchronous task; waiting for it ensures that the event is in
             // the log before the pull looks for unsent ones.
             waitForTask(reg.cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"),
                                               QStringLiteral("Ruiz")));
         },
         [](Register &reg) {
             QStringList people;
             for (const Cashier &cashier : reg.cashiers().list()) {
                 people.append(cashier.givenNames.value_or(QString()) + QLatin1Char(' ')
                               + cashier.surnames.value_or(QString()));
             }
             return people.join(QLatin1Char('|'));
         }},
    };
}

} // namespace

TEST_F(ProjectionRoutesFixture, eachStoreKeptTypeLeavesTheStoreTheSameRecordedHereOrPulled)
{
    auto here = openRegister(hereDir, QStringLiteral("register-1"), QStringLiteral("A1"));
    auto there = openRegister(thereDir, QStringLiteral("register-2"), QStringLiteral("B1"));
    const std::vector<RoutedType> rows = routedTypes();

    for (const RoutedType &row : rows) {
        SCOPED_TRACE(eventTypeKey(row.type).toStdString());
        // When the earlier rows have passed, both registers are equal, so this text also stands
        // for what the sender showed before recording.
        const QString before = row.read(*here);
        row.record(*there);
        pullNewEventsInto(*here, *there);
        // Guards against an empty success: if the recording changed nothing visible, the
        // comparison below would hold without any event having travelled.
        EXPECT_NE(row.read(*there), before);
        EXPECT_EQ(row.read(*here), row.read(*there));
    }
}

// A type a store projects when pulled is either in the table above or pinned here with the stores
// it reaches, in the order they run: the sale family is projected here by the sale recording's own
// steps (customer credit, then stock), pulled by the same stores in the same order and then by the
// history; the others are checked by their stores' own tests.
TEST_F(ProjectionRoutesFixture, everyTypeAStoreProjectsWhenPulledIsCheckedBothWaysOrPinned)
{
    auto reg = openRegister(hereDir, QStringLiteral("register-1"), QStringLiteral("A1"));
    const EventProjections &projections = reg->projectionsForPull();
    // Exact lists, order included: a recorded sale reaches customers, then stock, then
    // intelligence, while a refund stops at stock.
    const std::map<EventType, QStringList> pinnedRoutes{
        {EventType::saleRecorded,
         {QStringLiteral("customers"), QStringLiteral("stock"), QStringLiteral("intelligence")}},
        {EventType::saleVoided,
         {QStringLiteral("customers"), QStringLiteral("stock"), QStringLiteral("intelligence")}},
        {EventType::saleRefunded, {QStringLiteral("customers"), QStringLiteral("stock")}},
        {EventType::inventoryMovement, {QStringLiteral("stock")}},
        {EventType::shiftClosed, {QStringLiteral("intelligence")}},
        {EventType::customerSaved, {QStringLiteral("customers")}},
        {EventType::creditPayment, {QStringLiteral("customers")}},
        {EventType::supplierDelivery, {QStringLiteral("suppliers"), QStringLiteral("intelligence")}},
        {EventType::siDecision, {QStringLiteral("siDecisions")}},
        {EventType::businessSettingsSaved, {QStringLiteral("settings")}},
    };
    QList<EventType> checked;
    for (const RoutedType &row : routedTypes()) {
        checked.append(row.type);
    }

    for (EventType type : allEventTypes()) {
        SCOPED_TRACE(eventTypeKey(type).toStdString());
        const QStringList pulled = projections.storesOf(type, EventOrigin::pulled);
        // A pinned type is compared with its list even when no store projects it, so a route that
        // disappears fails here too.
        if (const auto found = pinnedRoutes.find(type); found != pinnedRoutes.end()) {
            EXPECT_EQ(pulled, found->second);
        } else if (!pulled.isEmpty()) {
            // A type with neither a pin nor a projecting store passes silently; one that gains a
            // store fails until it has a row or a pin, and the message names the stores.
            EXPECT_TRUE(checked.contains(type))
                << "sin fila en routedTypes: " << pulled.join(u',').toStdString();
        }
        // The history only marks recorded events; no other store is projected twice for one.
        const QStringList recorded = projections.storesOf(type, EventOrigin::recorded);
        EXPECT_TRUE(recorded.isEmpty() || recorded == QStringList{QStringLiteral("intelligence")});
    }
}
