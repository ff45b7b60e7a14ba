/*
 * Holds the stored summary of a sale's lines to the answers of the payload reader. Sales are
 * written to the history, knownSalesSince reads them back, and appendKnownSoldLines reads the same
 * text directly for comparison. A sale whose text is left to the reader keeps a row with a null in
 * its lines column, and its lines must still come out equal. The other tests follow the rows
 * through updates, changes of type and deletes, and through migrations that find the table or its
 * triggers gone.
 */
#include "data/database/sale_line_terms.h"

#include "data/intelligence/si_history_reads.h"
#include "domain/base/timestamp.h"
#include "support/test_register_database.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A line's figures bit for bit, so that -0 and 0 tell apart.
struct LineBits
{
    // The product's place in the fixture's list, not its id: p1 is 0 and pñ is 3.
    std::uint32_t product = 0;
    std::uint64_t quantity = 0;
    std::uint64_t unitPrice = 0;
    std::uint64_t discount = 0;
    bool promoted = false;

    bool operator==(const LineBits &) const = default;
};

// Takes the lines from `from` up to but not including `to`, because the lines of all the sales lie
// in one vector and a sale holds just its bounds there. Both bounds must lie within the vector, as
// the indexing does not check them.
std::vector<LineBits> bitsOf(const std::vector<SiKnownSoldLine> &lines, std::size_t from, std::size_t to)
{
    std::vector<LineBits> bits;
    for (std::size_t at = from; at < to; ++at) {
        const SiKnownSoldLine &line = lines[at];
        bits.push_back({line.product, std::bit_cast<std::uint64_t>(line.quantity),
                        std::bit_cast<std::uint64_t>(line.unitPrice),
                        std::bit_cast<std::uint64_t>(line.discount), line.promoted});
    }
    return bits;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// LineBits. It turns the bits back into doubles, so that a failed comparison shows figures such as
// 2 or -0 instead of long integers.
void PrintTo(const LineBits &line, std::ostream *out)
{
    *out << "{" << line.product << ", " << std::bit_cast<double>(line.quantity) << ", "
         << std::bit_cast<double>(line.unitPrice) << ", " << std::bit_cast<double>(line.discount) << ", "
         << line.promoted << "}";
}

// Offers the two readings that the tests compare: salesSince goes through the database, and
// readLines goes straight to the text. GoogleTest builds a new fixture for each test, so no sale
// carries over from one test to the next.
class SaleLineTerms : public ::testing::Test
{
protected:
    static Timestamp at(const std::string &iso) { return Timestamp::parseIso(QString::fromStdString(iso)); }

    // The known lines of each sale from `since` on, as the findings read them.
    std::vector<std::vector<LineBits>> salesSince(const std::string &since)
    {
        // The bound is inclusive: the first test asks from the very time of the sale it has just
        // stored and expects to find it.
        const SiKnownSales known = knownSalesSince(registerDb.db(), at(since), places);
        std::vector<std::vector<LineBits>> sales;
        for (const SiKnownSales::Sale &sale : known.sales) {
            sales.push_back(bitsOf(known.lines, sale.firstLine, sale.endLine));
        }
        return sales;
    }

    // The known lines the register's payload reader gives of `payload`.
    std::vector<LineBits> readLines(const std::string &payload)
    {
        std::vector<SiKnownSoldLine> lines;
        appendKnownSoldLines(payload, places, lines);
        return bitsOf(lines, 0, lines.size());
    }

    // True only if the sale has a row and its lines column is not null. A sale without a row also
    // gives false, so a test that needs to tell the two apart has to count the rows as well.
    bool summarised(const std::string &id)
    {
        SQLite::Statement query(registerDb.db(),
                                "SELECT lines IS NOT NULL FROM sale_line_terms WHERE id = ?");
        query.bind(1, id);
        return query.executeStep() && query.getColumn(0).getInt() == 1;
    }

    // The statement must have one placeholder, which takes the sale's id. Payloads are pasted into
    // the text by the callers, so they must not contain a single quote.
    void run(const std::string &sql, const std::string &id)
    {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id);
        statement.exec();
    }

    std::vector<std::string> wholeTable()
    {
        // quote() turns a null into the word NULL. Without it, joining with || would make the
        // whole row null as soon as one column is, as happens with the lines of a sale left to the
        // payload reader. It also keeps text and numbers apart, so a change of type shows in the
        // comparison.
        SQLite::Statement query(registerDb.db(), "SELECT quote(sort_time) || quote(occurred_at) || "
                                                 "quote(history_row) || quote(id) || quote(lines) FROM "
                                                 "sale_line_terms");
        std::vector<std::string> rows;
        while (query.executeStep()) {
            rows.push_back(query.getColumn(0).getString());
        }
        return rows;
    }

    TestRegisterDatabase registerDb;
    // Must stay above `places`, which is built from these strings, since members are initialised
    // in the order of their declaration. The product p9 in the first payload below is not among
    // them.
    const std::string known[4] = {"p1", "p2", "p3", "pñ"};
    const SiProductPlaces places{{known[0], 0}, {known[1], 1}, {known[2], 2}, {known[3], 3}};
};

} // namespace

