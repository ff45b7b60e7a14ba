#pragma once

#include "domain/sale/tax_rate.h"
#include "support/test_files.h"
#include "ticket/ticket.h"

#include <QFile>
#include <QFileInfo>

// The receipt the text and byte fixtures were written for: a unit line, a bulk line with a
// discount, a description that wraps, a sale discount, the tax breakdown, change and a note.
inline Ticket sampleTicket()
{
    Ticket ticket;
    ticket.businessName = QStringLiteral("Abarrotes Doña Lupe");
    ticket.folio = QStringLiteral("A-000123");
    ticket.date = QDateTime(QDate(2025, 3, 14), QTime(13, 45, 30));
    ticket.cashier = QStringLiteral("  Ana ");
    ticket.lines = {
        {QStringLiteral("Coca-Cola 600 ml"), QStringLiteral("2"), 1800, 3600, {}},
        {QStringLiteral("Jamón de pavo"),
         QStringLiteral("0.350 kg"),
         18990,
         6647,
         {{QStringLiteral("Descuento $5.00"), 6147}}},
        {QStringLiteral("Detergente multiusos concentradísimo"), QStringLiteral("1"), 4550, 4550, {}},
    };
    ticket.adjustments = {{QStringLiteral("Descuentos por partida"), -500}};
    ticket.total = 14297;
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 14297;
    ticket.payments = {cash};
    ticket.change = 5703;
    ticket.note = QStringLiteral("¿Factura?   sí, mañana más tarde");
    ticket.taxBreakdown = TaxBreakdown::of({TaxedAmount{TaxRate::of(1600), 12325, 1972}});
    ticket.showBreakdownOnReceipt = true;
    return ticket;
}

inline QByteArray fixtureBytes(const char *name)
{
    return testFileBytes(QStringLiteral("app/ticket/fixtures/") + QString::fromUtf8(name));
}
