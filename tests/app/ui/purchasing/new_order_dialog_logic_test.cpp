#include "ui/purchasing/new_order_dialog_logic.h"

#include "domain/suppliers/purchase_order.h"

#include <gtest/gtest.h>

namespace {

// Lala brings milk and cream; the reorder rule suggests 4 of the milk; butter is not linked.
NewOrderInputs lalaInputs()
{
    Supplier lala;
    lala.id = QStringLiteral("s-lala");
    lala.name = QStringLiteral("Lala");
    lala.productIds = {QStringLiteral("leche"), QStringLiteral("crema")};
    Supplier empty;
    empty.id = QStringLiteral("s-vacio");
    empty.name = QStringLiteral("Sin nada");
    NewOrderInputs inputs;
    inputs.suppliers = {empty, lala};
    inputs.suggestionsFor = [](const QString &supplierId) {
        QHash<QString, qint64> suggested;
        if (supplierId == QLatin1String("s-lala")) {
            suggested.insert(QStringLiteral("leche"), 4);
        }
        return suggested;
    };
    inputs.product = [](const QString &productId) -> std::optional<Product> {
        if (productId == QLatin1String("butter")) {
            return std::nullopt;
        }
        Product product;
        product.id = productId;
        product.description = productId == QLatin1String("leche") ? QStringLiteral("Leche 1 L")
                                                                  : QStringLiteral("Crema 200 ml");
        product.cost = productId == QLatin1String("leche") ? 1800 : 0;
        return product;
    };
    inputs.lastCost = [](const QString &, const QString &productId) -> std::optional<qint64> {
        return productId == QLatin1String("leche") ? std::optional<qint64>(1999) : std::nullopt;
    };
    return inputs;
}

QStringList texts(const NewOrderLogic &logic)
{
    QStringList found;
    for (const NewOrderRow &row : logic.rows()) {
        found.append(row.productId + QLatin1Char('=') + row.text);
    }
    return found;
}

} // namespace

TEST(NewOrderLogic, pickingListsTheSuppliersProductsWithSuggestionsUnderGivenQuantities)
{
    NewOrderInputs inputs = lalaInputs();
    inputs.preselected = QStringLiteral("s-lala");
    inputs.initialQuantities = {{QStringLiteral("crema"), 3}, {QStringLiteral("butter"), 2}};
    NewOrderLogic logic(inputs);
    ASSERT_TRUE(logic.picked());
    // Linked products first in their order, each once; then the given ones not listed yet.
    EXPECT_EQ(texts(logic), (QStringList{"leche=4", "crema=3", "butter=2"}));

    logic.pick(QStringLiteral("s-vacio"));
    EXPECT_FALSE(logic.hasLinkedProducts());
    EXPECT_EQ(texts(logic), (QStringList{"crema=3", "butter=2"}))
        << "given quantities stay with any supplier";
}

TEST(NewOrderLogic, rowsCostAtTheLastDeliveryElseTheCatalogueAndOnlyPositiveQuantitiesOrder)
{
    NewOrderInputs inputs = lalaInputs();
    inputs.initialQuantities = {{QStringLiteral("butter"), 1}};
    NewOrderLogic logic(inputs);
    EXPECT_FALSE(logic.submit()) << "no supplier picked";
    logic.pick(QStringLiteral("s-lala"));
    struct Row
    {
        const char *name;
        const char *milk;
        double quantity;
        qint64 amount;
    };
    const Row rows[] = {{"decimal point", "2.5", 2.5, 4998},
                        {"decimal comma", "1,5", 1.5, 2999},
                        {"letters", "abc", 0, 0},
                        {"infinite", "inf", 0, 0},
                        {"negative", "-2", 0, 0},
                        {"blank", "  ", 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        logic.type(0, QString::fromUtf8(row.milk));
        const NewOrderFigures milk = logic.figures(0);
        EXPECT_EQ(milk.unitCost, 1999);
        EXPECT_EQ(milk.quantity, row.quantity);
        EXPECT_EQ(milk.amount, row.amount);
    }
    EXPECT_EQ(logic.figures(2).description, QStringLiteral("butter")) << "unknown product reads as its id";
    EXPECT_EQ(logic.figures(2).unitCost, 0);

    logic.type(0, QStringLiteral("0"));
    logic.type(1, QStringLiteral("0"));
    logic.type(2, QStringLiteral("0"));
    EXPECT_FALSE(logic.submit()) << "an order without lines is never made";

    logic.type(0, QStringLiteral("1.5"));
    logic.type(2, QStringLiteral("2"));
    const std::optional<NewOrderResult> made = logic.submit();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->supplierId, QStringLiteral("s-lala"));
    ASSERT_EQ(made->lines.size(), 2U);
    EXPECT_EQ(made->lines[0].productId, QStringLiteral("leche"));
    EXPECT_EQ(made->lines[0].quantity, 1.5);
    EXPECT_EQ(made->lines[0].unitCost, 1999);
    EXPECT_EQ(made->lines[1].description, QStringLiteral("butter"));
    EXPECT_EQ(logic.total(), lineAmount(1999, 1.5));
}
