/*
 * Turns one product that needs restocking into a purchase order for one supplier, by way of a
 * single question. The coroutine works out a suggested quantity, shows a dialog, waits for it to
 * close and then creates an order with one line. The answer comes back through an optional shared
 * by the dialog and the coroutine, not through the dialog's own result. The confirm button fills
 * it only once the typed text reads as a valid quantity, so an optional that is still empty after
 * the wait means there is nothing to order.
 */
#include "ui/products/order_from_supplier.h"

#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/user_error.h"
#include "domain/suppliers/purchase_order.h"
#include "domain/suppliers/supplier.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/products/stock_adjust_logic.h"

#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using SharedOrderQuantity = std::shared_ptr<std::optional<double>>;

// Made outside the coroutine: a lambda that captures inside a coroutine is not safe to keep.
LDialogBuilder orderQuantityBuilder(const QString &supplierName, const QString &description, double proposed,
                                    const SharedOrderQuantity &chosen)
{
    // The captures are copies, so the builder can run after this function has returned. Sharing
    // ownership of the answer keeps it valid for both the dialog and the waiting coroutine.
    return [supplierName, description, proposed, chosen](LRoute &route) -> QWidget * {
        QPointer<LRoute> target(&route);
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new LTextLabel(description, LTextStyle{.size = 15, .weight = 700}));
        // The proposal is already a whole number, so printing it without decimals loses nothing,
        // and the 'f' format keeps large values out of exponent notation.
        auto *quantity = new LTextController(QString::number(proposed, 'f', 0), form);
        column->addWidget(new SField(SFieldSpec{.controller = quantity,
                                                .fieldKey = QStringLiteral("orden-cantidad"),
                                                .hint = QStringLiteral("0"),
                                                .autofocus = true,
                                                .keyboardType = LKeyboardType::decimal}));
        auto *problem =
            new LTextLabel(QString(), LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::danger)});
        problem->setObjectName(QStringLiteral("orden-error"));
        column->addWidget(problem);
        // The confirm action is stored apart from these widgets, so it holds guarded pointers that
        // turn null when the widgets are deleted.
        QPointer<LTextController> typed(quantity);
        QPointer<LTextLabel> problemAlive(problem);
        const auto create = [target, typed, problemAlive, chosen] {
            const std::optional<double> read = typed ? readOrderQuantity(typed->text()) : std::nullopt;
            // Unreadable text, zero and a vanished field all end here: the dialog stays open and
            // the shared answer stays as it was.
            if (!read) {
                if (problemAlive) {
                    problemAlive->setText(QStringLiteral("Escribe una cantidad mayor que cero."));
                }
                return;
            }
            *chosen = *read;
            // The answer is stored before the close, because the coroutine reads it as soon as the
            // dialog's wait is over.
            if (target) {
                target->close(true);
            }
        };
        return new LDialog(
            LDialogSpec{.key = QStringLiteral("nueva-orden"),
                        .title = QStringLiteral("Nueva orden"),
                        .subtitle = supplierName,
                        .icon = LIcons::receipt(),
                        .tone = LTone::blue,
                        .body = {form},
                        .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("crear-orden"),
                                                              .confirmLabel = QStringLiteral("Crear orden"),
                                                              .onConfirm = create,
                                                              .cancelKey = QStringLiteral("cancelar")},
                        .maxWidth = 460});
    };
}

} // namespace

// With stock 2.5 and minimum 10, 7.5 is missing and 8 is proposed. With stock 12 the difference is
// -2 and the floor of 1 applies. Negative stock adds to the order: -3 against 5 proposes 8.
double proposedOrderQuantity(double stock, double minimum)
{
    return std::max(1.0, std::ceil(minimum - stock));
}

std::optional<double> readOrderQuantity(const QString &text)
{
    const std::optional<double> read = readAdjustQuantity(text.trimmed());
    // Zero and negative numbers become none here, so callers need a single check for unusable
    // input.
    return read && *read > 0 ? read : std::nullopt;
}

// The id and the product are taken by value so that the coroutine keeps its own copies during the
// wait. The repositories are references: the orders one is used after the dialog closes and must
// still exist then.
QCoro::Task<> orderProductFrom(QPointer<QWidget> context, SupplierRepository &suppliers, StockSqlite &stock,
                               PurchaseOrderRepository &orders, QString supplierId, Product product)
{
    const std::optional<Supplier> supplier = suppliers.findById(supplierId);
    if (!supplier || !context) {
        co_return;
    }
    const double proposed = proposedOrderQuantity(stock.quantity(product.id), stock.minimumFor(product.id));
    // The pointer is set from the start and the optional inside it is empty, hence the single star
    // below to ask whether there is an answer and the double star to read the number.
    const SharedOrderQuantity chosen = std::make_shared<std::optional<double>>();
    LDialogBuilder builder = orderQuantityBuilder(supplier->name, product.description, proposed, chosen);
    co_await showLDialogAsync(context, std::move(builder));
    // The context is checked again because it may have been destroyed while the dialog was open.
    // In that case no order is created, even if a quantity was confirmed.
    if (!*chosen || !context) {
        co_return;
    }
    // Description and cost come from the product as it was handed in, not from a new read after
    // the wait.
    const SupplierDeliveryLine line{product.id,   product.description, **chosen,
                                    product.cost, std::nullopt,        std::nullopt};
    try {
        const PurchaseOrder order = orders.create(supplier->id, {line});
        showLToast(context,
                   QStringLiteral("Orden ") + order.number + QStringLiteral(" creada para ") + supplier->name,
                   LTone::green);
    } catch (const UserError &error) {
        // Failures stay on screen for eight seconds. This one shows the error's own wording, the
        // next one a fixed sentence.
        showLToast(context, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        // A database that refused the write: the order is not there and the cashier may try again.
        showLToast(context, QStringLiteral("No se pudo crear la orden en esta caja."), LTone::red,
                   std::chrono::seconds(8));
    }
}
