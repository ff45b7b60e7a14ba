/*
 * Builds the starting configuration of a new business and answers what a stored one allows: the
 * margin of a department, the modules that are on and the payment methods on offer. Store credit
 * appears both as a switch and in the payment list; defaultsFor sets the two together, and
 * acceptedPaymentMethods follows the switch.
 */
#include "domain/business/business_settings.h"

#include "domain/base/text_fold.h"

#include <algorithm>

BusinessSettings BusinessSettings::defaultsFor(BusinessType type, const QString &businessName)
{
    // What is not assigned below keeps the struct's own defaults, such as shifts on and a margin
    // of 30 percent.
    BusinessSettings settings;
    settings.businessName = businessName;
    settings.businessType = type;
    settings.inventoryEnabled = type != BusinessType::other;
    settings.creditEnabled = type == BusinessType::grocery || type == BusinessType::stationery;
    settings.wholesaleEnabled = type == BusinessType::grocery;
    settings.suppliersEnabled = type == BusinessType::grocery;
    settings.paymentMethods = {PaymentMethod::cash, PaymentMethod::card};
    if (settings.creditEnabled) {
        settings.paymentMethods.push_back(PaymentMethod::credit);
    }
    return settings;
}

int BusinessSettings::marginFor(const QString &department) const
{
    if (department.trimmed().isEmpty()) {
        return defaultMarginPercent;
    }
    // The exact pass covers the whole list before any folding, so an exact "Lácteos" further down
    // beats an earlier "lacteos".
    for (const auto &[name, percent] : marginByDepartment) {
        if (name == department) {
            return percent;
        }
    }
    const QString folded = foldText(department);
    for (const auto &[name, percent] : marginByDepartment) {
        if (foldText(name) == folded) {
            return percent;
        }
    }
    return defaultMarginPercent;
}

bool BusinessSettings::moduleEnabled(const QString &module) const
{
    QString key = module;
    if (key.endsWith(QLatin1String("Enabled"))) {
        // Seven is the length of "Enabled".
        key.chop(7);
    }
    if (key == QLatin1String("inventory")) {
        return inventoryEnabled;
    }
    if (key == QLatin1String("credit")) {
        return creditEnabled;
    }
    if (key == QLatin1String("wholesale")) {
        return wholesaleEnabled;
    }
    if (key == QLatin1String("shifts")) {
        return shiftsEnabled;
    }
    if (key == QLatin1String("customers")) {
        return customersEnabled;
    }
    if (key == QLatin1String("suppliers")) {
        return suppliersEnabled;
    }
    return true;
}

PaymentMethodSet BusinessSettings::acceptedPaymentMethods() const
{
    // Starting from cash keeps it accepted even when the stored list leaves it out.
    PaymentMethodSet accepted{PaymentMethod::cash};
    for (PaymentMethod method : paymentMethods) {
        addPaymentMethod(accepted, method);
    }
    if (creditEnabled) {
        addPaymentMethod(accepted, PaymentMethod::credit);
    } else {
        // Works on the local copy, so a stored credit entry stays in paymentMethods and is merely
        // not offered while the module is off.
        accepted.erase(std::remove(accepted.begin(), accepted.end(), PaymentMethod::credit), accepted.end());
    }
    return accepted;
}
