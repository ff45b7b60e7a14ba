/*
 * Splits tax-included amounts into base and tax, sums them by rate and converts the result to and
 * from JSON. Groups made from amounts are merged and sorted; groups read from JSON keep the stored
 * order and are not merged.
 */
#include "domain/sale/tax_breakdown.h"

#include "domain/base/errors.h"
#include "domain/base/money.h"

#include <algorithm>
#include <utility>

TaxedAmount TaxedAmount::extract(qint64 amount, const TaxRate &rate)
{
    // Without tax to take out, the whole amount is base.
    if (rate.exempt || rate.basisPoints < 1) {
        return {rate, amount, 0};
    }
    // At 1600 basis points, 11600 gives 11600 * 10000 / 11600 = 10000 of base and 1600 of tax.
    // Only the base is rounded and the tax is the remainder, so the two always add up to the
    // amount.
    const qint64 base = roundedDivision(amount * 10000, rate.basisPoints + 10000);
    return {rate, base, amount - base};
}

Json TaxGroup::toJson() const
{
    Json json = Json::object();
    json["rate"] = rate.basisPoints;
    // Written for exempt groups alone, as their rate of 0 would otherwise read back as the taxed
    // 0% rate.
    if (rate.exempt) {
        json["exempt"] = true;
    }
    json["base"] = base;
    json["tax"] = tax;
    return json;
}

TaxGroup TaxGroup::fromJson(const Json &json)
{
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("taxBreakdown"),
                        QString::fromUtf8("Un grupo de impuestos no es un objeto"));
    }
    // Anything but a true boolean counts as not exempt.
    const bool exempt = json.contains("exempt") && json.at("exempt") == true;
    // The code and label are not stored; they are rebuilt from the rate and the exemption. Missing
    // numbers read as 0.
    return {TaxRate::of(jsonOptionalTruncated(json, "rate").value_or(0), exempt),
            jsonOptionalTruncated(json, "base").value_or(0), jsonOptionalTruncated(json, "tax").value_or(0)};
}

TaxBreakdown::TaxBreakdown(std::vector<TaxGroup> groups)
    : _groups(std::move(groups))
{
}

TaxBreakdown TaxBreakdown::of(const std::vector<TaxedAmount> &amounts)
{
    std::vector<TaxGroup> groups;
    for (const TaxedAmount &amount : amounts) {
        // Groups match by code, which keeps "iva0" and "exempt" apart although both have 0 basis
        // points.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TaxGroup &candidate) {
            return candidate.rate.code == amount.rate.code;
        });
        if (group == groups.end()) {
            groups.push_back({amount.rate, amount.base, amount.tax});
        } else {
            group->rate = amount.rate;
            group->base += amount.base;
            group->tax += amount.tax;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const TaxGroup &a, const TaxGroup &b) {
        // Exemption is compared first, since basis points alone cannot put the exempt group after
        // the 0% one.
        if (a.rate.exempt != b.rate.exempt) {
            return !a.rate.exempt;
        }
        return a.rate.basisPoints > b.rate.basisPoints;
    });
    return TaxBreakdown(std::move(groups));
}

TaxBreakdown TaxBreakdown::fromJson(const Json &json)
{
    if (json.is_null()) {
        return {};
    }
    if (!json.is_array()) {
        throw TypeError(QStringLiteral("taxBreakdown"),
                        QString::fromUtf8("El desglose de impuestos no es una lista"));
    }
    std::vector<TaxGroup> groups;
    groups.reserve(json.size());
    for (const Json &item : json) {
        groups.push_back(TaxGroup::fromJson(item));
    }
    return TaxBreakdown(std::move(groups));
}

Json TaxBreakdown::toJson() const
{
    Json json = Json::array();
    for (const TaxGroup &group : _groups) {
        json.push_back(group.toJson());
    }
    return json;
}

qint64 TaxBreakdown::taxTotal() const
{
    qint64 total = 0;
    for (const TaxGroup &group : _groups) {
        total += group.tax;
    }
    return total;
}
