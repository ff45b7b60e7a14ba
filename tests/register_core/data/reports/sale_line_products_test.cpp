/*
 * Checks how product ids are pulled out of a sale's JSON text. True means the text was read, even
 * when it names no product; false hands it on to a fuller reader, so an empty list alone never
 * signals failure.
 */
#include "data/reports/sale_line_products.h"

#include <gtest/gtest.h>

TEST(LineProductIds, readsTheIdsOfTheLinesOnly)
{
    struct Row
    {
        const char *name, *payload;
        std::vector<std::string_view> expected;
    };
    // Only a productId directly inside an element of the top-level lines array counts: the compact
    // row skips the nested "no" and still finds p2 after it.
    const Row rows[] = {
        {"compact", R"({"receiptNumber":"A","lines":[{"productId":"p1","q":1.0},{"x":[1,{"productId":"no"}],"productId":"p2"}],"total":5})",
         {"p1", "p2"}},
        {"spaced", R"( { "lines" : [ { "productId" : "p1" } ] , "productId" : "top" } )", {"p1"}},
        {"no lines", R"({"total":5,"payments":[{"productId":"no"}]})", {}},
        {"lines not an array", R"({"lines":{"productId":"no"}})", {}},
        {"a numeric id is no id", R"({"lines":[{"productId":7},{"productId":"p"}]})", {"p"}},
        {"escapes elsewhere are fine", R"({"note":"dice \"hola\" \\","lines":[{"description":"a\"b","productId":"p"}]})",
         {"p"}},
        {"empty", R"({})", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string_view> ids;
        EXPECT_TRUE(lineProductIds(row.payload, ids));
        EXPECT_EQ(ids, row.expected);
    }
}

TEST(LineProductIds, leavesWhatItCannotReadPlainlyToTheFullReader)
{
    // In order: an escaped id, a missing brace, text after the object, a top-level array, a second
    // lines key, an escaped key and an empty text.
    const char *const payloads[] = {
        R"({"lines":[{"productId":"p\u00f1"}]})", R"({"lines":[{"productId":"p1"}])", R"({"lines":[{"productId":"p1"}]} x)",
        R"([1,2])", R"({"lines":[],"lines":[{"productId":"p1"}]})", R"({"li\nes":[]})", "",
    };
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        std::vector<std::string_view> ids;
        EXPECT_FALSE(lineProductIds(payload, ids));
    }
}
