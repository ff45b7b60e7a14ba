/*
 * Checks the 26-character ids made of a millisecond time and 80 random bits, the secure random
 * source, and ids derived from another id. Fake clocks and random sources with chosen bytes make
 * the expected text exact. Within one millisecond the generator draws once and then counts
 * upwards, so the tests ask for several ids without moving the clock. Derived ids need neither
 * clock nor generator and depend only on their origin and part number.
 */
#include "domain/base/ulid.h"

#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <set>

TEST(UlidGenerator, writesTimeThenRandomInLowerCaseCrockford)
{
    // The last 123 µs do not reach the id, whose time part counts whole milliseconds.
    FakeClock clock(Timestamp::fromMicros(1469918176385123)); // 1469918176385 ms
    FakeRandom random;
    UlidGenerator ids(clock, random);

    const QString id = ids.next();
    EXPECT_EQ(id.size(), 26);
    EXPECT_EQ(id.left(10), QStringLiteral("01aryz6s41"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-hjkmnp-tv-z]{26}$")).match(id).hasMatch())
        << qPrintable(id);
    // Ten bytes are 80 bits, exactly sixteen characters of five bits each.
    EXPECT_EQ(random.bytesFilled(), 10u);
}

TEST(UlidGenerator, givesDistinctIdsWithinOneMillisecond)
{
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids(clock, random);
    QSet<QString> seen;
    for (int index = 0; index < 1000; ++index) {
        const QString id = ids.next();
        // The first id has no predecessor and is compared with itself; later ones must share the
        // time prefix of one already seen.
        EXPECT_EQ(id.left(10), seen.isEmpty() ? id.left(10) : seen.begin()->left(10));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(UlidGenerator, encodesAllRandomBitsInOrder)
{
    // Bytes all 0xFF give the highest character everywhere; the random part is exactly 80 bits.
    class AllOnes final : public RandomSource
    {
    public:
        void fill(unsigned char *data, std::size_t size) override { std::fill(data, data + size, 0xFF); }
    };
    FakeClock clock(Timestamp::fromMicros(0));
    AllOnes random;
    UlidGenerator ids(clock, random);
    // Time zero fills the first ten places with 0, and sixteen groups of five set bits give z, the
    // character for 31.
    EXPECT_EQ(ids.next(), QStringLiteral("0000000000zzzzzzzzzzzzzzzz"));
}

TEST(UlidGenerator, drawsTheRandomPartOnceAndCountsOnFromItAcrossEveryBit)
{
    // The 80 bits start two below 2^65, so the third id carries from the low 64 bits into the high 16.
    class NearACarry final : public RandomSource
    {
    public:
        void fill(unsigned char *data, std::size_t size) override
        {
            // The first two bytes are the high 16 bits, holding 1, and the other eight are the low
            // 64, ending in FE. Together they make 2^65 - 2.
            const unsigned char bytes[] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
            // The copy is capped at the ten bytes available, even if a larger buffer is passed.
            std::copy(bytes, bytes + std::min(size, sizeof bytes), data);
            ++draws;
        }
        int draws = 0;
    };
    FakeClock clock(Timestamp::fromMicros(0));
    NearACarry random;
    UlidGenerator ids(clock, random);
    EXPECT_EQ(ids.next(), QStringLiteral("0000000000000zzzzzzzzzzzzy"));
    EXPECT_EQ(ids.next(), QStringLiteral("0000000000000zzzzzzzzzzzzz"));
    // Adding 1 to 2^65 - 1 clears the thirteen lowest characters and carries a 1 into the next
    // one; a carry lost between the two halves would show here.
    EXPECT_EQ(ids.next(), QStringLiteral("00000000000010000000000000"));
    // Three ids from a single draw show that the later two were counted, not drawn again.
    EXPECT_EQ(random.draws, 1);
}

TEST(SecureRandomSource, fillsTheWholeBufferAndNeverHandsOutTheSameBytesTwice)
{
    SecureRandomSource random;
    // The small draws of ids and salts and a large one.
    for (const std::size_t size : {std::size_t{10}, std::size_t{64}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        std::set<std::vector<unsigned char>> seen;
        for (int draw = 0; draw < 300; ++draw) {
            // The buffer starts as zeros, so bytes that the source leaves untouched can be
            // noticed.
            std::vector<unsigned char> bytes(size, 0);
            random.fill(bytes.data(), bytes.size());
            // About one random byte in 256 is zero by chance, so asking for more than half to be
            // non-zero leaves ample room, even with ten bytes.
            EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte != 0; }),
                      static_cast<std::ptrdiff_t>(size / 2));
            EXPECT_TRUE(seen.insert(bytes).second);
        }
    }
}

TEST(DerivedUlid, keepsTheTimeOfItsOriginAndGivesEachPartAnIdOfItsOwn)
{
    const QString origin = QStringLiteral("01aryz6s41tsv4rrffq69g5fav");
    const QRegularExpression form(QStringLiteral("^[0-9a-hjkmnp-tv-z]{26}$"));
    std::set<QString> seen;
    for (int part = 0; part < 100; ++part) {
        const QString id = derivedUlid(origin, part);
        SCOPED_TRACE(part);
        EXPECT_TRUE(form.match(id).hasMatch()) << qPrintable(id);
        EXPECT_EQ(id.left(10), origin.left(10));
        EXPECT_NE(id, origin);
        // Deriving has to be repeatable: the same origin and part give the same id again.
        EXPECT_EQ(derivedUlid(origin, part), id) << "derived again, the same";
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // The two origins differ only in their last character, which must be enough to change the
    // result.
    EXPECT_NE(derivedUlid(QStringLiteral("01aryz6s41tsv4rrffq69g5faw"), 0), derivedUlid(origin, 0));
    // An upper-case origin still yields the time part in lower case.
    EXPECT_EQ(derivedUlid(origin.toUpper(), 0).left(10), origin.left(10));
    EXPECT_TRUE(form.match(derivedUlid(QStringLiteral("no es un id"), 0)).hasMatch())
        << "an origin of another form still gives an id of this one";
}
