/*
 * Writes the business configuration as an event payload and reads such a payload back into
 * settings. The writer puts together the sections from small helpers; the reader takes the
 * required members first, then lets one helper per section apply its own rule for what is missing
 * or of the wrong type. A key must be spelled alike on both sides, since each side names its keys
 * separately. The reader fills a local result, so an exception hands the caller no half-read
 * settings.
 */
#include "domain/events/business_settings_events.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"

namespace {

Json modulesJson(const BusinessSettings &settings)
{
    Json modules = Json::object();
    modules["inventory"] = settings.inventoryEnabled;
    modules["credit"] = settings.creditEnabled;
    modules["wholesale"] = settings.wholesaleEnabled;
    modules["shifts"] = settings.shiftsEnabled;
    modules["customers"] = settings.customersEnabled;
    modules["suppliers"] = settings.suppliersEnabled;
    return modules;
}

Json paymentMethodsJson(const PaymentMethodSet &methods)
{
    Json list = Json::array();
    for (const PaymentMethod method : paymentMethods) {
        // Cash is written even when the set lacks it, which matches the reader. Walking the known
        // methods, not the set, gives the list the same order whatever order the set has.
        if (method == PaymentMethod::cash || containsPaymentMethod(methods, method)) {
            list.push_back(jsonValue(paymentMethodKey(method)));
        }
    }
    return list;
}

Json profileJson(const BusinessProfile &profile)
{
    Json json = Json::object();
    json["taxId"] = jsonValue(profile.taxId);
    json["address"] = jsonValue(profile.address);
    json["phone"] = jsonValue(profile.phone);
    json["ticketFooter"] = jsonValue(profile.ticketFooter);
    json["receipt"] = profile.receipt.toJson();
    return json;
}

// Returns a reference into the payload, which must therefore outlive its use. Missing and null
// both read as an empty object; another type throws.
const Json &optionalObject(const Json &payload, const char *key)
{
    // Static because a reference to it is returned; a plain local would be gone by then.
    static const Json empty = Json::object();
    const auto found = payload.find(key);
    if (found == payload.end() || found->is_null()) {
        return empty;
    }
    if (!found->is_object()) {
        throw TypeError(QString::fromLatin1(key),
                        QStringLiteral("«%1» debe ser un objeto").arg(QLatin1String(key)));
    }
    return *found;
}

PaymentMethodSet paymentMethodsFrom(const Json &payload)
{
    PaymentMethodSet methods;
    const auto found = payload.find("paymentMethods");
    // Added before the early return, so a missing or null list still yields cash.
    addPaymentMethod(methods, PaymentMethod::cash);
    if (found == payload.end() || found->is_null()) {
        return methods;
    }
    if (!found->is_array()) {
        throw TypeError(QStringLiteral("paymentMethods"),
                        QStringLiteral("«paymentMethods» debe ser una lista"));
    }
    for (const Json &name : *found) {
        const QString key = jsonAsString(name, "paymentMethods");
        for (const PaymentMethod method : paymentMethods) {
            if (paymentMethodKey(method) == key) {
                addPaymentMethod(methods, method);
            }
        }
    }
    return methods;
}

DepartmentMargins marginsFrom(const Json &payload)
{
    DepartmentMargins margins;
    // items() only refers to the object it walks. This works because optionalObject returns a
    // reference; a returned copy could be destroyed before the loop starts.
    for (const auto &[name, value] : optionalObject(payload, "marginByDepartment").items()) {
        // jsonTruncated looks a value up by key in an object, so each margin is wrapped in an
        // object of one entry under its department's name.
        const Json holder = Json{{name, value}};
        margins.emplace_back(QString::fromStdString(name),
                             static_cast<int>(jsonTruncated(holder, name.c_str())));
    }
    return margins;
}

BusinessProfile profileFrom(const Json &payload)
{
    const Json &json = optionalObject(payload, "profile");
    BusinessProfile profile;
    profile.taxId = jsonOptionalString(json, "taxId").value_or(QString());
    profile.address = jsonOptionalString(json, "address").value_or(QString());
    profile.phone = jsonOptionalString(json, "phone").value_or(QString());
    profile.ticketFooter = jsonOptionalString(json, "ticketFooter").value_or(QString());
    const auto receipt = json.find("receipt");
    // The receipt is treated more leniently than the profile around it: anything but an object is
    // ignored and the profile keeps its default template.
    if (receipt != json.end() && receipt->is_object()) {
        profile.receipt = ReceiptTemplate::fromJson(*receipt);
    }
    return profile;
}

CurrencySetup currenciesFrom(const Json &currencies)
{
    CurrencySetup setup{
        CurrencyCatalog::resolve(jsonOptionalString(currencies, "primary").value_or(QString())), {}};
    const auto additional = currencies.find("additional");
    if (additional != currencies.end() && additional->is_array()) {
        for (const Json &code : *additional) {
            if (code.is_string()) {
                // The payload carries only codes, so the full currency comes from the catalog. An
                // entry that is not text, or a code the catalog does not know, is skipped and the
                // others keep their order.
                if (std::optional<Currency> known =
                        CurrencyCatalog::byCode(QString::fromStdString(code.get<std::string>()))) {
                    setup.additional.push_back(std::move(*known));
                }
            }
        }
    }
    return setup;
}

TaxSettings taxFrom(const Json &tax)
{
    TaxSettings settings;
    // An empty tax object is valid and takes these defaults: tax included in prices, no breakdown
    // on the receipt, and TaxRate::of(1600), which also stands in for a code that byCode does not
    // resolve.
    settings.pricesIncludeTax = jsonOptionalBool(tax, "pricesIncludeTax").value_or(true);
    settings.showBreakdownOnReceipt = jsonOptionalBool(tax, "showBreakdownOnReceipt").value_or(false);
    settings.defaultRate =
        TaxRate::byCode(jsonOptionalString(tax, "defaultRate")).value_or(TaxRate::of(1600));
    return settings;
}

} // namespace

