#pragma once

#include "data/customers/customer_service.h"
#include "domain/customers/customer.h"

#include <QString>

#include <optional>

// The texts of the customer form and what saving them means: the names are required and the
// credit limit must read as an amount of 0 or more.
class CustomerFormLogic final
{
public:
    CustomerFormLogic(std::optional<Customer> customer, std::optional<QString> initialName);

    bool editing() const { return _customer.has_value(); }

    QString givenNames;
    QString surnames;
    QString phone;
    QString limit;
    QString taxId;

    std::optional<QString> error() const { return _error; }
    void clearError() { _error.reset(); }
    // The draft to save, or none with the error set.
    std::optional<CustomerDraft> draft();

private:
    std::optional<Customer> _customer;
    std::optional<QString> _error;
};

// Cents of a credit limit typed in pesos, read as every money field reads it ("1,250.5" is
// 125050, "7,25" is 725); empty reads as 0; none for text that is not an amount of 0 or more.
std::optional<qint64> creditLimitCents(const QString &typed);
