/*
 * Checks the table documents built for exporting customers and a customer's statement, without
 * writing a file. Customers and movements are made by hand, turned into a document, and its title,
 * subtitle, rows, totals and notes are read back. Cells hold variants, so texts are read through
 * textAt() while amounts are compared as whole cells, which also checks their type.
 */
#include "ui/customers/customers_export.h"

#include "domain/cash/currency_catalog.h"
#include "ui/customers/customers_screen.h"

#include <gtest/gtest.h>

namespace {

// The name parts are optional so that a customer known just by a full name can be built as well.
Customer customerNamed(const char *name, std::optional<QString> given, std::optional<QString> surnames)
{
    Customer customer;
    customer.id = QStringLiteral("c-1");
    customer.name = QString::fromUtf8(name);
    customer.givenNames = std::move(given);
    customer.surnames = std::move(surnames);
    return customer;
}

// Returns a marker text when the cell holds another type, so a mismatch shows up in the
// comparison. A column past the end of the row still throws from at().
QString textAt(const ExportRow &row, std::size_t column)
{
    const auto *text = std::get_if<QString>(&row.at(column));
    return text != nullptr ? *text : QStringLiteral("<not a text>");
}

} // namespace

TEST(CustomersExport, splitsNamesAsTheFormKeepsThemAndNamesTheFilterAndSearch)
{
    // Three ways a name can be kept: both parts with spaces to trim, no given names, and given
    // names that are blank. In the last two the full name fills the first column and the surnames
    // column stays empty, so "Lara" is not repeated beside "Beto Lara".
    const std::vector<Customer> listed{
        customerNamed("Rosa Díaz", QStringLiteral(" Rosa "), QStringLiteral(" Díaz ")),
        customerNamed("Beto Lara", std::nullopt, QStringLiteral("Lara")),
        customerNamed("Eva", QStringLiteral("   "), std::nullopt)};
    const ExportTable table =
        customersExportDocument(listed, CustomerFilter::all, QString()).tables().front();
    struct Expected
    {
        const char *given, *surnames;
    };
    const Expected expected[] = {{"Rosa", "Díaz"}, {"Beto Lara", ""}, {"Eva", ""}};
    ASSERT_EQ(table.rows().size(), 3u);
    for (std::size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(textAt(table.rows()[row], 0), QString::fromUtf8(expected[row].given));
        EXPECT_EQ(textAt(table.rows()[row], 1), QString::fromUtf8(expected[row].surnames));
    }
    EXPECT_FALSE(table.subtitle());

    struct Case
    {
        CustomerFilter filter;
        const char *search, *subtitle;
    };
    // The overdue filter adds no words of its own, so just the trimmed search is named. When both
    // parts exist, they are joined with a middle dot.
    const Case cases[] = {{CustomerFilter::owing, "", "Con más saldo"},
                          {CustomerFilter::overdue, "  ana ", "Búsqueda: «ana»"},
                          {CustomerFilter::owing, "55", "Con más saldo · Búsqueda: «55»"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtitle);
        const ExportDocument document = customersExportDocument({}, c.filter, QString::fromUtf8(c.search));
        EXPECT_EQ(document.subtitle(), std::optional<QString>(QString::fromUtf8(c.subtitle)));
    }
}

TEST(StatementExport, putsRefundsUnderPaymentsButKeepsThemOutOfTheTotals)
{
    CustomerStatement statement;
    statement.customer = customerNamed("Rosa Díaz", std::nullopt, std::nullopt);
    statement.customer.creditLimit = 100000;
    statement.customer.balance = 2000;
    const Timestamp at = Timestamp::parseIso(QStringLiteral("2026-03-02T18:30:00.000000Z"));
    statement.movements = {{CustomerMovementKind::refund, at, 1000, QStringLiteral("A-2")},
                           {CustomerMovementKind::payment, at, 3000, QStringLiteral("transfer")},
                           {CustomerMovementKind::charge, at, 6000, QStringLiteral("A-2")}};
    // The payment total leaves out the refund of 1000, though the balance takes it in: 6000 - 3000
    // - 1000 = 2000.
    statement.totalCharged = 6000;
    statement.totalPaid = 3000;
    const ExportDocument document = statementExportDocument(statement, CurrencyCatalog());
    const ExportTable &table = document.tables().front();

    EXPECT_EQ(document.title(), QStringLiteral("Estado de cuenta · Rosa Díaz"));
    EXPECT_EQ(document.fileName(), std::optional<QString>(QStringLiteral("estado-de-cuenta-Rosa Díaz")));
    EXPECT_EQ(document.subtitle(), std::optional<QString>(QStringLiteral("Límite de crédito $1,000.00 MXN")))
        << "no phone, no «Tel.»";
    struct Row
    {
        const char *movement, *reference;
        ExportCell charged, paid;
    };
    // An empty cell marks the side a movement does not touch. The refund sits in the paid column,
    // and a payment's method is shown in words.
    const Row rows[] = {{"Devolución", "A-2", ExportCell(), ExportCell(qint64{1000})},
                        {"Abono", "Transferencia", ExportCell(), ExportCell(qint64{3000})},
                        {"Venta a crédito", "A-2", ExportCell(qint64{6000}), ExportCell()}};
    ASSERT_EQ(table.rows().size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(rows[index].movement);
        const ExportRow &row = table.rows()[index];
        // The movement is stored in UTC but exported in local time, so the expectation is
        // converted too.
        EXPECT_EQ(std::get<QDateTime>(row[0]), at.toDateTime().toLocalTime());
        EXPECT_EQ(textAt(row, 1), QString::fromUtf8(rows[index].movement));
        EXPECT_EQ(textAt(row, 2), QString::fromUtf8(rows[index].reference));
        EXPECT_EQ(row[3], rows[index].charged);
        EXPECT_EQ(row[4], rows[index].paid);
    }
    ASSERT_TRUE(table.totals());
    EXPECT_EQ(table.totals()->at(3), ExportCell(qint64{6000}));
    EXPECT_EQ(table.totals()->at(4), ExportCell(qint64{3000}));
    EXPECT_EQ(table.notes(), QStringList{QStringLiteral("Saldo actual: $20.00 MXN")});
}
