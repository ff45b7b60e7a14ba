#pragma once

#include "data/history/sale_record.h"
#include "domain/business/business_profile.h"

#include <QString>

#include <functional>
#include <optional>

struct Ticket;

// What a reprint takes from the register besides the stored sale.
struct ReprintContext
{
    QString businessName = QStringLiteral("Lumaro");
    // The catalogue unit of a product still active ("kg", "liter", "piece"…), or none.
    std::function<std::optional<QString>(const QString &productId)> unitOf{};
    bool showTaxBreakdown = false;
    // The invoicing legend, given only while invoicing is enabled.
    std::optional<QString> invoiceLegend{};
    std::optional<BusinessProfile> profile{};
};

// The receipt number followed by what happened to the sale: " CON DEVOLUCIÓN", " DEVUELTA" or
// " CANCELADA", so a reprint is never mistaken for a valid ticket.
QString reprintFolioOf(const SaleRecord &sale);
// The receipt of a past sale rebuilt from its stored payload, as the printer prints it again.
Ticket reprintTicketOf(const SaleRecord &sale, const ReprintContext &context);
