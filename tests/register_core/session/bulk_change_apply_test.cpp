#include "data/catalog/catalog_changes.h"
#include "data/catalog_import/bulk_change.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "domain/base/errors.h"
#include "session/catalog_tools.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"

#include <QCoreApplication>

#include <deque>
#include <gtest/gtest.h>

namespace {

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

    // Runs the saving as a job of a runner whose turns run here, one after another.
    BulkApplyResult apply(std::vector<BulkPlanItem> plan, ProductSaver save, int batchItems = 250)
    {
        shop.clock.advanceSeconds(1);
        std::deque<std::function<void()>> turns;
        StepPacing pacing;
        pacing.batchItems = batchItems;
        pacing.batchTime = std::chrono::hours(1);
        pacing.nextTurn = [&turns](std::function<void()> next) { turns.push_back(std::move(next)); };
        StepRunner steps(pacing);
        const QPointer<StepJob> job = applyBulkChange(
            steps, std::move(plan), bulkChangeWrites(reg().eventLog(), reg().catalog(), std::move(save)));
        QObject::connect(job, &StepJob::progressed,
                         [this](int done, int total) { progress.emplace_back(done, total); });
        BulkApplyResult result;
        QObject::connect(job, &StepJob::ended, [&result, job] { result = bulkApplyResultOf(*job); });
        while (!turns.empty()) {
            std::function<void()> next = std::move(turns.front());
            turns.pop_front();
            next();
        }
        EXPECT_FALSE(steps.isBusy());
        return result;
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
    // Progress is told once a batch, when it is painted.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{3, 3}}));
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

TEST_F(BulkChangeApply, savesOnlyWhatThePlanChangesOnTheProductAsStoredNow)
{
    ProductDraft draft;
    draft.id = QStringLiteral("q");
    draft.code = QStringLiteral("750100");
    draft.description = QStringLiteral("Queso");
    draft.price = 10000;
    draft.cost = 6000;
    draft.wholesalePrice = 9000;
    draft.wholesaleMinQuantity = 3;
    draft.unit = QStringLiteral("kg");
    draft.minStock = 2;
    draft.department = QStringLiteral("Lácteos");
    shop.addProduct(draft);
    const std::vector<BulkPlanItem> raise = planBulkChange(
        selectForBulk(reg().catalog(), {.text = QStringLiteral("queso")}), ChangePriceByPercent{10, 1});
    const std::vector<BulkPlanItem> move =
        planBulkChange(selectForBulk(reg().catalog(), {.department = QStringLiteral("lacteos")}),
                       SetDepartment{QStringLiteral("Quesos")});
    // Saved elsewhere after the preview: the change must not undo it.
    shop.clock.advanceSeconds(1);
    Product edited = *reg().catalog().findById(QStringLiteral("q"));
    edited.description = QStringLiteral("Queso fresco");
    edited.cost = 6500;
    catalogProductSaver(reg())(edited, std::nullopt);

    EXPECT_EQ(apply(raise, catalogProductSaver(reg())).saved, 1);
    EXPECT_EQ(apply(move, catalogProductSaver(reg())).saved, 1);

    const Product stored = *reg().catalog().findById(QStringLiteral("q"));
    EXPECT_EQ(stored.price, 11000);
    EXPECT_EQ(stored.department, QStringLiteral("Quesos"));
    EXPECT_EQ(stored.code, QStringLiteral("750100"));
    EXPECT_EQ(stored.description, QStringLiteral("Queso fresco"));
    EXPECT_EQ(stored.cost, 6500);
    EXPECT_EQ(stored.wholesalePrice, 9000);
    EXPECT_EQ(stored.wholesaleMinQuantity, 3);
    EXPECT_EQ(stored.unit, QStringLiteral("kg"));
    EXPECT_EQ(stored.minStock, 2);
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

TEST_F(BulkChangeApply, countsOnlyTheSavesAndPassesOverProductsGoneSinceThePreview)
{
    add("a", "Agua", 1000);
    add("b", "Bolillo", 1000);
    add("c", "Cerillos", 1000);
    const std::vector<BulkPlanItem> plan = planBulkChange(
        selectForBulk(reg().catalog(), {.text = QStringLiteral("")}), ChangePriceByPercent{10, 1});
    // Deactivated on another register (or by hand) after the owner saw the preview.
    reg().database().connection().exec("UPDATE products SET active = 0 WHERE id = 'b'");
    int saves = 0;
    const ProductSaver saver = catalogProductSaver(reg());
    const BulkApplyResult result =
        apply(plan, [&saves, &saver](const Product &product, const std::optional<Json> &extra) {
            ++saves;
            saver(product, extra);
        });
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.saved, saves);
    EXPECT_EQ(result.passedOver, 1);
    EXPECT_EQ(priceOf("a"), 1100);
    EXPECT_FALSE(reg().catalog().findById(QStringLiteral("b")).has_value());
}
