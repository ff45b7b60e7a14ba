/*
 * Holds the rules for choosing a channel and a recipient, apart from any widget. The channel list
 * and the first recipient are settled on construction; after that, typing and switching change the
 * state and submit checks it, giving either a request or an error text.
 */
#include "ui/purchasing/send_order_dialog_logic.h"

#include <algorithm>

SendOrderChoice::SendOrderChoice(bool emailAvailable, std::optional<QString> phone,
                                 std::optional<QString> email)
    : _phone(std::move(phone))
    , _email(std::move(email))
    , _via(emailAvailable ? PurchaseOrderChannel::email : PurchaseOrderChannel::whatsapp)
{
    if (emailAvailable) {
        _channels.push_back(PurchaseOrderChannel::email);
    }
    _channels.push_back(PurchaseOrderChannel::whatsapp);
    _channels.push_back(PurchaseOrderChannel::printed);
    // Depends on the channel and both contact details, which the initializers have already set.
    _to = defaultFor(_via);
}

void SendOrderChoice::type(const QString &text)
{
    _to = text;
}

QString SendOrderChoice::defaultFor(PurchaseOrderChannel channel) const
{
    // Paper shares the phone with WhatsApp, so moving between those two leaves an untouched
    // recipient as it was.
    const std::optional<QString> &given = channel == PurchaseOrderChannel::email ? _email : _phone;
    return given.value_or(QString());
}

void SendOrderChoice::switchTo(PurchaseOrderChannel channel)
{
    // Must compare before _via changes: text equal to the old channel's default counts as
    // untouched and is replaced, anything else is kept.
    if (_to == defaultFor(_via)) {
        _to = defaultFor(channel);
    }
    _via = channel;
    _error.reset();
}

std::optional<SendOrderRequest> SendOrderChoice::submit()
{
    const QString trimmed = _to.trimmed();
    // A blank e-mail fails here too, as it has no @. Other channels accept any text, and a blank
    // one becomes a request without recipient.
    if (_via == PurchaseOrderChannel::email && !trimmed.contains(QLatin1Char('@'))) {
        _error = QStringLiteral("Captura un correo válido");
        return std::nullopt;
    }
    _error.reset();
    return SendOrderRequest{trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed), _via};
}

std::optional<QString> SendOrderChoice::emailUnavailableNote() const
{
    if (std::find(_channels.begin(), _channels.end(), PurchaseOrderChannel::email) != _channels.end()) {
        return std::nullopt;
    }
    return QStringLiteral("El correo sale del servidor de tu negocio, y esta caja no está conectada a uno.");
}

QString SendOrderChoice::subtitleFor(PurchaseOrderChannel channel)
{
    switch (channel) {
    case PurchaseOrderChannel::email:
        return QStringLiteral("Sale del correo de Lumaro; la respuesta del proveedor te llega a ti.");
    case PurchaseOrderChannel::whatsapp:
        return QStringLiteral("Se abre WhatsApp con la orden ya escrita, lista para mandar.");
    case PurchaseOrderChannel::printed:
        return QStringLiteral("Se abre el PDF de la orden para imprimirlo.");
    }
    // Reached only by a value outside the enumerators above.
    return QString();
}

std::optional<QString> SendOrderChoice::recipientLabel(PurchaseOrderChannel channel)
{
    switch (channel) {
    case PurchaseOrderChannel::email:
        return QStringLiteral("Correo del proveedor");
    case PurchaseOrderChannel::whatsapp:
        return QStringLiteral("Teléfono");
    case PurchaseOrderChannel::printed:
        return std::nullopt;
    }
    return std::nullopt;
}
