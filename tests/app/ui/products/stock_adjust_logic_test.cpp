#include "ui/products/stock_adjust_logic.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(FormatQuantity, writesTheUnitAndDropsTrailingZeros)
{
    struct Row
    {
        const char *unit;
        double quantity;
        const char *expected;
    };
    const Row rows[] = {{"kg", 2.5, "2.5 kg"},   {"liter", 3, "3 l"},   {"unit", 2, "2 pz"},
                        {"unit", 2.5, "2.5 pz"}, {"service", 1, "1"},   {"kg", -0.25, "-0.25 kg"},
                        {"kg", 1.25, "1.25 kg"}, {"unit", -3, "-3 pz"}, {"box", 0, "0 pz"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(formatQuantity(QString::fromUtf8(row.unit), row.quantity), QString::fromUtf8(row.expected));
    }
}

TEST(MovementDescription, readsTransfersSalesReasonsAndFreeText)
{
    const auto movement = [](InventoryMovementType type, std::optional<QString> reference) {
        InventoryMovement m;
        m.type = type;
        m.reference = std::move(reference);
        return m;
    };
    struct Row
    {
        InventoryMovement movement;
        QString expected;
    };
    const Row rows[] = {
        {movement(InventoryMovementType::transfer, QStringLiteral("transfer:SUC-2:T1")),
         QStringLiteral("A sucursal SUC-2")},
        {movement(InventoryMovementType::inbound, QStringLiteral("transfer_in:SUC-3:T9")),
         QStringLiteral("De sucursal SUC-3")},
        {movement(InventoryMovementType::sale, std::nullopt), QStringLiteral("Venta")},
        {movement(InventoryMovementType::sale, QStringLiteral("A-0042")), QStringLiteral("Venta A-0042")},
        {movement(InventoryMovementType::shrinkage, inventoryReasonKey(InventoryReason::damaged)),
         inventoryReasonLabel(InventoryReason::damaged)},
        {movement(InventoryMovementType::inbound, QStringLiteral("llegó con el camión")),
         "llegó con el camión"},
        {movement(InventoryMovementType::outbound, std::nullopt),
         inventoryMovementTypeLabel(InventoryMovementType::outbound)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(movementDescription(row.movement), row.expected);
    }
}

TEST(StockAdjustLogic, checksWhatIsTypedBeforeAMovementLeaves)
{
    using T = InventoryMovementType;
    struct Row
    {
        const char *name;
        const char *unit;
        T type;
        const char *quantity;
        const char *cost;
        std::optional<double> movedQuantity; // none: refused with `error`
        const char *error;
    };
    const Row rows[] = {
        {"a piece product refuses a fraction", "unit", T::inbound, "2.5", "", std::nullopt,
         "Este producto se cuenta por pieza"},
        {"a whole number of pieces passes", "unit", T::inbound, "3", "", 3.0, ""},
        {"a decimal comma by the kilo", "kg", T::outbound, "1,25", "", 1.25, ""},
        {"nothing out is refused", "unit", T::outbound, "0", "", std::nullopt,
         "Captura una cantidad mayor que cero"},
        {"a negative quantity is refused", "unit", T::shrinkage, "-2", "", std::nullopt,
         "Captura una cantidad mayor que cero"},
        {"an empty count is refused", "unit", T::adjustment, "", "", std::nullopt,
         "Captura cuántos contaste"},
        {"a count equal to the system", "unit", T::adjustment, "10", "", std::nullopt,
         "El conteo cuadra con el sistema: no hay nada que ajustar"},
        {"a count below the system", "unit", T::adjustment, "7", "", -3.0, ""},
        {"a count of nothing", "unit", T::adjustment, "0", "", -10.0, ""},
        {"not a finite number", "kg", T::inbound, "inf", "", std::nullopt,
         "Captura una cantidad mayor que cero"},
        {"nan", "kg", T::inbound, "nan", "", std::nullopt, "Captura una cantidad mayor que cero"},
        {"a cost of letters", "unit", T::inbound, "4", "abc", std::nullopt,
         "El costo no es un importe válido"},
        {"a negative cost", "unit", T::inbound, "4", "-1", std::nullopt, "El costo no es un importe válido"},
        {"an endless cost", "unit", T::inbound, "4", "inf", std::nullopt, "El costo no es un importe válido"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StockAdjustLogic logic(QString::fromUtf8(row.unit), 10, row.type, 0);
        logic.setQuantityText(QString::fromUtf8(row.quantity));
        logic.unitCostText = QString::fromUtf8(row.cost);
        const std::optional<StockAdjustResult> result = logic.submit();
        if (row.movedQuantity) {
            ASSERT_TRUE(result) << logic.error().value_or(QString()).toStdString();
            EXPECT_DOUBLE_EQ(result->quantity, *row.movedQuantity);
            EXPECT_FALSE(logic.error());
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(logic.error(), QString::fromUtf8(row.error));
        }
    }
}

TEST(StockAdjustLogic, readsTheUnitCostOfGoodsComingIn)
{
    struct Row
    {
        const char *cost;
        std::optional<qint64> cents;
    };
    const Row rows[] = {{"1,5", 1500}, {"", std::nullopt}, {"   ", std::nullopt}, {"18.5", 1850}, {"0", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cost);
        StockAdjustLogic logic(QStringLiteral("unit"), 0, InventoryMovementType::inbound, 1800);
        EXPECT_EQ(logic.unitCostText, QStringLiteral("18.00"));
        logic.setQuantityText(QStringLiteral("2"));
        logic.unitCostText = QString::fromUtf8(row.cost);
        const std::optional<StockAdjustResult> result = logic.submit();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unitCost, row.cents);
    }
}

TEST(StockAdjustLogic, switchingTypeResetsTheReasonAndDropsWhatOnlyGoodsInCarry)
{
    StockAdjustLogic logic(QStringLiteral("unit"), 4, InventoryMovementType::inbound, std::nullopt);
    EXPECT_EQ(logic.unitCostText, QStringLiteral("0.00"));
    EXPECT_EQ(logic.reason(), InventoryReason::purchase);
    logic.lotCodeText = QStringLiteral("  L-2611 ");
    logic.expiry = QDate(2027, 3, 5);
    logic.setQuantityText(QStringLiteral("0"));
    EXPECT_FALSE(logic.submit());
    ASSERT_TRUE(logic.error());

    logic.selectType(InventoryMovementType::outbound);
    EXPECT_FALSE(logic.error()) << "choosing another type clears the message";
    EXPECT_EQ(logic.reason(), InventoryReason::supplierReturn);
    logic.selectReason(InventoryReason::ownUse);
    logic.setQuantityText(QStringLiteral("2"));
    const std::optional<StockAdjustResult> out = logic.submit();
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (StockAdjustResult{.type = InventoryMovementType::outbound,
                                       .quantity = 2,
                                       .reason = InventoryReason::ownUse}));

    logic.selectType(InventoryMovementType::inbound);
    const std::optional<StockAdjustResult> in = logic.submit();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->lotCode, QStringLiteral("L-2611"));
    EXPECT_EQ(in->expiry, QDate(2027, 3, 5));
    EXPECT_EQ(in->unitCost, 0);
}