Json businessSettingsSavedPayload(const BusinessSettings &settings, const CurrencySetup &currencies,
                                  const TaxSettings &tax, const CashRules &cashRules)
{
    Json payload = Json::object();
    payload["businessName"] = jsonValue(settings.businessName);
    payload["businessType"] = jsonValue(businessTypeKey(settings.businessType));
    payload["modules"] = modulesJson(settings);
    payload["paymentMethods"] = paymentMethodsJson(settings.paymentMethods);
    payload["defaultMarginPercent"] = settings.defaultMarginPercent;
    // Starts as an object because a default Json is null: without departments this writes {}. If a
    // department name occurs twice, the last margin wins.
    Json margins = Json::object();
    for (const auto &[name, margin] : settings.marginByDepartment) {
        margins[name.toStdString()] = margin;
    }
    payload["marginByDepartment"] = margins;
    payload["profile"] = profileJson(settings.profile);
    payload["locale"] = jsonValue(settings.locale);
    if (settings.country) {
        payload["country"] = jsonValue(*settings.country);
    }
    Json additional = Json::array();
    for (const Currency &currency : currencies.additional) {
        additional.push_back(jsonValue(currency.code));
    }
    payload["currencies"] = Json{{"primary", jsonValue(currencies.primary.code)}, {"additional", additional}};
    payload["tax"] = Json{{"pricesIncludeTax", tax.pricesIncludeTax},
                          {"showBreakdownOnReceipt", tax.showBreakdownOnReceipt},
                          {"defaultRate", jsonValue(tax.defaultRate.code)}};
    payload["cashRules"] = cashRules.toJson();
    return payload;
}

BusinessSettingsSaved BusinessSettingsSaved::fromJson(const Json &payload)
{
    BusinessSettingsSaved saved;
    saved.businessName = jsonString(payload, "businessName");
    saved.businessType = businessTypeFromKey(jsonString(payload, "businessType"));
    const Json &modules = jsonObject(payload, "modules");
    // Filled by position, so the order must follow the fields of ModuleAnswers and not the order
    // in modulesJson; two switches swapped here would still compile. The last two stay unset when
    // missing, which keeps "not answered" apart from "off".
    saved.modules = {jsonBool(modules, "credit"),
                     jsonBool(modules, "inventory"),
                     jsonBool(modules, "shifts"),
                     jsonBool(modules, "wholesale"),
                     jsonOptionalBool(modules, "customers"),
                     jsonOptionalBool(modules, "suppliers")};
    saved.paymentMethods = paymentMethodsFrom(payload);
    saved.defaultMarginPercent = jsonTruncated(payload, "defaultMarginPercent");
    saved.marginByDepartment = marginsFrom(payload);
    saved.profile = profileFrom(payload);
    saved.locale = jsonOptionalString(payload, "locale").value_or(QStringLiteral("es"));
    const std::optional<QString> country = jsonOptionalString(payload, "country");
    // Trimming serves only this test; the country is kept as it was received.
    if (country && !country->trimmed().isEmpty()) {
        saved.country = country;
    }
    // This section and the two after it stay unset when missing, so a caller can tell "not sent"
    // from "sent with defaults": no tax member leaves saved.tax empty, while an empty tax object
    // gives a TaxSettings with its defaults.
    const auto currencies = payload.find("currencies");
    if (currencies != payload.end() && currencies->is_object()) {
        saved.currencies = currenciesFrom(*currencies);
    }
    const auto tax = payload.find("tax");
    if (tax != payload.end() && tax->is_object()) {
        saved.tax = taxFrom(*tax);
    }
    const auto cashRules = payload.find("cashRules");
    if (cashRules != payload.end() && cashRules->is_object()) {
        saved.cashRules = CashRules::fromJson(*cashRules);
    }
    return saved;
}
