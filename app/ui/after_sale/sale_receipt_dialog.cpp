/*
 * Shows a past sale as a ticket that can be read and printed again, but not changed. The frame is
 * built once from the sale record, with its lines, totals, notes and status, and nothing in it is
 * redrawn afterwards. Opening the dialog is a coroutine that ends when the dialog closes, while a
 * reprint runs detached and reports its outcome in a toast. A ticket that is not held at this
 * register gets a toast instead of a dialog.
 */
#include "ui/after_sale/sale_receipt_dialog.h"

#include "exports/export_text.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ticket/thermal_printer.h"
#include "ui/after_sale/after_sale_parts.h"
#include "ui/after_sale/sale_receipt_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The leading FF is the alpha byte of a QRgb; without it the colour would be fully transparent.
constexpr QRgb amberInk = 0xFFB45309;
constexpr QRgb greenInk = 0xFF047857;

// Lays out quantity, description and amount side by side. Quantity and amount are aligned to the
// top so that they stay level with the description, which has a line of detail below it.
QWidget *lineRow(const SoldLine &line, const CurrencyCatalog &currencies)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("receipt-line-") + line.productId);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(
        new LTextLabel(receiptQuantityText(line.quantity), afterSaleText(700, LPalette::muted, 13.5)), 0,
        Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    text->addWidget(new LTextLabel(line.description, afterSaleText(600, LPalette::ink, 14)));
    // The parts are collected first and joined at the end, so a missing discount or promotion
    // leaves no stray separator. A line with both reads unit price, discount, promotion, in that
    // order.
    QStringList detail{formatMoney(line.unitPrice, currencies) + QLatin1Char(' ')
                       + primaryCurrencyCode(currencies) + QStringLiteral(" c/u")};
    if (line.discount >= 1) {
        detail << QStringLiteral("descuento ") + formatMoney(line.discount, currencies) + QLatin1Char(' ')
                      + primaryCurrencyCode(currencies);
    }
    if (line.promotion) {
        detail << *line.promotion;
    }
    text->addWidget(keyedText(QStringLiteral("receipt-detail-") + line.productId,
                              detail.join(QStringLiteral(" · ")), afterSaleText(500, LPalette::muted, 12)));
    // The stretch gives the spare width to the description, which keeps the amounts at the right
    // edge.
    layout->addLayout(text, 1);
    auto *amount = new LTextLabel(formatMoney(receiptLineAmount(line), currencies),
                                  afterSaleText(700, LPalette::ink, 14));
    amount->setAlignment(Qt::AlignRight);
    layout->addWidget(amount, 0, Qt::AlignTop);
    return row;
}

// Stacks the figures from discounts down to refunds. The total is drawn for every sale and each
// payment gets a row, while discounts, change, credit and refunds appear only when the sale has
// them.
QWidget *totals(const SaleRecord &sale, const CurrencyCatalog &currencies)
{
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const LTextStyle plain = afterSaleText(600, LPalette::ink, 13.5);
    // The discount is a positive figure, so the minus sign is put into the text by hand; the
    // refunded row below does the same.
    if (const qint64 discounts = receiptDiscounts(sale); discounts > 0) {
        rows->addWidget(figureRow(QStringLiteral("receipt-discounts"), QStringLiteral("Descuentos"),
                                  QStringLiteral("−") + formatMoneyCode(discounts, currencies),
                                  afterSaleText(600, greenInk, 13.5)));
    }
    rows->addWidget(figureRow(QStringLiteral("receipt-total"), QStringLiteral("Total"),
                              formatMoneyCode(sale.total, currencies), afterSaleText(800, LPalette::ink, 17),
                              afterSaleText(800, LPalette::ink, 15)));
    // Rows are numbered rather than named by method, because two payments made the same way would
    // otherwise share a key.
    int index = 0;
    for (const SalePaymentRecord &payment : sale.payments) {
        rows->addWidget(figureRow(QStringLiteral("receipt-payment-") + QString::number(index++),
                                  receiptPaymentLabel(payment.method),
                                  formatMoney(payment.amount, currencies) + QLatin1Char(' ')
                                      + primaryCurrencyCode(currencies),
                                  plain));
    }
    if (sale.change > 0) {
        rows->addWidget(figureRow(QStringLiteral("receipt-change"), QStringLiteral("Cambio"),
                                  formatMoneyCode(sale.change, currencies), plain));
    }
    if (sale.creditPortion > 0) {
        rows->addWidget(figureRow(QStringLiteral("receipt-credit"), QStringLiteral("Se fió"),
                                  formatMoneyCode(sale.creditPortion, currencies),
                                  afterSaleText(700, amberInk, 13.5)));
    }
    // The refunded amount is a row of its own and is not subtracted from the total shown above.
    if (sale.hasRefunds()) {
        rows->addWidget(figureRow(QStringLiteral("receipt-refunded"), QStringLiteral("Devuelto"),
                                  QStringLiteral("−") + formatMoneyCode(receiptRefunded(sale), currencies),
                                  afterSaleText(700, LPalette::danger, 13.5)));
    }
    return box;
}

