/*
 * Covers when a supplier visits, how that schedule is worded and stored, and the small date and
 * payment-key conversions beside it. A schedule is built from a set of weekdays, a period in days
 * and a start date; the tests put it through its description, its day check and its JSON form. The
 * JSON tests lean on schedule equality, so a field lost on the way shows up as a mismatch.
 */
#include "domain/suppliers/supplier.h"

#include "domain/base/iso_date.h"
#include "domain/suppliers/supplier_types.h"

#include <gtest/gtest.h>

TEST(VisitSchedule, describesItselfInSpanish)
{
    struct Row
    {
        std::set<int> weekdays;
        std::optional<int> everyDays;
        const char *expected;
    };
    // Weekdays run from 1 for Monday to 7 for Sunday and are listed in the set's order, so {4, 1,
    // 2} reads Monday, Tuesday, Thursday. They take precedence over a period, an unknown day
    // prints "?", and a period below 1 counts as no fixed day.
    const Row rows[] = {{{4, 1, 2}, std::nullopt, "Pasa los lunes, martes y jueves"},
                        {{6}, std::nullopt, "Pasa los sábados"},
                        {{3, 7}, 5, "Pasa los miércoles y domingos"},
                        {{5, 9}, std::nullopt, "Pasa los viernes y ?"},
                        {{}, std::nullopt, "Sin día fijo"},
                        {{}, 0, "Sin día fijo"},
                        {{}, -2, "Sin día fijo"},
                        {{}, 1, "Pasa todos los días"},
                        {{}, 15, "Pasa cada 15 días"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        const VisitSchedule schedule{row.weekdays, row.everyDays, QDate(2025, 6, 1)};
        EXPECT_EQ(schedule.describe(), QString::fromUtf8(row.expected));
    }
}

TEST(VisitSchedule, visitsOnListedWeekdaysOrEveryFewDaysFromItsStart)
{
    const VisitSchedule everyThird{{}, 3, QDate(2025, 6, 1)};
    const VisitSchedule tuesdays{{2}, std::nullopt, std::nullopt};
    const VisitSchedule weeklyWithoutStart{{}, 7, std::nullopt};
    struct Row
    {
        const char *name;
        // The rows refer to the schedules declared above, which therefore have to outlive the
        // table.
        const VisitSchedule &schedule;
        QDate day;
        bool expected;
    };
    // A period matches whole multiples of days counted from the start: June 4 is 3 days on, June 7
    // is 6. May 29 is also a multiple, at minus 3, yet is refused because it precedes the start.
    const Row rows[] = {{"start day", everyThird, QDate(2025, 6, 1), true},
                        {"three days later", everyThird, QDate(2025, 6, 4), true},
                        {"six days later", everyThird, QDate(2025, 6, 7), true},
                        {"next day", everyThird, QDate(2025, 6, 2), false},
                        {"the day before the start", everyThird, QDate(2025, 5, 31), false},
                        {"three days before the start", everyThird, QDate(2025, 5, 29), false},
                        {"a Tuesday", tuesdays, QDate(2025, 6, 3), true},
                        {"a Wednesday", tuesdays, QDate(2025, 6, 4), false},
                        {"period without start", weeklyWithoutStart, QDate(2025, 6, 8), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.schedule.visitsOn(row.day), row.expected);
    }
    // A period without a start gives no day to count from, so the schedule counts as empty even
    // though everyDays is 7.
    EXPECT_TRUE(weeklyWithoutStart.isEmpty());
    EXPECT_FALSE(everyThird.isEmpty());
    EXPECT_FALSE(tuesdays.isEmpty());
    EXPECT_TRUE(VisitSchedule().isEmpty());
}

TEST(VisitSchedule, jsonRoundTripAndLenientReading)
{
    const VisitSchedule schedule{{5, 1}, 14, QDate(987, 3, 5)};
    // The weekdays come out sorted and the year is padded to four digits; an absent period or
    // start is omitted, while the weekdays array is written even when empty.
    EXPECT_EQ(schedule.toJson().dump(), R"({"weekdays":[1,5],"everyDays":14,"since":"0987-03-05"})");
    EXPECT_EQ(VisitSchedule::fromJson(schedule.toJson()), schedule);

    EXPECT_EQ(VisitSchedule::fromJson(Json()), VisitSchedule());
    EXPECT_EQ(VisitSchedule().toJson().dump(), R"({"weekdays":[]})");

    // Fractions are cut off, so 2.9 gives 2 and 3.7 gives 3; the text entry is skipped, and only
    // the date part of the time stamp is used.
    const VisitSchedule read = VisitSchedule::fromJson(
        Json::parse(R"({"weekdays":[2.9,"x",6],"everyDays":3.7,"since":"2025-06-01T08:00:00"})"));
    EXPECT_EQ(read, (VisitSchedule{{2, 6}, 3, QDate(2025, 6, 1)}));

    // A number held as text is not converted, so both damaged fields end up absent.
    const VisitSchedule damaged =
        VisitSchedule::fromJson(Json::parse(R"({"everyDays":"7","since":"mañana"})"));
    EXPECT_EQ(damaged, VisitSchedule());
}

TEST(IsoDate, padsYearMonthAndDay)
{
    EXPECT_EQ(isoDate(QDate(987, 3, 5)), QStringLiteral("0987-03-05"));
    EXPECT_EQ(isoDate(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
    // A well-formed text naming a day the calendar lacks is refused, not moved into March.
    EXPECT_EQ(parseIsoDate(QStringLiteral("2025-02-30")), std::nullopt);
    EXPECT_EQ(parseIsoDate(QStringLiteral("")), std::nullopt);
}

TEST(SupplierPaymentMethod, readsKeysAndFallsBackToCash)
{
    // "cheque" is the Spanish label and not the key, so it falls back to cash, whereas "check" is
    // recognised.
    EXPECT_EQ(supplierPaymentMethodFromKey(QStringLiteral("cheque")), SupplierPaymentMethod::cash);
    EXPECT_EQ(supplierPaymentMethodFromKey(QStringLiteral("check")), SupplierPaymentMethod::check);
    EXPECT_EQ(supplierPaymentMethodFromKey(QStringLiteral("card")), SupplierPaymentMethod::card);
    EXPECT_EQ(supplierPaymentMethodLabel(SupplierPaymentMethod::check), QStringLiteral("Cheque"));
    EXPECT_EQ(supplierPaymentMethodKey(SupplierPaymentMethod::transfer), QStringLiteral("transfer"));
}
