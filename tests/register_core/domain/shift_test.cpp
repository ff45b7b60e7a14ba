#include "domain/cash/shift.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/drawer_count.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 second = 1'000'000;
constexpr qint64 hour = 3600 * second;
const Timestamp opened = Timestamp::fromMicros(1'741'370'645'000'000);

} // namespace

TEST(Shift, needsCutAfterMoreThanEighteenHours)
{
    struct Row
    {
        const char *name;
        qint64 elapsed;
        bool recovered;
        bool closed;
        bool expected;
    };
    const Row rows[] = {{"just opened", 0, false, false, false},
                        {"exactly 18 h", 18 * hour, false, false, false},
                        {"one microsecond more", 18 * hour + 1, false, false, true},
                        {"one second more", 18 * hour + second, false, false, true},
                        {"recovered at once", 0, true, false, true},
                        {"closed never", 40 * hour, false, true, false},
                        {"closed and recovered never", 40 * hour, true, true, false},
                        {"opened under a clock 19 h ahead", -19 * hour, false, false, true},
                        {"opened under a clock slightly ahead", -1 * hour, false, false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Shift shift;
        shift.id = QStringLiteral("shift-1");
        shift.openedAt = opened;
        shift.recovered = row.recovered;
        if (row.closed) {
            shift.closedAt = opened.plusMicros(hour);
        }
        EXPECT_EQ(shift.needsCut(opened.plusMicros(row.elapsed)), row.expected);
    }
}

TEST(ShiftClosedPayload, takesTotalsFromThePrimaryCount)
{
    DrawerCount pesos(CurrencyCatalog::mxn(), 52000);
    pesos.setPieces({50000, DenominationKind::bill}, 1);
    DrawerCount dollars(CurrencyCatalog::usd(), 2000);
    dollars.setPieces({1000, DenominationKind::bill}, 2);

    const Json payload =
        shiftClosedPayload({pesos, dollars}, QStringLiteral("  faltó cambio "), QStringLiteral("s1"));
    EXPECT_EQ(
        payload.dump(),
        R"({"shiftId":"s1","countedCash":50000,"expectedCash":52000,"counts":[)"
        R"({"currency":"MXN","countedCash":50000,"expectedCash":52000,"denominations":[{"value":50000,"kind":"bill","count":1}]},)"
        R"({"currency":"USD","countedCash":2000,"expectedCash":2000,"denominations":[{"value":1000,"kind":"bill","count":2}]}],)"
        R"("note":"faltó cambio"})");
}

TEST(ShiftClosedPayload, leavesOutABlankNote)
{
    const DrawerCount pesos(CurrencyCatalog::mxn(), 0);
    EXPECT_FALSE(shiftClosedPayload({pesos}, QStringLiteral(" \t "), QStringLiteral("s1")).contains("note"));
}

TEST(ShiftClosedPayload, refusesACloseWithoutThePrimaryCount)
{
    try {
        shiftClosedPayload({}, QString(), QStringLiteral("s1"));
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError &error) {
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("Falta el cajón de la moneda principal")));
    }
}
