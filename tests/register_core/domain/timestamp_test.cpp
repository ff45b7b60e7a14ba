/*
 * Checks a microsecond time stamp against its ISO text, against QDateTime and under simple
 * arithmetic. Most tests go both ways, from microseconds to text and back, because writing and
 * reading must agree exactly. QDateTime acts as an independent calendar, but it holds only
 * milliseconds, so the finer digits are handled apart. The remaining tests fix which foreign forms
 * are accepted and which texts are refused.
 */
#include "domain/base/timestamp.h"

#include "domain/base/errors.h"
#include "support/local_zone.h"

#include <QDateTime>

#include <ctime>
#include <gtest/gtest.h>

namespace {

constexpr qint64 march7 = 1741370645000000; // 2025-03-07T18:04:05Z

} // namespace

TEST(Timestamp, writesMillisecondsAndMicrosecondsOnlyWhenPresent)
{
    struct Row
    {
        qint64 micros;
        const char *expected;
    };
    // Three decimals are written unless there are leftover microseconds, and then six. The last
    // row lies 1 µs before the epoch, so the split into days and seconds has to round down, not
    // towards zero.
    const Row rows[] = {{march7 + 120000, "2025-03-07T18:04:05.120Z"},
                        {march7 + 120457, "2025-03-07T18:04:05.120457Z"},
                        {march7 + 1, "2025-03-07T18:04:05.000001Z"},
                        {march7, "2025-03-07T18:04:05.000Z"},
                        {0, "1970-01-01T00:00:00.000Z"},
                        {-1, "1969-12-31T23:59:59.999999Z"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        const Timestamp stamp = Timestamp::fromMicros(row.micros);
        EXPECT_EQ(stamp.toIso(), QString::fromLatin1(row.expected));
        EXPECT_EQ(Timestamp::parseIso(stamp.toIso()), stamp);
    }
}

TEST(Timestamp, writesEveryDayAsTheCalendarDoes)
{
    // Leap days, century years, the first and last days of four-digit years, each against
    // QDateTime's own calendar.
    const char *texts[] = {"0001-01-01T00:00:00.000Z", "1600-02-29T23:59:59.999Z", "1900-02-28T12:00:00.500Z",
                           "1900-03-01T00:00:00.000Z", "2000-02-29T06:07:08.009Z", "2100-03-01T00:00:00.001Z",
                           "9999-12-31T23:59:59.999Z"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QDateTime calendar = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        ASSERT_TRUE(calendar.isValid());
        EXPECT_EQ(Timestamp::fromDateTime(calendar).toIso(), QString::fromLatin1(text));
    }
    // Every 997,001 seconds and 7 µs from 1583 to 2417.
    for (qint64 micros = -12212553600000000; micros < 14113324800000000; micros += 997001000007) {
        const Timestamp stamp = Timestamp::fromMicros(micros);
        // C++ division rounds towards zero, so negative values are shifted by 999 first to get the
        // floor. For -1 this gives -1000 / 1000 = -1 ms, leaving 999 µs to append.
        const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
        QString expected = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC)
                               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (micros != millis * 1000) {
            // Padding to three digits keeps the place value: 7 µs must be appended as 007.
            expected += QStringLiteral("%1").arg(micros - millis * 1000, 3, 10, QLatin1Char('0'));
        }
        expected += QLatin1Char('Z');
        // An assertion that stops the test is used here because the loop runs some 26,000 times
        // and one calendar error could repeat in most of them.
        ASSERT_EQ(stamp.toIso(), expected) << micros;
        ASSERT_EQ(Timestamp::parseIso(stamp.toIso()), stamp);
    }
}

TEST(Timestamp, readsZonesAndFractions)
{
    // Text without a zone is read as local time, so the zone has to be set before the rows are
    // parsed; at six hours behind UTC, 12:04:05 becomes 18:04:05.
    const LocalZone zone("America/Mexico_City");
    struct Row
    {
        const char *text;
        qint64 micros;
    };
    // Offsets are accepted with or without a colon, and a blank may stand for the T. A short
    // fraction is scaled, so .1 is 100000 µs, and digits beyond the sixth are cut off.
    const Row rows[] = {{"2025-03-07T18:04:05.120457Z", march7 + 120457},
                        {"2025-03-07T18:04:05Z", march7},
                        {"2025-03-07T18:04:05.1Z", march7 + 100000},
                        {"2025-03-07T18:04:05.123456789Z", march7 + 123456},
                        {"2025-03-07T20:04:05.120+02:00", march7 + 120000},
                        {"2025-03-07T12:04:05-0600", march7},
                        {"2025-03-07T12:04:05.120", march7 + 120000},
                        {"2025-03-07 12:04:05", march7}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Timestamp::parseIso(QString::fromLatin1(row.text)).micros(), row.micros);
    }
}

