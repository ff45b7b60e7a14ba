/*
 * Runs catalogue imports end to end against a shop register and checks what they leave in the
 * products, the stock and the event log. The fixture's helpers form one path: rowOf builds rows,
 * plan sorts them against the stores, writes supplies the functions that save, and apply runs the
 * import to its end. The recorder behind those writes consults the shared failing field, so a test
 * can break a chosen event type in the middle of a row. A plan is computed from the stores at that
 * moment, so the products it should meet must already be in place.
 */
#include "data/catalog/catalog_changes.h"
#include "data/catalog_import/catalog_import_writes.h"
#include "data/catalog_import/import_apply.h"
#include "data/catalog_import/import_file.h"
#include "data/catalog_import/import_validation.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "session/catalog_tools.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"

#include <gtest/gtest.h>

namespace {

// The cost is half the price by integer division, 1250 giving 625, and is marked as given. A test
// that needs a row without a cost clears costGiven and cost afterwards.
ImportRow rowOf(int number, const char *code, const char *description, qint64 price, double stock = 0)
{
    ImportRow row;
    row.row = number;
    row.code = QString::fromUtf8(code);
    row.description = QString::fromUtf8(description);
    row.price = price;
    row.cost = price / 2;
    row.costGiven = true;
    row.stock = stock;
    return row;
}

// Waits without pausing: batches follow each other at once.
QCoro::Task<> noPause()
{
    co_return;
}

class CatalogImportApply : public ::testing::Test
{
protected:
    Register &reg() { return *shop.reg; }
    SQLite::Database &db() { return reg().database().connection(); }

    ImportPlan plan(const std::vector<ImportRow> &rows, bool updateExisting = false)
    {
        return planCatalogImport(catalogImportStoresOf(reg()), rows, updateExisting);
    }

    // The register's own writes, but through a recorder that can fail.
    ImportWrites writes(bool withStock = true)
    {
        // A null stock pointer is how the choice to leave stock out is expressed; with it the
        // import books no movement, even for rows that carry a count.
        return catalogImportWrites(reg().eventLog(), reg().catalog(), recorder(),
                                   withStock ? &reg().stock() : nullptr);
    }

    // The register's recorder, failing for one event type when asked to.
    EventRecorder recorder()
    {
        // The failing field is read at the moment of the event and not when the recorder is made,
        // so it can change between two rows of one import. The throw comes before the register's
        // recorder is reached, so the chosen event is neither logged nor projected.
        return [this](EventType type, Json payload, const EventProjection &project) {
            if (failing && *failing == type) {
                throw StateError(QStringLiteral("sin espacio en disco"));
            }
            return reg().recorder()(type, std::move(payload), project);
        };
    }

    ImportResult apply(ImportPlan planned, ImportWrites into, ImportPacing pacing = {})
    {
        if (!pacing.pause) {
            pacing.pause = noPause;
        }
        // Each save is later than the last one the catalogue holds, or it would lose to it.
        shop.clock.advanceSeconds(1);
        return waitForTask(applyImport(
            std::move(planned), std::move(into),
            [this](int done, int total) { progress.emplace_back(done, total); }, cancel, pacing));
    }

    qint64 eventsOf(const char *type)
    {
        // The type is pasted into the SQL text, so it must be a plain event key without quotes,
        // such as product.saved.
        return scalar(db(), std::string("SELECT COUNT(*) FROM events WHERE type = '") + type + "'");
    }

    // Row 2 fails at its `failingType` event; row 3, a new bread with stock, goes through.
    void expectTheFailedRowLeftNothing(EventType failingType, bool updateExisting,
                                       const ImportRow &failingRow)
    {
        const qint64 savedBefore = eventsOf("product.saved");
        const ImportPlan planned = plan({failingRow, rowOf(3, "8009", "Pan", 300, 5)}, updateExisting);
        ImportWrites into = writes();
        // The original save is copied into the capture before the member is replaced, so the
        // wrapper calls the register's save and not itself.
        into.save = [this, save = into.save, failingType](const ImportPlanItem &item) {
            // Reset for each item: the bread also books an inventory movement, so a failure left
            // armed from row 2 would stop row 3 as well.
            failing = item.row.row == 2 ? std::optional(failingType) : std::nullopt;
            save(item);
        };
        const ImportResult result = apply(planned, std::move(into));

        const std::vector<ImportRowError> expected = {
            {2, failingRow.code, QStringLiteral("no se pudo guardar: sin espacio en disco")}};
        EXPECT_EQ(result.failed, expected);
        EXPECT_EQ(result.created + result.updated, 1);
        // Only the bread's events are new.
        EXPECT_EQ(eventsOf("product.saved"), savedBefore + 1);
        // A new product writes no branch price, so the count stays at zero in the stock case as
        // well as when that very event fails.
        EXPECT_EQ(eventsOf("product.branch_price"), 0);
        // The single movement is the bread's 5 units; a second one would mean the failed row had
        // booked stock.
        EXPECT_EQ(eventsOf("inventory.movement"), 1);
        EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM stock_movements"), 1);
        EXPECT_FALSE(reg().catalog().findByCode(QStringLiteral("8001")));
        // The milk comes with the shop. In the update case its row asked for Leche deslactosada at
        // 2700, so the old text and price show that the whole row was undone.
        const Product milk = *reg().catalog().findByCode(QStringLiteral("7501"));
        EXPECT_EQ(milk.description, QStringLiteral("Leche entera 1 L"));
        EXPECT_EQ(milk.price, 2500);
        EXPECT_TRUE(reg().catalog().findByCode(QStringLiteral("8009")));
    }

