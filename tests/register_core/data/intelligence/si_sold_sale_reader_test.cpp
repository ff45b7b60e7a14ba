#include "data/intelligence/si_sold_sale_reader.h"

#include "domain/base/timestamp.h"

#include <gtest/gtest.h>

namespace {

// The streamed reading and the parsed payload's reading, side by side, line by line.
void expectSameLines(const SiSoldSale &streamed, const SiSoldSale &parsed)
{
    ASSERT_EQ(streamed.lines.size(), parsed.lines.size());
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streamed.lines[i].productId, parsed.lines[i].productId);
        EXPECT_EQ(streamed.lines[i].quantity, parsed.lines[i].quantity);
        EXPECT_EQ(streamed.lines[i].unitPrice, parsed.lines[i].unitPrice);
        EXPECT_EQ(streamed.lines[i].discount, parsed.lines[i].discount);
        EXPECT_EQ(streamed.lines[i].promoted, parsed.lines[i].promoted);
    }
}

TEST(SoldSaleOfText, readsEveryPayloadAsTheParsedPayloadReadsIt)
{
    struct Row
    {
        const char *name;
        const char *payload;
        std::size_t lines;
    };
    const Row rows[] = {
        {"a sale as the register writes it",
         R"({"lines":[{"productId":"p1","description":"Frijol","quantity":2,"unitPrice":1250,"discount":300,)"
         R"("promotion":"2x1"},{"productId":"p2","quantity":0.5,"unitPrice":99.5}],)"
         R"("payments":[{"method":"cash","amount":2449}],"total":2449,"cashierId":"c1"})",
         2},
        {"a promotion of null is none", R"({"lines":[{"productId":"p1","quantity":1,"promotion":null}]})", 1},
        {"a promotion of any other value is one",
         R"({"lines":[{"productId":"p1","promotion":{"id":"x","rules":[1,2]}},{"productId":"p2","promotion":false}]})",
         2},
        {"lines without a text product id are left out",
         R"({"lines":[{"quantity":1},{"productId":7},{"productId":null},{"productId":["p"]},{"productId":"p3"}]})",
         1},
        {"lines that are not objects are left out",
         R"({"lines":[1,"p1",null,[{"productId":"p1"}],{"productId":"p2"}]})", 1},
        {"figures that are not numbers count 0",
         R"({"lines":[{"productId":"p1","quantity":"2","unitPrice":true,"discount":{"amount":5}}]})", 1},
        {"a later member of a line stands",
         R"({"lines":[{"productId":"p1","productId":"p2","quantity":3,"quantity":"x","promotion":"a","promotion":null}]})",
         1},
        {"a later product id that is no text drops the line",
         R"({"lines":[{"productId":"p1","productId":5}]})", 0},
        {"a later list of lines stands", R"({"lines":[{"productId":"p1"}],"lines":[{"productId":"p2"}]})", 1},
        {"a later member that is no list leaves no lines",
         R"({"lines":[{"productId":"p1"}],"lines":{"a":1}})", 0},
        {"lines nested elsewhere are not the sale's",
         R"({"refund":{"lines":[{"productId":"p9"}]},"items":[{"lines":[{"productId":"p8"}]}],"lines":[]})",
         0},
        {"members around a nested value keep their place",
         R"({"lines":[{"meta":{"productId":"x","quantity":9},"productId":"p1","quantity":4}]})", 1},
        {"no lines at all", R"({"total":100})", 0},
        {"lines that are no list", R"({"lines":"p1"})", 0},
        {"a payload that is a list", R"([{"lines":[{"productId":"p1"}]}])", 0},
        {"a payload that is a text", R"("lines")", 0},
        {"a payload cut short", R"({"lines":[{"productId":"p1","quantity":1})", 0},
        {"trailing text after the payload", R"({"lines":[{"productId":"p1"}]} x)", 0},
        {"an empty text", "", 0},
        {"large and negative figures",
         R"({"lines":[{"productId":"p1","quantity":-2,"unitPrice":18446744073709551615,)"
         R"("discount":1e300}]})",
         1},
    };
    const Timestamp at = Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiSoldSale streamed = soldSaleOfText(siInstantOf(at), row.payload);
        const SiSoldSale parsed = soldSaleFromPayload(at, Json::parse(row.payload, nullptr, false));
        EXPECT_EQ(streamed.at, parsed.at);
        EXPECT_EQ(streamed.lines.size(), row.lines);
        expectSameLines(streamed, parsed);
    }
}

} // namespace
