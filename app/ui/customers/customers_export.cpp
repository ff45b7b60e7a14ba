/*
 * Builds two export documents, the customer list and one customer's statement, from data the
 * caller has already read. Each function gathers the subtitle pieces, declares the columns, fills
 * one row per record in the order received and wraps it all in a single table. Cells match columns
 * by position, so a column added, moved or removed needs the same change in the rows and, for the
 * statement, in the totals.
 */
#include "ui/customers/customers_export.h"

#include "domain/customers/customer_credit.h"
#include "l10n/money_format.h"
#include "ui/customers/customers_screen.h"

#include <QStringList>

ExportDocument customersExportDocument(const std::vector<Customer> &listed, CustomerFilter filter,
                                       const QString &search)
{
    QStringList about;
    if (filter == CustomerFilter::owing) {
        about.append(QStringLiteral("Con más saldo"));
    }
    // Trimmed first, so a search made only of spaces adds nothing to the subtitle.
    if (const QString text = search.trimmed(); !text.isEmpty()) {
        about.append(QStringLiteral("Búsqueda: «") + text + QStringLiteral("»"));
    }
    std::vector<ExportColumn> columns{{QStringLiteral("Nombres")},
                                      {QStringLiteral("Apellidos")},
                                      {QStringLiteral("Teléfono")},
                                      {QStringLiteral("RFC")},
                                      {QStringLiteral("Límite de crédito"), ExportColumnKind::money},
                                      {QStringLiteral("Saldo"), ExportColumnKind::money}};
    std::vector<ExportRow> rows;
    rows.reserve(listed.size());
    for (const Customer &customer : listed) {
        rows.push_back({customer.givenNamesOrName(), customer.surnamesOrEmpty(),
                        customer.phone.value_or(QString()), customer.taxId.value_or(QString()),
                        customer.creditLimit, customer.balance});
    }
    ExportTable::Extras extras;
    // With neither piece the subtitle is left unset instead of being set to an empty text.
    if (!about.isEmpty()) {
        extras.subtitle = about.join(QStringLiteral(" · "));
    }
    return ExportDocument::single(
        ExportTable(QStringLiteral("Clientes"), std::move(columns), std::move(rows), std::move(extras)));
}

ExportDocument statementExportDocument(const CustomerStatement &statement, const CurrencyCatalog &currencies)
{
    const Customer &customer = statement.customer;
    QStringList about;
    if (const QString phone = customer.phone.value_or(QString()); !phone.isEmpty()) {
        about.append(QStringLiteral("Tel. ") + phone);
    }
    // Added without a condition, so the statement has a subtitle even when the customer has no
    // phone.
    about.append(QStringLiteral("Límite de crédito ") + formatMoneyCode(customer.creditLimit, currencies));
    std::vector<ExportColumn> columns{{QStringLiteral("Fecha"), ExportColumnKind::dateTime},
                                      {QStringLiteral("Movimiento")},
                                      {QStringLiteral("Referencia")},
                                      {QStringLiteral("Cargo"), ExportColumnKind::money},
                                      {QStringLiteral("Abono"), ExportColumnKind::money}};
    std::vector<ExportRow> rows;
    rows.reserve(statement.movements.size());
    for (const CustomerMovement &movement : statement.movements) {
        const QString reference = movement.reference.value_or(QString());
        const bool charge = movement.kind == CustomerMovementKind::charge;
        // A kind that is neither charge nor payment falls through to "Devolución" and its amount
        // goes under "Abono". Each row fills one amount column and leaves the other cell empty: a
        // charge of 5000 has 5000 under "Cargo" and nothing under "Abono".
        const bool payment = movement.kind == CustomerMovementKind::payment;
        const QString what = charge    ? QStringLiteral("Venta a crédito")
                             : payment ? QStringLiteral("Abono")
                                       : QStringLiteral("Devolución");
        // A payment's reference holds its method's key.
        rows.push_back({movement.occurredAt.toDateTime().toLocalTime(), what,
                        payment ? creditPaymentMethodLabel(creditPaymentMethodFromKey(reference)) : reference,
                        charge ? ExportCell(movement.amount) : ExportCell(),
                        charge ? ExportCell() : ExportCell(movement.amount)});
    }
    ExportTable::Extras extras;
    extras.subtitle = about.join(QStringLiteral(" · "));
    // Refunds lower the balance but are in neither total.
    extras.totals = ExportRow{QStringLiteral("Totales"), QString(), QString(), statement.totalCharged,
                              statement.totalPaid};
    extras.fileName = QStringLiteral("estado-de-cuenta-") + customer.name;
    // The balance needs its own note because the totals may not add up to it: 1000 charged, 300
    // paid and 200 refunded leave 500, not the 700 the two totals suggest.
    extras.notes = {QStringLiteral("Saldo actual: ") + formatMoneyCode(customer.balance, currencies)};
    return ExportDocument::single(ExportTable(QStringLiteral("Estado de cuenta · ") + customer.name,
                                              std::move(columns), std::move(rows), std::move(extras)));
}