    ShopRegister shop;
    // Empty means that nothing fails. The recorder reads it at each event, and the save wrapper
    // sets it per item.
    std::optional<EventType> failing;
    ImportCancel cancel;
    std::vector<std::pair<int, int>> progress;
};

} // namespace

TEST_F(CatalogImportApply, aNewProductWithStockGetsOneMovementAndOneEvent)
{
    // Counts of 12, 0 and -3: the first row alone books stock, so three products are created with
    // a single movement.
    const ImportResult result =
        apply(plan({rowOf(2, "8001", "Jabón", 1250, 12), rowOf(3, "8002", "Café", 9900, 0),
                    rowOf(4, "8003", "Sal", 800, -3)}),
              writes());
    EXPECT_EQ(result.created, 3);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    const std::optional<Product> soap = reg().catalog().findByCode(QStringLiteral("8001"));
    ASSERT_TRUE(soap);
    EXPECT_EQ(soap->price, 1250);
    EXPECT_EQ(reg().stock().quantity(soap->id), 12);
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM stock_movements"), 1);
    // The join proves that the stock row hangs on an event in the log. The unit cost 625 is half
    // the price of 1250, as rowOf sets it.
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM stock_movements m JOIN events e ON e.id = m.event_id"
                           " WHERE m.type = 'in' AND m.quantity = 12 AND m.unit_cost = 625"),
              1);
    ASSERT_EQ(eventsOf("inventory.movement"), 1);
    SQLite::Statement payload(db(), "SELECT payload FROM events WHERE type = 'inventory.movement'");
    ASSERT_TRUE(payload.executeStep());
    const Json movement = Json::parse(payload.getColumn(0).getString());
    EXPECT_EQ(movement["reference"], "Importación de catálogo");
    EXPECT_EQ(movement["productId"], soap->id.toStdString());
    EXPECT_EQ(eventsOf("product.saved"), 4); // the milk of the shop and the three imported
}

TEST_F(CatalogImportApply, withoutTheStockChoiceNoStockIsBooked)
{
    const ImportResult result = apply(plan({rowOf(2, "8001", "Jabón", 1250, 12)}), writes(false));
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(eventsOf("inventory.movement"), 0);
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM stock_movements"), 0);
}

// A row listed as failed leaves nothing behind, so importing the report again brings it whole.
TEST_F(CatalogImportApply, aNewProductWhoseStockFailsIsNotKept)
{
    expectTheFailedRowLeftNothing(EventType::inventoryMovement, false, rowOf(2, "8001", "Jabón", 1250, 12));
}

TEST_F(CatalogImportApply, anUpdateWhoseBranchPriceFailsRecordsNoProductSave)
{
    expectTheFailedRowLeftNothing(EventType::productBranchPrice, true,
                                  rowOf(2, "7501", "Leche deslactosada", 2700));
}

