/*
 * Checks how past suggestion decisions become a daily weight for each kind of suggestion. The
 * first two tests apply decision events through the repository to an in-memory database, then read
 * a learner back from the same connection and compare its counts per kind. The last test skips the
 * database and fills the learner by hand, to check the weight drawn from a day and a record. The
 * clock is passed in as a fixed noon UTC, so the window of days does not depend on when the tests
 * run.
 */
#include "data/intelligence/si_learner_reading.h"

#include "data/database/app_database.h"
#include "data/intelligence/si_decision_repository.h"
#include "domain/base/timestamp.h"
#include "support/test_events.h"

#include <QTimeZone>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// A null `insight` leaves the field out altogether, so the kind can then come only from the text
// before the first colon of the key.
Json decided(const char *key, const char *verdict, const char *insight)
{
    Json payload{{"key", key}, {"productId", "p1"}, {"decision", verdict}, {"title", "t"}};
    if (insight != nullptr) {
        payload["insight"] = insight;
    }
    return payload;
}

} // namespace

TEST(SiLearnerReading, countsHalfAYearOfDecisionsByKindWithTheirMeasuredOutcomes)
{
    AppDatabase database = AppDatabase::inMemory();
    SiDecisionRepository decisions(database);
    // Made by hand because the in-memory database opens without this table; the next test relies
    // on that absence.
    database.connection().exec("CREATE TABLE si_measurements (key TEXT PRIMARY KEY, conclusive INTEGER NOT "
                               "NULL, value INTEGER NOT NULL)");
    const QDateTime now(QDate(2025, 6, 30), QTime(12, 0), QTimeZone::utc());
    const Timestamp today = Timestamp::fromDateTime(now);
    TestEvents events;
    const auto add = [&](const Json &payload, Timestamp at) {
        decisions.applyEvent(events.make(EventType::siDecision, payload, at));
    };
    add(decided("k-good", "approved", "belowCost"), today.plusDays(-3));
    add(decided("k-zero", "approved", "belowCost"), today.plusDays(-4));
    add(decided("k-open", "approved", "belowCost"), today.plusDays(-5));
    add(decided("k-plain", "approved", "belowCost"), today.plusDays(-6));
    add(decided("k-measured-dismissal", "dismissed", "belowCost"), today.plusDays(-7));
    // The last day that still counts: 180 days before 30 June 2025 is 1 January, and the row after
    // it falls one day outside.
    add(decided("reorder:p1:2025-W20", "approved", nullptr), today.plusDays(-180));
    add(decided("k-old", "approved", "expiry"), today.plusDays(-181));
    // One row per case: a conclusive gain is good, a conclusive zero is bad, an inconclusive 900
    // is neither, and the 500 of a dismissed decision adds nothing to the good count. "k-plain"
    // has no row and still counts as approved.
    database.connection().exec("INSERT INTO si_measurements VALUES ('k-good', 1, 250), ('k-zero', 1, 0), "
                               "('k-open', 0, 900), ('k-measured-dismissal', 1, 500)");

    const SiSuggestionLearner learner = readSuggestionLearner(database.connection(), now);
    EXPECT_EQ(learner.day, QDate(1970, 1, 1).daysTo(QDate(2025, 6, 30)));
    const SiKindRecord &belowCost = learner.kinds.at("belowCost");
    EXPECT_EQ(belowCost.approved, 4);
    EXPECT_EQ(belowCost.dismissed, 1);
    EXPECT_EQ(belowCost.provenGood, 1);
    EXPECT_EQ(belowCost.provenBad, 1);
    EXPECT_EQ(learner.kinds.at("reorder").approved, 1); // a legacy row counts under its key's prefix
    EXPECT_FALSE(learner.kinds.contains("expiry"));     // 181 days ago
}

TEST(SiLearnerReading, decisionsTeachBeforeAnyMeasurementExists)
{
    AppDatabase database = AppDatabase::inMemory();
    SiDecisionRepository decisions(database);
    TestEvents events;
    const QDateTime now(QDate(2025, 6, 30), QTime(12, 0), QTimeZone::utc());
    decisions.applyEvent(events.make(EventType::siDecision, decided("k1", "dismissed", "reorder"),
                                     Timestamp::fromDateTime(now)));
    EXPECT_EQ(readSuggestionLearner(database.connection(), now).kinds.at("reorder").dismissed, 1);
}

TEST(SiKindWeight, aDayDrawsOneWeightPerKindThatFollowsTheCounts)
{
    // Python: FNV-1a over "reorder|19876", low 31 bits of each product.
    EXPECT_EQ(fnvSeed(u"reorder|19876"), 1580980511U);

    SiSuggestionLearner learner;
    learner.day = 19876;
    learner.kinds["reorder"] = SiKindRecord{.approved = 3, .dismissed = 1, .provenGood = 0, .provenBad = 0};
    SiSuggestionLearner sameCounts = learner;
    // Exact equality holds because the draw depends on the day and the counts, not on a running
    // generator.
    EXPECT_EQ(learner.weight("reorder"), sameCounts.weight("reorder"));
    sameCounts.day = 19877;
    EXPECT_NE(learner.weight("reorder"), sameCounts.weight("reorder"));

    struct Row
    {
        const char *name;
        SiKindRecord record;
        // With a = 1 + approvals and b = 1 + dismissals, 40 approvals give 41/42 and a weight near
        // 1.381; an empty record gives 1/2 and exactly 1.0.
        double mean;
    };
    // The mean of Beta(a, b) is a / (a + b); the weight maps it onto 0.6…1.4.
    const Row rows[] = {
        {"40 approvals",
         {.approved = 40, .dismissed = 0, .provenGood = 0, .provenBad = 0},
         0.6 + 0.8 * 41 / 42},
        {"40 dismissals",
         {.approved = 0, .dismissed = 40, .provenGood = 0, .provenBad = 0},
         0.6 + 0.8 * 1 / 42},
        {"nothing decided", {}, 1.0},
        {"proven outcomes reach the cap",
         {.approved = 30, .dismissed = 0, .provenGood = 10, .provenBad = 0},
         0.6 + 0.8 * 41 / 42},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SiSuggestionLearner days;
        days.kinds["belowCost"] = row.record;
        double sum = 0;
        // The widest spread is that of the empty record, about 0.23 a draw, so a mean over 4000
        // days strays by about 0.004, well inside the 0.01 allowed below.
        constexpr int count = 4000;
        for (int day = 0; day < count; ++day) {
            days.day = 18000 + day;
            const double weight = days.weight("belowCost");
            ASSERT_GE(weight, 0.6);
            ASSERT_LE(weight, 1.4);
            sum += weight;
        }
        EXPECT_NEAR(sum / count, row.mean, 0.01);
    }
}
