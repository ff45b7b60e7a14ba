/*
 * Checks the printed shift close in two forms: text lines with their bold mark, and printer bytes.
 * The fixture class builds a drawer count and a set of figures, turns them into a report, and lets
 * a test change the report's fields before it is laid out. Amounts are in centavos, and the
 * verdict follows from counted less expected.
 */
#include "ticket/shift_close_report.h"

#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/drawer_count.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace {

QByteArray reportHexFixture(const char *name)
{
    QByteArray hex;
    for (const QByteArray &line : fixtureBytes(name).split('\n')) {
        if (!line.startsWith('#')) {
            hex += line;
        }
    }
    return QByteArray::fromHex(hex);
}

// Each line as the fixtures write it: "S|" for bold or ".|", the text, "|".
QStringList marked(const std::vector<ShiftCloseReportLine> &lines)
{
    QStringList out;
    for (const ShiftCloseReportLine &line : lines) {
        // The closing bar makes trailing blanks visible in a comparison.
        out.append((line.strong ? QStringLiteral("S|") : QStringLiteral(".|")) + line.text
                   + QLatin1Char('|'));
    }
    return out;
}

QStringList fixtureLines(const char *name)
{
    QStringList lines;
    // An empty report line is written as .|| in this form, so skipping empty parts loses none of
    // the report, just the piece after a final line end.
    for (const QString &line :
         QString::fromUtf8(fixtureBytes(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('#'))) {
            lines.append(line);
        }
    }
    return lines;
}

DrawerCount pesosCounted(qint64 expected, qint64 counted)
{
    DrawerCount count(CurrencyCatalog::mxn(), expected);
    qint64 rest = counted;
    // Each denomination takes as many whole pieces as fit in the rest. The count matches the asked
    // amount when the rest ends at zero, so pass amounts the catalogue's pieces can make up.
    for (const Denomination &denomination : CurrencyCatalog::mxn().denominations) {
        count.setPieces(denomination, rest / denomination.value);
        rest %= denomination.value;
    }
    return count;
}

class ShiftCloseReportTest : public ::testing::Test
{
protected:
    ShiftCloseReport report(bool blind, qint64 expected = 150000, qint64 counted = 145000) const
    {
        ShiftCloseReport::Figures figures;
        figures.businessName = QStringLiteral("Tienda");
        figures.shiftId = QStringLiteral("t-01");
        figures.cashierName = QStringLiteral(" Ana ");
        // 08:00 in Mexico City, kept in UTC as the shift stores it.
        figures.openedAt = Timestamp::parseIso(QStringLiteral("2025-03-07T14:00:00Z"));
        // A blind report gets no sales, cash or tax figures, yet the expected amount still goes in
        // with the count; leaving it off the paper is up to the report.
        if (!blind) {
            figures.salesByMethod = {{QStringLiteral("cash"), 120000},
                                     {QStringLiteral("card"), 0},
                                     {QStringLiteral("transfer"), 30000}};
            // 50000 + 120000 + 10000 - 30000 = 150000, the default expected amount; change them
            // together.
            figures.cashSummaries = {CashDrawerSummary{QStringLiteral("MXN"), 50000, 120000, 10000, 30000}};
            figures.taxBreakdown = TaxBreakdown::of({TaxedAmount::extract(14465, TaxRate::of(1600))});
        }
        return ShiftCloseReport::fromResult({pesosCounted(expected, counted)}, QStringLiteral("Faltó cambio"),
                                            blind, figures, QDateTime(QDate(2025, 3, 7), QTime(20, 30)));
    }

    // The opening time is stored in UTC, so the hour that prints depends on the local zone.
    LocalZone zone{"America/Mexico_City"};
};

} // namespace

TEST_F(ShiftCloseReportTest, printsEverySectionOfAnOpenClose)
{
    EXPECT_EQ(marked(report(false).linesFor(32)), fixtureLines("shift_close_32.txt"));
}

TEST_F(ShiftCloseReportTest, judgesTheDrawerByItsDifference)
{
    struct Row
    {
        const char *name;
        qint64 counted;
        const char *verdict;
    };
    // Bold marks a difference either way: 145000 against 150000 is -$50.00 and strong, an exact
    // count is plain.
    const Row rows[] = {{"exact", 150000, ".|Cuadra                     $0.00|"},
                        {"fifty pesos short", 145000, "S|Faltante                 -$50.00|"},
                        {"fifty pesos over", 155000, "S|Sobrante                 +$50.00|"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList lines = marked(report(false, 150000, row.counted).linesFor(32));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(row.verdict)))
            << lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ShiftCloseReportTest, aBlindCloseShowsOnlyTheCountAsPrinterBytes)
{
    ShiftCloseReport blind = report(true);
    // Cleared after the report is built, so the layout itself has to cope with an empty id, a
    // blank cashier and no note.
    blind.shiftId.clear();
    blind.cashierName = QStringLiteral("  ");
    blind.note.reset();
    EXPECT_EQ(escPosShiftClose(blind, EscPosCodePage::cp850, true, PaperWidth::mm58),
              reportHexFixture("shift_close_blind_58mm.hex"));
}

TEST_F(ShiftCloseReportTest, leavesOutSalesWithoutAmountsAndSizesTheSignatureToThePaper)
{
    ShiftCloseReport none = report(false);
    none.salesByMethod = {{QStringLiteral("cash"), 0}, {QStringLiteral("card"), 0}};
    const QString text = none.textForColumns(48);
    EXPECT_FALSE(text.contains(QStringLiteral("VENTAS POR FORMA DE PAGO")));
    // 48 columns less 36 underscores leave six blanks on each side.
    EXPECT_TRUE(text.contains(QStringLiteral("\n      ") + QString(36, QLatin1Char('_'))
                              + QStringLiteral("      \n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("                     Tienda")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Firma del cajero")));
    // Here card is 0 beside two methods with amounts, so the section stays and just the card line
    // goes.
    EXPECT_FALSE(report(false).textForColumns(32).contains(QStringLiteral("Tarjeta")));
}