// For every shape a sale's text may take, the findings read from the summary the very lines the
// payload reader reads of the text, figures bit for bit; the texts SQLite could read otherwise are
// left to that reader.
TEST_F(SaleLineTerms, giveTheLinesThePayloadReaderReadsForEveryShapeOfText)
{
    struct Row
    {
        const char *name;
        const char *payload;
        // Whether the lines column must be filled. With false it must be null, yet the lines read
        // for the sale must be the same as the reader's.
        bool summarised;
    };
    // The rows marked false name a member more than once, hold a backslash escape, or are not
    // valid JSON. A second "lines" counts even inside another object, whereas a productId nested
    // in a line's own member does not prevent the summary. Several figures sit at the limits of
    // their types: 5e-324 is the smallest positive double, 1e-400 falls below it,
    // 18446744073709551615 is the largest unsigned 64-bit number, and -9223372036854775809 is one
    // below the smallest signed one.
    const Row rows[] = {
        {"a sale as the register writes it",
         R"({"lines":[{"productId":"p1","description":"Frijol","quantity":2,"unitPrice":1250,"discount":300,)"
         R"("promotion":"2x1"},{"productId":"p2","quantity":0.5,"unitPrice":99.5},{"productId":"p9",)"
         R"("quantity":1}],"payments":[{"method":"cash","amount":2449}],"total":2449,"cashierId":"c1"})",
         true},
        {"promotions of every kind",
         R"({"lines":[{"productId":"p1","promotion":null},{"productId":"p2","promotion":{"id":"x"}},)"
         R"({"productId":"p3","promotion":false}]})",
         true},
        {"lines without a text product id or not objects",
         R"({"lines":[{"quantity":1},{"productId":7},{"productId":null},1,"p1",null,[{"productId":"p1"}],)"
         R"({"productId":"p3"}]})",
         true},
        {"figures that are not numbers",
         R"({"lines":[{"productId":"p1","quantity":"2","unitPrice":true,"discount":{"amount":5}}]})", true},
        {"decimals SQLite could round otherwise",
         R"({"lines":[{"productId":"p1","quantity":0.1,"unitPrice":33.333333333333336,"discount":1e-7},)"
         R"({"productId":"p2","quantity":1.7976931348623157e308,"unitPrice":5e-324,"discount":2.5E3},)"
         R"({"productId":"p3","quantity":1.0,"unitPrice":123456789012345678901234567890,"discount":1e-400}]})",
         true},
        {"zeros with a sign",
         R"({"lines":[{"productId":"p1","quantity":-0,"unitPrice":-0.0,"discount":-0e0}]})", true},
        {"whole numbers past 64 bits",
         R"({"lines":[{"productId":"p1","quantity":-2,"unitPrice":18446744073709551615,)"
         R"("discount":-9223372036854775809}]})",
         true},
        {"a figure past a double's range", R"({"lines":[{"productId":"p1","quantity":1,"discount":1e400}]})",
         true},
        {"a product id beyond ASCII, spaced out",
         "{ \"lines\" : [ { \"productId\" : \"pñ\" , \"quantity\" : 3 } ] }", true},
        {"a repeated member of a line",
         R"({"lines":[{"productId":"p1","productId":"p2","quantity":3,"quantity":"x"}]})", false},
        {"a later product id that is no text", R"({"lines":[{"productId":"p1","productId":5}]})", false},
        {"a later promotion", R"({"lines":[{"productId":"p1","promotion":"a","promotion":null}]})", false},
        {"a later list of lines", R"({"lines":[{"productId":"p1"}],"lines":[{"productId":"p2"}]})", false},
        {"a later member that is no list", R"({"lines":[{"productId":"p1"}],"lines":{"a":1}})", false},
        {"lines nested elsewhere",
         R"({"refund":{"lines":[{"productId":"p2"}]},"lines":[{"productId":"p1"}]})", false},
        {"a member name nested in a line",
         R"({"lines":[{"meta":{"productId":"p2","quantity":9},"productId":"p1","quantity":4}]})", true},
        {"a member name as a text", R"({"lines":[{"productId":"p1","promotion":"discount","discount":5}]})",
         true},
        {"an escaped product id", R"({"lines":[{"productId":"p\u0031","quantity":2}]})", false},
        {"an escaped member name", R"({"lines":[{"product\u0049d":"p1","quantity":2}]})", false},
        {"a quote in a description",
         R"({"lines":[{"productId":"p1","description":"Clavo 2\"","quantity":2}]})", false},
        {"no lines at all", R"({"total":100})", true},
        {"lines that are no list", R"({"lines":"p1"})", true},
        {"a payload that is a list", R"([{"lines":[{"productId":"p1"}]}])", true},
        {"a payload cut short", R"({"lines":[{"productId":"p1","quantity":1})", false},
        {"trailing text after the payload", R"({"lines":[{"productId":"p1"}]} x)", false},
        {"a control character in a text", "{\"lines\":[{\"productId\":\"p1\",\"description\":\"a\tb\"}]}",
         false},
        {"an empty text", "", false},
    };
    // Each sale is one second later than the one before, so asking from its own time leaves out
    // the earlier sales, which stay in the table. The first row becomes S1 at 10:00:00 and the
    // second S2 at 10:00:01; the division carries into the minutes after sixty rows.
    int second = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        char time[32];
        std::snprintf(time, sizeof time, "2026-12-15T10:%02d:%02d.000Z", second / 60, second % 60);
        ++second;
        const std::string id = "S" + std::to_string(second);
        registerDb.otherRegistersSale(id, time, row.payload);
        EXPECT_EQ(summarised(id), row.summarised);
        const std::vector<std::vector<LineBits>> sales = salesSince(time);
        // Has to stop the test here, since the next line reads the first element. It also states
        // that a sale with an unreadable payload is still listed as a sale.
        ASSERT_EQ(sales.size(), 1U);
        EXPECT_EQ(sales[0], readLines(row.payload));
    }
}

