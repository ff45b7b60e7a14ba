#pragma once

#include "services_sale/services_screen_logic.h"

// The decisions of the top-up screen: the kind, carrier and amount chosen, the number typed
// twice, and what is sent.
class TopupLogic final : public ServicesScreenLogic
{
public:
    using ServicesScreenLogic::ServicesScreenLogic;

    void chooseKind(ServiceKind kind);
    void chooseCarrier(const QString &carrier);
    void chooseProduct(const QString &code);
    void setPhone(const QString &phone);
    void setPhoneAgain(const QString &phone);
    QCoro::Task<> send();
    // Drops the result and the numbers typed; the kind and carrier stay.
    void newOperation();

    ServiceKind kind() const { return _kind; }
    const std::optional<QString> &carrier() const { return _carrier; }
    const std::optional<ServiceProduct> &product() const { return _product; }
    const QString &phone() const { return _phone; }
    const QString &phoneAgain() const { return _phoneAgain; }

private:
    ServiceKind _kind = ServiceKind::topup;
    std::optional<QString> _carrier;
    std::optional<ServiceProduct> _product;
    QString _phone;
    QString _phoneAgain;
};
