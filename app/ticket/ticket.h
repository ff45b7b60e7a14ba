#pragma once

#include "domain/business/business_profile.h"
#include "domain/sale/payment.h"
#include "domain/sale/tax_breakdown.h"
#include "ticket/shelf_label.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class CartPricing;
class CurrencyCatalog;
struct PricedLine;

// A discount applied to one sold line, with what the line still costs after it.
struct ReceiptLineAdjustment
{
    QString label;
    qint64 net = 0;
};

struct ReceiptLine
{
    QString description;
    QString quantity; // as printed: "2", "0.350 kg"
    qint64 unitPrice = 0;
    qint64 lineTotal = 0; // the gross, before any discount
    std::vector<ReceiptLineAdjustment> adjustments;

    static ReceiptLine fromPriced(const PricedLine &priced);
};

// A tender as the receipt prints it; foreign tenders keep their own currency's amount and rate.
struct ReceiptPayment
{
    std::optional<QString> reference;
    QString method;
    qint64 amount = 0;
    std::optional<QString> currency;
    std::optional<qint64> foreignAmount;
    std::optional<qint64> exchangeRate; // primary cents per foreign unit

    static ReceiptPayment fromPayment(const Payment &payment);
    // Every payment with its currency data, for a sale with a foreign tender.
    static ReceiptPayment withCurrencyOf(const Payment &payment);
    bool isForeign() const;
    // "$20.00 USD (T.C. 17.50)". A currency the register no longer accepts keeps its own code.
    QString foreignText() const;
};

struct DiscountSummaryRow;

struct ReceiptAdjustment
{
    QString label;
    qint64 amount = 0; // discounts are negative
};

// What a completed sale hands to the receipt. The sale's recorded payload is not read here, so the
// receipt can be built from the checkout's own values.
struct SaleTicketInput
{
    QString businessName;
    const CartPricing *pricing = nullptr;
    std::optional<QString> note;
    QString folio;
    QDateTime date;
    std::vector<Payment> payments;
    qint64 change = 0;
    std::optional<QString> cashier;
    TaxBreakdown taxBreakdown;
    bool showBreakdownOnReceipt = false;
    std::optional<std::vector<ReceiptPayment>> tenders;
    std::optional<QString> ticketLegend;
    std::optional<BusinessProfile> profile;
};

// The printable receipt of one sale.
struct Ticket
{
    QString businessName;
    QString folio;
    QDateTime date; // local time, printed as held
    std::vector<ReceiptLine> lines;
    qint64 total = 0;
    std::vector<Payment> payments;
    qint64 change = 0;
    std::optional<QString> cashier;
    std::optional<QString> note;
    TaxBreakdown taxBreakdown;
    bool showBreakdownOnReceipt = false;
    std::optional<std::vector<ReceiptPayment>> tenders;
    std::vector<ReceiptAdjustment> adjustments;
    std::optional<QString> ticketLegend;
    std::optional<BusinessProfile> profile;
    // A shelf label travelling as a ticket: a printer prints the label instead of a receipt.
    std::optional<ShelfLabel> label;

    static Ticket fromSale(const SaleTicketInput &sale);

    ReceiptTemplate receiptTemplate() const;
    // Empty when the footer switch is off; none without a profile or with a blank footer.
    std::optional<QString> footerText() const;
    std::vector<ReceiptPayment> shownTenders() const;
    // The receipt at `columns` characters per line, lines joined by line feeds.
    QString render(int columns, const CurrencyCatalog &currencies) const;
};

struct ReceiptRow
{
    QString label;
    qint64 amount = 0;
};

// The promotions, line discounts, ticket discount and rounding of a pricing, each when not zero.
std::vector<ReceiptAdjustment> receiptAdjustmentsOf(const CartPricing &pricing);
std::vector<ReceiptAdjustment> receiptAdjustmentsFrom(const std::vector<DiscountSummaryRow> &rows);
std::vector<ReceiptRow> taxBreakdownRows(const TaxBreakdown &breakdown);
// Address, phone and tax id, centred, each under its own switch; empty without a profile.
QStringList businessHeaderLines(const std::optional<BusinessProfile> &profile, int columns);
