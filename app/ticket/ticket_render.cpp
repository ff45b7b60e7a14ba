/*
 * Lays out a ticket as the plain text of a receipt, `columns` characters wide. `Ticket::render`
 * creates one ReceiptText and hands it to the helpers, which append their lines in printed order;
 * nothing is reordered later, so the order of calls is the order on paper. The receipt template's
 * switches decide whether optional parts appear. At the end the collected lines are joined into
 * one string.
 */
#include "domain/cash/currency_catalog.h"
#include "domain/sale/payment_method_label.h"
#include "l10n/money_format.h"
#include "ticket/text_layout.h"
#include "ticket/ticket.h"
#include "ticket/ticket_note.h"

#include <QRegularExpression>

namespace {

// "Descuento $10.00" becomes "Descuento $10.00 MXN": a bare amount in a label must not read as
// another currency's.
QString withCurrencyCodes(QString label, const QString &code)
{
    // The lookahead passes over an amount that already has a code, so "$1,250.00 MXN" stays as it
    // is.
    static const QRegularExpression amount(QStringLiteral("\\$[0-9,]+\\.[0-9]{2}(?! [A-Z]{3})"));
    const QString suffix = QLatin1Char(' ') + code;
    qsizetype shift = 0;
    QRegularExpressionMatchIterator matches = amount.globalMatch(label);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Match positions belong to the label as it was before the first insertion, so they are
        // moved by what has been inserted so far. In "$5.00 a $7.00" with code MXN, the first
        // suffix goes in at 5 and adds 4 characters; the second match ended at 13 and is filled in
        // at 17.
        label.insert(match.capturedEnd() + shift, suffix);
        shift += suffix.size();
    }
    return label;
}

// One receipt being laid out: the column count and the money format stay the same throughout.
class ReceiptText final
{
public:
    ReceiptText(int columns, const CurrencyCatalog &currencies)
        : _columns(columns)
        , _currencies(currencies)
    {
    }

    void add(const QString &line) { _lines.append(line); }
    void add(const QStringList &lines) { _lines.append(lines); }
    void rule() { _lines.append(QString(_columns, QLatin1Char('-'))); }
    void twoColumns(const QString &left, const QString &right) { add(twoColumnLine(left, right, _columns)); }
    void money(const QString &left, qint64 cents) { twoColumns(left, formatMoney(cents, _currencies)); }
    void labelValue(const QString &label, const QString &value)
    {
        add(labelValueLines(label, value, _columns));
    }
    QString moneyText(qint64 cents) const { return formatMoney(cents, _currencies); }
    QString primaryCode() const { return primaryCurrencyCode(_currencies); }
    int columns() const { return _columns; }

    // Trims the end only: the blanks that centre the first line must stay.
    QString joined() const
    {
        QString text = _lines.join(QLatin1Char('\n'));
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace()) {
            --end;
        }
        text.truncate(end);
        return text;
    }

private:
    int _columns;
    // Held by reference, so the catalogue must outlive this object; `render` keeps the object for
    // a single call.
    const CurrencyCatalog &_currencies;
    QStringList _lines;
};

void addLines(ReceiptText &text, const std::vector<ReceiptLine> &lines)
{
    for (const ReceiptLine &line : lines) {
        text.add(wordWrap(line.description, text.columns()));
        text.twoColumns(QStringLiteral("  ") + line.quantity + QStringLiteral(" x ")
                            + text.moneyText(line.unitPrice),
                        text.moneyText(line.lineTotal));
        for (const ReceiptLineAdjustment &adjustment : line.adjustments) {
            // An adjustment's label is text that may carry amounts of its own, so those get their
            // code here. The net amount is a number and goes through the money format instead.
            text.labelValue(QStringLiteral("  ") + withCurrencyCodes(adjustment.label, text.primaryCode()),
                            text.moneyText(adjustment.net));
        }
    }
}

