/*
 * Builds the names shown for a customer from the optional name parts, with the stored name as the
 * fallback.
 */
#include "domain/customers/customer.h"

namespace {

bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

QString Customer::givenNamesOrName() const
{
    return hasText(givenNames) ? givenNames->trimmed() : name;
}

QString Customer::surnamesOrEmpty() const
{
    // Surnames count only beside given names: a stored name "Ana Ruiz" with surnames "Ruiz" but no
    // given names stays "Ana Ruiz".
    return hasText(givenNames) ? surnames.value_or(QString()).trimmed() : QString();
}

QString Customer::displayName() const
{
    return displayNameOf(givenNamesOrName(), surnamesOrEmpty());
}

QString Customer::toString() const
{
    return QStringLiteral("Customer(%1, %2, debe %3 de %4)").arg(id, name).arg(balance).arg(creditLimit);
}

QString Customer::displayNameOf(const QString &givenNames, const QString &surnames)
{
    const QString given = givenNames.trimmed();
    const QString family = surnames.trimmed();
    if (given.isEmpty() || family.isEmpty()) {
        // At most one part has text here, so the sum adds no stray blank.
        return given + family;
    }
    return given + QLatin1Char(' ') + family;
}
