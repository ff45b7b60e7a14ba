#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>
#include <vector>

// A tax regime of the SAT catalogue and which kind of RFC may use it.
struct TaxRegime
{
    QString code;
    QString name;
    bool forPersons = false;   // a natural person's RFC, 13 characters
    bool forCompanies = false; // a legal entity's RFC, 12 characters

    static const std::vector<TaxRegime> &all();
    static std::optional<TaxRegime> byCode(const QString &code);
    // The regimes that suit the RFC's length; every regime while the length says nothing.
    static std::vector<TaxRegime> forTaxId(const QString &taxId);
};

struct InvoiceCode
{
    QString code;
    QString label;
};

const std::vector<InvoiceCode> &cfdiUses();
const std::vector<InvoiceCode> &paymentForms();

// The RFC trimmed, upper-cased, without blanks or dashes.
QString normalizeTaxId(const QString &taxId);

// The receiver's fiscal data as the cashier typed it.
struct InvoiceReceiver
{
    QString taxId;
    QString name;
    QString taxRegime;
    QString zipCode;
    QString cfdiUse;
    QString email;

    // The message of the first rule the data breaks, none when it can be stamped.
    std::optional<QString> validate() const;
    Json toPayload() const;
};

struct InvoiceRequest
{
    QString saleEventId;
    QString receiptNumber;
    InvoiceReceiver receiver;
    std::optional<QString> paymentForm; // none: the ticket's own payment form

    Json toPayload() const;
};