// A changed sale's row follows it, one that stops or starts being a sale loses or gains it, a
// removed one leaves none behind, and sales of one moment come in the history's order.
TEST_F(SaleLineTerms, followTheHistorysRowsThroughChangesAndRemoval)
{
    const auto sale = [](const char *product, int quantity) {
        return R"({"lines":[{"productId":")" + std::string(product) + R"(","quantity":)"
               + std::to_string(quantity) + "}]}";
    };
    // B is stored before A at the same moment, so the order of the history and the order of the
    // ids differ, and the expectation below can tell which one is followed.
    registerDb.otherRegistersSale("B", "2026-12-15T10:00:00.000Z", sale("p2", 2));
    registerDb.otherRegistersSale("A", "2026-12-15T10:00:00.000Z", sale("p1", 1));
    registerDb.otherRegistersSale("C", "2026-12-15T10:00:00.000", sale("p3", 3));
    const auto line = [](std::uint32_t product, double quantity) {
        // The absent price and discount are expected as positive zero, whose bits are all zero; a
        // -0 would not match.
        return std::vector<LineBits>{{product, std::bit_cast<std::uint64_t>(quantity), 0, 0, false}};
    };
    // The text without 'Z' first, then the history's order: B before A.
    EXPECT_EQ(salesSince("2026-12-15T00:00:00.000Z"),
              (std::vector<std::vector<LineBits>>{line(2, 3), line(1, 2), line(0, 1)}));

    // A changes its content and keeps its time, so it stays after C. B keeps its content and moves
    // to the day before, which takes it out of the range that starts on the 15th.
    run("UPDATE si_history SET payload = '" + sale("p3", 7) + "' WHERE id = ?", "A");
    run("UPDATE si_history SET occurred_at = '2026-12-14T09:00:00.000Z' WHERE id = ?", "B");
    EXPECT_EQ(salesSince("2026-12-15T00:00:00.000Z"),
              (std::vector<std::vector<LineBits>>{line(2, 3), line(2, 7)}));
    EXPECT_EQ(salesSince("2026-12-14T00:00:00.000Z").front(), line(1, 2));
    // The new text is not JSON, so the row stays but its lines become null. The sale is still
    // listed after C, with an empty list of lines.
    run("UPDATE si_history SET payload = 'dañado' WHERE id = ?", "A");
    EXPECT_FALSE(summarised("A"));
    EXPECT_EQ(salesSince("2026-12-15T00:00:00.000Z"), (std::vector<std::vector<LineBits>>{line(2, 3), {}}));
    run("UPDATE si_history SET type = 'sale.voided' WHERE id = ?", "C");
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_line_terms WHERE id = 'C'"), 0);
    run("UPDATE si_history SET type = 'sale.recorded' WHERE id = ?", "C");
    EXPECT_TRUE(summarised("C"));
    run("DELETE FROM si_history WHERE id = ?", "A");
    // B and C remain: A was deleted, and C came back when its type was restored.
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_line_terms"), 2);
    EXPECT_EQ(salesSince("2026-12-14T00:00:00.000Z"),
              (std::vector<std::vector<LineBits>>{line(1, 2), line(2, 3)}));
}

