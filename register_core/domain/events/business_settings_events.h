#pragma once

#include "domain/base/json.h"
#include "domain/business/business_settings.h"
#include "domain/cash/cash_rules.h"
#include "domain/cash/currency_setup.h"
#include "domain/sale/tax_rate.h"

#include <QString>

#include <optional>

// The "business.settings_saved" payload: the whole configuration every register of the business shares.
// The logo never travels; the country only when one is set.
Json businessSettingsSavedPayload(const BusinessSettings &settings, const CurrencySetup &currencies,
                                  const TaxSettings &tax, const CashRules &cashRules);

// A "business.settings_saved" payload as the settings store applies it. The name, the type and the
// four older module switches are required (TypeError naming the key), and so is a whole margin. The
// payment methods always hold cash and drop unknown names; the profile, the margins per department
// and the payment methods may be null but not of another type. Currencies, tax and cash rules that
// are not objects are absent, and so is a blank country; the locale defaults to "es".
struct BusinessSettingsSaved
{
    QString businessName;
    BusinessType businessType = BusinessType::other;
    ModuleAnswers modules;
    PaymentMethodSet paymentMethods;
    qint64 defaultMarginPercent = 0;
    DepartmentMargins marginByDepartment;
    // Without the logo, which stays as the register holds it.
    BusinessProfile profile;
    QString locale;
    std::optional<QString> country;
    std::optional<CurrencySetup> currencies;
    std::optional<TaxSettings> tax;
    std::optional<CashRules> cashRules;

    static BusinessSettingsSaved fromJson(const Json &payload);
};
