#include "domain/catalog/product_draft.h"

#include <gtest/gtest.h>

namespace {

ProductDraft soapDraft()
{
    ProductDraft draft;
    draft.id = QStringLiteral("p9");
    draft.code = QStringLiteral("750");
    draft.description = QStringLiteral("Jabón");
    draft.price = 1850;
    draft.cost = 1200;
    return draft;
}

TEST(ProductDraft, statesOnlyWhatTheFormStated)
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
             draft.taxExempt = true;
             draft.taxRate = 800;
         },
         R"(,"taxExempt":true)"},
        {"explicit rate", [](ProductDraft &draft) { draft.taxRate = 800; }, R"(,"taxRate":800)"},
        {"note trimmed, photo removed, flag stated",
         [](ProductDraft &draft) {
             draft.note = QStringLiteral("  abc ");
             draft.imageSha256 = QString();
             draft.requiresId = false;
         },
         R"(,"imageSha256":"","requiresId":false,"note":"abc")"},
        {"blank note clears it", [](ProductDraft &draft) { draft.note = QStringLiteral("   "); },
         R"(,"note":"")"},
        {"wholesale and its quantity",
         [](ProductDraft &draft) {
             draft.wholesalePrice = 1700;
             draft.wholesaleMinQuantity = 12;
         },
         R"(,"wholesaleMinQuantity":12.0)"},
        {"zero wholesale is none", [](ProductDraft &draft) { draft.wholesalePrice = 0; }, ""},
        {"empty department is none", [](ProductDraft &draft) { draft.department = QString(); }, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProductDraft draft = soapDraft();
        row.change(draft);
        const std::string wholesale =
            draft.wholesalePrice && *draft.wholesalePrice > 0 ? R"("wholesalePrice":1700,)" : "";
        EXPECT_EQ(dumpJson(draft.toPayload()),
                  R"({"productId":"p9","code":"750","description":"Jabón","unit":"unit","price":1850,)"
                      + wholesale + R"("cost":1200,"minStock":0.0,"active":true)" + row.tail + "}");
    }
}

TEST(ProductDraft, namesItsDepartmentAfterTheDescription)
{
    ProductDraft draft = soapDraft();
    draft.department = QStringLiteral("Limpieza");
    EXPECT_NE(
        dumpJson(draft.toPayload()).find(R"("description":"Jabón","department":"Limpieza","unit":"unit")"),
        std::string::npos);
}

TEST(ProductDraft, theProductToSellAtOnceCarriesNoPhotoAndATrimmedNote)
{
    struct Row
    {
        const char *name;
        std::optional<QString> note;
        std::optional<QString> expected;
    };
    const Row rows[] = {{"padded", QStringLiteral(" abc  "), QStringLiteral("abc")},
                        {"blank", QStringLiteral("  "), std::nullopt},
                        {"unstated", std::nullopt, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProductDraft draft = soapDraft();
        draft.note = row.note;
        draft.imageSha256 = QStringLiteral("ab");
        const Product product = draft.toProduct();
        EXPECT_EQ(product.note, row.expected);
        EXPECT_FALSE(product.imageSha256);
        EXPECT_FALSE(product.requiresId);
        EXPECT_FALSE(product.basePrice);
    }
}

} // namespace
