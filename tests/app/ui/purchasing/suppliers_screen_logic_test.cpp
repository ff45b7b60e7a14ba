/*
 * Checks the text and filtering behind the suppliers list using plain values: no window, no
 * database, and "today" passed in as a date. Small builders make suppliers and visit schedules,
 * and tables of cases feed them to the search, the visit phrase and the movement line. The last
 * test builds the export document and reads its cells by position, so the order of the columns
 * matters there.
 */
#include "ui/purchasing/suppliers_screen_logic.h"

#include "domain/cash/currency_catalog.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace {

// The id is the lowercased name, accents included, so the tests can name expected suppliers by a
// readable id such as "panadería ángel".
Supplier namedSupplier(const char *name, std::optional<QString> contact = std::nullopt,
                       std::optional<QString> phone = std::nullopt)
{
    Supplier supplier;
    supplier.id = QString::fromUtf8(name).toLower();
    supplier.name = QString::fromUtf8(name);
    supplier.contact = std::move(contact);
    supplier.phone = std::move(phone);
    return supplier;
}

// Days count as in QDate: 1 is Monday and 7 is Sunday.
VisitSchedule weekly(std::set<int> weekdays)
{
    VisitSchedule schedule;
    schedule.weekdays = std::move(weekdays);
    return schedule;
}

// A visit falls on since and then on each multiple of days after it.
VisitSchedule everyFrom(int days, QDate since)
{
    VisitSchedule schedule;
    schedule.everyDays = days;
    schedule.since = since;
    return schedule;
}

} // namespace

TEST(SuppliersShown, matchesNameOrContactIgnoringCaseButNotAccentsAndThePhoneAsStored)
{
    const std::vector<Supplier> active{namedSupplier("Panadería Ángel", QStringLiteral("Rosa")),
                                       namedSupplier("Lala", std::nullopt, QStringLiteral("55 1234 0000")),
                                       namedSupplier("Bimbo", QStringLiteral("Don Beto"))};
    struct Row
    {
        const char *search;
        QStringList expected;
    };
    // An empty search keeps all suppliers in the order given. The text is trimmed before matching,
    // so "  55 " finds the phone "55 1234 0000", and "ÁNGEL" matches "Ángel" where "angel" does
    // not.
    const Row rows[] = {
        {"", {QStringLiteral("panadería ángel"), QStringLiteral("lala"), QStringLiteral("bimbo")}},
        {"  55 ", {QStringLiteral("lala")}},
        {"ÁNGEL", {QStringLiteral("panadería ángel")}},
        {"angel", {}},
        {"beto", {QStringLiteral("bimbo")}},
        {"1234 0000", {QStringLiteral("lala")}},
        {"zz", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.search);
        QStringList ids;
        for (const Supplier &supplier : suppliersShown(active, QString::fromUtf8(row.search))) {
            ids.append(supplier.id);
        }
        EXPECT_EQ(ids, row.expected);
    }
}