TEST(Timestamp, refusesTextThatIsNoTime)
{
    // Both entry points must agree on refusal: one throws, the other returns no value. Impossible
    // days and trailing characters count as errors too.
    const char *texts[] = {"",
                           "ayer",
                           "2025-13-01T00:00:00Z",
                           "2025-02-30T00:00:00Z",
                           "2025-03-07T25:00:00Z",
                           "2025-03-07T18:04:05Zjunk"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Timestamp::parseIso(QString::fromLatin1(text)), TypeError);
        EXPECT_FALSE(Timestamp::tryParseIso(QString::fromLatin1(text)).has_value());
    }
}

// The form the register writes is read by a shortcut; every such text must read as the same time
// written with an explicit zero offset, which only the general pattern reads, or be refused by both.
TEST(Timestamp, readsItsOwnWrittenFormAsTheGeneralFormReadsIt)
{
    // Besides valid times, the list holds fields just out of range, such as February 29 in 2025,
    // minute 60 and month 0, where a shortcut could easily skip a check.
    const char *texts[] = {
        "2025-03-07T18:04:05.120Z",    "1970-01-01T00:00:00.000Z",    "1969-12-31T23:59:59.999Z",
        "2024-02-29T12:00:00.001Z",    "2026-12-31T23:59:59.999Z",    "0001-01-01T00:00:00.000Z",
        "2025-02-29T00:00:00.000Z",    "2025-03-07T24:00:00.000Z",    "2025-03-07T18:60:00.000Z",
        "2025-03-07T18:04:60.000Z",    "2025-00-07T18:04:05.000Z",    "0000-01-01T00:00:00.000Z",
        "2025-03-07T18:04:05.120457Z", "1969-12-31T23:59:59.999999Z", "1970-01-01T00:00:00.000001Z",
        "2025-02-29T00:00:00.000001Z", "2025-03-07T18:60:00.000457Z"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        QString withOffset = QString::fromLatin1(text);
        // Swapping the final Z for an explicit offset keeps the instant the same but takes the
        // text out of the written form.
        withOffset.chop(1);
        withOffset += QStringLiteral("+00:00");
        const std::optional<Timestamp> general = Timestamp::tryParseIso(withOffset);
        const std::optional<Timestamp> written = Timestamp::tryParseIso(QString::fromLatin1(text));
        // Stopping here on disagreement also keeps the dereference of the general result below
        // valid.
        ASSERT_EQ(written.has_value(), general.has_value());
        if (written) {
            EXPECT_EQ(written->micros(), general->micros());
            // Writing the time again catches a field that was carried over: 18:60 read as 19:00
            // would not give its own text back.
            EXPECT_EQ(written->toIso(), QString::fromLatin1(text));
        }
    }
    // These have the same lengths as the written forms, 24 or 27 characters, but a wrong separator
    // or a non-digit where a digit belongs, so checking the length alone would not refuse them.
    const char *refused[] = {"2025-03-07T18:04:05.1a0Z",    "2025-03-07X18:04:05.120Z",
                             "2025/03/07T18:04:05.120Z",    "2025-03-07T18:04:05,12ZZ",
                             "2025-03-07T18:04:05.12045aZ", "2025-03-07T18:04:05.120-45Z"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Timestamp::tryParseIso(QString::fromLatin1(text)).has_value());
    }
}

TEST(Timestamp, convertsToAndFromDateTimeAndMoves)
{
    const Timestamp stamp = Timestamp::fromMicros(march7 + 120457);
    EXPECT_EQ(stamp.toDateTime().toMSecsSinceEpoch(), (march7 + 120457) / 1000);
    EXPECT_EQ(stamp.toDateTime().timeSpec(), Qt::UTC);
    // The trip through QDateTime loses the last 457 µs, leaving 120000 of the original 120457.
    EXPECT_EQ(Timestamp::fromDateTime(stamp.toDateTime()).micros(), march7 + 120000);
    EXPECT_EQ(stamp.plusSeconds(2).micros(), march7 + 2120457);
    EXPECT_EQ(stamp.plusDays(-1).toIso(), QStringLiteral("2025-03-06T18:04:05.120457Z"));
    EXPECT_LT(stamp, stamp.plusMicros(1));
}
