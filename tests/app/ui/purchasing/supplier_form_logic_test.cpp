/*
 * Checks the supplier form without widgets, from the fields to the Supplier that submit() makes. A
 * test builds the logic from inputs with a fixed new id and a fixed date, sets the public fields
 * and submits. submit() checks every field, keeps one error per field and returns a supplier only
 * when there is none. Name suggestions and the list of supplied products are separate parts of the
 * same object, changed by their own calls.
 */
#include "ui/purchasing/supplier_form_logic.h"

#include <gtest/gtest.h>

namespace {

// Names are read as UTF-8 because some carry accents; read as Latin-1 they would be garbled and
// the accent tests would compare the wrong text.
Supplier storedSupplier(const char *id, const char *name)
{
    Supplier supplier;
    supplier.id = QString::fromLatin1(id);
    supplier.name = QString::fromUtf8(name);
    return supplier;
}

Product catalogProduct(const char *id, const char *code, const char *description)
{
    Product product;
    product.id = QString::fromLatin1(id);
    product.code = QString::fromLatin1(code);
    product.description = QString::fromUtf8(description);
    return product;
}

// A form for a new supplier, since no supplier is set; a test that edits one fills that field
// itself. The id and the date are fixed so that results can be compared exactly.
SupplierFormInputs newSupplierInputs()
{
    return SupplierFormInputs{
        .existingSuppliers = {storedSupplier("s1", "Bimbo"), storedSupplier("s2", "Lácteos Ñuñez")},
        .newId = [] { return QStringLiteral("nuevo"); },
        .today = QDate(2025, 3, 7)};
}

// Flattens the suggestions to text with their origin in front, so one comparison covers both the
// order and whether an entry is an existing supplier or comes from the directory.
QStringList suggestedNames(const SupplierFormLogic &logic)
{
    QStringList names;
    for (const SupplierNameSuggestion &suggestion : logic.nameSuggestions()) {
        names.append((suggestion.existing ? QStringLiteral("existing:") : QStringLiteral("known:"))
                     + suggestion.name);
    }
    return names;
}

} // namespace

TEST(SupplierFormLogic, suggestsExistingSuppliersBeforeTheDirectoryAndNothingWhenEditing)
{
    SupplierFormLogic logic(newSupplierInputs());
    logic.name = QStringLiteral("b");
    EXPECT_TRUE(logic.nameSuggestions().empty()) << "one letter suggests nothing";
    // The spaces, the capitals and the missing accent must all be ignored to reach "Lácteos
    // Ñuñez".
    logic.name = QStringLiteral(" LACTEOS ");
    const QStringList lacteos = suggestedNames(logic);
    ASSERT_FALSE(lacteos.isEmpty());
    EXPECT_EQ(lacteos.front(), QStringLiteral("existing:Lácteos Ñuñez")) << "accents and case ignored";
    logic.name = QStringLiteral("nunez");
    // value(0) gives an empty string on an empty list, so a missing suggestion fails the
    // comparison and does not read past the end.
    EXPECT_EQ(suggestedNames(logic).value(0), QStringLiteral("existing:Lácteos Ñuñez")) << "a later word";
    logic.name = QStringLiteral("BIMBO");
    EXPECT_EQ(suggestedNames(logic), QStringList{QStringLiteral("existing:Bimbo")})
        << "the full name of an existing supplier: no directory entries";

    SupplierFormInputs editing = newSupplierInputs();
    editing.supplier = storedSupplier("s1", "Bimbo");
    SupplierFormLogic edit(editing);
    // This would match an existing supplier in a new form; in an edit nothing is suggested.
    edit.name = QStringLiteral("Lácteos");
    EXPECT_TRUE(edit.nameSuggestions().empty());
}

TEST(SupplierFormLogic, aPickedDirectoryEntryPutsItsLegalNameAndTheSuggestionsGoUntilTheNameChanges)
{
    SupplierFormLogic logic(newSupplierInputs());
    const KnownSupplier known{.name = QStringLiteral("Sabritas"),
                              .legalName = QStringLiteral("Sabritas S. de R.L. de C.V."),
                              .category = QStringLiteral("Botanas"),
                              .aliases = {}};
    // Submitting a valid name first shows that the error below comes from the empty name and is
    // not there from the start.
    logic.name = QStringLiteral("sab");
    logic.submit();
    ASSERT_FALSE(logic.error(SupplierFormField::name));
    logic.name.clear();
    logic.submit();
    ASSERT_TRUE(logic.error(SupplierFormField::name));
    logic.applyKnown(known);
    EXPECT_EQ(logic.name, QStringLiteral("Sabritas S. de R.L. de C.V."));
    EXPECT_FALSE(logic.error(SupplierFormField::name)) << "picking a name clears its error";
    // The field now holds exactly the picked name, and that alone keeps the suggestions away; no
    // further call is needed to bring them back.
    EXPECT_TRUE(logic.nameSuggestions().empty());
    logic.name = QStringLiteral("Sabritas S. de R.L. de C.V. Norte");
    // Only compares whether both are empty, so the test holds whatever the directory contains.
    EXPECT_EQ(logic.nameSuggestions().empty(), suggestKnownSuppliers(logic.name, {}).empty())
        << "a changed name is suggested for again";
}

