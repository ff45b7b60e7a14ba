#pragma once

#include <QString>

// What settling a card charge against a sale came to.
enum class CardSettlement {
    settled,
    // The charge is not an approved one still waiting for its sale, and never will be.
    refused,
};

// The card terminal's charge journal, as far as a recorded sale needs it: an approved charge is
// applied to the sale it paid.
class CardChargeSettler
{
public:
    virtual ~CardChargeSettler() = default;

    // Throws when the journal cannot be written now; the settlement is then tried again later.
    virtual CardSettlement settle(const QString &chargeId, const QString &saleReference) = 0;
};
