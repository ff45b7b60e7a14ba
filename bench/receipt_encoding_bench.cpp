// Encoding a long receipt into printer bytes: layout, code-page conversion and commands.

#include "domain/cash/currency_catalog.h"
#include "domain/sale/tax_rate.h"
#include "ticket/escpos_documents.h"
#include "ticket/ticket.h"

#include <benchmark/benchmark.h>

namespace {

// Builds one receipt of 100 lines, then times how long escPosTicket takes to turn it into printer
// bytes. The ticket, the currencies and the options are made before the loop and only read inside
// it, so the figure covers encoding alone. The texts hold accents and the signs ¡ and ¿, which
// gives the cp850 conversion characters outside ASCII to handle.
Ticket hundredLineTicket()
{
    Ticket ticket;
    ticket.businessName = QStringLiteral("Abarrotes Doña Lupe");
    ticket.folio = QStringLiteral("A-000123");
    ticket.date = QDateTime(QDate(2025, 3, 14), QTime(13, 45));
    ticket.cashier = QStringLiteral("Ana");
    for (int index = 0; index < 100; ++index) {
        ReceiptLine line{QStringLiteral("Jamón de pavo rebanado en bolsa %1").arg(index),
                         QStringLiteral("0.350 kg"),
                         18990,
                         6647,
                         {}};
        if (index % 10 == 0) {
            line.adjustments.push_back({QStringLiteral("Descuento $5.00"), 6147});
        }
        ticket.lines.push_back(line);
        ticket.total += line.lineTotal;
    }
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = ticket.total;
    ticket.payments = {cash};
    ticket.note = QStringLiteral("¿Factura? sí, mañana");
    ticket.taxBreakdown = TaxBreakdown::of({TaxedAmount::extract(ticket.total, TaxRate::of(1600))});
    ticket.showBreakdownOnReceipt = true;
    return ticket;
}

void encodeHundredLineReceipt(benchmark::State &state)
{
    const Ticket ticket = hundredLineTicket();
    const CurrencyCatalog currencies;
    const EscPosOptions options{EscPosCodePage::cp850, true, QStringLiteral("¡Gracias por su compra!"), true,
                                PaperWidth::mm80};
    for (auto _ : state) {
        // The result is not used, so DoNotOptimize keeps the compiler from dropping the call.
        benchmark::DoNotOptimize(escPosTicket(ticket, options, currencies));
    }
}
BENCHMARK(encodeHundredLineReceipt)->Unit(benchmark::kMicrosecond);

} // namespace