// A register that kept sales before the table existed finds every one of them in it, and so does
// one whose history was made anew by a version that did not keep the table's triggers.
TEST_F(SaleLineTerms, areFilledFromTheSalesAlreadyStoredOnUpgrade)
{
    // The three sales give the lines column its different states: S1 has a line, S2 is summarised
    // although its lines are no list, and S3 has an escaped id and so is left to the reader.
    registerDb.otherRegistersSale("S1", "2026-12-15T10:00:00.000Z",
                                  R"({"lines":[{"productId":"p1","quantity":2,"unitPrice":1.5}]})");
    registerDb.otherRegistersSale("S2", "2026-12-15T11:00:00.000Z", R"({"lines":"ninguna"})");
    registerDb.otherRegistersSale("S3", "2026-12-15T12:00:00.000Z", R"({"lines":[{"productId":"p\u0032"}]})");
    // The rows as the triggers wrote them one by one. Filling the table in bulk must give the same
    // rows, column for column.
    const std::vector<std::string> keptByTriggers = wholeTable();
    ASSERT_EQ(keptByTriggers.size(), 3U);

    // A file written before the table existed: neither the table nor its triggers.
    for (const char *trigger : {"_in", "_changed", "_out"}) {
        // There is no IF EXISTS, so a trigger that has been renamed makes this throw instead of
        // quietly staying in place.
        registerDb.db().exec(std::string("DROP TRIGGER sale_line_terms") + trigger);
    }
    registerDb.db().exec("DROP TABLE sale_line_terms");
    AppDatabase::migrate(registerDb.db());
    EXPECT_EQ(wholeTable(), keptByTriggers);

    // The history made anew holds only S2: the rows of the sales it lost go with them.
    registerDb.historyMadeAnewKeeping("S2");
    AppDatabase::migrate(registerDb.db());
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_line_terms"), 1);
    EXPECT_TRUE(summarised("S2"));
    // Stored after the migration, so it gets a row only if the triggers were put back. Its line
    // has no quantity and reads as 0, while S2 counts as a sale with no lines.
    registerDb.otherRegistersSale("S4", "2026-12-15T13:00:00.000Z", R"({"lines":[{"productId":"p3"}]})");
    EXPECT_EQ(salesSince("2026-12-15T00:00:00.000Z"),
              (std::vector<std::vector<LineBits>>{{}, {{2, 0, 0, 0, false}}}));
}
