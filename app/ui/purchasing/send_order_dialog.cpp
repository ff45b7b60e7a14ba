/*
 * Shows the send dialog for an order and hands the chosen request back to a waiting coroutine. The
 * body keeps a SendOrderChoice with the rules and redraws its widgets from it after a channel
 * change or a rejected try. On success the request is written to the caller's variable and then
 * the route is closed, which resumes the coroutine that reads it.
 */
#include "ui/purchasing/send_order_dialog.h"

#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPointer>
#include <QVBoxLayout>

// Both route and chosen are kept by reference and must outlive this widget. The recipient
// controller belongs to the dialog body, not to the field, so its text survives each render.
SendOrderDialog::SendOrderDialog(const PurchaseOrder &order, SendOrderChoice choice, LRoute &route,
                                 std::optional<SendOrderRequest> &chosen)
    : _choice(std::move(choice))
    , _number(order.number)
    , _route(route)
    , _chosen(chosen)
    , _to(new LTextController(_choice.to(), this))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("send-order-body"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    render();
}

void SendOrderDialog::render()
{
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A render can start inside the callback of a pill that is being replaced, so deletion
            // waits for the event loop; hiding keeps the old widget from showing until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QList<LChoice> options;
    for (PurchaseOrderChannel channel : _choice.channels()) {
        options.append({.value = int(channel),
                        .label = purchaseOrderChannelLabel(channel),
                        .key = QStringLiteral("via-") + purchaseOrderChannelKey(channel)});
    }
    _column->addWidget(new LChoicePills(options, int(_choice.via()), [this](const QVariant &value) {
        // The channel changes first because it may swap the recipient; the controller then takes
        // the result before the field is built again.
        _choice.switchTo(PurchaseOrderChannel(value.toInt()));
        _to->setText(_choice.to());
        render();
    }));
    if (const std::optional<QString> note = _choice.emailUnavailableNote()) {
        auto *why =
            new LTextLabel(*note, LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)});
        why->setObjectName(QStringLiteral("send-email-unavailable"));
        why->setMaxLines(0);
        _column->addWidget(why);
    }
    // A channel without a recipient label, such as the printed one, gets no field.
    if (const std::optional<QString> label = SendOrderChoice::recipientLabel(_choice.via())) {
        auto *field = new LTextField({.fieldKey = QStringLiteral("send-to"),
                                      .controller = _to,
                                      .label = *label,
                                      .error = _choice.error(),
                                      .autofocus = true,
                                      .onChanged = [this](const QString &text) { _choice.type(text); },
                                      .onSubmitted = [this](const QString &) { confirm(); },
                                      .keyboardType = _choice.via() == PurchaseOrderChannel::email
                                                          ? LKeyboardType::text
                                                          : LKeyboardType::phone});
        _column->addWidget(field);
    }
    // Still null during the constructor's render, because frame() creates the dialog later and
    // sets the first subtitle itself.
    if (auto *dialog = qobject_cast<LDialog *>(_dialog)) {
        dialog->setSubtitle(SendOrderChoice::subtitleFor(_choice.via()));
    }
}

QWidget *SendOrderDialog::frame()
{
    _dialog = new LDialog(LDialogSpec{.key = QStringLiteral("send-order"),
                                      .title = QStringLiteral("Enviar ") + _number,
                                      .subtitle = SendOrderChoice::subtitleFor(_choice.via()),
                                      .icon = LIcons::receipt(),
                                      .tone = LTone::blue,
                                      .body = {this},
                                      .confirmFooter = LDialogConfirmFooter{
                                          .confirmKey = QStringLiteral("confirm-send"),
                                          .confirmLabel = QStringLiteral("Enviar"),
                                          .onConfirm = [this] { confirm(); },
                                          .cancelKey = QStringLiteral("cancel-send"),
                                      }});
    return _dialog;
}

void SendOrderDialog::confirm()
{
    // Enter in the field and the footer button both lead here, so a second confirm after closing
    // must do nothing.
    if (_route.isClosed()) {
        return;
    }
    // Takes the text straight from the controller, so the check runs on what the field holds now.
    _choice.type(_to->text());
    std::optional<SendOrderRequest> request = _choice.submit();
    if (!request) {
        // The failed submit left its error in _choice; drawing again puts it under the field.
        render();
        return;
    }
    // Must be stored before the route closes, since the waiting coroutine reads it afterwards.
    _chosen = std::move(request);
    _route.close(true);
}

// The order and the choice are taken by value, so they live in the coroutine's frame while it is
// suspended and the builder's references stay valid.
QCoro::Task<std::optional<SendOrderRequest>> showSendOrderDialog(QWidget *context, PurchaseOrder order,
                                                                 SendOrderChoice choice)
{
    std::optional<SendOrderRequest> chosen;
    LDialogBuilder builder = [&order, &choice, &chosen](LRoute &route) -> QWidget * {
        // Moves the choice out, so the builder can serve for one dialog only.
        auto *body = new SendOrderDialog(order, std::move(choice), route, chosen);
        return body->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Confirming closes the route with true; an invalid value means it closed without an answer.
    co_return closed.isValid() ? chosen : std::nullopt;
}
