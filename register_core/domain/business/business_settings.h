#pragma once

#include "domain/business/business_profile.h"
#include "domain/business/business_type.h"
#include "domain/sale/payment_method.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Margins per department name, in the order the business entered them (the order settles ties).
using DepartmentMargins = std::vector<std::pair<QString, int>>;

// The module switches as the wizard answers them and as they travel between registers; customers and
// suppliers absent keep what is stored (older registers do not send them).
struct ModuleAnswers
{
    bool credit = false;
    bool inventory = false;
    bool shifts = false;
    bool wholesale = false;
    std::optional<bool> customers;
    std::optional<bool> suppliers;
};

// One business's configuration, shared by all its registers.
struct BusinessSettings
{
    QString businessName;
    BusinessType businessType = BusinessType::other;
    bool inventoryEnabled = false;
    bool creditEnabled = false;
    bool wholesaleEnabled = false;
    bool shiftsEnabled = true;
    int defaultMarginPercent = 30;
    DepartmentMargins marginByDepartment;
    bool customersEnabled = true;
    bool suppliersEnabled = false;
    PaymentMethodSet paymentMethods{PaymentMethod::cash, PaymentMethod::card};
    QString locale = QStringLiteral("es");
    BusinessProfile profile;
    std::optional<QString> country;

    static BusinessSettings defaultsFor(BusinessType type, const QString &businessName);

    // An exact department name wins; then the first entry equal after folding; then the default.
    int marginFor(const QString &department) const;
    // "credit" and "creditEnabled" ask the same; a module without a switch is always on.
    bool moduleEnabled(const QString &module) const;
    // The credit module, not the stored list, decides whether store credit is offered.
    PaymentMethodSet acceptedPaymentMethods() const;
};
