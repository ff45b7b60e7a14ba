/*
 * Checks the ticket that carries a shelf label and the run that prints such tickets. `LabelTicket`
 * puts the label's price and code into ordinary receipt fields, so a printer takes it through the
 * same `printTicket` call as a sale. `printLabels` hands over one ticket per copy and returns how
 * many there were. A printer that records its tickets, and can be told to fail, shows what was
 * handed over.
 */
#include "ticket/label_ticket.h"

#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "support/wait_for_task.h"
#include "ticket/console_printer.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Keeps each ticket it is handed; from ticket `failFrom` on it throws, as a jammed printer would.
class KeepingPrinter final : public Printer
{
public:
    QCoro::Task<> printTicket(Ticket ticket) override
    {
        // The check comes before the ticket is kept, so `failFrom` is also the number of tickets
        // that get through: with 2, the third one throws. Left empty, the printer does not fail.
        if (failFrom && static_cast<int>(tickets.size()) >= *failFrom) {
            // Thrown inside a coroutine, the error is held in the task and comes out where the
            // task is awaited.
            throw UserError(QStringLiteral("Atasco de papel."));
        }
        tickets.push_back(std::move(ticket));
        co_return;
    }

    std::vector<Ticket> tickets;
    std::optional<int> failFrom;
};

ShelfLabel labelOf(const char *description, qint64 price, const char *code, const char *unit = "unit")
{
    return {QString::fromUtf8(description), price, QString::fromLatin1(code), QString::fromLatin1(unit),
            QStringLiteral("Abarrotes Doña Lupe")};
}

} // namespace

TEST(LabelTicket, repeatsItsLabelInTheReceiptFieldsAndCarriesIt)
{
    const CurrencyCatalog currencies;
    const ShelfLabel label = labelOf("Jamón de pierna", 12990, "7501055300846", "kg");
    const LabelTicket ticket(label, currencies);
    // The price takes the place of the shop name. As the unit is "kg", it ends in " /kg".
    EXPECT_EQ(ticket.businessName, label.priceText(currencies));
    EXPECT_TRUE(ticket.businessName.endsWith(QStringLiteral(" /kg")));
    EXPECT_EQ(ticket.folio, QStringLiteral("7501055300846"));
    // The date is fixed at the epoch instead of the current time, so equal labels make equal
    // tickets.
    EXPECT_EQ(ticket.date.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(ticket.total, 12990);
    EXPECT_EQ(ticket.change, 0);
    EXPECT_TRUE(ticket.lines.empty());
    EXPECT_TRUE(ticket.payments.empty());
    EXPECT_TRUE(ticket.adjustments.empty());
    EXPECT_FALSE(ticket.showBreakdownOnReceipt);
    // One check covers five optional parts; if it fails, look at each of them to see which was
    // set.
    EXPECT_FALSE(ticket.cashier || ticket.note || ticket.tenders || ticket.ticketLegend || ticket.profile);
    ASSERT_TRUE(ticket.label);
    EXPECT_EQ(ticket.label->description, label.description);

    std::ostringstream out;
    ConsolePrinter console(out, currencies);
    console.printTicket(ticket, 32);
    // The console must print the label text and a line break, with no receipt lines around it.
    // Both sides use a width of 32, so change them together.
    EXPECT_EQ(QString::fromStdString(out.str()), labelText(label, 32, currencies) + QLatin1Char('\n'));
}

TEST(PrintLabels, handsOverOneLabelTicketPerCopyInOrderAndCountsThem)
{
    const CurrencyCatalog currencies;
    KeepingPrinter printer;
    // Zero and negative copies are skipped without an error, so the count is 2 + 0 + 0 + 1 = 3 and
    // "Pan" and "Queso" never reach the printer.
    const std::vector<LabelEntry> entries = {{labelOf("Leche", 2890, "7501055300846"), 2},
                                             {labelOf("Pan", 500, "123"), 0},
                                             {labelOf("Queso", 9900, "QS-1"), -1},
                                             {labelOf("Crema", 3100, "2900000000018"), 1}};
    EXPECT_EQ(waitForTask(printLabels(printer, entries, currencies)), 3);
    QStringList folios;
    for (const Ticket &ticket : printer.tickets) {
        ASSERT_TRUE(ticket.label);
        folios.append(ticket.folio);
    }
    EXPECT_EQ(folios, (QStringList{QStringLiteral("7501055300846"), QStringLiteral("7501055300846"),
                                   QStringLiteral("2900000000018")}));
}

TEST(PrintLabels, aPrinterErrorEndsTheRunAndWhatWasHandedOverStays)
{
    const CurrencyCatalog currencies;
    KeepingPrinter printer;
    printer.failFrom = 2;
    // Five copies are asked for and the third fails. The error must reach the caller, who then
    // gets no count; the two labels already handed over are not taken back.
    EXPECT_THROW(
        waitForTask(printLabels(printer, {{labelOf("Leche", 2890, "7501055300846"), 5}}, currencies)),
        UserError);
    EXPECT_EQ(printer.tickets.size(), 2U);
}
