#include "data/intelligence/si_training_lines.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// The lines SQLite's own JSON functions find in a payload, read as the training rows once read them
// in SQL: a line per element of the first "lines" when it is an array, its first "productId" when
// that is a text and its first "quantity" when that reads as a number. (SQL also read an array or
// object given as a product id as its JSON text, which named no product all the same.)
std::optional<std::vector<SiTrainingLine>> linesSqliteReads(const std::string &payload)
{
    SQLite::Database sqlite(":memory:");
    SQLite::Statement query(sqlite, R"sql(
SELECT CASE WHEN json_valid(?1) THEN json_type(?1) END, l.type,
       CASE WHEN l.type = 'object' AND json_type(l.value, '$.productId') = 'text'
            THEN json_extract(l.value, '$.productId') END,
       CASE WHEN l.type = 'object' THEN json_extract(l.value, '$.quantity') END
FROM (SELECT 1)
LEFT JOIN json_each(COALESCE(CASE WHEN json_valid(?1) THEN
                                  CASE WHEN json_type(?1, '$.lines') = 'array' THEN ?1 END
                              END, '{}'), '$.lines') l)sql");
    query.bind(1, payload);
    std::vector<SiTrainingLine> lines;
    while (query.executeStep()) {
        if (query.getColumn(0).isNull() || query.getColumn(0).getString() != "object") {
            return std::nullopt;
        }
        if (query.getColumn(1).isNull()) {
            continue;
        }
        SiTrainingLine line;
        if (query.getColumn(2).isText()) {
            line.productId = query.getColumn(2).getString();
        }
        if (query.getColumn(3).isInteger() || query.getColumn(3).isFloat()) {
            line.units = query.getColumn(3).getDouble();
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(TrainingLinesOfText, readsEveryPayloadAsSqlitesJsonPathsReadIt)
{
    const char *payloads[] = {
        R"({"receiptNumber":"A-1","lines":[{"productId":"p1","description":"Frijol","quantity":2,"unitPrice":1250},)"
        R"({"productId":"p2","quantity":0.5}],"payments":[{"method":"cash","amount":2449}],"total":2449})",
        R"({"lines":[{"quantity":1},{"productId":7,"quantity":3},{"productId":null},{"productId":["p"]}]})",
        R"({"lines":[1,"p1",null,true,[{"productId":"p1","quantity":4}],{"productId":"p2"}]})",
        R"({"lines":[{"productId":"p1","quantity":"2"},{"productId":"p1","quantity":true},)"
        R"({"productId":"p1","quantity":false},{"productId":"p1","quantity":null},{"productId":"p1","quantity":[2]},)"
        R"({"productId":"p1","quantity":{"n":2}},{"productId":"p1","quantity":-1.5e2}]})",
        R"({"lines":[{"productId":"p1","productId":"p2","quantity":3,"quantity":5}]})",
        R"({"lines":[{"extra":{"productId":"x","quantity":9,"lines":[1]},"productId":"p1","quantity":2}]})",
        R"({"lines":[{"productId":"p1","quantity":1}],"lines":[{"productId":"p2","quantity":2}]})",
        R"({"lines":"ninguna","lines":[{"productId":"p2","quantity":2}]})",
        R"({"payments":[{"lines":[{"productId":"p9"}]}],"lines":[{"productId":"p1","quantity":1}]})",
        R"({"lines":{"productId":"p1","quantity":1}})",
        R"({"lines":[]})",
        R"({"total":0})",
        R"({})",
        R"([{"lines":[{"productId":"p1","quantity":1}]}])",
        R"("venta")",
        R"({"lines":[{"productId":"p1","quantity":1}]} sobra)",
        R"({no es json)",
        "",
    };
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        const std::optional<std::vector<SiTrainingLine>> expected = linesSqliteReads(payload);
        const std::optional<std::vector<SiTrainingLine>> read = trainingLinesOfText(payload);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (!expected) {
            continue;
        }
        ASSERT_EQ(read->size(), expected->size());
        for (std::size_t index = 0; index < expected->size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ((*read)[index].productId, (*expected)[index].productId);
            EXPECT_EQ((*read)[index].units, (*expected)[index].units);
        }
    }
}
