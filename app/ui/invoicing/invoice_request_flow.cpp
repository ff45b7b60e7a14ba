/*
 * Runs one invoice request from question to record: look up an earlier request, confirm a repeat,
 * collect the data, record it, show a toast. Each wait for the cashier can outlast the widget, so
 * `context` is a QPointer tested again after each one before the flow goes on.
 */
#include "ui/invoicing/invoice_request_flow.h"

#include "data/invoices/invoice_request_recorder.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/invoicing/invoice_request_dialog.h"

#include <QDateTime>

namespace {

LConfirmSpec secondRequestQuestion(const InvoiceRequestRow &earlier)
{
    const QString when =
        earlier.requestedAt.toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // The three-value arg() fills its markers in one pass, so a percent sign inside a value is not
    // taken for a marker.
    return {.title = QStringLiteral("Ya se pidió factura"),
            .message = QStringLiteral("El ticket %1 ya tiene factura pedida con el RFC %2 (%3). ¿Pedir otra "
                                      "con datos nuevos?")
                           .arg(earlier.receiptNumber, earlier.taxId, when),
            .confirmLabel = QStringLiteral("Pedir otra"),
            .cancelKey = QStringLiteral("invoice-again-cancel"),
            .confirmKey = QStringLiteral("invoice-again-confirm"),
            .icon = LIcons::receipt(),
            .key = QStringLiteral("invoice-again")};
}

} // namespace

QCoro::Task<bool> requestInvoiceFor(QPointer<QWidget> context, InvoicesStores stores, QString receiptNumber,
                                    QString saleEventId)
{
    const std::optional<InvoiceRequestRow> earlier =
        InvoiceRequestLog(stores.database).requestFor(saleEventId);
    if (earlier) {
        QCoro::Task<bool> asking = showLConfirmAsync(context, secondRequestQuestion(*earlier));
        const bool again = co_await std::move(asking);
        // A null context means the widget was destroyed during the question; nothing is recorded
        // then, just as on a no.
        if (!again || !context) {
            co_return false;
        }
    }
    QCoro::Task<std::optional<InvoiceRequest>> dialog =
        showInvoiceRequestDialog(context, receiptNumber, saleEventId);
    const std::optional<InvoiceRequest> request = co_await std::move(dialog);
    // The register closes only with the screens over it: a context still shown means it is open.
    if (!request || !context) {
        co_return false;
    }
    InvoiceRequestLog log(stores.database);
    // `confirmed` is passed only when an earlier request was found and the cashier agreed to
    // another; otherwise `refused` goes along.
    InvoiceRequestRecorder(stores.recorder, log, stores.clock)
        .record(*request, earlier ? SecondRequest::confirmed : SecondRequest::refused);
    showLToast(context,
               QStringLiteral("Factura pedida para %1: se timbra en cuanto haya señal.").arg(receiptNumber),
               LTone::green);
    co_return true;
}
