/*
 * Builds the data of a printed receipt from a priced sale and derives the texts and rows shown on
 * it. Ticket::fromSale copies the sale's values and turns priced lines and discounts into labels
 * and amounts, so the ticket holds no pointer to the pricing and can outlive it. The remaining
 * functions answer what to show at print time, such as tenders, footer, tax rows and business
 * header, according to the profile's switches. Amounts are integers in hundredths.
 */
#include "ticket/ticket.h"

#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart_pricing.h"
#include "ticket/discount_summary.h"
#include "ticket/text_layout.h"

#include <cmath>

namespace {

// Bulk products show three decimals and their unit, so 0.35 becomes "0.350 kg"; others are rounded
// to a whole number, so 2.0 becomes "2".
QString quantityText(const SaleLine &line)
{
    if (line.product().isBulk()) {
        return QString::number(line.quantity, 'f', 3) + QLatin1Char(' ') + line.product().unit;
    }
    return QString::number(std::llround(line.quantity));
}

} // namespace

ReceiptLine ReceiptLine::fromPriced(const PricedLine &priced)
{
    ReceiptLine line{priced.line.product().description,
                     quantityText(priced.line),
                     priced.line.unitPrice,
                     priced.gross,
                     {}};
    // Each adjustment carries the net left after it, so the order matters. A gross of 10000 with a
    // promotion of 1500 and a line discount of 500 gives 8500, then 8000, while the line total
    // stays 10000.
    qint64 net = priced.gross;
    if (priced.promo && priced.promo->discount() >= 1) {
        net = priced.gross - priced.promo->discount();
        line.adjustments.push_back({priced.promo->label(), net});
    }
    if (priced.line.discount && priced.lineDiscount > 0) {
        net -= priced.lineDiscount;
        line.adjustments.push_back({QStringLiteral("Descuento ") + priced.line.discount->label(), net});
    }
    return line;
}

// Leaves the currency fields empty, so isForeign is false for the result.
ReceiptPayment ReceiptPayment::fromPayment(const Payment &payment)
{
    return ReceiptPayment{payment.reference, payment.method, payment.amount, {}, {}, {}};
}

ReceiptPayment ReceiptPayment::withCurrencyOf(const Payment &payment)
{
    return ReceiptPayment{payment.reference, payment.method,           payment.amount,
                          payment.currency,  payment.amountInCurrency, payment.exchangeRate};
}

bool ReceiptPayment::isForeign() const
{
    // All three fields are needed, since foreignText prints the code, the amount and the rate.
    return currency && currency->toUpper() != QLatin1String("MXN") && foreignAmount && exchangeRate;
}