TEST(StockAdjustLogic, showsHowACountStandsAgainstTheSystem)
{
    struct Row
    {
        const char *typed;
        std::optional<QString> text;
        int sign;
    };
    const Row rows[] = {{"10", QStringLiteral("Cuadra con el sistema"), 0},
                        {"7", QStringLiteral("Diferencia: -3 pz"), -1},
                        {"12", QStringLiteral("Diferencia: +2 pz"), 1},
                        {"doce", std::nullopt, 0}};
    StockAdjustLogic logic(QStringLiteral("unit"), 10, InventoryMovementType::adjustment, 0);
    EXPECT_EQ(logic.quantityLabel(), QStringLiteral("Cuántos contaste"));
    EXPECT_EQ(logic.reason(), InventoryReason::physicalCount);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        logic.setQuantityText(QString::fromUtf8(row.typed));
        const std::optional<CountDifference> difference = logic.difference();
        ASSERT_EQ(difference.has_value(), row.text.has_value());
        if (difference) {
            EXPECT_EQ(difference->text, *row.text);
            EXPECT_EQ(difference->sign, row.sign);
        }
    }
    logic.selectType(InventoryMovementType::inbound);
    EXPECT_FALSE(logic.difference()) << "only a count shows a difference";
    EXPECT_EQ(logic.quantityLabel(), QStringLiteral("Cantidad"));
}