TEST(SupplierFormLogic, checksNameEMailAndEveryNDaysAndFocusesTheFirstInError)
{
    struct Row
    {
        const char *name;
        QString supplierName, email, every;
        SupplierScheduleMode mode;
        std::optional<SupplierFormField> firstError;
    };
    // Errors rank name, e-mail, days. Two rows break two fields at once to show this: "name before
    // e-mail" has neither a name nor a valid address, and "e-mail before days" has a space in the
    // address and no number of days.
    const Row rows[] = {
        {"all fine", QStringLiteral("Bimbo"), QString(), QString(), SupplierScheduleMode::weekdays,
         std::nullopt},
        {"no name", QStringLiteral("  "), QString(), QString(), SupplierScheduleMode::weekdays,
         SupplierFormField::name},
        {"no dot after the at sign", QStringLiteral("Bimbo"), QStringLiteral("pedidos@bimbo"), QString(),
         SupplierScheduleMode::none, SupplierFormField::email},
        {"name before e-mail", QString(), QStringLiteral("x@"), QString(), SupplierScheduleMode::none,
         SupplierFormField::name},
        {"zero days", QStringLiteral("Bimbo"), QString(), QStringLiteral("0"),
         SupplierScheduleMode::everyDays, SupplierFormField::everyDays},
        {"negative days", QStringLiteral("Bimbo"), QString(), QStringLiteral("-3"),
         SupplierScheduleMode::everyDays, SupplierFormField::everyDays},
        {"letters", QStringLiteral("Bimbo"), QString(), QStringLiteral("x"), SupplierScheduleMode::everyDays,
         SupplierFormField::everyDays},
        {"empty days", QStringLiteral("Bimbo"), QString(), QString(), SupplierScheduleMode::everyDays,
         SupplierFormField::everyDays},
        {"days ignored in another mode", QStringLiteral("Bimbo"), QString(), QStringLiteral("x"),
         SupplierScheduleMode::weekdays, std::nullopt},
        {"e-mail before days", QStringLiteral("Bimbo"), QStringLiteral("a b@c.d"), QString(),
         SupplierScheduleMode::everyDays, SupplierFormField::email},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SupplierFormLogic logic(newSupplierInputs());
        logic.name = row.supplierName;
        logic.email = row.email;
        logic.everyDays = row.every;
        logic.mode = row.mode;
        const std::optional<Supplier> made = logic.submit();
        EXPECT_EQ(logic.firstError(), row.firstError);
        // A supplier comes back exactly when no field is in error.
        EXPECT_EQ(made.has_value(), !row.firstError.has_value());
    }
    // Three fields are wrong at once and one submit() marks them all, not just the first, so the
    // user sees everything there is to correct.
    SupplierFormLogic messages(newSupplierInputs());
    messages.email = QStringLiteral("x@y");
    messages.mode = SupplierScheduleMode::everyDays;
    messages.submit();
    EXPECT_EQ(messages.error(SupplierFormField::name), QStringLiteral("El proveedor necesita un nombre"));
    EXPECT_EQ(messages.error(SupplierFormField::email), QStringLiteral("El correo no parece válido"));
    EXPECT_EQ(messages.error(SupplierFormField::everyDays), QStringLiteral("Captura cada cuántos días pasa"));
}

TEST(SupplierFormLogic, makesTheSupplierWithTrimmedTextsAndTheChosenSchedule)
{
    SupplierFormLogic fresh(newSupplierInputs());
    fresh.name = QStringLiteral("  Bimbo  ");
    fresh.contact = QStringLiteral(" Rosa ");
    fresh.phone = QStringLiteral("  ");
    fresh.email = QStringLiteral(" pedidos@bimbo.mx ");
    // A weekday is chosen before the mode changes to every N days. It must not reach the supplier,
    // which is why the expected schedule has no weekdays.
    fresh.toggleWeekday(3);
    fresh.mode = SupplierScheduleMode::everyDays;
    fresh.everyDays = QStringLiteral(" 15 ");
    const std::optional<Supplier> made = fresh.submit();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, QStringLiteral("nuevo"));
    EXPECT_EQ(made->name, QStringLiteral("Bimbo"));
    EXPECT_EQ(made->contact, QStringLiteral("Rosa"));
    // A field of blanks becomes no value, not an empty text.
    EXPECT_EQ(made->phone, std::nullopt);
    EXPECT_EQ(made->email, QStringLiteral("pedidos@bimbo.mx"));
    EXPECT_EQ(made->schedule, (VisitSchedule{.weekdays = {}, .everyDays = 15, .since = QDate(2025, 3, 7)}))
        << "only the chosen mode's data, from today";
    EXPECT_TRUE(made->active);

    Supplier stored = storedSupplier("s9", "Gamesa");
    // An old start date and an inactive supplier, so that a save which used today's date or the
    // default state would show.
    stored.schedule = {.weekdays = {}, .everyDays = 10, .since = QDate(2024, 1, 1)};
    stored.active = false;
    SupplierFormInputs editing = newSupplierInputs();
    editing.supplier = stored;
    editing.initialProductIds = {QStringLiteral("ignored")};
    SupplierFormLogic edit(editing);
    EXPECT_EQ(edit.mode, SupplierScheduleMode::everyDays);
    EXPECT_EQ(edit.everyDays, QStringLiteral("10"));
    EXPECT_TRUE(edit.productIds().isEmpty()) << "the preset products are for a new supplier only";
    // Changing the period from 10 to 15 days must not move its start, or the coming visits would
    // be counted from another day.
    edit.everyDays = QStringLiteral("15");
    const std::optional<Supplier> edited = edit.submit();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, QStringLiteral("s9"));
    EXPECT_EQ(edited->schedule.since, QDate(2024, 1, 1)) << "an edited period keeps its start";
    EXPECT_FALSE(edited->active);

    // Weekdays mode without a chosen day passes, while an empty number in the every N days mode is
    // an error.
    SupplierFormLogic none(newSupplierInputs());
    none.name = QStringLiteral("Sin días");
    none.mode = SupplierScheduleMode::weekdays;
    EXPECT_TRUE(none.submit()->schedule.weekdays.empty()) << "no day chosen is no error";
}

