#pragma once

#include "domain/invoicing/invoice_request.h"

#include <QString>

#include <optional>
#include <vector>

// What the invoice request dialog decides: which characters an RFC takes, which regimes fit it,
// the use a regime forces, and the request once the data passes the rules.
class InvoiceRequestLogic final
{
public:
    static constexpr int taxIdLength = 13;
    static constexpr int zipLength = 5;

    InvoiceRequestLogic(QString saleEventId, QString receiptNumber);

    // What an RFC field keeps of a typed or pasted text: RFC characters only, in upper case.
    static QString taxIdTyped(const QString &text);
    // What the postal code field keeps: its digits.
    static QString zipTyped(const QString &text);

    // The texts of the fields, as typed.
    QString taxId{};
    QString name{};
    QString zipCode{};
    QString email{};

    const std::optional<QString> &regime() const { return _regime; }
    const QString &use() const { return _use; }
    const std::optional<QString> &paymentForm() const { return _paymentForm; }
    const std::optional<QString> &error() const { return _error; }
    const QString &receiptNumber() const { return _receiptNumber; }

    // "Persona física" for a 13-character RFC, "Empresa (persona moral)" for 12, else none.
    std::optional<QString> taxIdNote() const;
    std::vector<TaxRegime> regimeOptions() const;

    // A changed RFC clears the error and a chosen regime that no longer fits it.
    void taxIdChanged();
    // "616" has no fiscal effects: its use can only be S01.
    void chooseRegime(const std::optional<QString> &code);
    void chooseUse(const std::optional<QString> &code);
    // None keeps the ticket's own payment form. The error stays: the form is never what broke.
    void choosePaymentForm(const std::optional<QString> &code);
    void clearError() { _error.reset(); }

    // The request when the data passes the rules; otherwise none, with the error set.
    std::optional<InvoiceRequest> confirm();

private:
    QString _saleEventId;
    QString _receiptNumber;
    std::optional<QString> _regime;
    QString _use = QStringLiteral("G03");
    std::optional<QString> _paymentForm;
    std::optional<QString> _error;
};
