#pragma once

#include "services_sale/services_screen_logic.h"

// The decisions of the bill-payment screen: the biller chosen, the reference and amount typed,
// the amount the biller says is owed, and what is paid.
class BillPaymentLogic final : public ServicesScreenLogic
{
public:
    using ServicesScreenLogic::ServicesScreenLogic;

    // Drops the quote and the error; the reference and amount typed stay.
    void chooseBiller(const QString &code);
    void setReference(const QString &reference);
    void setAmountText(const QString &text);
    // Asks the biller what is owed; a supported answer with an amount fills the amount.
    QCoro::Task<> askQuote();
    QCoro::Task<> pay();
    // Drops the result, the reference, the amount and the quote; the biller stays.
    void newOperation();

    const std::optional<ServiceProduct> &biller() const { return _biller; }
    const QString &reference() const { return _reference; }
    const QString &amountText() const { return _amountText; }
    const std::optional<BillQuote> &quote() const { return _quote; }
    bool isQuoting() const { return _quoting; }
    std::optional<qint64> amount() const;
    // The quote's fee when it names one, else the biller's.
    qint64 fee() const;

private:
    std::optional<ServiceProduct> _biller;
    QString _reference;
    QString _amountText;
    std::optional<BillQuote> _quote;
    bool _quoting = false;
};

// Cents of a bill amount typed in pesos, read as every money field reads it ("1,234.50" is
// 123450, "12,50" is 1250) and rounded half a cent away from zero; none for an empty, unreadable
// or not positive text.
std::optional<qint64> billAmountCents(const QString &text);
