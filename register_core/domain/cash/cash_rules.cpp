/*
 * Reads and writes the cash rules as JSON and answers questions about the limits. Reading checks
 * the type of each value before using it, so a wrong one costs only its own field or entry. Both
 * directions keep the order of the list, and a currency without a rule is treated the same as one
 * with an empty rule.
 */
#include "domain/cash/cash_rules.h"

#include "domain/base/money.h"

#include <algorithm>

namespace {

// Only a positive number is a limit; a fraction of a cent is cut off first, so 0.5 is no limit.
std::optional<qint64> positiveCents(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    // Integers are read directly because a double cannot hold every large 64-bit value exactly;
    // 150.9 takes the other path and becomes 150.
    const qint64 cents =
        found->is_number_integer() ? found->get<qint64>() : truncateToInt64(found->get<double>());
    return cents > 0 ? std::optional<qint64>(cents) : std::nullopt;
}

} // namespace

Json CashRules::toJson() const
{
    Json list = Json::array();
    for (const auto &[currency, rule] : limits) {
        if (rule.isEmpty()) {
            continue;
        }
        Json entry{{"currency", currency.toStdString()}};
        if (rule.maxInDrawer) {
            entry["maxInDrawer"] = *rule.maxInDrawer;
        }
        if (rule.maxAfterCut) {
            entry["maxAfterCut"] = *rule.maxAfterCut;
        }
        list.push_back(std::move(entry));
    }
    return Json{{"blindCut", blindCut}, {"limits", std::move(list)}};
}

CashRules CashRules::fromJson(const Json &object)
{
    CashRules rules;
    if (!object.is_object()) {
        return rules;
    }
    const auto blind = object.find("blindCut");
    // The type is tested before get, which throws on a mismatch; a 1 or the text "true" therefore
    // reads as false.
    rules.blindCut = blind != object.end() && blind->is_boolean() && blind->get<bool>();
    const auto list = object.find("limits");
    if (list == object.end() || !list->is_array()) {
        return rules;
    }
    for (const Json &entry : *list) {
        if (!entry.is_object()) {
            continue;
        }
        const auto code = entry.find("currency");
        if (code == entry.end() || !code->is_string()) {
            continue;
        }
        const QString currency = QString::fromStdString(code->get<std::string>());
        // An entry whose two limits are both unusable still gives a rule, only an empty one;
        // hasLimits ignores it and toJson leaves it out.
        const CashLimitRule rule{positiveCents(entry, "maxInDrawer"), positiveCents(entry, "maxAfterCut")};
        auto same = std::find_if(rules.limits.begin(), rules.limits.end(),
                                 [&](const auto &limit) { return limit.first == currency; });
        if (same == rules.limits.end()) {
            rules.limits.emplace_back(currency, rule);
        } else {
            // A repeated currency keeps its first position but takes the later rule whole: a
            // second entry with only maxAfterCut also clears the earlier maxInDrawer.
            same->second = rule;
        }
    }
    return rules;
}

// Codes are compared exactly, so "mxn" does not find the rule of "MXN" and gets the empty one.
CashLimitRule CashRules::limitFor(const QString &currency) const
{
    for (const auto &[code, rule] : limits) {
        if (code == currency) {
            return rule;
        }
    }
    return {};
}

bool CashRules::hasLimits() const
{
    return std::any_of(limits.begin(), limits.end(),
                       [](const auto &limit) { return !limit.second.isEmpty(); });
}
