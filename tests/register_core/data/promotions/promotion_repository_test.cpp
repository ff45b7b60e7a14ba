#include "data/promotions/promotion_repository.h"

#include "domain/base/errors.h"
#include "domain/events/promotion_events.h"
#include "support/pulled_event.h"
#include "support/test_register_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

Timestamp localTime(int hour, int minute, QDate day = QDate(2025, 3, 7))
{
    return Timestamp::fromDateTime(QDateTime(day, QTime(hour, minute)));
}

Promotion bundle(const char *id, const char *productId = "p1")
{
    Promotion promotion;
    promotion.id = QString::fromLatin1(id);
    promotion.productId = QString::fromLatin1(productId);
    promotion.kind = PromotionKind::bundle;
    promotion.quantity = 3;
    promotion.price = 5000;
    return promotion;
}

QStringList idsOf(const std::vector<Promotion> &promotions)
{
    QStringList ids;
    for (const Promotion &promotion : promotions) {
        ids.append(promotion.id);
    }
    return ids;
}

class Promotions : public ::testing::Test
{
protected:
    Promotions()
    {
        registerDb.clock.set(localTime(10, 0));
        promotions.migrate();
    }

    void pull(const Promotion &promotion, Timestamp at, const char *source = "register")
    {
        promotions.applyEvent(pulledEvent(EventType::promotionSaved, promotionSavedPayload(promotion), at,
                                          QString::fromLatin1(source)));
    }

    TestRegisterDatabase registerDb;
    PromotionRepository promotions{registerDb.db(), registerDb.recorder(), QStringLiteral("branch-a"),
                                   registerDb.clock};
};

TEST_F(Promotions, aPromotionSavedHereBelongsToThisBranchOnly)
{
    promotions.save(bundle("x"));

    SQLite::Statement recorded(registerDb.db(), "SELECT payload FROM events WHERE type = 'promotion.saved'");
    ASSERT_TRUE(recorded.executeStep());
    const Json payload = parseJson(recorded.getColumn(0).getString());
    EXPECT_EQ(payload["branchId"], "branch-a");
    EXPECT_EQ(idsOf(promotions.activeFor(QStringLiteral("p1"))), QStringList{QStringLiteral("x")});

    TestRegisterDatabase other;
    PromotionRepository branchB(other.db(), std::nullopt, QStringLiteral("branch-b"), registerDb.clock);
    branchB.migrate();
    branchB.applyEvent(pulledEvent(EventType::promotionSaved, payload, registerDb.clock.now()));
    EXPECT_TRUE(branchB.activeFor(QStringLiteral("p1")).empty());
    EXPECT_TRUE(branchB.all().empty());
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM promotions"), 1);
}

TEST_F(Promotions, pulledChangesFollowLastWriterWins)
{
    const Timestamp at = localTime(9, 0);
    Promotion promotion = bundle("x");
    pull(promotion, at);

    struct Row
    {
        const char *name;
        qint64 secondsAfter;
        const char *source;
        bool applies;
    };
    const Row rows[] = {{"older, from the server", -1, "cloud", false},
                        {"same instant, another register", 0, "register", false},
                        {"same instant, the server", 0, "cloud", true},
                        {"later", 5, "register", true}};
    qint64 expected = promotion.price;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        promotion.price += 100;
        pull(promotion, at.plusSeconds(row.secondsAfter), row.source);
        expected = row.applies ? promotion.price : expected;
        EXPECT_EQ(promotions.all().front().price, expected);
    }
}

TEST_F(Promotions, aLocalSaveOverwritesEvenALaterStoredChange)
{
    pull(bundle("x"), registerDb.clock.now().plusDays(1));
    Promotion mine = bundle("x");
    mine.price = 4500;
    promotions.save(mine);
    EXPECT_EQ(promotions.all().front().price, 4500);
}

