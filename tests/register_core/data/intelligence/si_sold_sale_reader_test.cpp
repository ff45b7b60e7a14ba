/*
 * Checks the readers that turn stored sale events into sold lines. The streaming reader is held
 * against the one that works on a parsed payload, and the reader that keeps only known products
 * against the same result filtered by hand. Stored times are likewise compared with the general
 * timestamp parser. The last test runs the two queries over a stored history and checks which
 * sales they give and in what order.
 */
#include "data/intelligence/si_sold_sale_reader.h"

#include "data/intelligence/si_history_reads.h"
#include "domain/base/timestamp.h"
#include "register_core/data/intelligence/si_shop_history.h"

#include <gtest/gtest.h>

namespace {

// The streamed reading and the parsed payload's reading, side by side, line by line.
void expectSameLines(const SiSoldSale &streamed, const SiSoldSale &parsed)
{
    // Stops this function before an index runs past the shorter list. The caller's loop still goes
    // on to its next row.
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

// Reads each payload in three ways and expects the same lines from all of them, so a change to
// what one reader accepts has to be made in the others too.
TEST(SoldSaleOfText, readsEveryPayloadAsTheParsedPayloadReadsIt)
{
    struct Row
    {
        const char *name;
        const char *payload;
        // Counted by hand, so that two readers making the same mistake do not pass merely because
        // they agree.
        std::size_t lines;
    };
    // When a member is repeated, the last one stands: product p1 then p2 leaves p2, and a quantity
    // of 3 then "x" counts 0. A payload cut short or followed by other text gives no lines, even
    // if whole lines were read before the fault, so a streaming reader has to take those back. The
    // large price is the highest unsigned 64-bit number, beyond what a signed one holds.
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
    // The known-products reading of every row into one list, as a window of sales is read: each
    // sale's lines follow the earlier sales' lines, which a restarted or unreadable sale leaves alone.
    const std::string known[] = {"p1", "p3"};
    // p2 is left out on purpose: the first row has lines for p1 and p2, so it adds just one known
    // line, with product 0.
    const SiProductPlaces places{{known[0], 0}, {known[1], 1}};
    std::vector<SiKnownSoldLine> knownLines;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiSoldSale streamed = soldSaleOfText(siInstantOf(at), row.payload);
        // The last argument turns exceptions off: malformed text gives a discarded value, which
        // the payload reader has to take as a sale without lines.
        const SiSoldSale parsed = soldSaleFromPayload(at, Json::parse(row.payload, nullptr, false));
        EXPECT_EQ(streamed.at, parsed.at);
        EXPECT_EQ(streamed.lines.size(), row.lines);
        expectSameLines(streamed, parsed);

        // Marks where this row's lines begin in the shared list. A row that is unreadable must
        // leave the list at this length, even if it had added lines before the fault.
        const std::size_t first = knownLines.size();
        appendKnownSoldLines(row.payload, places, knownLines);
        // The parsed lines whose product has a place, in their order, with the id replaced by that
        // place.
        std::vector<SiKnownSoldLine> expected;
        for (const SiSoldLine &line : parsed.lines) {
            if (const auto place = places.find(line.productId); place != places.end()) {
                expected.push_back(
                    {place->second, line.quantity, line.unitPrice, line.discount, line.promoted});
            }
        }
        // Also fails if earlier lines were removed: the unsigned difference would then wrap round
        // to a huge number. Being an ASSERT, it ends the test before the loop can read past the
        // end.
        ASSERT_EQ(knownLines.size() - first, expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const SiKnownSoldLine &line = knownLines[first + i];
            EXPECT_EQ(line.product, expected[i].product);
            EXPECT_EQ(line.quantity, expected[i].quantity);
            EXPECT_EQ(line.unitPrice, expected[i].unitPrice);
            EXPECT_EQ(line.discount, expected[i].discount);
            EXPECT_EQ(line.promoted, expected[i].promoted);
        }
    }
}

// The general parser is the reference, so the table gives no expected values. The faster reader
// has to accept and refuse the same texts, and give the same moment for those it accepts.
TEST(StoredTime, readsAsTheGeneralReaderDoes)
{
    // 29 February is there in a leap year, 2024, and in a year without one, 2026. Other texts lack
    // the fraction, carry an offset in place of the Z, begin with a space or have a letter among
    // the digits.
    const char *const texts[] = {
        "2026-12-15T18:00:00.000Z",
        "2026-12-15T18:00:00.000250Z",
        "2024-02-29T23:59:59.999Z",
        // Days the month does not have: the reader by position must not roll them into the next.
        "2026-02-29T12:00:00.000Z",
        "2026-04-31T12:00:00.000250Z",
        "2026-12-15T24:00:00.000Z",
        "2026-13-01T00:00:00.000Z",
        "0000-01-01T00:00:00.000Z",
        "2026-12-15T18:00:00Z",
        "2026-12-15T12:00:00.000-06:00",
        " 2026-12-15T18:00:00.000Z",
        "2026-12-15T18:00:00.0x0Z",
        "mañana",
        "",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const std::optional<Timestamp> general = Timestamp::tryParseIso(QString::fromUtf8(text));
        const std::optional<SiInstant> read = siInstantOfStored(text);
        // Both readers must agree on whether there is a time at all. The ASSERT also keeps the
        // line below from reading an empty optional.
        ASSERT_EQ(read.has_value(), general.has_value());
        if (general) {
            EXPECT_EQ(*read, siInstantOf(*general));
        }
    }
}

using SoldSalesSince = SiShopHistory;

// Covers which sales are picked, their order, and that the reading limited to known products gives
// the same sales.
TEST_F(SoldSalesSince, givesTheSalesInTheOrderOfTheirStoredTimes)
{
    // The sale's id is also its product's id, so the order of the sales can be read off their
    // lines.
    const auto sale = [&](const char *id, const char *at) {
        addHistory(id, "sale.recorded", at,
                   Json{{"lines", Json::array({{{"productId", id}, {"quantity", 1}}})}});
    };
    // Stored out of order, in the register's two precisions and without its milliseconds: the text
    // without its 'Z' orders them, so a microsecond after noon comes after noon itself.
    sale("d", "2026-12-15T12:00:00.000250Z");
    sale("b", "2026-12-15T11:00:00Z");
    sale("c", "2026-12-15T12:00:00.000Z");
    // Inside the window, and voided only hours later. It must be missing from the result, not
    // returned without lines.
    sale("voided", "2026-12-15T10:30:00.000Z");
    addHistory("void", "sale.voided", "2026-12-15T13:00:00.000Z", Json{{"saleEventId", "voided"}});
    sale("a", "2026-12-15T10:00:00.000Z");
    sale("e", "2026-12-15T13:00:00.000Z");
    // One millisecond before the start of the window.
    sale("before", "2026-12-14T23:59:59.999Z");
    // Not a time at all. As text it sorts after anything that begins with a digit, so comparing
    // texts with the start of the window would not keep it out.
    sale("unreadable", "ayer");

    const std::vector<SiSoldSale> sales = soldSalesSince(
        database.connection(), Timestamp::parseIso(QStringLiteral("2026-12-15T00:00:00.000Z")));
    std::vector<std::string> ids;
    for (const SiSoldSale &sold : sales) {
        ASSERT_EQ(sold.lines.size(), 1U);
        ids.push_back(sold.lines[0].productId);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // The 250 microseconds have to survive the reading and not be cut to the millisecond, or d
    // would fall on the same moment as c.
    EXPECT_EQ(sales[3].at, siInstantOf(Timestamp::parseIso(QStringLiteral("2026-12-15T12:00:00.000250Z"))));

    // The same sales in the same order when only some products are known: the others' sales stay,
    // without lines.
    const std::string knownIds[] = {"a", "c", "e"};
    // b and d have no place, so their sales are the ones expected without lines.
    const SiProductPlaces places{{knownIds[0], 0}, {knownIds[1], 1}, {knownIds[2], 2}};
    const SiKnownSales known = knownSalesSince(
        database.connection(), Timestamp::parseIso(QStringLiteral("2026-12-15T00:00:00.000Z")), places);
    // Must hold before the loop, which walks both lists by the same index.
    ASSERT_EQ(known.sales.size(), sales.size());
    std::vector<std::vector<std::uint32_t>> products;
    for (std::size_t i = 0; i < sales.size(); ++i) {
        EXPECT_EQ(known.sales[i].at, sales[i].at);
        std::vector<std::uint32_t> ofSale;
        // The lines of all sales stand in one list, and each sale marks its own part, with endLine
        // just past the last. Equal bounds mean a sale without known lines.
        for (std::size_t at = known.sales[i].firstLine; at < known.sales[i].endLine; ++at) {
            ofSale.push_back(known.lines[at].product);
        }
        products.push_back(ofSale);
    }
    // Places, not ids: a, c and e give 0, 1 and 2, and the empty entries between them are b and d.
    EXPECT_EQ(products, (std::vector<std::vector<std::uint32_t>>{{0}, {}, {1}, {}, {2}}));
}

} // namespace