TEST_F(CatalogImportApply, anInactiveCodeBringsItsProductBackUnderTheSameId)
{
    ProductSaver saver = catalogProductSaver(reg());
    Product milk = *reg().catalog().findByCode(QStringLiteral("7501"));
    reg().stock().record(milk.id, InventoryMovementType::inbound, 4);
    shop.clock.advanceSeconds(1);
    saver(milk, Json{{"active", false}});
    ASSERT_FALSE(reg().catalog().findByCode(QStringLiteral("7501")));

    // Updating is off, yet the row is taken: an inactive code is planned as new and reactivates
    // the old product instead of being skipped.
    const ImportPlan planned = plan({rowOf(2, "7501", "Leche entera", 2600, 10)});
    ASSERT_EQ(planned.items.size(), 1U);
    EXPECT_TRUE(planned.items[0].isNew);
    EXPECT_TRUE(planned.items[0].reactivates());
    EXPECT_EQ(planned.items[0].product.id, milk.id);

    const ImportResult result = apply(planned, writes());
    EXPECT_EQ(result.created, 1);
    const std::optional<Product> back = reg().catalog().findByCode(QStringLiteral("7501"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, milk.id);
    EXPECT_EQ(back->price, 2600);
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM products WHERE code = '7501'"), 1);
    // The file's count is what the shop has: the stock kept from before is brought to it.
    EXPECT_EQ(reg().stock().quantity(milk.id), 10);
    // From 4 units to a file count of 10 takes an adjustment of 6; adding the count as a delivery
    // would have given 14.
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM stock_movements WHERE type = 'adjustment' AND quantity = 6"),
              1);
}

TEST_F(CatalogImportApply, anActiveCodeIsUpdatedInPlaceOrLeftAlone)
{
    ProductDraft tea;
    tea.id = QStringLiteral("p-te");
    tea.code = QStringLiteral("7600");
    tea.description = QStringLiteral("Té");
    tea.price = 1500;
    tea.cost = 900;
    tea.wholesalePrice = 1300;
    tea.wholesaleMinQuantity = 6;
    tea.taxRate = 0;
    tea.minStock = 4;
    tea.department = QStringLiteral("Bebidas");
    shop.addProduct(tea);

    ImportRow row = rowOf(2, "7600", "Té verde", 1800);
    // With no cost given, the zero must not overwrite the stored 900, which the check on cost
    // below confirms.
    row.costGiven = false;
    row.cost = 0;
    const ImportPlan skipping = plan({row}, false);
    EXPECT_TRUE(skipping.items.empty());
    EXPECT_EQ(skipping.skipped.size(), 1U);

    const ImportPlan updating = plan({row}, true);
    ASSERT_EQ(updating.items.size(), 1U);
    EXPECT_FALSE(updating.items[0].isNew);
    EXPECT_EQ(updating.updated(), 1);
    const ImportResult result = apply(updating, writes());
    EXPECT_EQ(result.updated, 1);
    const Product updated = *reg().catalog().findByCode(QStringLiteral("7600"));
    EXPECT_EQ(updated.id, tea.id);
    EXPECT_EQ(updated.description, QStringLiteral("Té verde"));
    EXPECT_EQ(updated.price, 1800);
    EXPECT_EQ(updated.basePrice, 1500); // the file's price is this branch's
    EXPECT_EQ(updated.cost, 900);
    EXPECT_EQ(updated.wholesalePrice, 1300);
    EXPECT_EQ(updated.wholesaleMinQuantity, 6);
    EXPECT_EQ(updated.taxRate, 0);
    EXPECT_EQ(updated.minStock, 4);
    EXPECT_EQ(updated.department, QStringLiteral("Bebidas"));
}

// A code that carries a byte-order mark or a NUL is the code the catalogue already holds: the file
// updates that product or leaves it alone, and never adds a second one beside it.
TEST_F(CatalogImportApply, aCodeWithInvisibleCharactersMeetsItsProduct)
{
    ProductDraft beans;
    beans.id = QStringLiteral("p-frijol");
    beans.code = QStringLiteral("7503");
    beans.description = QStringLiteral("Frijol 1 kg");
    beans.price = 3000;
    shop.addProduct(beans);
    const qint64 productsBefore = scalar(db(), "SELECT COUNT(*) FROM products");
    // The literal is broken after the escapes because a hex escape takes every hex digit that
    // follows: the d of digo or the 7 of 7503 would be swallowed. QByteArrayLiteral takes its
    // length from the array, so the NUL inside the last row does not cut the file short.
    const QByteArray file = QByteArrayLiteral("C\xc3\xb3"
                                              "digo,Descripci\xc3\xb3n,Precio\n"
                                              "\xef\xbb\xbf"
                                              "7503,Frijol negro 1 kg,31\n"
                                              "7501\x00,Leche entera 1 L,26\n");
    const ImportTable table = readImportFile(file);
    const ImportValidation validation = validateImport(table, guessMapping(table, std::nullopt));
    ASSERT_TRUE(validation.errors.empty()) << validation.errors.front().message.toStdString();

    const ImportPlan leaving = plan(validation.rows, false);
    EXPECT_TRUE(leaving.items.empty());
    EXPECT_EQ(leaving.skipped.size(), 2U);

    const ImportResult result = apply(plan(validation.rows, true), writes());
    EXPECT_EQ(result.created, 0);
    EXPECT_EQ(result.updated, 2);
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM products"), productsBefore);
    const Product updated = *reg().catalog().findByCode(QStringLiteral("7503"));
    EXPECT_EQ(updated.id, beans.id);
    // The file writes 31 and the catalogue holds 3100, so prices are read in whole units and kept
    // in hundredths.
    EXPECT_EQ(updated.price, 3100);
    EXPECT_EQ(reg().catalog().findByCode(QStringLiteral("7501"))->price, 2600);
}

