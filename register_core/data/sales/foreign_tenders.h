#pragma once

#include <QString>

#include <optional>
#include <vector>

class CurrencyRepository;

// Foreign cash the checkout may take: the currency, how it is written and the rate captured for the
// shift, in primary cents per whole unit.
struct CheckoutForeignTender
{
    QString currencyCode;
    QString symbol;
    QString pluralName;
    qint64 rate = 0;

    bool operator==(const CheckoutForeignTender &) const = default;
};

// The business's other currencies in their order, each only once a rate was captured for the open
// shift; nothing without a shift.
std::vector<CheckoutForeignTender> foreignTenders(const CurrencyRepository &currencies,
                                                  const std::optional<QString> &shiftId);
