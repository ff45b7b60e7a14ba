#include "data/kits/kit_service.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_shares.h"
#include "data/kits/kit_units.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/events/kit_events.h"
#include "domain/sale/cart.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/test_events.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace {

const Identity kitIdentity{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("register-1"),
                           QStringLiteral("user-1"), QStringLiteral("A1")};

class KitServiceTest : public ::testing::Test
{
protected:
    KitServiceTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _catalog(_database.connection())
        , _kits(_database.connection())
        , _ids(_clock, _random)
        , _service(_kits, _catalog, [this](EventType type, Json payload, const EventProjection &project) {
            return recordEvent(type, std::move(payload), project);
        })
    {
        _kits.migrate();
        for (const char *id : {"K", "J", "A", "B", "C"}) {
            addProduct(QString::fromUtf8(id));
        }
    }

    // Stands in for the outbox: the event and its projection commit together or not at all.
    Event recordEvent(EventType type, Json payload, const EventProjection &project)
    {
        if (_failRecording) {
            throw std::runtime_error("disco lleno");
        }
        _clock.advanceSeconds(1);
        Event event = Event::create(kitIdentity, type, std::move(payload), ++_sequence, _clock, _ids);
        if (project) {
            project(event);
        }
        _recorded.push_back(event);
        return event;
    }

    void addProduct(const QString &id, const Json &extra = Json::object())
    {
        Json payload =
            productPayload(id, QStringLiteral("code-") + id, QStringLiteral("Producto ") + id, 1000, 250);
        payload.update(extra);
        _catalog.applyProductEvent(_events.make(EventType::productSaved, std::move(payload), _clock.now()));
    }

    static Kit kit(const char *productId, std::vector<KitComponent> components)
    {
        return Kit{QString::fromUtf8(productId), std::move(components), true};
    }

    static KitComponent piece(const char *productId, double quantity)
    {
        return {QString::fromUtf8(productId), quantity};
    }

    QTemporaryDir _dir;
    AppDatabase _database;
    CatalogSqlite _catalog;
    KitRepository _kits;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    KitService _service;
    TestEvents _events;
    qint64 _sequence = 0;
    bool _failRecording = false;
    std::vector<Event> _recorded;
};

