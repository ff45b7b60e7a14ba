#pragma once

#include "domain/suppliers/purchase_order.h"

#include <QString>

#include <optional>
#include <vector>

// Where and how an order goes: the recipient (none when left blank) and the channel.
struct SendOrderRequest
{
    std::optional<QString> to;
    PurchaseOrderChannel via = PurchaseOrderChannel::whatsapp;
};

// The choice of channel and recipient of one order. E-mail is offered only when the register can
// send it; the recipient follows the channel until the cashier types one of their own.
class SendOrderChoice final
{
public:
    SendOrderChoice(bool emailAvailable, std::optional<QString> phone, std::optional<QString> email);

    const std::vector<PurchaseOrderChannel> &channels() const { return _channels; }
    PurchaseOrderChannel via() const { return _via; }
    const QString &to() const { return _to; }
    const std::optional<QString> &error() const { return _error; }

    // A shown error stays until the next channel or the next try.
    void type(const QString &text);
    void switchTo(PurchaseOrderChannel channel);
    QString defaultFor(PurchaseOrderChannel channel) const;
    // The request, or none with the error set.
    std::optional<SendOrderRequest> submit();

    // Why e-mail is not among the channels; none when it is.
    std::optional<QString> emailUnavailableNote() const;

    // What the dialog says under its title for the channel.
    static QString subtitleFor(PurchaseOrderChannel channel);
    // The recipient field's label; the printed channel has no recipient.
    static std::optional<QString> recipientLabel(PurchaseOrderChannel channel);

private:
    std::vector<PurchaseOrderChannel> _channels;
    std::optional<QString> _phone;
    std::optional<QString> _email;
    PurchaseOrderChannel _via;
    QString _to;
    std::optional<QString> _error;
};
