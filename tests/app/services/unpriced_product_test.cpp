/*
 * Covers the sale of a product that has no price yet: a dialog is asked for one, its draft is
 * merged into the product, and the result is saved only when the answer asks for it and permission
 * is given. The harness supplies the dialog, the permission check and the save as callbacks that
 * record their use. A test sets the answer, runs the task to its end and then reads what was
 * called. The merge is also tested directly, without a dialog.
 */
#include "services/unpriced_product.h"

#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace {

// Takes the answer by value so that the coroutine frame keeps its own copy.
QCoro::Task<std::optional<UnknownCodeResult>> answerWith(std::optional<UnknownCodeResult> answer)
{
    co_return answer;
}

QCoro::Task<bool> allow(bool value)
{
    co_return value;
}

// The callbacks capture this, so the harness must outlive the prompts it hands out and the tasks
// that run them. They read the answer and the permission when called, not when the prompt is
// built.
struct Harness
{
    std::vector<UnknownCodeRequest> asked;
    std::vector<Product> saved;
    int permissionChecks = 0;
    // Left empty, it stands for a dialog closed without an answer.
    std::optional<UnknownCodeResult> answer;
    bool permitted = true;

    UnpricedProductPrompt prompt()
    {
        UnpricedProductPrompt p;
        p.openDialog = [this](QWidget *, const UnknownCodeRequest &request) {
            asked.push_back(request);
            return answerWith(answer);
        };
        p.mayCreateProducts = [this] {
            ++permissionChecks;
            return allow(permitted);
        };
        p.saveProduct = [this](const Product &priced) {
            saved.push_back(priced);
            return priced;
        };
        p.departments = {QStringLiteral("Abarrotes")};
        p.inventoryOn = true;
        return p;
    }
};

// The zero price is what makes the dialog open; the other fields let the tests see what survives
// the merge.
Product seeded()
{
    Product product;
    product.id = QStringLiteral("base-7501000111112");
    product.code = QStringLiteral("7501000111112");
    product.description = QStringLiteral("Frijol bayo 1 kg");
    product.unit = QStringLiteral("unit");
    product.taxRate = 0;
    product.price = 0;
    return product;
}

// An empty department means that the dialog chose none, which differs from choosing one.
UnknownCodeResult stated(qint64 price, bool save, std::optional<QString> department = std::nullopt)
{
    UnknownCodeResult result;
    result.draft.description = QStringLiteral("Frijol bayo 1 kg");
    result.draft.price = price;
    result.draft.cost = 1800;
    result.draft.department = std::move(department);
    result.save = save;
    return result;
}

} // namespace

TEST(UnpricedProduct, aPricedProductPassesWithoutADialog)
{
    Harness harness;
    Product product = seeded();
    // The smallest price above zero already counts as priced, and the product must come back
    // unchanged.
    product.price = 1;
    EXPECT_EQ(waitForTask(ensurePricedForSale(nullptr, product, harness.prompt())), product);
    EXPECT_TRUE(harness.asked.empty());
}

TEST(UnpricedProduct, asksForThePriceShowingTheProductAsFound)
{
    Harness harness;
    // With save off, the product is sold at the stated price, but neither the permission check nor
    // the save may run.
    harness.answer = stated(2500, false);
    const std::optional<Product> sold = waitForTask(ensurePricedForSale(nullptr, seeded(), harness.prompt()));
    ASSERT_EQ(harness.asked.size(), 1u);
    EXPECT_EQ(harness.asked[0].code, QStringLiteral("7501000111112"));
    EXPECT_EQ(harness.asked[0].found,
              (BaseCatalogEntry{QStringLiteral("7501000111112"), QStringLiteral("Frijol bayo 1 kg"),
                                QString(), QString()}));
    EXPECT_TRUE(harness.asked[0].inventoryOn);
    ASSERT_TRUE(sold);
    EXPECT_EQ(sold->price, 2500);
    EXPECT_EQ(sold->cost, 1800);
    EXPECT_EQ(sold->id, QStringLiteral("base-7501000111112"));
    EXPECT_TRUE(harness.saved.empty());
    EXPECT_EQ(harness.permissionChecks, 0);
}

TEST(UnpricedProduct, addsToTheCatalogueOnlyWithPermission)
{
    struct Row
    {
        const char *name;
        bool permitted;
        std::size_t saves;
    };
    // A refusal drops only the save: the sale still goes on at 2500 in both rows.
    const Row rows[] = {{"may create products", true, 1}, {"refused by the gate", false, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        harness.permitted = row.permitted;
        harness.answer = stated(2500, true);
        const std::optional<Product> sold =
            waitForTask(ensurePricedForSale(nullptr, seeded(), harness.prompt()));
        ASSERT_TRUE(sold);
        EXPECT_EQ(sold->price, 2500);
        EXPECT_EQ(harness.permissionChecks, 1);
        ASSERT_EQ(harness.saved.size(), row.saves);
        if (row.saves == 1) {
            EXPECT_EQ(harness.saved[0].price, 2500);
        }
    }
}

TEST(UnpricedProduct, closingTheDialogSellsNothing)
{
    Harness harness;
    // No answer was set, so the dialog is asked once and the empty result tells the caller to sell
    // nothing.
    EXPECT_EQ(waitForTask(ensurePricedForSale(nullptr, seeded(), harness.prompt())), std::nullopt);
    EXPECT_EQ(harness.asked.size(), 1u);
}

TEST(UnpricedProduct, keepsTheDepartmentUnlessTheDialogChoseOne)
{
    Product withDepartment = seeded();
    withDepartment.department = QStringLiteral("Granos");
    EXPECT_EQ(pricedProductFor(withDepartment, stated(100, false).draft).department,
              QStringLiteral("Granos"));
    EXPECT_EQ(pricedProductFor(seeded(), stated(100, false).draft).department, std::nullopt);
    EXPECT_EQ(
        pricedProductFor(withDepartment, stated(100, false, QStringLiteral("Abarrotes")).draft).department,
        QStringLiteral("Abarrotes"));

    // Unlike the department, the note, the ID requirement and the image are not carried over into
    // the priced product.
    Product marked = seeded();
    marked.note = QStringLiteral("frágil");
    marked.requiresId = true;
    marked.imageSha256 = QString(64, QLatin1Char('a'));
    const Product priced = pricedProductFor(marked, stated(100, false).draft);
    EXPECT_EQ(priced.note, std::nullopt);
    EXPECT_FALSE(priced.requiresId);
    EXPECT_EQ(priced.imageSha256, std::nullopt);
    EXPECT_EQ(priced.taxRate, 0);
}

TEST(UnpricedProduct, aFailedSaveReachesTheSaleScreen)
{
    Harness harness;
    harness.answer = stated(2500, true);
    UnpricedProductPrompt prompt = harness.prompt();
    // The return type is spelled out because a lambda that only throws would deduce void.
    prompt.saveProduct = [](const Product &) -> Product { throw UserError(QStringLiteral("disco lleno")); };
    EXPECT_THROW(waitForTask(ensurePricedForSale(nullptr, seeded(), prompt)), UserError);
}
