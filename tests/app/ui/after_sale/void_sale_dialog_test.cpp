/*
 * Checks the dialog that cancels a whole sale, and the summary of what the cancellation gives
 * back. voidSaleSummary() is called directly with tables of sales, while the dialog tests go
 * through open(), fill in the reason and any authorisation, and wait for a VoidSaleRequest. An
 * empty optional means the user went back. The request names whoever authorised the void: the
 * cashier who has the right, or the person whose PIN was accepted.
 */
#include "ui/after_sale/void_sale_dialog.h"

#include "after_sale_fixture.h"

#include <map>

namespace {

class Voids : public AfterSaleTest
{
protected:
    // Restocking is on unless a test says otherwise. The task comes back pending with the dialog
    // open, so each test must confirm or leave the dialog before waiting for it.
    QCoro::Task<std::optional<VoidSaleRequest>> open(SaleRecord record, SaleAuthorization authorization,
                                                     bool restock = true)
    {
        openWindow();
        QCoro::Task<std::optional<VoidSaleRequest>> task = VoidSaleDialog::show(
            _window.get(), {std::move(record), std::move(authorization), restock}, currencies);
        settle();
        return task;
    }
};

} // namespace

TEST_F(Voids, summarisesWhatTheCancellationGivesBack)
{
    SaleRecord credit = sale({line("p1", "Jamón", 0.75, 20000)});
    credit.creditPortion = 5000;
    credit.customerName = QStringLiteral("Rosa");
    struct Row
    {
        const char *name;
        SaleRecord record;
        bool restock;
        // An empty string in this column or the next stands for a line that is absent, because the
        // check turns a missing optional into an empty string.
        const char *credit;
        const char *stock;
    };
    // Without a unit lookup quantities are bare numbers: 0.75 reads "0.750" and three pieces read
    // "3". "producto" turns plural with the number of lines. The credit line names only the credit
    // part of the sale, $50.00 of $150.00.
    const Row rows[] = {
        {"one weighed line on credit", credit, true,
         "Ticket fiado: se descuentan $50.00 MXN del saldo de Rosa.",
         "Regresan al inventario 0.750 de 1 producto."},
        {"no inventory, no stock line", credit, false,
         "Ticket fiado: se descuentan $50.00 MXN del saldo de Rosa.", ""},
        {"three pieces, no credit",
         sale({line("a", "A", 1, 100), line("b", "B", 1, 100), line("c", "C", 1, 100)}), true, "",
         "Regresan al inventario 3 de 3 productos."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const VoidSaleSummary summary = voidSaleSummary(row.record, row.restock, currencies);
        // The returned amount is the full total in every row, whether or not part of the sale was
        // on credit.
        EXPECT_EQ(summary.returned, row.record.total);
        EXPECT_EQ(summary.creditLine.value_or(QString()), QString::fromUtf8(row.credit));
        EXPECT_EQ(summary.stockLine.value_or(QString()), QString::fromUtf8(row.stock));
    }
    SaleRecord unnamed = credit;
    // Without a customer name the sentence falls back to "el cliente".
    unnamed.customerName.reset();
    EXPECT_EQ(voidSaleSummary(unnamed, false, currencies).creditLine,
              QStringLiteral("Ticket fiado: se descuentan $50.00 MXN del saldo de el cliente."));
}

// What goes back to the shelf reads in the unit each product is sold by: a weight is never a bare
// number, and kilos and pieces are never added together.
TEST_F(Voids, theStockLineSaysWeighedQuantitiesInTheirUnit)
{
    const std::map<QString, QString> units{{QStringLiteral("queso"), QStringLiteral("kg")},
                                           {QStringLiteral("jamon"), QStringLiteral("kg")},
                                           {QStringLiteral("leche"), QStringLiteral("liter")},
                                           {QStringLiteral("pan"), QStringLiteral("unit")}};
    // The lambda holds units by reference, so the map must live as long as the lookup is used. A
    // product that is not in the map gives nullopt instead of an assumed unit.
    const ProductUnitOf unitOf = [&units](const QString &productId) -> std::optional<QString> {
        const auto found = units.find(productId);
        return found == units.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    struct Row
    {
        const char *name;
        SaleRecord record;
        const char *stock;
    };
    // Quantities are added up per unit, while the product count covers all lines: 0.5 and 0.25 kg
    // become "0.750 kg de 2 productos". The word "piezas" appears only beside other units; pieces
    // alone keep the bare number.
    const Row rows[] = {
        {"one weighed line", sale({line("queso", "Queso", 0.2, 18000)}),
         "Regresan al inventario 0.200 kg de 1 producto."},
        {"two weighed lines add up",
         sale({line("queso", "Queso", 0.5, 18000), line("jamon", "Jamón", 0.25, 20000)}),
         "Regresan al inventario 0.750 kg de 2 productos."},
        {"kilos, litres and pieces apart",
         sale({line("pan", "Pan", 2, 1000), line("queso", "Queso", 0.2, 18000),
               line("leche", "Leche", 1, 2800)}),
         "Regresan al inventario 2 piezas, 0.200 kg y 1.000 L de 3 productos."},
        {"pieces alone as before", sale({line("pan", "Pan", 3, 1000)}),
         "Regresan al inventario 3 de 1 producto."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(voidSaleSummary(row.record, true, currencies, unitOf).stockLine.value_or(QString()),
                  QString::fromUtf8(row.stock));
    }
}

TEST_F(Voids, anOwnerVoidsWithEnterInTheReasonOnce)
{
    QCoro::Task<std::optional<VoidSaleRequest>> task = open(sale({line("p1", "Pan", 2, 1000)}), owner());
    // The owner may void alone, so there is no PIN block and the request further down carries the
    // owner's own id.
    EXPECT_EQ(find(QStringLiteral("autoriza-pin")), nullptr) << "no authorisation block for an owner";
    EXPECT_EQ(textOf("void-returned"), QStringLiteral("$20.00 MXN"));
    // Enter confirms, but without a reason the dialog stays open and shows the error.
    press(Qt::Key_Return);
    EXPECT_EQ(textOf("void-error"), QStringLiteral("Escribe por qué se cancela"));
    // Spaces alone do not count as a reason, so the same error must come back.
    typeIn("void-reason", QStringLiteral("   "));
    press(Qt::Key_Return);
    EXPECT_EQ(textOf("void-error"), QStringLiteral("Escribe por qué se cancela"));
    click("motivo-4");
    EXPECT_EQ(textOf("void-error"), QString()) << "a quick reason clears the error";
    // The click on the quick reason may have moved the focus, and this test is about Enter pressed
    // in the reason field.
    field("void-reason")->setFocus();
    press(Qt::Key_Return);
    const std::optional<VoidSaleRequest> request = waitForTask(std::move(task));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->reason, QStringLiteral("Cobro duplicado"));
    EXPECT_EQ(request->authoriser.id, QStringLiteral("o1"));
}

TEST_F(Voids, aCashierWithoutThePermissionNeedsSomebodyElse)
{
    struct Row
    {
        const char *name;
        bool askNumber;
        const char *number;
        bool known;
        int calls;
        // Null marks the row in which the void goes through.
        const char *error;
    };
    // In the first row the callback would accept, yet it is never called: two digits are too short
    // for a number, so the dialog refuses by itself. The message speaks of number and PIN only
    // when both are asked for.
    const Row rows[] = {
        {"two digits are not asked about", true, "12", true, 0,
         "Ese número y PIN no pueden autorizar una cancelación"},
        {"an unknown PIN", false, "", false, 1, "Ese PIN no puede autorizar una cancelación"},
        {"an administrator's PIN", false, "", true, 1, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The count belongs to the fixture and has to start at zero for each row.
        authorizeCalls = 0;
        QCoro::Task<std::optional<VoidSaleRequest>> task =
            open(sale({line("p1", "Pan", 1, 1000)}),
                 withoutRights(row.askNumber, [&](std::optional<qint64>, const QString &) {
                     return row.known ? std::optional(someone("a9", "Marta")) : std::nullopt;
                 }));
        // Only the start is compared, since the rest of the sentence depends on whether a number
        // is asked for.
        EXPECT_TRUE(
            textOf("autoriza-aviso").startsWith(QStringLiteral("Beto no tiene permiso para cancelar. ")));
        typeIn("void-reason", QStringLiteral("error"));
        if (row.askNumber) {
            typeIn("autoriza-numero", QString::fromLatin1(row.number));
        }
        typeIn("autoriza-pin", QStringLiteral("1234"));
        click("void-confirm");
        picture(QStringLiteral("void-dialog-") + QString::number(&row - rows));
        EXPECT_EQ(authorizeCalls, row.calls);
        if (row.error != nullptr) {
            EXPECT_EQ(textOf("void-error"), QString::fromUtf8(row.error));
            // A refusal keeps the reason, so a second attempt needs only a new PIN.
            EXPECT_EQ(field("void-reason")->text(), QStringLiteral("error"));
            // Leaves through the button instead of Escape; the answer is an empty optional.
            click("void-back");
            EXPECT_FALSE(waitForTask(std::move(task)));
        } else {
            const std::optional<VoidSaleRequest> request = waitForTask(std::move(task));
            ASSERT_TRUE(request);
            // The request names the person who authorised, not Beto, who is at the register.
            EXPECT_EQ(request->authoriser.name, QStringLiteral("Marta"));
        }
    }
}
