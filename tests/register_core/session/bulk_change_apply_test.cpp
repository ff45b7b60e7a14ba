#include "data/catalog/catalog_changes.h"
#include "data/catalog_import/bulk_change.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "domain/base/errors.h"
#include "session/catalog_tools.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

QCoro::Task<> noBulkPause()
{
    co_return;
}

class BulkChangeApply : public ::testing::Test
{
protected:
    Register &reg() { return *shop.reg; }

    void add(const char *id, const char *description, qint64 price, std::optional<QString> department = {})
    {
        ProductDraft draft;
        draft.id = QString::fromUtf8(id);
        draft.code = QString::fromUtf8(id);
        draft.description = QString::fromUtf8(description);
        draft.price = price;
        draft.cost = price / 2;
        draft.department = std::move(department);
        shop.addProduct(draft);
    }

    QStringList idsOf(const BulkFilter &filter)
    {
        QStringList ids;
        for (const Product &product : selectForBulk(reg().catalog(), filter)) {
            ids << product.id;
        }
        return ids;
    }

    BulkApplyResult apply(std::vector<BulkPlanItem> plan, ProductSaver save, int batchItems = 250)
    {
        shop.clock.advanceSeconds(1);
        ImportPacing pacing{.batchItems = batchItems, .pause = noBulkPause};
        return waitForTask(applyBulkChange(
            std::move(plan), bulkChangeWrites(reg().eventLog(), reg().catalog(), std::move(save)),
            [this](int done, int total) { progress.emplace_back(done, total); }, pacing));
    }

    qint64 priceOf(const char *id) { return reg().catalog().findById(QString::fromUtf8(id))->price; }

    ShopRegister shop;
    std::vector<std::pair<int, int>> progress;
};

TEST_F(BulkChangeApply, selectsByFoldedDepartmentOrNoneInCatalogueOrder)
{
    add("b1", "Agua", 1000, QStringLiteral("Bebidas"));
    add("b2", "Refresco", 2000, QStringLiteral("bebidas"));
    add("b3", "Jugo", 0, QStringLiteral("BEBIDAS"));
    add("n1", "Sal", 900, QStringLiteral("   "));
    add("n2", "Azúcar", 1500);

    // The milk of the shop has no department either; priced products come first, then by name.
    EXPECT_EQ(idsOf({.department = QStringLiteral("BEBIDAS")}), (QStringList{"b1", "b2", "b3"}));
    EXPECT_EQ(idsOf({.department = QString()}), (QStringList{"n2", "p-leche", "n1"}));
    EXPECT_EQ(idsOf({.department = QStringLiteral("bébidas"), .filter = CatalogFilter::priced}),
              (QStringList{"b1", "b2"}));
    EXPECT_EQ(idsOf({.text = QStringLiteral("refr")}), (QStringList{"b2"}));
    EXPECT_EQ(idsOf({.filter = CatalogFilter::unpriced}), (QStringList{"b3"}));
}

TEST_F(BulkChangeApply, savesEachChangeAsTheBranchPriceAndReportsProgress)
{
    add("a", "Agua", 1999);
    add("b", "Bolillo", 1000);
    add("c", "Cerillos", 0);
    int announcements = 0;
    QObject::connect(reg().catalog().changes(), &CatalogChanges::changed,
                     [&announcements] { ++announcements; });
    const std::vector<BulkPlanItem> plan = planBulkChange(
        selectForBulk(reg().catalog(), {.text = QStringLiteral("")}), ChangePriceByPercent{8, 50});

    const BulkApplyResult result = apply(plan, catalogProductSaver(reg()));

    EXPECT_EQ(result.saved, 3);
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(priceOf("a"), 2150);
    EXPECT_EQ(priceOf("b"), 1100);
    EXPECT_EQ(priceOf("p-leche"), 2700);
    EXPECT_EQ(priceOf("c"), 0);
    EXPECT_EQ(scalar(reg().database().connection(),
                     "SELECT COUNT(*) FROM events WHERE type = 'product.branch_price'"),
              3);
    // One batch, one wake-up of the catalogue's listeners (which arrives queued).
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1);
}

TEST_F(BulkChangeApply, aFailingSaveEndsItKeepingWhatWasSavedAcrossBatches)
{
    add("a", "Agua", 1000);
    add("b", "Bolillo", 2000);
    add("c", "Cerillos", 3000);
    std::vector<BulkPlanItem> plan;
    for (const char *id : {"a", "b", "c"}) {
        const Product product = *reg().catalog().findById(QString::fromUtf8(id));
        plan.push_back(planBulkChange({product}, SetPrice{5000})[0]);
    }
    for (const int batchItems : {250, 1}) {
        SCOPED_TRACE(batchItems);
        progress.clear();
        ProductSaver saver = [this, inner = catalogProductSaver(reg())](const Product &product,
                                                                        const std::optional<Json> &extra) {
            if (product.id == QStringLiteral("b")) {
                throw StateError(QStringLiteral("sin espacio en disco"));
            }
            inner(product, extra);
        };
        const BulkApplyResult result = apply(plan, saver, batchItems);

        EXPECT_EQ(result.saved, 1);
        EXPECT_EQ(result.error, QStringLiteral("sin espacio en disco"));
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}}));
        EXPECT_EQ(priceOf("a"), 5000);
        EXPECT_EQ(priceOf("b"), 2000);
        EXPECT_EQ(priceOf("c"), 3000);
    }
}

TEST_F(BulkChangeApply, aPlanWithNothingToChangeNeverCallsTheSaver)
{
    const std::vector<BulkPlanItem> plan = planBulkChange(selectForBulk(reg().catalog(), {}), SetPrice{2500});
    int saves = 0;
    const BulkApplyResult result =
        apply(plan, [&saves](const Product &, const std::optional<Json> &) { ++saves; });
    EXPECT_EQ(result.saved, 0);
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(progress.empty());
}

} // namespace
