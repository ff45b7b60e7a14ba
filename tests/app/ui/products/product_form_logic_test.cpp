/*
 * Feeds the product form typed text and checks the fields, the error and the draft that come out.
 * Each form is built over newProductInputs(), a set of lambdas that answer for the catalogue, so
 * the rules run without a database or a widget. The edit calls may rewrite other fields as they
 * go, which makes their order part of what is tested. save() then gives back a result, or nothing
 * while error() holds the reason. Amounts are text in the fields and whole cents in the draft.
 */
#include "ui/products/product_form_logic.h"

#include <gtest/gtest.h>

namespace {

// Prices are whole cents, so 2800 stands for 28.00 and 0 for a product that has no price yet.
Product formProduct(const QString &id, const QString &code, const QString &description, qint64 price)
{
    Product found;
    found.id = id;
    found.code = code;
    found.description = description;
    found.price = price;
    return found;
}

// A new-product form over a catalogue that holds a priced "7501" and an unpriced "7502", and a
// starter catalogue that knows "7503".
ProductFormInputs newProductInputs()
{
    ProductFormInputs inputs;
    // A fixed id lets a test tell a product still being created ("nuevo-1") from one whose stored
    // id the form has taken over.
    inputs.newProductId = [] { return QStringLiteral("nuevo-1"); };
    inputs.productByCode = [](const QString &code) -> std::optional<Product> {
        if (code == QLatin1String("7501")) {
            return formProduct(QStringLiteral("p1"), code, QStringLiteral("Leche Lala 1 L"), 2800);
        }
        // The price of 0 is what separates this product from "7501": the form adopts it instead of
        // warning of a duplicate.
        if (code == QLatin1String("7502")) {
            Product unpriced =
                formProduct(QStringLiteral("base-7502"), code, QStringLiteral("Arroz 1 kg"), 0);
            unpriced.department = QStringLiteral("Abarrotes");
            return unpriced;
        }
        return std::nullopt;
    };
    // "7502" counts as existing too, so a form that has taken that product over must not be
    // refused on this answer alone.
    inputs.codeExists = [](const QString &code) {
        return code == QLatin1String("7501") || code == QLatin1String("7502");
    };
    // "7503" is unknown to the two lookups above, so a description for it can come only from this
    // entry, which has neither id nor price.
    inputs.starterEntry = [](const QString &code) -> std::optional<BaseCatalogEntry> {
        if (code == QLatin1String("7503")) {
            BaseCatalogEntry entry;
            entry.code = code;
            entry.description = QStringLiteral("Atún en agua");
            entry.department = QStringLiteral("Enlatados");
            return entry;
        }
        return std::nullopt;
    };
    return inputs;
}

TEST(ProductFormLogic, readsTypedAmounts)
{
    struct Row
    {
        const char *text;
        qint64 cents;
    };
    // A comma works as the decimal point and outer blanks are ignored. Anything else that is not a
    // plain amount of zero or more gives 0, even "1e3", which would be 1000 in exponent notation.
    const Row rows[] = {{"12,5", 1250}, {"12.50", 1250}, {" 7 ", 700}, {"0", 0},   {"-3", 0},
                        {"NaN", 0},     {"Infinity", 0}, {"1e3", 0},   {"abc", 0}, {"", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ProductFormLogic::moneyOf(QString::fromUtf8(row.text)), row.cents);
    }
    EXPECT_EQ(ProductFormLogic::moneyText(1250), QStringLiteral("12.50"));
    EXPECT_EQ(ProductFormLogic::quantityText(6), QStringLiteral("6"));
    EXPECT_EQ(ProductFormLogic::quantityText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(ProductFormLogic::quantityOf(QStringLiteral("NaN")), 0);
    // A margin is a whole percentage: "30.5" gives no value instead of being rounded, while blanks
    // are dropped even between digits, so " 3 0" reads as 30.
    EXPECT_EQ(ProductFormLogic::marginOf(QStringLiteral("30.5")), std::nullopt);
    EXPECT_EQ(ProductFormLogic::marginOf(QStringLiteral(" 3 0")), 30);
}

TEST(ProductFormLogic, keepsCostMarginAndPriceInStep)
{
    ProductFormInputs inputs = newProductInputs();
    // Every argument gets 30, so the expected figures do not depend on a department being chosen.
    inputs.marginFor = [](const QString &) { return qint64{30}; };
    ProductFormLogic form(inputs);

    // A cost alone fills in both other fields: 1000 cents plus 30 % is 1300, shown as 13.00.
    form.editCost(QStringLiteral("10.00"));
    EXPECT_EQ(form.fields().margin, QStringLiteral("30"));
    EXPECT_EQ(form.fields().price, QStringLiteral("13.00"));

    // Typing a price works backwards to the margin: (1000 - 300) / 300 is 233.3 %, kept as 233.
    // The rounding loses something, since 300 cents plus 233 % is 999 and not 1000.
    form.editCost(QStringLiteral("3.00"));
    form.editPrice(QStringLiteral("10.00"));
    EXPECT_EQ(form.fields().margin, QStringLiteral("233"));
    // The cursor moving back into "Costo" hands the same text again: the typed price stays.
    form.editCost(QStringLiteral("3.00"));
    // Handing over the margin already shown must not recalculate either, or the typed 10.00 would
    // turn into 9.99.
    form.editMargin(QStringLiteral("233"));
    EXPECT_EQ(form.fields().price, QStringLiteral("10.00"));

    // A margin that cannot be read leaves the price alone; the next valid one sets it again, 300
    // cents plus 50 % being 450.
    form.editMargin(QStringLiteral("30.5"));
    EXPECT_EQ(form.fields().price, QStringLiteral("10.00"));
    form.editMargin(QStringLiteral("50"));
    EXPECT_EQ(form.fields().price, QStringLiteral("4.50"));
}

TEST(ProductFormLogic, withoutADepartmentMarginACostTakesThirtyPercent)
{
    // No marginFor is set here, so the form has to cope with a missing lookup and use its own 30
    // %: 2000 cents become 2600.
    ProductFormLogic form(newProductInputs());
    form.editCost(QStringLiteral("20"));
    EXPECT_EQ(form.fields().margin, QStringLiteral("30"));
    EXPECT_EQ(form.fields().price, QStringLiteral("26.00"));
}

TEST(ProductFormLogic, refusesToSaveWhatIsMissingOrTaken)
{
    struct Row
    {
        const char *name;
        const char *code, *description, *price;
        const char *error;
    };
    // Each row breaks a single rule and is valid otherwise, so the message can have only one
    // cause. Blanks count as missing, and a price that cannot be read is treated like a price of
    // 0.
    const Row rows[] = {
        {"no code", "  ", "Pan", "5", "Falta el código."},
        {"no name", "123", " ", "5", "Falta el nombre del producto."},
        {"no price", "123", "Pan", "0", "Falta el precio de venta."},
        {"price not a number", "123", "Pan", "1,234.50x", "Falta el precio de venta."},
        {"code of a priced product", "7501", "Otra leche", "5", "Ya tienes otro producto con ese código."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new form for each row keeps the text and error of one case out of the next.
        ProductFormLogic form(newProductInputs());
        form.editCode(QString::fromUtf8(row.code));
        form.editDescription(QString::fromUtf8(row.description));
        form.editPrice(QString::fromUtf8(row.price));
        EXPECT_FALSE(form.save(false));
        EXPECT_EQ(form.error(), QString::fromUtf8(row.error));
        EXPECT_EQ(form.fields().description, QString::fromUtf8(row.description)) << "fields are kept";
    }
}

TEST(ProductFormLogic, warnsOfAPricedDuplicateAndTakesOverAnUnpricedProduct)
{
    ProductFormLogic form(newProductInputs());
    // A priced product is only reported by its description; the form keeps its own new id.
    form.editCode(QStringLiteral("7501"));
    EXPECT_EQ(form.duplicateOf(), QStringLiteral("Leche Lala 1 L"));
    EXPECT_EQ(form.productId(), QStringLiteral("nuevo-1"));

    // Moving on to the unpriced product clears the warning and brings in its id, description and
    // department.
    form.editCode(QStringLiteral("7502"));
    EXPECT_EQ(form.duplicateOf(), std::nullopt);
    EXPECT_EQ(form.productId(), QStringLiteral("base-7502"));
    EXPECT_EQ(form.fields().description, QStringLiteral("Arroz 1 kg"));
    EXPECT_EQ(form.department(), QStringLiteral("Abarrotes"));
    // The adopted product arrives with a price of 0, which save() refuses, so one has to be typed
    // first.
    form.editPrice(QStringLiteral("25"));
    const std::optional<ProductFormResult> saved = form.save(false);
    ASSERT_TRUE(saved) << form.error().value_or(QString()).toStdString();
    EXPECT_EQ(saved->draft.id, QStringLiteral("base-7502"));
}

TEST(ProductFormLogic, anAutomaticDescriptionFollowsTheCodeButATypedOneStays)
{
    ProductFormLogic form(newProductInputs());
    form.editCode(QStringLiteral("7503"));
    EXPECT_EQ(form.fields().description, QStringLiteral("Atún en agua"));
    EXPECT_TRUE(form.autoFilled());
    // Emptying the code takes back the text the form filled in itself and resets the flag with it.
    form.editCode(QString());
    EXPECT_EQ(form.fields().description, QString());
    EXPECT_FALSE(form.autoFilled());

    // Once typed by hand, the description outranks the starter entry that the same code supplied
    // above.
    form.editDescription(QStringLiteral("Mi atún"));
    form.editCode(QStringLiteral("7503"));
    EXPECT_EQ(form.fields().description, QStringLiteral("Mi atún"));
}

TEST(ProductFormLogic, aPhotoPickedForAProductIsDroppedWhenTheFormTakesOverAnother)
{
    ProductFormLogic form(newProductInputs());
    // The digest is not the hash of the single byte beside it: the form passes on what it is given
    // without working it out again.
    form.pickPhoto({QByteArray("x"), QStringLiteral("abc"), QStringLiteral("image/webp")});
    EXPECT_EQ(form.pickedDigest(), QStringLiteral("abc"));
    // Taking over "base-7502" changes the product being edited, so a photo picked under the former
    // id must not follow it.
    form.editCode(QStringLiteral("7502"));
    EXPECT_EQ(form.pickedDigest(), std::nullopt);
    EXPECT_FALSE(form.pickedPhoto());
}

TEST(ProductFormLogic, buildsTheDraftFromTheFields)
{
    ProductFormLogic form(newProductInputs());
    // The blanks around the code, the description and the note are there to show that the draft
    // holds trimmed text.
    form.editCode(QStringLiteral(" 999 "));
    form.editDescription(QStringLiteral(" Refresco "));
    form.editCost(QStringLiteral("10"));
    // The price comes after the cost because the cost fills in 13.00 by itself; the typed 15 then
    // replaces it.
    form.editPrice(QStringLiteral("15"));
    form.editWholesale(QStringLiteral("14"));
    form.editMinStock(QStringLiteral("6"));
    form.editNote(QStringLiteral("  atrás "));
    form.chooseTax(TaxRate::byCode(QStringLiteral("exempt")));
    form.pickPhoto({QByteArray("x"), QStringLiteral("abc"), QStringLiteral("image/webp")});
    const std::optional<ProductFormResult> saved = form.save(true);
    ASSERT_TRUE(saved);
    const ProductDraft &draft = saved->draft;
    EXPECT_EQ(draft.code, QStringLiteral("999"));
    EXPECT_EQ(draft.description, QStringLiteral("Refresco"));
    EXPECT_EQ(draft.cost, 1000);
    EXPECT_EQ(draft.price, 1500);
    EXPECT_EQ(draft.wholesalePrice, 1400);
    EXPECT_EQ(draft.wholesaleMinQuantity, 12) << "an empty \"Desde\" means 12";
    EXPECT_EQ(draft.minStock, 6);
    // Exempt is a flag of its own with no rate beside it, so it cannot be mistaken for a rate of
    // zero.
    EXPECT_TRUE(draft.taxExempt);
    EXPECT_EQ(draft.taxRate, std::nullopt);
    EXPECT_EQ(draft.note, QStringLiteral("atrás"));
    EXPECT_EQ(draft.imageSha256, QStringLiteral("abc"));
    EXPECT_TRUE(draft.continueToStock);
    ASSERT_TRUE(saved->photo);
    EXPECT_EQ(saved->photo->digest, QStringLiteral("abc"));

    // A wholesale price of 0 means none, and the minimum quantity then drops to 0 instead of the
    // usual 12. Saving again also shows that save() does not use up the form.
    form.editWholesale(QStringLiteral("0"));
    EXPECT_EQ(form.save(false)->draft.wholesalePrice, std::nullopt);
    EXPECT_EQ(form.save(false)->draft.wholesaleMinQuantity, 0);
}

TEST(ProductFormLogic, editingKeepsWhatTheProductHolds)
{
    ProductFormInputs inputs = newProductInputs();
    Product stored =
        formProduct(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche Lala 1 L"), 2800);
    stored.cost = 2000;
    stored.taxRate = 500;
    stored.department = QStringLiteral("Cremería");
    stored.note = QStringLiteral("frío");
    // A product in the inputs turns the form into an edit of it. Its code "7501" exists in the
    // catalogue, which must not count against the product itself.
    inputs.product = stored;
    ProductFormLogic form(inputs);
    // The margin is not stored but worked out from cost and price: (2800 - 2000) / 2000 is 40 %.
    EXPECT_EQ(form.fields().margin, QStringLiteral("40"));
    EXPECT_TRUE(form.moreOptionsOpen());
    EXPECT_FALSE(form.offersContinue());
    const std::optional<ProductFormResult> saved = form.save(false);
    ASSERT_TRUE(saved) << "its own code is not taken";
    EXPECT_EQ(saved->draft.id, QStringLiteral("p1"));
    EXPECT_EQ(saved->draft.taxRate, 500);
    EXPECT_EQ(saved->draft.imageSha256, std::nullopt);
}

TEST(ProductFormLogic, continueIsOfferedOnlyForNewStockedGoods)
{
    struct Row
    {
        const char *name;
        bool stockTracked, offerContinue;
        const char *unit;
        bool offered;
    };
    // Only the first row meets every condition: stock is tracked, the caller allows the offer and
    // the unit is not a service. Each other row fails exactly one of them.
    const Row rows[] = {{"stocked piece", true, true, "unit", true},
                        {"service", true, true, "service", false},
                        {"no stock", false, true, "kg", false},
                        {"from receiving", true, false, "unit", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProductFormInputs inputs = newProductInputs();
        inputs.stockTracked = row.stockTracked;
        inputs.offerContinue = row.offerContinue;
        ProductFormLogic form(inputs);
        form.chooseUnit(QString::fromUtf8(row.unit));
        EXPECT_EQ(form.offersContinue(), row.offered);
    }
}

} // namespace
