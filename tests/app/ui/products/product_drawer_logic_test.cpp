/*
 * Checks the product drawer's rules with no window. A product becomes editable text fields, those
 * fields are compared with the product and validated, and a draft for saving is made from them.
 * The remaining tests cover the tabs on offer and the short texts for margin, stock cover, lot
 * expiry and movement times. Money is text in the fields and whole cents elsewhere, and dates are
 * fixed so that results do not depend on the day of the run.
 */
#include "ui/products/product_drawer_logic.h"

#include <gtest/gtest.h>

namespace {

// Amounts are in cents, so 2500 is 25.00. Wholesale price, tax and note are left unset, which lets
// the tests below count filling them in as an edit.
Product shelfProduct()
{
    Product product;
    product.id = QStringLiteral("p1");
    product.code = QStringLiteral("7501");
    product.description = QStringLiteral("Aceite 1 L");
    product.price = 2500;
    product.cost = 1800;
    product.department = QStringLiteral("Abarrotes");
    return product;
}

} // namespace

TEST(DrawerMoney, readsTypedMoneyAndTurnsTheUnreadableIntoZero)
{
    struct Row
    {
        const char *text;
        qint64 cents;
    };
    // A comma is a decimal mark in "1,5", giving 150 cents, but with three digits after it, it
    // separates thousands: "1,500" is 150000. Half a cent rounds up to 1. "NaN" and "Infinity" are
    // texts a number parser may accept, so they must be turned into zero too. A minus sign is
    // kept, which leaves refusing negative prices to the validation.
    const Row rows[] = {{"25.50", 2550},   {"$25.50", 2550}, {"25,50", 2550}, {"1,5", 150},
                        {"1,500", 150000}, {"", 0},          {"abc", 0},      {"NaN", 0},
                        {"Infinity", 0},   {"0.005", 1},     {"-3", -300}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readDrawerMoney(QString::fromUtf8(row.text)), row.cents);
    }
    EXPECT_EQ(drawerMoneyText(2550), QStringLiteral("25.50"));
    EXPECT_EQ(drawerMoneyText(5), QStringLiteral("0.05"));
    // Zero is written as an empty field rather than "0.00", and an empty field reads back as zero.
    EXPECT_EQ(drawerMoneyText(0), QString());
}

TEST(DrawerMargin, followsPriceAndCost)
{
    struct Row
    {
        const char *price, *cost, *expected;
    };
    // The margin is a share of the price, not of the cost: (25 - 18) / 25 = 28 %, where dividing
    // by the cost would give 39 %. Selling under cost gives a negative: (2 - 2.5) / 2 = -25 %.
    // Without a price there is nothing to divide by, and without a cost the result would be a
    // misleading 100 %, so both show a dash.
    const Row rows[] = {{"25.00", "18.00", "28 %"}, {"3.00", "2.00", "33 %"}, {"2.00", "2.50", "-25 %"},
                        {"0", "2.00", "—"},         {"2.00", "", "—"},        {"abc", "1", "—"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        DrawerFields fields;
        fields.price = QString::fromUtf8(row.price);
        fields.cost = QString::fromUtf8(row.cost);
        EXPECT_EQ(drawerMarginText(fields), QString::fromUtf8(row.expected));
    }
}

TEST(DrawerEditing, startsCleanAndNoticesEachKindOfEdit)
{
    const Product product = shelfProduct();
    EXPECT_FALSE(hasUnsavedChanges(drawerFieldsOf(product), product));
    // Each edit is applied alone to fresh fields, so a comparison that skips one field fails under
    // that field's name. For the photo, an empty digest means removed, while an unset one means
    // untouched.
    const std::vector<std::pair<const char *, std::function<void(DrawerFields &)>>> edits = {
        {"name", [](DrawerFields &f) { f.name = QStringLiteral("Aceite 2 L"); }},
        {"price", [](DrawerFields &f) { f.price = QStringLiteral("26"); }},
        {"wholesale", [](DrawerFields &f) { f.wholesale = QStringLiteral("20"); }},
        {"department", [](DrawerFields &f) { f.department.reset(); }},
        {"tax", [](DrawerFields &f) { f.tax = TaxRate::of(0, true); }},
        {"photo removed", [](DrawerFields &f) { f.newPhotoDigest = QString(); }},
        {"note", [](DrawerFields &f) { f.note = QStringLiteral("atrás"); }}};
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        DrawerFields fields = drawerFieldsOf(product);
        edit(fields);
        EXPECT_TRUE(hasUnsavedChanges(fields, product));
    }
    // Outer spaces do not count as an edit, so typing one by accident does not make the drawer ask
    // about unsaved changes.
    DrawerFields spaced = drawerFieldsOf(product);
    spaced.name = QStringLiteral("  Aceite 1 L ");
    EXPECT_FALSE(hasUnsavedChanges(spaced, product));
}

