/*
 * Holds the text typed in the customer picker, the customers found for it and the decision Enter
 * leads to. Construction runs an empty query, so a list is ready before the first keystroke;
 * submit() reuses setQuery() before it decides.
 */
#include "ui/sale/dialogs/customer_picker_logic.h"

CustomerStanding standingOf(const Customer &customer)
{
    if (customer.balance < 1) {
        return CustomerStanding::upToDate;
    }
    // A balance equal to the limit still counts as owing: with a limit of 500, 500 is owing and
    // 501 is over.
    return customer.balance > customer.creditLimit ? CustomerStanding::overLimit : CustomerStanding::owing;
}

CustomerPickerLogic::CustomerPickerLogic(CustomerSearch search, std::optional<QString> currentId)
    : _search(std::move(search))
    , _currentId(std::move(currentId))
{
    setQuery(QString());
}

void CustomerPickerLogic::setQuery(const QString &text)
{
    _query = text;
    _results = _search ? _search(text.trimmed(), resultLimit) : std::vector<Customer>{};
}

QString CustomerPickerLogic::emptyTitle() const
{
    const QString trimmed = _query.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Escribe el nombre o el teléfono del cliente");
    }
    return QStringLiteral("Ningún cliente con \"%1\"").arg(trimmed);
}

std::optional<QString> CustomerPickerLogic::emptyText() const
{
    if (_query.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("Enter lo da de alta con ese nombre");
}

CustomerPickerLogic::Submit CustomerPickerLogic::submit()
{
    // Searches again so that Enter acts on the customers as they are now, not on the list from the
    // last keystroke.
    setQuery(_query);
    if (!_results.empty()) {
        return {.choose = _results.front(), .addNamed = std::nullopt};
    }
    const QString trimmed = _query.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    return {.choose = std::nullopt, .addNamed = trimmed};
}