TEST(SupplierFormLogic, enterAddsTheOnlyUnsuppliedResultOrTheOneWhoseCodeWasTyped)
{
    // The code of cola is the beginning of the other two codes, so only an exact comparison picks
    // it out when 750 is typed.
    const Product cola = catalogProduct("p1", "750", "Refresco de cola");
    const Product lemon = catalogProduct("p2", "7501", "Refresco de limón");
    const Product water = catalogProduct("p3", "7502", "Agua");
    struct Row
    {
        const char *name;
        QString typed;
        std::vector<Product> results;
        QStringList supplied;
        QStringList expected;
    };
    // The expected list holds the products already supplied followed by the one that was added. In
    // "one left unsupplied" two results are found, but p1 is supplied already, so lemon is the
    // only candidate and p2 is appended.
    const Row rows[] = {
        {"one result", QStringLiteral("agua"), {water}, {}, {QStringLiteral("p3")}},
        {"several, the first has the code",
         QStringLiteral(" 750 "),
         {cola, lemon},
         {},
         {QStringLiteral("p1")}},
        {"several, no such code", QStringLiteral("refresco"), {cola, lemon}, {}, {}},
        {"one left unsupplied",
         QStringLiteral("refresco"),
         {cola, lemon},
         {QStringLiteral("p1")},
         {QStringLiteral("p1"), QStringLiteral("p2")}},
        {"all supplied", QStringLiteral("agua"), {water}, {QStringLiteral("p3")}, {QStringLiteral("p3")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SupplierFormInputs inputs = newSupplierInputs();
        inputs.initialProductIds = row.supplied;
        // The search gives the row's results whatever is typed, so only the choice among them is
        // under test. The lambda keeps its own copy of the results.
        inputs.searchProducts = [results = row.results](const QString &) { return results; };
        SupplierFormLogic logic(inputs);
        logic.setSearch(row.typed);
        const bool added = logic.addFromSearch();
        EXPECT_EQ(logic.productIds(), row.expected);
        // A longer list than at the start means that something was added, so the expected return
        // value needs no column of its own.
        EXPECT_EQ(added, row.expected.size() > row.supplied.size());
        EXPECT_EQ(logic.search().isEmpty(), added) << "adding clears the search";
    }
}

TEST(SupplierFormLogic, addsWithoutRepeatingAndRemovesOneOrAll)
{
    SupplierFormInputs inputs = newSupplierInputs();
    // The repeated p1 is dropped and the first place kept. An id whose product is not given, as
    // "gone", stays in the list and can still be removed.
    inputs.initialProductIds = {QStringLiteral("p1"), QStringLiteral("p1"), QStringLiteral("gone")};
    SupplierFormLogic logic(inputs);
    EXPECT_EQ(logic.productIds(), (QStringList{QStringLiteral("p1"), QStringLiteral("gone")}));
    // p1 is already there and keeps its place; only p2 is appended, although it comes first in the
    // call.
    logic.add({catalogProduct("p2", "2", "Pan"), catalogProduct("p1", "1", "Leche")});
    EXPECT_EQ(logic.productIds(),
              (QStringList{QStringLiteral("p1"), QStringLiteral("gone"), QStringLiteral("p2")}));
    logic.remove(QStringLiteral("gone"));
    EXPECT_EQ(logic.productIds(), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    logic.removeAll();
    EXPECT_TRUE(logic.productIds().isEmpty());
    logic.setSearch(QStringLiteral("   "));
    EXPECT_TRUE(logic.results().empty()) << "a blank search asks nothing";
}
