#pragma once

#include "domain/base/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

enum class DiscountKind { amount, percent };

QString toKey(DiscountKind kind);

// A cashier's discount on one line or on the whole ticket: cents above 0, or 1 to 10000 basis points.
class Discount final
{
public:
    // Throws ArgumentError for cents of 0 or below.
    static Discount amount(qint64 cents);
    // Throws ArgumentError outside 1..10000 basis points.
    static Discount percent(qint64 basisPoints);
    // Typed text ("12.5", "$7,05") read in hundredths: $12.50 or 12.5 %. Absent when it is not a
    // positive amount or a percentage up to 100 %.
    static std::optional<Discount> parse(const QString &text, DiscountKind kind);
    // Never fails: unusable values give absent; a percentage above 100 % is held at 100 %.
    static std::optional<Discount> fromJson(const Json &json);

    DiscountKind kind() const { return _kind; }
    qint64 value() const { return _value; }

    // What it takes off a base amount: never more than the base, nothing off a base below 1 cent.
    qint64 amountOn(qint64 base) const;
    QString label() const;
    Json toJson() const;
    QString toString() const;

    bool operator==(const Discount &) const = default;

private:
    Discount(DiscountKind kind, qint64 value)
        : _kind(kind)
        , _value(value)
    {
    }

    DiscountKind _kind;
    qint64 _value;
};

size_t qHash(const Discount &discount, size_t seed = 0);

// A typed money or percentage text as a whole number of hundredths: "12" is 1200, "12,5" is 1250,
// "$ 7.05" is 705; more than two decimals, a sign or a second point give absent.
std::optional<qint64> parseHundredths(const QString &text);