TEST_F(KitServiceTest, savingChecksTheKitsRulesInOrderAndRecordsNothingOnFailure)
{
    addProduct(QStringLiteral("off"), Json{{"active", false}});
    _service.save(kit("J", {piece("C", 1)}));
    struct Row
    {
        const char *name;
        Kit kit;
        const char *message;
    };
    const Row rows[] = {
        {"kit product missing", kit("nadie", {}),
         "Primero da de alta el producto que se va a vender como kit."},
        {"kit product inactive", kit("off", {piece("A", 1)}),
         "Primero da de alta el producto que se va a vender como kit."},
        {"no components", kit("K", {}), "El kit necesita al menos un producto."},
        {"itself", kit("K", {piece("K", 1)}), "Un kit no puede llevarse a sí mismo."},
        {"twice", kit("K", {piece("A", 1), piece("A", 2)}), "Un producto aparece dos veces en el kit."},
        {"zero quantity", kit("K", {piece("A", 0)}),
         "Cada producto del kit lleva una cantidad mayor que cero."},
        {"missing component", kit("K", {piece("nadie", 1)}), "Uno de los productos del kit ya no existe."},
        {"inactive component", kit("K", {piece("off", 1)}), "Uno de los productos del kit ya no existe."},
        {"component is a kit", kit("K", {piece("J", 1)}), "Un kit no puede llevar otro kit."},
        {"kit product is inside another kit", kit("C", {piece("A", 1)}),
         "Este producto ya es parte de otro kit; un kit no puede llevar otro kit."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            _service.save(row.kit);
            ADD_FAILURE() << "expected KitException";
        } catch (const KitException &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
    }
    EXPECT_EQ(_recorded.size(), 1U);

    // Once J is removed, C is free to become a kit.
    _service.remove(QStringLiteral("J"));
    EXPECT_NO_THROW(_service.save(kit("C", {piece("A", 1)})));
}

TEST_F(KitServiceTest, savingAgainReplacesTheComponentsAndTheirOrder)
{
    const Kit first = _service.save(kit("K", {piece("A", 3), piece("B", 1)}));
    EXPECT_EQ(_kits.kitOf(QStringLiteral("K")), first);
    EXPECT_EQ(
        dumpJson(_recorded.back().payload()),
        R"({"productId":"K","components":[{"productId":"A","quantity":3.0},{"productId":"B","quantity":1.0}],"active":true})");

    _service.save(kit("K", {piece("C", 2), piece("A", 1)}));
    EXPECT_EQ(_kits.kitOf(QStringLiteral("K")), kit("K", {piece("C", 2), piece("A", 1)}));
    EXPECT_EQ(_kits.kitsUsing(QStringLiteral("B")), QStringList());
    EXPECT_EQ(_kits.kitsUsing(QStringLiteral("A")), QStringList{"K"});
    EXPECT_EQ(_service.cost(*_kits.kitOf(QStringLiteral("K"))), 750);
}

TEST_F(KitServiceTest, aRemovedKitIsGoneButItsProductStays)
{
    _service.save(kit("K", {piece("A", 3)}));
    _service.save(kit("J", {piece("B", 1)}));
    _service.remove(QStringLiteral("K"));
    EXPECT_EQ(_kits.kitOf(QStringLiteral("K")), std::nullopt);
    EXPECT_FALSE(_kits.isKit(QStringLiteral("K")));
    ASSERT_EQ(_kits.list().size(), 1U);
    EXPECT_EQ(_kits.list().front().productId, QStringLiteral("J"));
    EXPECT_TRUE(_catalog.findById(QStringLiteral("K")).has_value());
    EXPECT_EQ(dumpJson(_recorded.back().payload()), R"({"productId":"K","components":[],"active":false})");
}

TEST_F(KitServiceTest, aFailedRecordingAppliesNothing)
{
    _failRecording = true;
    EXPECT_THROW(_service.save(kit("K", {piece("A", 3)})), std::runtime_error);
    EXPECT_EQ(_kits.kitOf(QStringLiteral("K")), std::nullopt);
}

TEST_F(KitServiceTest, pulledKitsFollowTheServersOrderWhateverTheirStamps)
{
    _service.save(kit("K", {piece("A", 3)}));
    const Timestamp stored = _recorded.back().occurredAt();
    struct Row
    {
        const char *name;
        Timestamp at;
        const char *source;
        double quantity;
    };
    // Clocks of other registers may run behind or ahead: the order of the log decides.
    const Row rows[] = {
        {"stamped earlier", stored.plusSeconds(-3600), "register", 4},
        {"same instant", stored, "register", 5},
        {"from the server, earlier", stored.plusSeconds(-1), "cloud", 6},
        {"stamped later", stored.plusSeconds(5), "register", 7},
        {"stamped earlier again", stored.plusSeconds(-7200), "register", 8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        _kits.applyEvent(_events.make(EventType::kitSaved,
                                      kitSavedPayload(kit("K", {piece("A", row.quantity)})), row.at,
                                      QString::fromUtf8(row.source)));
        EXPECT_EQ(_kits.kitOf(QStringLiteral("K"))->components.front().quantity, row.quantity);
    }
}

TEST_F(KitServiceTest, aMalformedKitEventLeavesTheKitAsItWas)
{
    _service.save(kit("K", {piece("A", 3), piece("B", 1)}));
    const Timestamp later = _clock.now().plusSeconds(60);
    struct Row
    {
        const char *name;
        Json payload;
    };
    const Row rows[] = {
        {"no product id", Json{{"components", Json::array()}}},
        {"component without quantity",
         Json{{"productId", "K"}, {"components", Json::array({Json{{"productId", "A"}}})}}},
        {"repeated component",
         kitSavedPayload(Kit{QStringLiteral("K"), {piece("C", 1), piece("C", 2)}, true})},
        {"zero quantity", kitSavedPayload(Kit{QStringLiteral("K"), {piece("C", 0)}, true})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_ANY_THROW(_kits.applyEvent(_events.make(EventType::kitSaved, row.payload, later)));
        EXPECT_EQ(_kits.kitOf(QStringLiteral("K")), kit("K", {piece("A", 3), piece("B", 1)}));
    }
}

TEST_F(KitServiceTest, aSaleDeductsKitsAsTheirComponents)
{
    SQLite::Database &db = _database.connection();
    StockSqlite stock(db, _clock, _ids);
    stock.migrate();
    _service.save(kit("K", {piece("A", 3), piece("B", 1), piece("C", 2)}));
    db.exec("DELETE FROM products WHERE id = 'C'");
    const Event sale = _events.make(EventType::saleRecorded,
                                    Json{{"receiptNumber", "A1-000003"},
                                         {"lines", Json::array({Json{{"productId", "K"}, {"quantity", 2}},
                                                                Json{{"productId", "B"}, {"quantity", 1}}})},
                                         {"cashierName", "Ana"}},
                                    _clock.now());

    stock.applySale(sale, true, unitsPerSold(_catalog, _kits));

    EXPECT_EQ(stock.quantity(QStringLiteral("K")), 0);
    EXPECT_EQ(stock.quantity(QStringLiteral("A")), -6);
    EXPECT_EQ(stock.quantity(QStringLiteral("B")), -3);
    SQLite::Statement movements(db, "SELECT COUNT(*) FROM stock_movements WHERE reference = 'A1-000003'"
                                    " AND user_name = 'Ana' AND type = 'sale'");
    movements.executeStep();
    EXPECT_EQ(movements.getColumn(0).getInt(), 3);
}

TEST_F(KitServiceTest, aSaleTakesOnlyWhatTheCatalogueStillSells)
{
    SQLite::Database &db = _database.connection();
    StockSqlite stock(db, _clock, _ids);
    stock.migrate();
    db.exec("UPDATE products SET active = 0 WHERE id = 'C'");
    const Event sale = _events.make(EventType::saleRecorded,
                                    Json{{"receiptNumber", "A1-000004"},
                                         {"lines", Json::array({Json{{"productId", "B"}, {"quantity", 2}},
                                                                Json{{"productId", "C"}, {"quantity", 1}},
                                                                Json{{"productId", "X"}, {"quantity", 1}}})}},
                                    _clock.now());

    stock.applySale(sale, true, unitsPerSold(_catalog, _kits));

    EXPECT_EQ(stock.quantity(QStringLiteral("B")), -2);
    EXPECT_EQ(stock.quantity(QStringLiteral("C")), 0);
    EXPECT_EQ(stock.quantity(QStringLiteral("X")), 0);
    SQLite::Statement movements(db, "SELECT group_concat(product_id) FROM stock_movements"
                                    " WHERE reference = 'A1-000004'");
    movements.executeStep();
    EXPECT_EQ(movements.getColumn(0).getString(), "B");
}

// The shares read for every kit at once are the stock's own expansion of one kit sold: components
// in order, a component the catalogue no longer sells left out, and nothing of a kit that is
// inactive or whose own product is.
TEST_F(KitServiceTest, theSharesOfAllKitsAreWhatTheStockTakesForEachKitSold)
{
    SQLite::Database &db = _database.connection();
    _service.save(kit("K", {piece("B", 3), piece("A", 0.5), piece("C", 2)}));
    _service.save(kit("J", {piece("A", 1)}));
    db.exec("UPDATE products SET active = 0 WHERE id = 'C'");
    std::map<std::string, std::vector<std::pair<std::string, double>>> byKit;
    for (const KitShare &share : kitSharesOf(db)) {
        byKit[share.kitId].emplace_back(share.componentId, share.quantity);
    }
    const auto stockTakes = [this](const char *kitId) {
        std::vector<std::pair<std::string, double>> taken;
        for (const ProductQuantity &unit : unitsPerSold(_catalog, _kits)(QString::fromUtf8(kitId))) {
            taken.emplace_back(unit.productId.toStdString(), unit.quantity);
        }
        return taken;
    };
    EXPECT_EQ(byKit["K"], stockTakes("K"));
    EXPECT_EQ(byKit["K"], (std::vector<std::pair<std::string, double>>{{"B", 3}, {"A", 0.5}}));
    EXPECT_EQ(byKit["J"], stockTakes("J"));

    db.exec("UPDATE products SET active = 0 WHERE id = 'J'");
    db.exec("UPDATE kits SET active = 0 WHERE product_id = 'K'");
    EXPECT_TRUE(kitSharesOf(db).empty());
    EXPECT_EQ(stockTakes("K"), (std::vector<std::pair<std::string, double>>{{"K", 1}}));
}

} // namespace