TEST_F(CatalogImportApply, listenersHearOfEachBatchOnceAndAStopKeepsWhatWasDone)
{
    int announcements = 0;
    QObject::connect(reg().catalog().changes(), &CatalogChanges::changed, [&] { ++announcements; });
    int recorded = 0;
    QObject::connect(&reg().eventLog(), &EventLog::recorded, [&] { ++recorded; });
    std::vector<ImportRow> rows;
    rows.reserve(7);
    for (int index = 0; index < 7; ++index) {
        rows.push_back(rowOf(index + 2, QByteArray::number(9000 + index).constData(), "Producto", 100));
    }
    ImportPacing pacing;
    // Seven rows in batches of three: the pause runs after rows 3 and 6, and the second one
    // cancels, leaving one row unprocessed. The hour of batchTime keeps elapsed time from closing
    // a batch early.
    pacing.batchItems = 3;
    pacing.batchTime = std::chrono::hours(1);
    pacing.pause = [this, &announcements]() -> QCoro::Task<> {
        // Between batches: what the batch announced arrives, once.
        QCoreApplication::processEvents();
        if (announcements == 2) {
            cancel.cancel();
        }
        co_return;
    };
    const ImportResult result = apply(plan(rows), writes(), pacing);
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(result.created, 6);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.notProcessed, 1);
    EXPECT_EQ(recorded, 6);
    EXPECT_EQ(progress.back(), std::make_pair(6, 7));
    EXPECT_TRUE(reg().catalog().findByCode(QStringLiteral("9005")));
    EXPECT_FALSE(reg().catalog().findByCode(QStringLiteral("9006")));
}

TEST_F(CatalogImportApply, theToolsSaverKeepsTheProductsOwnNotesAndTakesExtraKeys)
{
    ProductSaver saver = catalogProductSaver(reg());
    Product milk = *reg().catalog().findByCode(QStringLiteral("7501"));
    milk.description = QStringLiteral("Leche entera");
    shop.clock.advanceSeconds(1);
    saver(milk, Json{{"department", "Lácteos"}});
    SQLite::Statement last(db(),
                           "SELECT payload FROM events WHERE type = 'product.saved' ORDER BY sequence DESC");
    ASSERT_TRUE(last.executeStep());
    const Json payload = Json::parse(last.getColumn(0).getString());
    EXPECT_EQ(payload["active"], true);
    EXPECT_EQ(payload["department"], "Lácteos");
    EXPECT_FALSE(payload.contains("note"));
    EXPECT_FALSE(payload.contains("requiresId"));
    EXPECT_FALSE(payload.contains("imageSha256"));
    EXPECT_EQ(reg().catalog().findById(milk.id)->description, QStringLiteral("Leche entera"));

    shop.clock.advanceSeconds(1);
    // An extra active of false replaces the true seen in the payload above, and the product drops
    // out of findById.
    saver(milk, Json{{"active", false}});
    EXPECT_FALSE(reg().catalog().findById(milk.id));
}

TEST_F(CatalogImportApply, theDepartmentCreatorFindsByFoldedNameAndRefusesBadNames)
{
    const DepartmentCreator create = departmentCreatorFor(reg());
    EXPECT_EQ(create(QStringLiteral("BEBIDAS")), QStringLiteral("BEBIDAS"));
    // Counted after the first creation, so the final check proves that neither the folded match
    // nor the refused names wrote an event.
    const qint64 saved = eventsOf("department.saved");
    EXPECT_EQ(create(QStringLiteral("  Bebidas ")), QStringLiteral("BEBIDAS"));
    // Empty, blank and 81 characters long: each is answered with nullopt rather than an exception.
    for (const QString &bad : {QString(), QStringLiteral("   "), QString(81, QLatin1Char('a'))}) {
        EXPECT_EQ(create(bad), std::nullopt) << bad.size();
    }
    EXPECT_EQ(eventsOf("department.saved"), saved);
}
