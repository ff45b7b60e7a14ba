#pragma once

#include "domain/base/json.h"

// The switches of the printed ticket; every part is shown unless the business turns it off.
struct ReceiptTemplate
{
    bool showLogo = true;
    bool showBusinessName = true;
    bool showAddress = true;
    bool showPhone = true;
    bool showTaxId = true;
    bool showFolio = true;
    bool showCashier = true;
    bool showTaxBreakdown = true;
    bool showPayments = true;
    bool showChange = true;
    bool showNote = true;
    bool showInvoiceLegend = true;
    bool showFooter = true;

    // Only a JSON boolean turns a part off or on; anything else (missing, null, text) leaves it shown.
    static ReceiptTemplate fromJson(const Json &object);
    Json toJson() const;

    bool operator==(const ReceiptTemplate &) const = default;
};
