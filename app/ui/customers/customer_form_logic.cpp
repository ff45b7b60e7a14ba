/*
 * Turns a customer into editable texts and the texts back into a draft. The constructor fills the
 * fields once, from the customer being edited or from an initial name. draft() reads the fields as
 * they stand, then either returns a draft or leaves a message in _error. Limits are kept in cents
 * and edited in pesos.
 */
#include "ui/customers/customer_form_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"

#include <utility>

std::optional<qint64> creditLimitCents(const QString &typed)
{
    // The same reading as every money field: "7,25" is a decimal comma, "1,000" a thousands one.
    const TypedNumber number = readTypedNumber(typed);
    if (!number.error.isEmpty()) {
        return std::nullopt;
    }
    if (!number.value) {
        return 0;
    }
    if (*number.value < 0) {
        return std::nullopt;
    }
    return centsFromPesos(*number.value);
}

CustomerFormLogic::CustomerFormLogic(std::optional<Customer> customer, std::optional<QString> initialName)
    : _customer(std::move(customer))
{
    if (!_customer) {
        givenNames = std::move(initialName).value_or(QString());
        return;
    }
    givenNames = _customer->givenNamesOrName();
    surnames = _customer->surnamesOrEmpty();
    phone = _customer->phone.value_or(QString());
    // Two decimals and no thousands separator: 125050 cents is shown as "1250.50".
    limit = QString::number(double(_customer->creditLimit) / 100.0, 'f', 2);
    taxId = _customer->taxId.value_or(QString());
}

std::optional<CustomerDraft> CustomerFormLogic::draft()
{
    const QString given = givenNames.trimmed();
    // Checked first, so when the limit is wrong too, only this message shows.
    if (given.isEmpty()) {
        _error = QStringLiteral("Faltan los nombres");
        return std::nullopt;
    }
    const std::optional<qint64> cents = creditLimitCents(limit);
    if (!cents) {
        _error = QStringLiteral("El límite de crédito no es válido");
        return std::nullopt;
    }
    _error.reset();
    // The id is present only when editing.
    return CustomerDraft{.id = _customer ? std::optional(_customer->id) : std::nullopt,
                         .givenNames = given,
                         .surnames = surnames,
                         .phone = phone,
                         .taxId = taxId,
                         .creditLimit = *cents};
}
