#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The one reading of a number a person typed (amounts and quantities alike), so that no field of the
// register reads "25,50" as 2550: a "," followed by groups of exactly three digits separates
// thousands ("1,500" is 1500), a single "," followed by one or two digits at the end is the decimal
// point ("25,50" is 25.50), and every other "," is refused with a message. "$" and blanks around or
// between the digits are ignored; a "," after a lone zero group is the decimal point ("0,250" is
// 0.25); NaN, infinities and figures too large for money are refused.
struct TypedNumber
{
    std::optional<double> value;
    // Why the text was refused, in the cashier's words; empty when it read or when it was empty.
    QString error;

    bool ok() const { return value.has_value(); }
};

TypedNumber readTypedNumber(const QString &text);

// A quantity a person weighs or counts into a kit, where "," is always the decimal point: "1,500" kg
// is one and a half kilos, since nobody weighs thousands of kilos at the counter. Otherwise read as
// readTypedNumber reads.
TypedNumber readTypedQuantity(const QString &text);

// Typed money in cents of a positive amount (rounded to the nearest cent, halves away from zero);
// none for an empty, unreadable, zero or negative amount.
std::optional<qint64> parseMoneyInput(const QString &text);
