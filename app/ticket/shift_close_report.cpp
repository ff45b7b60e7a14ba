/*
 * Lays out the shift-close report as lines marked plain or strong, then renders them as console
 * text or ESC/POS bytes. fromResult() gathers the counts and figures, linesFor() builds the
 * sections in printing order through ReportLines, and textForColumns() and escPosShiftClose() both
 * start from those lines. linesFor() does not add businessName; each renderer puts it on top in
 * its own way. The sales, tax and note sections are left out when they have no data, together with
 * their rule.
 */
#include "ticket/shift_close_report.h"

#include "domain/cash/currency_catalog.h"
#include "domain/cash/drawer_count.h"
#include "domain/sale/payment_method_label.h"
#include "ticket/escpos_builder.h"
#include "ticket/text_layout.h"
#include "ticket/ticket.h"
#include "ticket/ticket_note.h"

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Builds the lines of the report one section at a time.
class ReportLines final
{
public:
    explicit ReportLines(int columns)
        : _columns(columns)
    {
    }

    void plain(const QString &text) { _lines.push_back({false, text}); }
    void strong(const QString &text) { _lines.push_back({true, text}); }
    void pair(const QString &label, const QString &value, bool isStrong = false)
    {
        // The text is fitted to the width here, so finished lines are tied to the column count the
        // builder was made with.
        _lines.push_back({isStrong, twoColumnLine(label, value, _columns)});
    }
    void rule() { plain(QString(_columns, QLatin1Char('-'))); }
    void centred(const QString &text, bool isStrong = false)
    {
        _lines.push_back({isStrong, centredLine(text, _columns)});
    }

    // Moves the lines out, so the builder is used up after this call.
    std::vector<ShiftCloseReportLine> take() { return std::move(_lines); }

private:
    int _columns;
    std::vector<ShiftCloseReportLine> _lines;
};

// Sales and taxes carry no currency of their own and are written in Mexican pesos; drawers and
// cash summaries use theirs.
QString pesos(qint64 cents)
{
    return CurrencyCatalog::mxn().format(cents);
}

void addDrawer(ReportLines &lines, const ShiftCloseDrawer &drawer, bool blind)
{
    const Currency &currency = drawer.currency;
    lines.rule();
    lines.strong(currency.plural.toUpper() + QStringLiteral(" (") + currency.code + QLatin1Char(')'));
    // A blind close must leave before the expected amount and the difference, either of which
    // would reveal what the drawer should hold.
    if (blind) {
        lines.pair(QStringLiteral("Contado"), currency.format(drawer.counted));
        return;
    }
    lines.pair(QStringLiteral("Esperado"), currency.format(drawer.expected));
    lines.pair(QStringLiteral("Contado"), currency.format(drawer.counted));
    // Expected 50000 and counted 49500 gives -500, a strong Faltante line; counted 50200 gives
    // 200, a strong Sobrante line with the plus sign added by hand.
    const qint64 difference = drawer.counted - drawer.expected;
    if (difference == 0) {
        lines.pair(QStringLiteral("Cuadra"), currency.format(0));
    } else if (difference < 0) {
        lines.pair(QStringLiteral("Faltante"), currency.format(difference), true);
    } else {
        lines.pair(QStringLiteral("Sobrante"), QLatin1Char('+') + currency.format(difference), true);
    }
}

void addSales(ReportLines &lines, const std::vector<std::pair<QString, qint64>> &salesByMethod)
{
    qint64 total = 0;
    bool any = false;
    // Looks at single amounts, not at their sum: 500 and -500 still print the section, with a
    // total of 0. With no sales, or zeros only, nothing is written, not even the rule.
    for (const auto &[method, amount] : salesByMethod) {
        any = any || amount != 0;
    }
    if (!any) {
        return;
    }
    lines.rule();
    lines.strong(QStringLiteral("VENTAS POR FORMA DE PAGO"));
    for (const auto &[method, amount] : salesByMethod) {
        if (amount != 0) {
            lines.pair(paymentMethodLabel(method), pesos(amount));
            total += amount;
        }
    }
    lines.pair(QStringLiteral("Total vendido"), pesos(total), true);
}

void addCashSummary(ReportLines &lines, const CashDrawerSummary &summary)
{
    const Currency currency = CurrencyCatalog::resolve(summary.currency);
    lines.rule();
    lines.strong(QStringLiteral("ENTRADAS Y SALIDAS (") + summary.currency + QLatin1Char(')'));
    lines.pair(QStringLiteral("Fondo inicial"), currency.format(summary.openingFloat));
    lines.pair(QStringLiteral("Ventas en efectivo"), currency.format(summary.fromSales));
    lines.pair(QStringLiteral("Entradas"), currency.format(summary.deposits));
    // Withdrawals count as positive amounts, so they are negated for display and subtracted in the
    // total below: 50000 + 120000 + 10000 - 30000 = 150000.
    lines.pair(QStringLiteral("Salidas"), currency.format(-summary.withdrawals));
    lines.pair(
        QStringLiteral("Debe haber"),
        currency.format(summary.openingFloat + summary.fromSales + summary.deposits - summary.withdrawals),
        true);
}

} // namespace