TEST(DrawerEditing, refusesAnEmptyNameOrCodeAndAPriceThatIsNotAboveZero)
{
    Product product = shelfProduct();
    struct Row
    {
        const char *name, *code, *price;
        std::optional<QString> problem;
    };
    // Each refused row has a single fault, so its message points to one rule. "abc" and "1,50,0"
    // cannot be read, become zero, and are reported like a missing price.
    const Row rows[] = {{"", "7501", "25", QStringLiteral("El nombre no puede quedar vacío.")},
                        {"Aceite", " ", "25", QStringLiteral("El código no puede quedar vacío.")},
                        {"Aceite", "7501", "0", QStringLiteral("Falta el precio de venta.")},
                        {"Aceite", "7501", "-4", QStringLiteral("Falta el precio de venta.")},
                        {"Aceite", "7501", "abc", QStringLiteral("Falta el precio de venta.")},
                        {"Aceite", "7501", "1,50,0", QStringLiteral("Falta el precio de venta.")},
                        {"Aceite", "7501", "26", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.price);
        DrawerFields fields = drawerFieldsOf(product);
        fields.name = QString::fromUtf8(row.name);
        fields.code = QString::fromUtf8(row.code);
        fields.price = QString::fromUtf8(row.price);
        EXPECT_EQ(drawerProblem(fields, product), row.problem);
    }
    // Without edits there is nothing to refuse, even for a stored product without name.
    product.description.clear();
    EXPECT_EQ(drawerProblem(drawerFieldsOf(product), product), std::nullopt);
}

TEST(DrawerDraft, carriesTheEditsAndDropsTheWholesaleMinimumWithoutAWholesalePrice)
{
    const Product product = shelfProduct();
    DrawerFields fields = drawerFieldsOf(product);
    fields.name = QStringLiteral(" Aceite 1 L Nuevo ");
    // The minimum of 6 is still in its field, but without a wholesale price it means nothing, so
    // the draft carries 0.
    fields.wholesale = QString();
    fields.wholesaleFrom = QStringLiteral("6");
    fields.tax = TaxRate::of(0, true);
    fields.newPhotoDigest = QString();
    const ProductDraft draft = drawerDraft(fields, product);
    EXPECT_EQ(draft.description, QStringLiteral("Aceite 1 L Nuevo"));
    EXPECT_EQ(draft.price, 2500);
    EXPECT_EQ(draft.wholesalePrice, std::nullopt);
    EXPECT_EQ(draft.wholesaleMinQuantity, 0);
    // Exempt is a flag of its own with no rate beside it. Clearing the tax further down gives
    // neither flag nor rate, so the two cases stay distinct.
    EXPECT_TRUE(draft.taxExempt);
    EXPECT_EQ(draft.taxRate, std::nullopt);
    // Holds an empty text, which is not the same as holding nothing: this one removes the photo,
    // while the unset value in the deactivation draft leaves it alone.
    EXPECT_EQ(draft.imageSha256, QString());
    EXPECT_TRUE(draft.active);

    fields.wholesale = QStringLiteral("20");
    fields.tax.reset();
    const ProductDraft withWholesale = drawerDraft(fields, product);
    EXPECT_EQ(withWholesale.wholesalePrice, 2000);
    EXPECT_EQ(withWholesale.wholesaleMinQuantity, 6);
    EXPECT_FALSE(withWholesale.taxExempt);
    EXPECT_EQ(withWholesale.taxRate, std::nullopt);
}

TEST(DrawerDraft, deactivatesWithTheCataloguePricesAsStored)
{
    Product product = shelfProduct();
    product.price = 2700; // the branch's price
    product.basePrice = 2500;
    product.wholesalePrice = 2300;
    product.baseWholesalePrice = 2200;
    // The draft must take the base prices, 2500 and 2200. Taking 2700 and 2300 would turn one
    // branch's prices into the catalogue's just by deactivating the product.
    const ProductDraft draft = deactivationDraft(product);
    EXPECT_FALSE(draft.active);
    EXPECT_EQ(draft.price, 2500);
    EXPECT_EQ(draft.wholesalePrice, 2200);
    EXPECT_EQ(draft.imageSha256, std::nullopt);
    EXPECT_EQ(draft.note, std::nullopt);
}

TEST(DrawerTabs, offerStockAndSuppliersOnlyWhenGivenAndKeepTheLinksChoice)
{
    // Joins the visible tab texts into one string, so a single comparison covers which tabs there
    // are, their order and the promotion count.
    const auto ids = [](const std::vector<DrawerTab> &tabs) {
        QStringList list;
        for (const DrawerTab &tab : tabs) {
            list << drawerTabText(tab);
        }
        return list.join(QLatin1Char(','));
    };
    EXPECT_EQ(ids(drawerTabs(true, true, 2)),
              QStringLiteral("General,Precio,Inventario,Proveedores,Promociones · 2"));
    // A count of zero adds no number to the promotions tab.
    EXPECT_EQ(ids(drawerTabs(false, false, 0)), QStringLiteral("General,Precio,Promociones"));
    // The link asks for a tab by its id, not its visible text. If that tab is not on offer, the
    // choice falls back to the general one.
    EXPECT_EQ(selectedDrawerTab(drawerTabs(false, false, 0), QStringLiteral("stock")),
              QStringLiteral("general"));
    EXPECT_EQ(selectedDrawerTab(drawerTabs(true, false, 0), QStringLiteral("stock")),
              QStringLiteral("stock"));
}