QString ReceiptPayment::foreignText() const
{
    const QString code = currency.value_or(QString()).trimmed().toUpper();
    // Without a symbol of its own the amount stands bare before the code, never as pesos.
    const Currency shown = CurrencyCatalog::byCode(code).value_or(Currency{code, QString(), {}, {}, {}});
    // The rate is split by integer arithmetic and the cents padded to two digits: 1750 prints as
    // 17.50 and 1705 as 17.05.
    const qint64 rate = exchangeRate.value_or(0);
    return shown.formatWithCode(foreignAmount.value_or(0)) + QStringLiteral(" (T.C. ")
           + QString::number(rate / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(std::abs(rate % 100), 2, 10, QLatin1Char('0')) + QLatin1Char(')');
}

// The pricing pointer must be set, as it is dereferenced for lines, total and adjustments. The
// label stays empty, so printTicket treats the result as a receipt.
Ticket Ticket::fromSale(const SaleTicketInput &sale)
{
    Q_ASSERT_X(sale.pricing, "Ticket::fromSale", "a sale ticket needs the cart's pricing");
    Ticket ticket;
    ticket.businessName = sale.businessName;
    ticket.folio = sale.folio;
    ticket.date = sale.date;
    for (const PricedLine &priced : sale.pricing->lines()) {
        ticket.lines.push_back(ReceiptLine::fromPriced(priced));
    }
    ticket.total = sale.pricing->total();
    ticket.payments = sale.payments;
    ticket.change = sale.change;
    ticket.cashier = sale.cashier;
    ticket.note = sale.note;
    ticket.taxBreakdown = sale.taxBreakdown;
    ticket.showBreakdownOnReceipt = sale.showBreakdownOnReceipt;
    ticket.tenders = sale.tenders;
    ticket.adjustments = receiptAdjustmentsOf(*sale.pricing);
    ticket.ticketLegend = sale.ticketLegend;
    ticket.profile = sale.profile;
    return ticket;
}

ReceiptTemplate Ticket::receiptTemplate() const
{
    return profile ? profile->receipt : ReceiptTemplate{};
}

std::optional<QString> Ticket::footerText() const
{
    // Tested first, so a switched-off footer gives an empty text even when the profile has one.
    // The caller can tell that from no value, which means no footer was written.
    if (!receiptTemplate().showFooter) {
        return QString();
    }
    if (!profile || profile->ticketFooter.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return profile->ticketFooter.trimmed();
}

std::vector<ReceiptPayment> Ticket::shownTenders() const
{
    // A tender list that is present wins even if it is empty; payments are the fallback.
    if (tenders) {
        return *tenders;
    }
    std::vector<ReceiptPayment> shown;
    for (const Payment &payment : payments) {
        shown.push_back(ReceiptPayment::fromPayment(payment));
    }
    return shown;
}

std::vector<ReceiptAdjustment> receiptAdjustmentsOf(const CartPricing &pricing)
{
    return receiptAdjustmentsFrom(discountSummaryRows(pricing));
}

std::vector<ReceiptAdjustment> receiptAdjustmentsFrom(const std::vector<DiscountSummaryRow> &rows)
{
    std::vector<ReceiptAdjustment> adjustments;
    for (const DiscountSummaryRow &row : rows) {
        adjustments.push_back({row.label, row.amount});
    }
    return adjustments;
}

std::vector<ReceiptRow> taxBreakdownRows(const TaxBreakdown &breakdown)
{
    std::vector<ReceiptRow> rows;
    for (const TaxGroup &group : breakdown.groups()) {
        // Exempt is tested before the zero rate so that it keeps its own name. Both print just a
        // base, while a taxed group with base 10000 and tax 1600 prints two rows.
        if (group.rate.exempt) {
            rows.push_back({QStringLiteral("Exento"), group.base});
        } else if (group.rate.basisPoints == 0) {
            rows.push_back({QStringLiteral("Base ") + group.rate.label, group.base});
        } else {
            rows.push_back({QStringLiteral("Base ") + group.rate.label, group.base});
            rows.push_back({group.rate.label, group.tax});
        }
    }
    return rows;
}

QStringList businessHeaderLines(const std::optional<BusinessProfile> &profile, int columns)
{
    QStringList lines;
    if (!profile) {
        return lines;
    }
    const ReceiptTemplate &switches = profile->receipt;
    // Line breaks and repeated blanks become single blanks, because wordWrap splits only at blanks
    // and a line break would end up inside a printed line.
    const QString address = profile->printedAddress().simplified();
    if (switches.showAddress && !address.isEmpty()) {
        for (const QString &piece : wordWrap(address, columns)) {
            lines.append(centredLine(piece, columns));
        }
    }
    if (switches.showPhone && !profile->phone.trimmed().isEmpty()) {
        // Phone and tax id are not wrapped: centredLine cuts what exceeds the columns.
        lines.append(centredLine(QStringLiteral("Tel. ") + profile->phone.trimmed(), columns));
    }
    if (switches.showTaxId && !profile->taxId.trimmed().isEmpty()) {
        lines.append(centredLine(QStringLiteral("RFC ") + profile->taxId.trimmed().toUpper(), columns));
    }
    return lines;
}