ShiftCloseDrawer ShiftCloseDrawer::fromCount(const DrawerCount &count)
{
    return {count.currency(), count.expectedCash(), count.counted()};
}

// The figures come by value so that their strings and lists can be moved into the report. The
// blind flag is only recorded here, not applied to them: a blind close depends on the caller
// leaving sales, summaries and taxes empty, since linesFor() prints what it finds there.
ShiftCloseReport ShiftCloseReport::fromResult(const std::vector<DrawerCount> &counts,
                                              const std::optional<QString> &note, bool blind, Figures figures,
                                              const QDateTime &now)
{
    ShiftCloseReport report;
    report.blind = blind;
    report.businessName = std::move(figures.businessName);
    for (const DrawerCount &count : counts) {
        report.drawers.push_back(ShiftCloseDrawer::fromCount(count));
    }
    report.printedAt = now.toLocalTime();
    report.shiftId = std::move(figures.shiftId);
    report.cashierName = std::move(figures.cashierName);
    report.openedAt = figures.openedAt;
    report.salesByMethod = std::move(figures.salesByMethod);
    report.cashSummaries = std::move(figures.cashSummaries);
    report.taxBreakdown = std::move(figures.taxBreakdown);
    report.note = note;
    report.profile = std::move(figures.profile);
    return report;
}

std::vector<ShiftCloseReportLine> ShiftCloseReport::linesFor(int columns) const
{
    ReportLines lines(columns);
    for (const QString &header : businessHeaderLines(profile, columns)) {
        lines.plain(header);
    }
    lines.centred(QStringLiteral("CORTE DE CAJA"), true);
    if (!shiftId.isEmpty()) {
        lines.pair(QStringLiteral("Turno"), shiftId);
    }
    if (!cashierName.trimmed().isEmpty()) {
        lines.pair(QStringLiteral("Cajero"), cashierName.trimmed());
    }
    // The shift keeps its opening in UTC; the paper shows the counter's clock.
    lines.pair(QStringLiteral("Apertura"), openedAt.toDateTime().toLocalTime().toString(dateFormat));
    lines.pair(QStringLiteral("Cierre"), printedAt.toLocalTime().toString(dateFormat));
    for (const ShiftCloseDrawer &drawer : drawers) {
        addDrawer(lines, drawer, blind);
    }
    addSales(lines, salesByMethod);
    for (const CashDrawerSummary &summary : cashSummaries) {
        addCashSummary(lines, summary);
    }
    // No rows means no tax section at all. The total comes from the breakdown itself, not from
    // adding up the rows.
    const std::vector<ReceiptRow> taxes = taxBreakdownRows(taxBreakdown);
    if (!taxes.empty()) {
        lines.rule();
        lines.strong(QStringLiteral("IVA POR TASA"));
        for (const ReceiptRow &row : taxes) {
            lines.pair(row.label, pesos(row.amount));
        }
        lines.pair(QStringLiteral("IVA total"), pesos(taxBreakdown.taxTotal()), true);
    }
    const QStringList noteLines = ticketNoteLines(note, columns);
    if (!noteLines.isEmpty()) {
        lines.rule();
        for (const QString &line : noteLines) {
            lines.plain(line);
        }
    }
    // Two empty lines leave room to sign above a line three quarters of the width long, 24
    // underscores at 32 columns.
    lines.plain(QString());
    lines.plain(QString());
    lines.centred(QString(columns * 3 / 4, QLatin1Char('_')));
    lines.centred(QStringLiteral("Firma del cajero"));
    return lines.take();
}

QString ShiftCloseReport::textForColumns(int columns) const
{
    QStringList text{centredLine(businessName, columns)};
    for (const ShiftCloseReportLine &line : linesFor(columns)) {
        text.append(line.text);
    }
    QString joined = text.join(QLatin1Char('\n'));
    while (!joined.isEmpty() && joined.back().isSpace()) {
        joined.chop(1);
    }
    return joined;
}

QByteArray escPosShiftClose(const ShiftCloseReport &report, EscPosCodePage codePage, bool cut,
                            PaperWidth paper)
{
    const int columns = paperColumns(paper);
    EscPosBuilder builder(codePage);
    builder.open().align(EscPosAlign::center);
    addBigName(builder, report.businessName.trimmed(), columns);
    // Back to the left before the body: those lines are already laid out for the width, and the
    // printer's centring is only wanted for the name.
    builder.align(EscPosAlign::left);
    for (const ShiftCloseReportLine &line : report.linesFor(columns)) {
        if (line.strong) {
            // Bold is switched off again on each strong line, so that it cannot carry into the
            // next plain one.
            builder.bold(true).line(line.text).bold(false);
        } else {
            builder.line(line.text);
        }
    }
    EscPosOptions options;
    options.codePage = codePage;
    options.cut = cut;
    options.paper = paper;
    return finished(builder, options);
}
