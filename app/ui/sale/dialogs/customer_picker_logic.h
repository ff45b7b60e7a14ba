#pragma once

#include "domain/customers/customer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The picker's answer: a customer for the ticket, or none to make it a general sale.
struct CustomerChoice
{
    std::optional<Customer> customer;
};

// Reads the register's customers for a search text; the picker asks for at most `limit`.
using CustomerSearch = std::function<std::vector<Customer>(const QString &query, int limit)>;

enum class CustomerStanding { upToDate, owing, overLimit };

// A balance under one cent is up to date; above the credit limit it is over the limit.
CustomerStanding standingOf(const Customer &customer);

// The decisions of the customer picker: the list for the text typed so far, and what Enter does.
class CustomerPickerLogic final
{
public:
    static constexpr int resultLimit = 30;

    CustomerPickerLogic(CustomerSearch search, std::optional<QString> currentId);

    // Read again on every keystroke: no delay, the limit keeps each read small.
    void setQuery(const QString &text);
    const QString &query() const { return _query; }
    const std::vector<Customer> &results() const { return _results; }
    bool isCurrent(const Customer &customer) const { return _currentId && customer.id == *_currentId; }
    bool hasCurrent() const { return _currentId.has_value(); }

    // The empty list's title and line.
    QString emptyTitle() const;
    std::optional<QString> emptyText() const;

    struct Submit
    {
        std::optional<Customer> choose;
        // Run the quick add with this name.
        std::optional<QString> addNamed;
    };
    // Enter: the first result, else a quick add of the typed name, else nothing.
    Submit submit();

private:
    CustomerSearch _search;
    std::optional<QString> _currentId;
    QString _query;
    std::vector<Customer> _results;
};
