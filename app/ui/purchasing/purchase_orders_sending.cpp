/*
 * Takes one order from the choice of channel to its mark as sent. sendPurchaseOrder looks up the
 * supplier, waits for the dialog, lets WhatsApp or deliverPrinted do its part and only then calls
 * the repository's send; a delivery that reports failure returns false before that call.
 * Exceptions from delivery or marking end in a single toast. The screen is held weakly and checked
 * again after waits, because it may be closed meanwhile.
 */
#include "ui/purchasing/purchase_orders_sending.h"

#include "data/settings/business_settings_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/user_error.h"
#include "exports/export_labels.h"
#include "exports/export_service.h"
#include "platform/host_plugins.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/purchasing/purchase_orders_document.h"
#include "ui/purchasing/send_order_dialog.h"

#include <chrono>
#include <variant>

namespace {

// Without the host's file picker there is nowhere to save: every save answers as cancelled.
class NoSaveDialog final : public FileSelectorPlugin
{
public:
    std::optional<QString> openFile(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> pickFolder(const QString &) override { return std::nullopt; }
};

// Falls back to the exception's own text, which the caller sets in brackets inside a longer
// sentence.
QString sendFailureText(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QString::fromUtf8(error.what());
}

// The PDF opened with the system's program, else saved where the cashier chose; false when
// neither happened, so the order did not go out on paper.
QCoro::Task<bool> deliverPrinted(QPointer<QWidget> screen, OrderSending sending, PurchaseOrder order,
                                 QString supplierName)
{
    const ExportDocument document = purchaseOrderDocument(order, supplierName);
    // The labels follow the screen's language; once the screen is gone there is no widget to ask,
    // and Spanish is used.
    const ExportLabels &labels = screen ? ExportLabels::of(screen.data()) : ExportLabels::spanish();
    // Declared before the delivery that is built on it, so it outlives it. Both live in the
    // coroutine's frame and stay valid across the wait for the save.
    NoSaveDialog nowhere;
    FileSelectorPlugin &files = sending.files != nullptr ? *sending.files : nowhere;
    SaveDialogDelivery delivery(files, [screen](QString path) {
        return askReplaceFile(screen, std::move(path), QStringLiteral("export-replace"));
    });
    ExportService service(sending.branding ? sending.branding() : ExportBranding{}, delivery, labels,
                          sending.clock);
    const QByteArray pdf = service.render(document, ExportFormat::pdf);
    // When the PDF opens, no save dialog appears. Without a launcher, or when opening fails, the
    // same document goes on to the export below.
    if (sending.launch
        && openPdfForPrinting(pdf, service.fileNameFor(document, ExportFormat::pdf), sending.launch)) {
        co_return true;
    }
    QCoro::Task<ExportOutcome> saving = service.exportDocument(document, ExportFormat::pdf);
    const ExportOutcome outcome = co_await std::move(saving);
    // Only a saved file counts as delivered. A cancelled dialog, or the answer NoSaveDialog gives,
    // yields false, and the caller does not mark the order.
    co_return std::holds_alternative<ExportSaved>(outcome);
}

} // namespace

QCoro::Task<bool> sendPurchaseOrder(QPointer<QWidget> screen, OrderSending sending, PurchaseOrder order)
{
    if (!screen) {
        co_return false;
    }
    const std::optional<Supplier> supplier = sending.suppliers.findById(order.supplierId);
    // A supplier that no longer exists does not stop the sending: the dialog then opens without a
    // known phone or e-mail.
    SendOrderChoice choice(sending.emailSender != nullptr, supplier ? supplier->phone : std::nullopt,
                           supplier ? supplier->email : std::nullopt);
    QCoro::Task<std::optional<SendOrderRequest>> asking =
        showSendOrderDialog(screen, order, std::move(choice));
    const std::optional<SendOrderRequest> request = co_await std::move(asking);
    if (!request || !screen) {
        co_return false;
    }
    const std::optional<BusinessSettings> settings = sending.settings.read();
    const QString businessName = settings ? settings->businessName : QStringLiteral("Tu cliente");
    const QString supplierName = supplier ? supplier->name : QStringLiteral("Proveedor");
    try {
        if (request->via == PurchaseOrderChannel::whatsapp) {
            // The contact comes first when it is filled in, then the supplier's name; without a
            // supplier the text is empty.
            const QString addressee = !supplier                          ? QString()
                                      : Supplier::has(supplier->contact) ? *supplier->contact
                                                                         : supplier->name;
            if (!openWhatsappOrder(request->to, order.render(businessName, addressee), sending.launch)) {
                showLToast(screen, QStringLiteral("No se pudo abrir WhatsApp en este equipo"));
                co_return false;
            }
        } else if (request->via == PurchaseOrderChannel::printed) {
            // Passes copies and moves nothing, because the order and the repository in sending are
            // still needed below for the mark.
            QCoro::Task<bool> printing = deliverPrinted(screen, sending, order, supplierName);
            const bool delivered = co_await std::move(printing);
            if (!screen) {
                co_return false;
            }
            if (!delivered) {
                showLToast(screen, QStringLiteral("No se envió la orden"));
                co_return false;
            }
        }
        // E-mail has no branch above: its sender goes to the repository together with the
        // recipient and the channel. For the other two channels the delivery has already been done
        // here.
        QCoro::Task<PurchaseOrder> marking =
            sending.orders.send(order, sending.emailSender, request->to, request->via);
        const PurchaseOrder sent = co_await std::move(marking);
        // The order is marked by now, so the answer is true even when the screen has closed; only
        // the toast depends on it.
        if (screen) {
            showLToast(screen, QStringLiteral("Orden ") + sent.number + QStringLiteral(" enviada por ")
                                   + purchaseOrderChannelLabel(request->via).toLower());
        }
        co_return true;
    } catch (const std::exception &error) {
        if (screen) {
            showLToast(screen,
                       QStringLiteral("No se pudo enviar (") + sendFailureText(error)
                           + QStringLiteral("). La orden sigue sin enviar."),
                       LTone::red, std::chrono::seconds(8));
        }
    }
    // Reached only through the catch, since each path of the try block returns by itself.
    co_return false;
}
