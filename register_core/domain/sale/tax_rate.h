#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// A tax rate contained in prices. Two rates are equal by code, basis points and exemption.
struct TaxRate
{
    QString code;
    QString label;
    qint64 basisPoints = 0;
    bool exempt = false;

    // "iva16", "iva8", "iva0" and "exempt", in that order.
    static const std::vector<TaxRate> &builtIn();
    static std::optional<TaxRate> byCode(const std::optional<QString> &code);
    // The exempt rate, else the built-in rate of those basis points, else "rate<bp>" made on demand.
    static TaxRate of(qint64 basisPoints, bool exempt = false);

    QString toString() const { return QStringLiteral("TaxRate(%1)").arg(code); }

    bool operator==(const TaxRate &other) const
    {
        return code == other.code && basisPoints == other.basisPoints && exempt == other.exempt;
    }
};

size_t qHash(const TaxRate &rate, size_t seed = 0);

// How the business treats tax: prices include it; the receipt may show the breakdown.
struct TaxSettings
{
    bool pricesIncludeTax = true;
    bool showBreakdownOnReceipt = false;
    TaxRate defaultRate = TaxRate::of(1600);
};