TEST(VisitPhrase, saysWhenTheSupplierComesNextFromToday)
{
    // Fixed dates keep the expected phrases from depending on the day the test is run.
    const QDate saturday(2025, 1, 4);
    const QDate monday(2025, 1, 6);
    struct Row
    {
        const char *name;
        VisitSchedule schedule;
        std::optional<QString> contact;
        QDate today;
        QString expected;
    };
    // With weekday lists the nearest day counts from today, today included: on a Monday, {3, 6}
    // gives Wednesday. With intervals, 15 days from 20 December lands on Saturday 4 January, so it
    // says today; counted from 1 January the next visit is the 16th, and the phrase falls back to
    // the interval. After a contact the phrase goes on in lower case.
    const Row rows[] = {
        {"monday seen on saturday", weekly({1}), std::nullopt, saturday, QStringLiteral("Surte el lunes")},
        {"monday seen on monday", weekly({1}), std::nullopt, monday, QStringLiteral("Surte hoy")},
        {"next listed day, not the first", weekly({1, 3}), std::nullopt, monday, QStringLiteral("Surte hoy")},
        {"wednesday after monday", weekly({3, 6}), std::nullopt, monday,
         QStringLiteral("Surte el miércoles")},
        {"sunday wraps the week", weekly({7}), std::nullopt, monday, QStringLiteral("Surte el domingo")},
        {"every fifteen days, not today", everyFrom(15, QDate(2025, 1, 1)), std::nullopt, saturday,
         QStringLiteral("Cada 15 días")},
        {"every fifteen days, today", everyFrom(15, QDate(2024, 12, 20)), std::nullopt, saturday,
         QStringLiteral("Surte hoy")},
        {"no schedule", VisitSchedule(), std::nullopt, saturday, QStringLiteral("Sin día fijo")},
        {"a contact comes first", weekly({1}), QStringLiteral("Rosa"), saturday,
         QStringLiteral("Rosa · surte el lunes")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Supplier supplier = namedSupplier("Lala", row.contact);
        supplier.schedule = row.schedule;
        EXPECT_EQ(visitPhrase(supplier, row.today), row.expected);
    }
}

TEST(MovementLine, writesDeliveriesWithWhatWasPaidAndPaymentsAsAMinus)
{
    // Must live as long as the lines are being written, since the day in each label depends on the
    // local zone.
    const LocalZone zone("America/Mexico_City");
    const CurrencyCatalog currencies;
    const Timestamp at = Timestamp::fromMicros(1741370645120000); // 2025-03-07 12:04 in Mexico City
    struct Row
    {
        const char *name;
        SupplierMovement movement;
        // Just the start of the label: after "pagado " comes an amount whose currency format is
        // not fixed here. The amount is likewise searched for its digits.
        QString label;
        QString amountTail;
    };
    const Row rows[] = {
        {"delivery unpaid",
         {SupplierMovementKind::delivery, at, 150000, 0, QStringLiteral("N-1")},
         QStringLiteral("Entrega 07/03/2025"),
         QStringLiteral("1,500.00")},
        {"delivery partly paid",
         {SupplierMovementKind::delivery, at, 150000, 50000, std::nullopt},
         QStringLiteral("Entrega 07/03/2025 · pagado "),
         QStringLiteral("1,500.00")},
        {"payment with its method",
         {SupplierMovementKind::payment, at, 2500, 2500, QStringLiteral("Transferencia")},
         QStringLiteral("Pago 07/03/2025 · Transferencia"),
         QStringLiteral("25.00")},
        {"payment without reference",
         {SupplierMovementKind::payment, at, 2500, 2500, std::nullopt},
         QStringLiteral("Pago 07/03/2025"),
         QStringLiteral("25.00")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const MovementLine line = movementLine(row.movement, currencies);
        EXPECT_TRUE(line.label.startsWith(row.label)) << line.label.toStdString();
        // Comparing the two booleans checks both ways: a payment must start with a minus and a
        // delivery must not.
        EXPECT_EQ(line.amount.startsWith(QLatin1Char('-')),
                  row.movement.kind == SupplierMovementKind::payment);
        EXPECT_TRUE(line.amount.contains(row.amountTail)) << line.amount.toStdString();
    }
    // The label of the partly paid delivery also has to carry the 50000 cents already paid.
    EXPECT_TRUE(movementLine(rows[1].movement, currencies).label.contains(QStringLiteral("500.00")));
}

TEST(SuppliersDocument, listsTheShownSuppliersWithEmptyCellsForWhatIsMissing)
{
    Supplier lala = namedSupplier("Lala", QStringLiteral("Rosa"));
    lala.email = QStringLiteral("pedidos@lala.mx");
    lala.balance = 2500;
    // The list is taken as already filtered: Bimbo does not match "la" and still gets its row. The
    // search is used for the subtitle, trimmed and in lower case.
    const ExportDocument document =
        suppliersDocument({lala, namedSupplier("Bimbo")}, QStringLiteral("  LA "));
    // Fatal, because front() below needs a table to exist; the same goes for the row count before
    // the cells are read.
    ASSERT_EQ(document.tables().size(), 1u);
    const ExportTable &table = document.tables().front();
    EXPECT_EQ(table.title(), QStringLiteral("Proveedores"));
    EXPECT_EQ(table.subtitle(), QStringLiteral("Búsqueda: «la»"));
    ASSERT_EQ(table.columns().size(), 6u);
    EXPECT_EQ(table.columns().back().kind, ExportColumnKind::money);
    ASSERT_EQ(table.rows().size(), 2u);
    // Cells are read by column: 1 is the contact, 3 the email and 5 the balance, which is the last
    // one and stays a number of cents instead of text.
    EXPECT_EQ(table.rows()[0][3], ExportCell(QStringLiteral("pedidos@lala.mx")));
    EXPECT_EQ(table.rows()[0][5], ExportCell(qint64(2500)));
    EXPECT_EQ(table.rows()[1][1], ExportCell()) << "no contact: an empty cell";
    // With no suppliers there is still one table, and with no search it has no subtitle.
    EXPECT_FALSE(suppliersDocument({}, QString()).tables().front().subtitle());
}
