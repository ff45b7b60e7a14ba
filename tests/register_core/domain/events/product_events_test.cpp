/*
 * Pins the JSON of saved products and of branch prices in both directions. The writing cases
 * compare exact text, so key order and number form count as much as the values; the product ones
 * start from soapDraft() and change just the fields they are about. The reading cases take either
 * a freshly written payload or hand-made JSON and look at defaults, truncation and refusals by
 * TypeError. Throughout, a key that is missing has to stay distinguishable from one that is
 * present but empty.
 */
#include "domain/events/product_events.h"

#include "domain/base/errors.h"
#include "domain/catalog/product_draft.h"
#include "register_core/domain/soap_draft.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ProductSavedPayload, statesOnlyWhatTheFormStated)
{
    struct Row
    {
        const char *name;
        std::function<void(ProductDraft &)> change;
        const char *tail; // the payload after "active"
    };
    const Row rows[] = {
        {"nothing optional", [](ProductDraft &) {}, ""},
        {"exemption hides the rate",
         [](ProductDraft &draft) {
             // An exemption wins over a rate: 800 is set here as well, yet the expected tail has
             // taxExempt and no taxRate key.
             draft.taxExempt = true;
             draft.taxRate = 800;
         },
         R"(,"taxExempt":true)"},
        {"explicit rate", [](ProductDraft &draft) { draft.taxRate = 800; }, R"(,"taxRate":800)"},
        {"note trimmed, photo removed, flag stated",
         [](ProductDraft &draft) {
             // The padding goes, so "  abc " is written as "abc". The photo is assigned an empty
             // text, which still writes its key as "", and a false flag is written too. The tail
             // lists photo, flag, note, an order that does not come from these assignments.
             draft.note = QStringLiteral("  abc ");
             draft.imageSha256 = QString();
             draft.requiresId = false;
         },
         R"(,"imageSha256":"","requiresId":false,"note":"abc")"},
        {"blank note clears it", [](ProductDraft &draft) { draft.note = QStringLiteral("   "); },
         R"(,"note":"")"},
        {"wholesale and its quantity",
         [](ProductDraft &draft) {
             // The tail of this row holds the quantity alone, because the wholesale price is
             // written between price and cost and is added by the loop. The quantity comes out as
             // a double, 12.0.
             draft.wholesalePrice = 1700;
             draft.wholesaleMinQuantity = 12;
         },
         R"(,"wholesaleMinQuantity":12.0)"},
        {"zero wholesale is none", [](ProductDraft &draft) { draft.wholesalePrice = 0; }, ""},
        {"empty department is none", [](ProductDraft &draft) { draft.department = QString(); }, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh draft for each row keeps one row's changes from reaching the next.
        ProductDraft draft = soapDraft();
        row.change(draft);
        // Builds the piece that stands between price and cost. It is empty for an unset price and
        // for 0, since neither is written. The text has 1700 fixed in it, so a row with another
        // positive wholesale price would need this expression changed too.
        const std::string wholesale =
            draft.wholesalePrice && *draft.wholesalePrice > 0 ? R"("wholesalePrice":1700,)" : "";
        EXPECT_EQ(dumpJson(productSavedPayload(draft)),
                  R"({"productId":"p9","code":"750","description":"Jabón","unit":"unit","price":1850,)"
                      + wholesale + R"("cost":1200,"minStock":0.0,"active":true)" + row.tail + "}");
    }
}

TEST(ProductSavedPayload, namesItsDepartmentAfterTheDescription)
{
    ProductDraft draft = soapDraft();
    draft.department = QStringLiteral("Limpieza");
    // Searching for the three neighbouring keys as one fragment proves their order as well as the
    // value: the department has to stand directly between description and unit.
    EXPECT_NE(dumpJson(productSavedPayload(draft))
                  .find(R"("description":"Jabón","department":"Limpieza","unit":"unit")"),
              std::string::npos);
}

// What a draft states comes back from its payload; what it leaves unstated reads as "keep".
TEST(ProductSaved, readsBackWhatTheWriterStated)
{
    ProductDraft full = soapDraft();
    full.department = QStringLiteral("Limpieza");
    full.wholesalePrice = 1700;
    full.wholesaleMinQuantity = 12;
    full.minStock = 2.5;
    full.taxRate = 800;
    full.imageSha256 = QStringLiteral("ab12");
    full.requiresId = true;
    // Padded on purpose: the reader has to return "frágil", without the spaces.
    full.note = QStringLiteral(" frágil ");
    // False is the telling value here, because a payload without the key reads as active; a reader
    // that ignored the key would pass with true.
    full.active = false;
    const ProductSaved read = ProductSaved::fromJson(productSavedPayload(full));
    EXPECT_EQ(read.product.id, QStringLiteral("p9"));
    EXPECT_EQ(read.product.code, QStringLiteral("750"));
    EXPECT_EQ(read.product.description, QStringLiteral("Jabón"));
    EXPECT_EQ(read.product.department, QStringLiteral("Limpieza"));
    EXPECT_EQ(read.product.price, 1850);
    EXPECT_EQ(read.product.cost, 1200);
    EXPECT_EQ(read.product.wholesalePrice, 1700);
    EXPECT_EQ(read.product.minStock, 2.5);
    EXPECT_EQ(read.wholesaleMinQuantity, 12.0);
    EXPECT_FALSE(read.active);
    EXPECT_EQ(read.taxRate, 800);
    EXPECT_FALSE(read.taxExempt);
    // The carries flags say whether the key was in the payload. The value alone could not tell a
    // removed photo or a cleared note from one that was never mentioned.
    EXPECT_TRUE(read.carriesImageSha256);
    EXPECT_EQ(read.imageSha256, QStringLiteral("ab12"));
    EXPECT_EQ(read.requiresId, true);
    EXPECT_TRUE(read.carriesNote);
    EXPECT_EQ(read.note, QStringLiteral("frágil"));

    // The counterpart with nothing optional stated: the optionals come back empty and the carries
    // flags false, while active is still true.
    const ProductSaved bare = ProductSaved::fromJson(productSavedPayload(soapDraft()));
    EXPECT_TRUE(bare.active);
    EXPECT_FALSE(bare.wholesaleMinQuantity);
    EXPECT_FALSE(bare.product.wholesalePrice);
    EXPECT_FALSE(bare.taxRate);
    EXPECT_FALSE(bare.carriesImageSha256);
    EXPECT_FALSE(bare.requiresId);
    EXPECT_FALSE(bare.carriesNote);
}

// Payloads of other versions: the keys they lack keep their defaults, and a photo the server
// placed is read though no register writes it.
TEST(ProductSaved, readsPayloadsOfOtherVersions)
{
    struct Row
    {
        const char *name;
        const char *payload;
        // Each row brings its own expectations, as the rows look at different fields.
        std::function<void(const ProductSaved &)> check;
    };
    const Row rows[] = {
        {"no active flag, no unit",
         R"({"productId":"p1","code":"1","description":"Sal","price":900,"cost":0,"minStock":0})",
         [](const ProductSaved &read) {
             EXPECT_TRUE(read.active);
             EXPECT_EQ(read.product.unit, QStringLiteral("unit"));
         }},
        {"fractional tax rate truncated",
         R"({"productId":"p1","code":"1","description":"Sal","price":900,"cost":0,"taxRate":800.9})",
         [](const ProductSaved &read) { EXPECT_EQ(read.taxRate, 800); }},
        {"photo removed, note cleared by null",
         R"({"productId":"p1","code":"1","description":"Sal","price":900,"cost":0,"imageSha256":"",)"
         R"("imageUrl":"https://cdn/p1.jpg","note":null})",
         [](const ProductSaved &read) {
             EXPECT_TRUE(read.carriesImageSha256);
             // A null and an empty QString compare equal, so this pins that the text is empty and
             // not which of the two it is.
             EXPECT_EQ(read.imageSha256, QString());
             EXPECT_EQ(read.imageUrl, QStringLiteral("https://cdn/p1.jpg"));
             // A null note counts as stated, so the flag is true while the note has no value: that
             // combination means cleared, not kept.
             EXPECT_TRUE(read.carriesNote);
             EXPECT_FALSE(read.note);
         }},
        {"null flag reads as not required",
         R"({"productId":"p1","code":"1","description":"Sal","price":900,"cost":0,"requiresId":null})",
         [](const ProductSaved &read) { EXPECT_EQ(read.requiresId, false); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.check(ProductSaved::fromJson(parseJson(row.payload)));
    }
}

TEST(ProductSaved, refusesAPayloadWithoutItsProduct)
{
    // The first payload has no productId and the second has its price as text. Just the error type
    // is compared, so these cases do not pin which key is reported.
    EXPECT_THROW(ProductSaved::fromJson(parseJson(R"({"code":"1","description":"Sal","price":900})")),
                 TypeError);
    EXPECT_THROW(
        ProductSaved::fromJson(parseJson(R"({"productId":"p1","code":"1","description":"Sal","price":"9"})")),
        TypeError);
}

TEST(ProductBranchPrice, writesAndReadsBackEachForm)
{
    struct Row
    {
        const char *name;
        ProductBranchPrice branch;
        const char *written;
    };
    // The two prices differ when unset: price is written as an explicit null, while wholesalePrice
    // is left out.
    const Row rows[] = {
        {"back to the catalogue's prices",
         {QStringLiteral("p1"), std::nullopt, std::nullopt},
         R"({"productId":"p1","price":null})"},
        {"own price", {QStringLiteral("p1"), 1300, std::nullopt}, R"({"productId":"p1","price":1300})"},
        {"own price and wholesale",
         {QStringLiteral("p1"), 1300, 500},
         R"({"productId":"p1","price":1300,"wholesalePrice":500})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dumpJson(row.branch.toJson()), row.written);
        // Reads the literal text rather than the output of toJson(), so the reader is held to the
        // expected format even when the writer check above has failed.
        const ProductBranchPrice read = ProductBranchPrice::fromJson(parseJson(row.written));
        EXPECT_EQ(read.productId, row.branch.productId);
        EXPECT_EQ(read.price, row.branch.price);
        EXPECT_EQ(read.wholesalePrice, row.branch.wholesalePrice);
    }
}

TEST(ProductBranchPrice, readsPayloadsOfOtherVersions)
{
    // A missing price reads the same as the null that the writer puts there.
    const ProductBranchPrice noPrice = ProductBranchPrice::fromJson(parseJson(R"({"productId":"p1"})"));
    EXPECT_FALSE(noPrice.price);
    EXPECT_FALSE(noPrice.wholesalePrice);
    const ProductBranchPrice fractional = ProductBranchPrice::fromJson(
        parseJson(R"({"productId":"p1","price":1299.7,"wholesalePrice":499.9})"));
    // Fractions are cut off, not rounded: 1299.7 gives 1299 and 499.9 gives 499.
    EXPECT_EQ(fractional.price, 1299);
    EXPECT_EQ(fractional.wholesalePrice, 499);
    EXPECT_THROW(ProductBranchPrice::fromJson(parseJson(R"({"price":1300})")), TypeError);
}

} // namespace
