#pragma once

#include "domain/base/json.h"
#include "domain/sale/tax_rate.h"

#include <vector>

// One tax-included amount split into its base and the tax it contains.
struct TaxedAmount
{
    TaxRate rate;
    qint64 base = 0;
    qint64 tax = 0;

    // Tax is taken out of the amount, never added; exempt and zero rates contain none. Negative
    // amounts (refunds) split symmetrically.
    static TaxedAmount extract(qint64 amount, const TaxRate &rate);
};

// The amounts of one rate summed.
struct TaxGroup
{
    TaxRate rate;
    qint64 base = 0;
    qint64 tax = 0;

    Json toJson() const;
    // Throws TypeError when a present field is not a number.
    static TaxGroup fromJson(const Json &json);
};

// At most one group per rate: taxed rates from the highest down, the exempt group last.
class TaxBreakdown final
{
public:
    TaxBreakdown() = default;

    static TaxBreakdown of(const std::vector<TaxedAmount> &amounts);
    // Null gives an empty breakdown; anything but an array or null throws TypeError.
    static TaxBreakdown fromJson(const Json &json);
    Json toJson() const;

    const std::vector<TaxGroup> &groups() const { return _groups; }
    qint64 taxTotal() const;

private:
    explicit TaxBreakdown(std::vector<TaxGroup> groups);

    std::vector<TaxGroup> _groups;
};
