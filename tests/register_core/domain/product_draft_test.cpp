/*
 * Checks that turning a draft into a product trims the note, treats a blank note as none, and
 * leaves out the photo hash, the ID requirement and the base price.
 */
#include "domain/catalog/product_draft.h"

#include "register_core/domain/soap_draft.h"

#include <gtest/gtest.h>

namespace {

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
        // Set on purpose, so that an empty hash on the product shows it was dropped, not merely
        // never given.
        draft.imageSha256 = QStringLiteral("ab");
        const Product product = draft.toProduct();
        EXPECT_EQ(product.note, row.expected);
        EXPECT_FALSE(product.imageSha256);
        EXPECT_FALSE(product.requiresId);
        EXPECT_FALSE(product.basePrice);
    }
}

} // namespace
