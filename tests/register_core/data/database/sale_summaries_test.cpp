#include "data/database/sale_summaries.h"

#include "data/panorama/panorama_types.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using SummaryFigures = std::tuple<qint64, qint64, std::optional<QString>>;

class SaleSummaries : public ::testing::Test
{
protected:
    // What the branch's other registers leave in the sales history.
    void historyRow(const std::string &id, const std::string &payload)
    {
        SQLite::Statement insert(registerDb.db(),
                                 "INSERT INTO si_history (id, type, register_id, user_id, "
                                 "occurred_at, payload) VALUES (?, 'sale.recorded', 'other', "
                                 "'u', '2026-03-30T10:00:00.000Z', ?)");
        insert.bind(1, id);
        insert.bind(2, payload);
        insert.exec();
    }

    std::optional<SummaryFigures> summaryOf(const std::string &id)
    {
        SQLite::Statement query(registerDb.db(),
                                "SELECT total, cost, cashier_name FROM sale_summaries WHERE id = ? "
                                "ORDER BY source LIMIT 1");
        query.bind(1, id);
        if (!query.executeStep()) {
            return std::nullopt;
        }
        return SummaryFigures{query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
                              query.getColumn(2).isNull()
                                  ? std::nullopt
                                  : std::optional(QString::fromStdString(query.getColumn(2).getString()))};
    }

    static SummaryFigures figuresOfPayload(const std::string &payload)
    {
        const PanoramaSale sale{Timestamp::fromMicros(0), Json::parse(payload)};
        return {sale.total(), sale.cost(), sale.cashierName()};
    }

    // The summary's triggers on both tables, as a file of an older register lacks them.
    void dropTriggers()
    {
        std::vector<std::string> triggers;
        {
            SQLite::Statement names(registerDb.db(),
                                    "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name "
                                    "LIKE 'sale_summaries%'");
            while (names.executeStep()) {
                triggers.push_back(names.getColumn(0).getString());
            }
        }
        ASSERT_FALSE(triggers.empty());
        for (const std::string &trigger : triggers) {
            registerDb.db().exec("DROP TRIGGER " + trigger);
        }
    }

    TestRegisterDatabase registerDb;
};

} // namespace

// The summary's figures are the ones the dashboard reads from the payload itself, for every
// shape a payload may take.
TEST_F(SaleSummaries, holdWhatThePayloadGivesForEveryShapeOfSale)
{
    const char *payloads[] = {
        R"({"total":5000,"cashierName":"Ana Núñez","lines":[{"quantity":1.5,"unitCost":3333},)"
        R"({"quantity":3,"unitCost":1300}]})",
        R"({"total":10.9,"lines":[{"quantity":-1.5,"unitCost":3333},{"quantity":0.5,"unitCost":1}]})",
        R"({"total":-10.9,"lines":[{"quantity":2,"unitCost":0.25},{"quantity":1,"unitCost":0.5}]})",
        R"({"total":"100","cashierName":7,"lines":{"quantity":2,"unitCost":100}})",
        R"({"lines":[3,"x",null,{"quantity":true,"unitCost":100},{"quantity":2,"unitCost":"100"},)"
        R"({"quantity":2}]})",
        R"({"total":1e2,"cashierName":null,"lines":[]})",
        R"({})",
    };
    int index = 0;
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        const std::string id = "S" + std::to_string(++index);
        historyRow(id, payload);
        EXPECT_EQ(summaryOf(id), figuresOfPayload(payload));
    }
    for (const char *unreadable : {"not json", "[1,2]", "\"venta\""}) {
        SCOPED_TRACE(unreadable);
        const std::string id = "U" + std::to_string(++index);
        historyRow(id, unreadable);
        EXPECT_EQ(summaryOf(id), std::nullopt);
    }
}

// A sale's row follows its own event while there is one, and the history's copy once it is gone.
TEST_F(SaleSummaries, followTheSalesOwnEventFirstAndTheHistorysCopyAfterIt)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const std::string id =
        registerDb.record(EventType::saleRecorded, Json{{"total", 100}}).id().toStdString();
    const auto totalOf = [this, &id]() -> std::optional<qint64> {
        const std::optional<SummaryFigures> figures = summaryOf(id);
        return figures ? std::optional(std::get<0>(*figures)) : std::nullopt;
    };
    const auto run = [this, &id](const char *sql) {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id);
        statement.exec();
    };
    EXPECT_EQ(totalOf(), 100);
    run("UPDATE si_history SET payload = '{\"total\":200}' WHERE id = ?");
    EXPECT_EQ(totalOf(), 100) << "the event itself wins over its copy";
    run("UPDATE events SET payload = '{\"total\":300}' WHERE id = ?");
    EXPECT_EQ(totalOf(), 300);
    run("UPDATE events SET payload = 'dañado' WHERE id = ?");
    EXPECT_EQ(totalOf(), 200) << "an event that cannot be read leaves its copy";
    run("DELETE FROM events WHERE id = ?");
    EXPECT_EQ(totalOf(), 200);
    run("DELETE FROM si_history WHERE id = ?");
    EXPECT_EQ(totalOf(), std::nullopt);
}

// A register that kept sales before the summary existed finds every one of them in it.
TEST_F(SaleSummaries, areFilledFromTheSalesAlreadyStoredWhenTheTableIsNew)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const std::string own =
        registerDb.record(EventType::saleRecorded, Json{{"total", 100}, {"cashierName", "Ana"}})
            .id()
            .toStdString();
    historyRow("B1", R"({"total":7,"lines":[{"quantity":2,"unitCost":3}]})");
    registerDb.db().exec("UPDATE events SET payload = '{\"total\":150}'");

    // A file written before the summary existed: neither the table nor its triggers.
    dropTriggers();
    registerDb.db().exec("DROP TABLE sale_summaries");
    AppDatabase::migrate(registerDb.db());

    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_summaries"), 3) << "the own sale and its copy";
    EXPECT_EQ(summaryOf(own), (SummaryFigures{150, 0, std::nullopt}));
    EXPECT_EQ(summaryOf("B1"), (SummaryFigures{7, 6, std::nullopt}));
}

// A summary kept before it held the cashier's id gains it for the sales already summarised, and
// its triggers are written anew, so the sales that follow carry it too.
TEST_F(SaleSummaries, gainTheCashiersIdOverAnOlderTable)
{
    const auto cashierIdOf = [this](const char *id) {
        SQLite::Statement query(registerDb.db(), "SELECT cashier_id FROM sale_summaries WHERE id = ?");
        query.bind(1, id);
        return query.executeStep() && query.getColumn(0).isText()
                   ? std::optional(query.getColumn(0).getString())
                   : std::nullopt;
    };
    historyRow("B1", R"({"total":7,"cashierId":"c1"})");
    historyRow("B2", R"({"total":7,"cashierId":12})");
    EXPECT_EQ(cashierIdOf("B1"), "c1");

    // The older shape: no column, and triggers that do not write it (stood in for by ones that
    // write nothing).
    dropTriggers();
    registerDb.db().exec("ALTER TABLE sale_summaries DROP COLUMN cashier_id");
    registerDb.db().exec("CREATE TRIGGER sale_summaries_si_history_in AFTER INSERT ON si_history BEGIN "
                         "SELECT 1; END");
    AppDatabase::migrate(registerDb.db());

    EXPECT_EQ(cashierIdOf("B1"), "c1");
    EXPECT_EQ(cashierIdOf("B2"), std::nullopt) << "a cashier that is no text is none";
    historyRow("B3", R"({"total":7,"cashierId":"c3"})");
    EXPECT_EQ(cashierIdOf("B3"), "c3");
}