// Prints the copy and then says how it went. The window is held through a QPointer because it may
// be gone before the printer is done, in which case the outcome is dropped. The printer is a plain
// pointer and has to outlive the job.
QCoro::Task<> reprintAsync(QPointer<QWidget> context, ThermalPrinter *printer, Ticket ticket)
{
    QCoro::Task<TicketPrintResult> printing = printer->reprintTicket(std::move(ticket));
    const TicketPrintResult result = co_await std::move(printing);
    if (!context) {
        co_return;
    }
    // Without a printer the copy went to the console: that is not a printed ticket.
    const LTone tone = result.status == TicketPrintStatus::printed   ? LTone::green
                       : result.status == TicketPrintStatus::console ? LTone::amber
                                                                     : LTone::red;
    showLToast(context, result.message, tone);
}

} // namespace

// Builds the whole dialog for one sale. The sale and the reprint data are copied into the button
// that needs them, so the frame does not rely on the caller's references after it returns; the
// currencies are used only while building.
QWidget *saleReceiptFrame(const SaleRecord &sale, const CurrencyCatalog &currencies,
                          const SaleReprint &reprint, LRoute &route)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("receipt-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *lines = new QWidget;
    lines->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *lineRows = new QVBoxLayout(lines);
    lineRows->setContentsMargins(0, 0, 0, 0);
    for (const SoldLine &line : sale.lines) {
        lineRows->addWidget(lineRow(line, currencies));
    }
    // Counts the lines of the sale, not the pieces: a single line with a quantity of 3 reads "1
    // producto".
    const qsizetype count = static_cast<qsizetype>(sale.lines.size());
    column->addWidget(new LInfoBox(
        QString::number(count) + (count == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos")),
        lines));
    column->addWidget(totals(sale, currencies));
    // A note made only of blanks is treated as no note.
    if (sale.note && !sale.note->trimmed().isEmpty()) {
        auto *note = new LNote(QStringLiteral("Nota: ") + *sale.note, LTone::neutral);
        note->setObjectName(QStringLiteral("receipt-note"));
        column->addWidget(note);
    }
    // A voided sale gets its red note even when no reason was recorded; the text then reads "sin
    // motivo".
    if (sale.voidedAt) {
        const QString reason = sale.voidReason && !sale.voidReason->trimmed().isEmpty()
                                   ? *sale.voidReason
                                   : QStringLiteral("sin motivo");
        auto *note = new LNote(QStringLiteral("Cancelado: ") + reason, LTone::red);
        note->setObjectName(QStringLiteral("receipt-void"));
        column->addWidget(note);
    }
    QList<QWidget *> actions;
    // Without a printer to send to, the reprint button is left out altogether.
    if (reprint.printer != nullptr) {
        actions << new LSecondaryButton({.key = QStringLiteral("receipt-reprint"),
                                         .label = QStringLiteral("Reimprimir"),
                                         .onPressed =
                                             [body, sale, reprint] {
                                                 // The ticket is put together when the button is
                                                 // pressed, not when the dialog opens. The window is
                                                 // passed rather than the body, so the toast depends
                                                 // on that window still being there when printing
                                                 // ends.
                                                 runDetached(
                                                     reprintAsync(body->window(), reprint.printer,
                                                                  reprintTicketOf(sale, reprint.context)),
                                                     QStringLiteral("receipt reprint"));
                                             },
                                         .icon = LIconRef{.markup = LIcons::printer()}});
    }
    // The route is held through a QPointer, so a press that arrives after the route is gone does
    // nothing.
    actions << new LPrimaryButton({.key = QStringLiteral("receipt-close"),
                                   .label = QStringLiteral("Cerrar"),
                                   .onPressed = [route = QPointer<LRoute>(&route)] {
                                       if (route) {
                                           route->close(true);
                                       }
                                   }});
    QString subtitle = formatDateTime(sale.occurredAt);
    if (sale.customerName && !sale.customerName->isEmpty()) {
        subtitle += QStringLiteral(" · ") + *sale.customerName;
    }
    QWidget *pill = nullptr;
    // Without a status the pill stays null and the header carries no extra widget. Red marks a
    // voided sale, and amber is used for any other status.
    if (const std::optional<QString> status = receiptStatusPill(sale)) {
        pill = new LPill(*status, sale.voidedAt ? LTone::red : LTone::amber);
        pill->setObjectName(QStringLiteral("receipt-status"));
    }
    return new LDialog({.key = QStringLiteral("receipt-dialog"),
                        .title = QStringLiteral("Ticket ") + sale.receiptNumber,
                        .subtitle = subtitle,
                        .icon = LIcons::receipt(),
                        .tone = LTone::blue,
                        .headerExtra = pill,
                        .body = {body},
                        .actions = actions,
                        .maxWidth = 560});
}

// The sale and the reprint data are taken by value and live in this coroutine until the dialog
// closes, which lets the builder capture them by reference. The currencies are not copied, so the
// caller keeps them alive for as long as the dialog is open.
QCoro::Task<> showSaleReceipt(QWidget *context, SaleRecord sale, const CurrencyCatalog &currencies,
                              SaleReprint reprint)
{
    LDialogBuilder builder = [&sale, &currencies, &reprint](LRoute &route) -> QWidget * {
        return saleReceiptFrame(sale, currencies, reprint, route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    // The value the dialog closes with is dropped, since there is no choice here to report.
    co_await std::move(shown);
}

// Needs only the number, as there is no sale record to show, and returns without waiting for the
// toast.
void showSaleNotHere(QWidget *context, const QString &receiptNumber)
{
    showLToast(context,
               QStringLiteral("El ticket ") + receiptNumber
                   + QStringLiteral(" no está en esta caja. Consúltalo en el panel."),
               LTone::amber);
}