TEST_F(Promotions, deletingHidesThePromotionAndSavingAgainBringsItBack)
{
    promotions.remove(QStringLiteral("unknown"));
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM events"), 0);

    promotions.save(bundle("x"));
    EXPECT_FALSE(promotions.activeFor(QStringLiteral("p1")).empty());
    registerDb.clock.advanceSeconds(1);
    promotions.remove(QStringLiteral("x"));
    promotions.remove(QStringLiteral("x"));
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM events"), 2);
    EXPECT_TRUE(promotions.all().empty());
    EXPECT_TRUE(promotions.activeFor(QStringLiteral("p1")).empty());

    registerDb.clock.advanceSeconds(1);
    promotions.save(bundle("x"));
    EXPECT_EQ(idsOf(promotions.all(QStringLiteral("p1"))), QStringList{QStringLiteral("x")});
}

TEST_F(Promotions, pausedPromotionsAreListedButNeverApplied)
{
    promotions.save(bundle("x").copyWith(false));
    promotions.save(bundle("y", "p2"));
    EXPECT_EQ(idsOf(promotions.all()), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(promotions.activeFor(QStringLiteral("p1")).empty());
}

TEST_F(Promotions, endDayAndDailyHoursAreCheckedAtEveryCall)
{
    Promotion morning = bundle("x");
    morning.hourFrom = 8;
    morning.hourTo = 12;
    morning.endsAt = QDate(2025, 3, 7);
    promotions.save(morning);

    struct Row
    {
        const char *name;
        Timestamp now;
        bool inForce;
    };
    const Row rows[] = {{"before the window", localTime(7, 59), false},
                        {"opening", localTime(8, 0), true},
                        {"last minute", localTime(11, 59), true},
                        {"closing", localTime(12, 0), false},
                        {"the day after the end", localTime(9, 0, QDate(2025, 3, 8)), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        registerDb.clock.set(row.now);
        EXPECT_EQ(!promotions.activeFor(QStringLiteral("p1")).empty(), row.inForce);
    }
}

TEST_F(Promotions, answersFromMemoryUntilAPromotionIsApplied)
{
    promotions.save(bundle("x"));
    EXPECT_EQ(promotions.promotionsFor(QStringLiteral("p1")).size(), 1u);

    registerDb.db().exec("DELETE FROM promotions");
    EXPECT_EQ(promotions.promotionsFor(QStringLiteral("p1")).size(), 1u);

    pull(bundle("y", "p9"), localTime(9, 0));
    EXPECT_TRUE(promotions.promotionsFor(QStringLiteral("p1")).empty());
}

TEST_F(Promotions, aFailedRecordingAppliesNothing)
{
    PromotionRepository failing(registerDb.db(),
                                EventRecorder([](EventType, const Json &, const EventProjection &) -> Event {
                                    throw StateError(QStringLiteral("disco lleno"));
                                }),
                                std::nullopt, registerDb.clock);
    EXPECT_THROW(failing.save(bundle("x")), StateError);
    EXPECT_THROW(failing.saveRounding(CashRounding::peso), StateError);
    EXPECT_TRUE(failing.all().empty());
    EXPECT_EQ(failing.readRounding(), CashRounding::none);
}

TEST_F(Promotions, malformedPulledPromotionWritesNothing)
{
    EXPECT_THROW(promotions.applyEvent(
                     pulledEvent(EventType::promotionSaved, Json{{"promotionId", "x"}}, localTime(9, 0))),
                 TypeError);
    EXPECT_TRUE(promotions.all().empty());
}

TEST_F(Promotions, cashRounding)
{
    EXPECT_EQ(promotions.readRounding(), CashRounding::none);

    promotions.saveRounding(CashRounding::fiftyCents);
    EXPECT_EQ(promotions.readRounding(), CashRounding::fiftyCents);

    registerDb.db().exec("UPDATE pricing_settings SET cash_rounding = 'quarter', updated_at = NULL");
    EXPECT_EQ(promotions.readRounding(), CashRounding::none);

    promotions.applyEvent(
        pulledEvent(EventType::pricingSettingsSaved, Json{{"cashRounding", "peso"}}, localTime(1, 0)));
    EXPECT_EQ(promotions.readRounding(), CashRounding::peso);
    promotions.applyEvent(
        pulledEvent(EventType::pricingSettingsSaved, Json{{"cashRounding", "none"}}, localTime(1, 0)));
    EXPECT_EQ(promotions.readRounding(), CashRounding::peso);
}

} // namespace