TEST(DrawerStockTexts, coverUnitsLotsAndMovementTimes)
{
    struct CoverRow
    {
        std::optional<double> stock;
        double rate;
        const char *expected;
    };
    // Cover is stock divided by daily sales: 12 / 0.5 = 24.0 days, and 12 / 0.3 = 40 is cut to
    // "+30 días". Stock at or below zero is sold out whatever the rate, so it is decided before
    // dividing. Nothing sold per day also reads as "+30 días", and unknown stock as a dash.
    const CoverRow covers[] = {{12, 0.3, "+30 días"}, {12, 0.5, "24.0 días"}, {-3, 1, "Agotado"},
                               {0, 0, "Agotado"},     {10, 0, "+30 días"},    {std::nullopt, 1, "—"}};
    for (const CoverRow &row : covers) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(coverageText(row.stock, row.rate), QString::fromUtf8(row.expected));
    }
    Product kilo = shelfProduct();
    kilo.unit = QStringLiteral("kg");
    EXPECT_EQ(dailyRateText(kilo, 0.8), QStringLiteral("0.8 kg"));
    EXPECT_EQ(dailyRateText(shelfProduct(), 0), QStringLiteral("0.0 pzas"));
    EXPECT_EQ(movementDeltaText(2.5), QStringLiteral("+2.5"));
    EXPECT_EQ(movementDeltaText(-1), QStringLiteral("-1"));
    // A hair over a whole number reads as that number, never with a bare point.
    EXPECT_EQ(movementDeltaText(6.0001), QStringLiteral("+6"));

    const QDate today(2026, 3, 10);
    // Counted in calendar days from `today`: the day before has expired, the same day expires
    // today, and one day ahead takes the singular "día".
    EXPECT_EQ(lotExpiryText(std::nullopt, today), QStringLiteral("—"));
    EXPECT_EQ(lotExpiryText(QDate(2026, 3, 9), today), QStringLiteral("venció"));
    EXPECT_EQ(lotExpiryText(today, today), QStringLiteral("caduca hoy"));
    EXPECT_EQ(lotExpiryText(QDate(2026, 3, 11), today), QStringLiteral("en 1 día"));
    EXPECT_EQ(lotExpiryText(QDate(2026, 3, 15), today), QStringLiteral("en 5 días"));

    const QDateTime evening(today, QTime(18, 0));
    // Time runs from the evening to the start of the expiry date, and the odd hours do not count:
    // March 14 is 3 days and 6 hours away and still soon, March 15 is 4 days and 6 hours away and
    // not. A lot already expired counts as soon, one without a date does not.
    EXPECT_TRUE(lotExpiresSoon(QDate(2026, 3, 11), evening));
    EXPECT_TRUE(lotExpiresSoon(QDate(2026, 3, 9), evening));
    EXPECT_TRUE(lotExpiresSoon(QDate(2026, 3, 14), evening)); // 3 days and 6 hours
    EXPECT_FALSE(lotExpiresSoon(QDate(2026, 3, 15), evening));
    EXPECT_FALSE(lotExpiresSoon(std::nullopt, evening));

    const auto at = [](QDate date, QTime time) { return Timestamp::fromDateTime(QDateTime(date, time)); };
    // The twelve-hour clock has no hour zero: 0:15 is written 12:15 a. m., and 12:30 stays 12:30
    // but turns to p. m.
    EXPECT_EQ(movementTimeText(at(today, QTime(0, 15)), evening), QStringLiteral("Hoy 12:15 a. m."));
    EXPECT_EQ(movementTimeText(at(today, QTime(9, 5)), evening), QStringLiteral("Hoy 9:05 a. m."));
    EXPECT_EQ(movementTimeText(at(today, QTime(12, 30)), evening), QStringLiteral("Hoy 12:30 p. m."));
    EXPECT_EQ(movementTimeText(at(QDate(2026, 3, 9), QTime(23, 59)), evening), QStringLiteral("Ayer"));
    // Anything before yesterday shows only day and month, even from another year.
    EXPECT_EQ(movementTimeText(at(QDate(2025, 3, 3), QTime(10, 0)), evening), QStringLiteral("3 mar"));
    const QDateTime firstOfMonth(QDate(2026, 4, 1), QTime(8, 0));
    // Yesterday is decided by date, not by elapsed hours, as this movement is only twelve hours
    // old. The change of month guards against comparing day numbers, where 1 and 31 are not
    // neighbours.
    EXPECT_EQ(movementTimeText(at(QDate(2026, 3, 31), QTime(20, 0)), firstOfMonth), QStringLiteral("Ayer"));
}
