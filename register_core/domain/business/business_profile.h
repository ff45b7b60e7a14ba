#pragma once

#include "domain/sale/receipt_template.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The business data printed on tickets; default-constructed it is the blank profile.
struct BusinessProfile
{
    QString taxId;
    QString address;
    QString branchAddress;
    QString phone;
    QString ticketFooter;
    std::optional<QByteArray> logoPng;
    ReceiptTemplate receipt;

    // A branch prints its own address when it has one, else the business's.
    QString printedAddress() const;
};