void addTotals(ReceiptText &text, const Ticket &ticket)
{
    // Without sale-level adjustments a subtotal would only repeat the lines, so it is left out.
    // When shown, it is the sum of the line totals in cents, before the adjustments listed under
    // it. TOTAL is the ticket's stored figure, not a sum made here.
    if (!ticket.adjustments.empty()) {
        qint64 subtotal = 0;
        for (const ReceiptLine &line : ticket.lines) {
            subtotal += line.lineTotal;
        }
        text.money(QStringLiteral("Subtotal"), subtotal);
        for (const ReceiptAdjustment &adjustment : ticket.adjustments) {
            text.money(adjustment.label, adjustment.amount);
        }
    }
    text.money(QStringLiteral("TOTAL"), ticket.total);
}

void addPayments(ReceiptText &text, const Ticket &ticket, const ReceiptTemplate &switches)
{
    // Fetched before the switch is looked at, because the change below needs the tenders even when
    // the payments are hidden.
    const std::vector<ReceiptPayment> tenders = ticket.shownTenders();
    if (switches.showPayments) {
        for (const ReceiptPayment &tender : tenders) {
            const QString label = paymentMethodLabel(tender.method);
            // A foreign tender prints its own text, as the money format here would show the amount
            // as the primary currency.
            if (tender.isForeign()) {
                text.labelValue(label, tender.foreignText());
            } else {
                text.money(label, tender.amount);
            }
            if (tender.reference && !tender.reference->isEmpty()) {
                text.add(*tender.reference);
            }
        }
    }
    if (switches.showChange && ticket.change > 0) {
        // One foreign tender is enough to make the change name its currency, so that it is not
        // read as being in the tender's. Change of zero prints no row.
        const bool anyForeign = std::any_of(tenders.begin(), tenders.end(),
                                            [](const ReceiptPayment &t) { return t.isForeign(); });
        text.money(anyForeign ? QStringLiteral("Cambio MXN") : QStringLiteral("Cambio"), ticket.change);
    }
}

} // namespace

QString Ticket::render(int columns, const CurrencyCatalog &currencies) const
{
    const ReceiptTemplate switches = receiptTemplate();
    ReceiptText text(columns, currencies);
    if (switches.showBusinessName) {
        text.add(centredLine(businessName, columns));
    }
    text.add(businessHeaderLines(profile, columns));
    if (switches.showFolio) {
        text.labelValue(QStringLiteral("Folio"), folio);
    }
    text.twoColumns(QStringLiteral("Fecha"), date.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // A missing cashier and one made of blanks both end up empty here, and neither prints a row.
    const QString served = cashier.value_or(QString()).trimmed();
    if (switches.showCashier && !served.isEmpty()) {
        text.labelValue(QStringLiteral("Le atendió"), served);
    }
    text.rule();
    addLines(text, lines);
    text.rule();
    addTotals(text, *this);
    text.rule();
    // The rule belongs to this block: were it outside, a ticket without a breakdown would print
    // two rules in a row.
    if (showBreakdownOnReceipt && switches.showTaxBreakdown && !taxBreakdown.groups().empty()) {
        for (const ReceiptRow &row : taxBreakdownRows(taxBreakdown)) {
            text.money(row.label, row.amount);
        }
        text.rule();
    }
    addPayments(text, *this, switches);
    // A switched-off note and an absent one both give an empty list, so the rule is drawn only
    // above real lines. The invoice legend below works the same way.
    const QStringList noteLines = switches.showNote ? ticketNoteLines(note, columns) : QStringList();
    if (!noteLines.isEmpty()) {
        text.rule();
        text.add(noteLines);
    }
    const QStringList legendLines = switches.showInvoiceLegend
                                        ? invoiceLegendLines(ticketLegend.value_or(QString()), columns, folio)
                                        : QStringList();
    if (!legendLines.isEmpty()) {
        text.rule();
        text.add(legendLines);
    }
    const std::optional<QString> footer = footerText();
    if (footer && !footer->isEmpty()) {
        // An empty line sets the footer apart. If nothing visible follows it, `joined` trims it
        // away again.
        text.add(QString());
        for (const QString &piece : wordWrap(*footer, columns)) {
            text.add(centredLine(piece, columns));
        }
    }
    return text.joined();
}
