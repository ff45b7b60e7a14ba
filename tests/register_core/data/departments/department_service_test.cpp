/*
 * Drives the department service, its repository and the catalogue helpers against a SQLite test
 * database. The fixture builds the service with two callbacks, one that records an event and one
 * that stores a changed product, so a test can compare the returned value with the rows left
 * behind. Products are planted by raw SQL, the service is called, and the outcome is read through
 * the repository or a scalar query. A second fixture hands pulled events straight to the
 * repository, without the service between them.
 */
#include "data/departments/department_service.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/departments/department_catalog.h"
#include "data/departments/department_repository.h"
#include "domain/base/errors.h"
#include "support/pulled_event.h"
#include "support/test_register_database.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The tests share one rule: names that differ just in case, accents or outer blanks are the same
// department, whether the name has a row in departments or appears solely as text on a product.
class Departments : public ::testing::Test
{
protected:
    // The body runs after the member initialisers, so the repository and service already exist
    // here, but before the test body, which can therefore count on the catalogue being in place.
    Departments() { ensureDepartmentCatalog(registerDb.db(), registerDb.clock, registerDb.ids); }

    // Writes the department text exactly as given, without trimming or folding. That is what lets
    // tests plant spellings such as "LACTEOS" or "Lácteos " which the service has to recognise.
    void addProduct(const char *id, const std::optional<QString> &department, bool active = true)
    {
        SQLite::Statement insert(
            registerDb.db(),
            "INSERT INTO products (id, code, description, normalized_description, price, cost,"
            " updated_at, department, active) VALUES (?, ?, 'x', 'x', 100, 50, ?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, id);
        insert.bind(3, registerDb.clock.now().toIso().toStdString());
        if (department) {
            insert.bind(4, department->toStdString());
        } else {
            // Binding an index without a value stores NULL, so a missing department stays distinct
            // from an empty text.
            insert.bind(4);
        }
        insert.bind(5, active ? 1 : 0);
        insert.exec();
    }

    // The product must exist. A NULL column comes back as nullopt and an empty text as an empty
    // string, so a test can tell a cleared department from a blank one.
    std::optional<QString> departmentOf(const char *id)
    {
        SQLite::Statement query(registerDb.db(), "SELECT department FROM products WHERE id = ?");
        query.bind(1, id);
        query.executeStep();
        return query.getColumn(0).isNull()
                   ? std::nullopt
                   : std::optional(QString::fromStdString(query.getColumn(0).getString()));
    }

    // Stands in for the product form: writes the department and remembers who was saved.
    void saveProduct(const Product &product)
    {
        // Noted before the update, so an empty list proves that the service did not even try to
        // save a product.
        saved.append(product.id);
        SQLite::Statement update(registerDb.db(), "UPDATE products SET department = ? WHERE id = ?");
        if (product.department) {
            update.bind(1, product.department->toStdString());
        } else {
            // A product without a department gets NULL, which departmentOf then reports as
            // nullopt.
            update.bind(1);
        }
        update.bind(2, product.id.toStdString());
        update.exec();
    }

    // Returns the message meant for the user, or an empty string when the action succeeds, so a
    // table row with an empty failure expects success. Exceptions of other types pass through and
    // fail the test.
    QString failureOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const DepartmentException &error) {
            return error.userMessage();
        }
        return {};
    }

    // Declared before the members that hold its connection, clock or ids: members are built in
    // this order and destroyed in reverse, so the database outlives its users.
    TestRegisterDatabase registerDb;
    DepartmentRepository departments{registerDb.db()};
    CatalogSqlite catalog{registerDb.db()};
    QStringList saved;
    // The initialiser refers to departments, catalog and registerDb, so it has to stay below them.
    // The product callback ignores its second argument, since these tests look just at the
    // department.
    DepartmentService service = departmentServiceFor(
        departments, catalog,
        [this](EventType type, const Json &payload, const EventProjection &project) {
            // Moves the clock before recording, so two events from consecutive service calls never
            // carry the same time.
            registerDb.clock.advanceSeconds(1);
            return registerDb.record(type, payload, project);
        },
        [this](const Product &product, const std::optional<Json> &) { saveProduct(product); },
        registerDb.ids);
};

// The second name is taken although no department row exists for it: a product's text is enough to
// block a creation.
TEST_F(Departments, refusesANameThatFoldsToAnExistingOne)
{
    service.create(QStringLiteral("Lácteos"), std::nullopt);
    addProduct("p1", QStringLiteral("ABARROTES"));

    // The message quotes the name that was typed, not the existing "Lácteos".
    EXPECT_EQ(failureOf([&] { service.create(QStringLiteral("lacteos"), 20); }),
              QStringLiteral("Ya existe el departamento «lacteos»."));
    // Here the quoted name has lost its outer blanks, so cleaning happens before the message is
    // built.
    EXPECT_EQ(failureOf([&] { service.create(QStringLiteral("  abarrotes "), std::nullopt); }),
              QStringLiteral("Ya existe el departamento «abarrotes»."));
    // The one row is "Lácteos": neither refusal wrote anything, and the product's "ABARROTES" did
    // not become a row.
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM departments"), 1);
}

TEST_F(Departments, cleansNamesAndChecksMargins)
{
    // An empty failure means that the creation must succeed.
    struct Row
    {
        const char *name;
        QString department;
        std::optional<qint64> margin;
        QString failure;
    };
    // Each limit is tried on both sides: 80 letters pass and 81 do not, margins 0 and 1000 pass
    // while -1 and 1001 do not. All the names differ, so no row can fail as a duplicate of an
    // earlier one.
    const Row rows[] = {
        {"80 characters", QString(80, QLatin1Char('a')), std::nullopt, {}},
        {"81 characters", QString(81, QLatin1Char('b')), std::nullopt,
         QStringLiteral("El nombre es demasiado largo (máximo 80 letras).")},
        {"blanks", QStringLiteral("   "), std::nullopt,
         QStringLiteral("Escribe el nombre del departamento.")},
        {"margin 0", QStringLiteral("Cero"), 0, {}},
        {"margin 1000", QStringLiteral("Mil"), 1000, {}},
        {"margin -1", QStringLiteral("Negativo"), -1, QStringLiteral("La ganancia va de 0 % a 1000 %.")},
        {"margin 1001", QStringLiteral("Demasiado"), 1001, QStringLiteral("La ganancia va de 0 % a 1000 %.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureOf([&] { service.create(row.department, row.margin); }), row.failure);
    }
    // Inner runs of blanks, the tab included, shrink to one space and the outer ones go, which
    // leaves "Frutas y verduras".
    const Department spaced = service.create(QStringLiteral("  Frutas   y \t verduras "), std::nullopt);
    EXPECT_EQ(spaced.name, QStringLiteral("Frutas y verduras"));
    // The returned department must equal the stored one in full, not just by name.
    EXPECT_EQ(departments.findByName(QStringLiteral("frutas y verduras")), spaced);
}

// The old and new names fold to the same key, so the duplicate check must not count the department
// being renamed as a conflict with itself.
TEST_F(Departments, renameByCaseKeepsIdAndMarginAndMovesProducts)
{
    const Department created = service.create(QStringLiteral("lacteos"), 25);
    addProduct("p1", QStringLiteral("lacteos"));
    addProduct("p2", QStringLiteral("LACTEOS"));
    addProduct("p3", QStringLiteral("Otros"));

    // Two products move: p1 with the exact text and p2 through folding. p3 belongs to another
    // department and is not counted.
    EXPECT_EQ(service.rename(QStringLiteral("lacteos"), QStringLiteral("Lácteos")), 2);

    const std::optional<Department> renamed = departments.findByName(QStringLiteral("LÁCTEOS"));
    ASSERT_TRUE(renamed);
    // The same id shows that the row was changed in place, not replaced by a new one.
    EXPECT_EQ(renamed->id, created.id);
    EXPECT_EQ(renamed->name, QStringLiteral("Lácteos"));
    EXPECT_EQ(renamed->marginPercent, 25);
    EXPECT_EQ(departmentOf("p1"), QStringLiteral("Lácteos"));
    EXPECT_EQ(departmentOf("p2"), QStringLiteral("Lácteos"));
    EXPECT_EQ(departmentOf("p3"), QStringLiteral("Otros"));
}

// The name to be renamed lives solely on a product, while the target folds to a department that
// has a row.
TEST_F(Departments, renameOntoAnotherDepartmentIsRefused)
{
    service.create(QStringLiteral("Bebidas"), std::nullopt);
    addProduct("p1", QStringLiteral("Dulces"));

    EXPECT_EQ(failureOf([&] { service.rename(QStringLiteral("Dulces"), QStringLiteral("bebidas")); }),
              QStringLiteral("Ya existe el departamento «bebidas»."));
    // The refusal has to come before any product is moved, otherwise p1 would already read
    // "bebidas".
    EXPECT_EQ(departmentOf("p1"), QStringLiteral("Dulces"));
}

TEST_F(Departments, renamingANameKnownOnlyFromProductsCreatesItsRow)
{
    addProduct("p1", QStringLiteral("Dulces"));

    // No row exists for "Dulces", so the rename has nothing to update and must create "Golosinas"
    // besides moving the product.
    EXPECT_EQ(service.rename(QStringLiteral("Dulces"), QStringLiteral("Golosinas")), 1);

    EXPECT_TRUE(departments.findByName(QStringLiteral("golosinas")));
    EXPECT_EQ(departmentOf("p1"), QStringLiteral("Golosinas"));
}

// Walks through the two refusals first and the accepted removal last, on the same data, so the
// final count also shows that the refusals changed nothing.
TEST_F(Departments, deleteNeedsADistinctDestinationForItsProducts)
{
    const Department bebidas = service.create(QStringLiteral("Bebidas"), 10);
    addProduct("p1", QStringLiteral("Bebidas"));
    addProduct("p2", QStringLiteral("bebidas"));
    addProduct("p3", QStringLiteral("BEBIDAS"));
    // An inactive product carries the same text but is left out of the counts below: the message
    // and the result both say 3, not 4.
    addProduct("gone", QStringLiteral("Bebidas"), false);

    EXPECT_EQ(failureOf([&] { service.remove(QStringLiteral("Bebidas"), std::nullopt); }),
              QStringLiteral("«Bebidas» tiene 3 productos. Escoge a qué departamento se mueven."));
    // The destination folds to the department being removed, so the products would have nowhere to
    // go.
    EXPECT_EQ(failureOf([&] { service.remove(QStringLiteral("Bebidas"), QStringLiteral(" bebidas")); }),
              QStringLiteral("Escoge un departamento distinto para mover los productos."));
    // Both refusals happened before a product reached the save callback.
    EXPECT_TRUE(saved.isEmpty());

    // The destination does not exist yet. It is trimmed and created on the way, and the three
    // active products are moved to it.
    EXPECT_EQ(service.remove(QStringLiteral("Bebidas"), QStringLiteral(" Refrescos ")), 3);

    EXPECT_TRUE(departments.findByName(QStringLiteral("refrescos")));
    EXPECT_FALSE(departments.findByName(QStringLiteral("bebidas")));
    EXPECT_EQ(departmentOf("p2"), QStringLiteral("Refrescos"));
    // The inactive product was not moved and keeps the old text.
    EXPECT_EQ(departmentOf("gone"), QStringLiteral("Bebidas"));
    // Removal keeps the row and sets active to 0, while findByName above no longer returns it. The
    // id is needed to reach the row, as the name lookup skips it.
    EXPECT_EQ(
        registerDb.scalar("SELECT active FROM departments WHERE id = '" + bebidas.id.toStdString() + "'"), 0);
}

// An empty destination and a missing one differ: the empty string chooses "no department", while
// nullopt chooses nothing and is accepted just when there are no products to move.
TEST_F(Departments, deleteWithAnEmptyDestinationLeavesProductsWithoutDepartment)
{
    addProduct("p1", QStringLiteral("Varios"));
    EXPECT_EQ(service.remove(QStringLiteral("Varios"), QString()), 1);
    EXPECT_EQ(departmentOf("p1"), std::nullopt);

    service.create(QStringLiteral("Vacío"), std::nullopt);
    // With no products the missing destination is no obstacle, and the count of moved products is
    // 0.
    EXPECT_EQ(service.remove(QStringLiteral("vacio"), std::nullopt), 0);
    EXPECT_FALSE(departments.findByName(QStringLiteral("Vacío")));
}

TEST_F(Departments, ensureReturnsTheExistingDepartmentWhateverTheMargin)
{
    const Department created = service.create(QStringLiteral("Limpieza"), 15);
    // The margin 5000 lies above the limit of 1000 that create enforces, yet nothing is refused:
    // for an existing department ensure returns it unchanged and the margin plays no part.
    EXPECT_EQ(service.ensure(QStringLiteral("LIMPIEZA"), 5000), created);

    addProduct("p1", QStringLiteral("Papelería"));
    // No row exists here, so the name comes from the product's spelling, accent included, and not
    // from the text passed in.
    EXPECT_EQ(service.ensure(QStringLiteral("papeleria")).name, QStringLiteral("Papelería"));
}

// A missing margin is a value of its own: it clears the 15 set at creation and does not mean
// "leave as is".
TEST_F(Departments, setMarginRecordsTheDepartmentAgainOrCreatesIt)
{
    const Department created = service.create(QStringLiteral("Carnes"), 15);
    service.setMargin(QStringLiteral("carnes"), std::nullopt);
    service.setMargin(QStringLiteral("Pan"), 40);

    // Id and spelling survive although the call said "carnes".
    EXPECT_EQ(departments.findByName(QStringLiteral("Carnes")),
              (Department{created.id, QStringLiteral("Carnes"), true, std::nullopt}));
    EXPECT_EQ(departments.findByName(QStringLiteral("pan"))->marginPercent, 40);
    // One event for creating "Carnes", one for clearing its margin and one for "Pan", which
    // setMargin had to create.
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM events WHERE type = 'department.saved'"), 3);
}

// The department's own spelling names the group when there is a row, so "lacteos" and "Lácteos "
// count as 2 under "Lácteos". Without a row, a product spelling is used. A department without
// products still appears with 0, and the blank text of p5 forms no group.
TEST_F(Departments, summariesMergeProductNamesWithDepartments)
{
    service.create(QStringLiteral("Lácteos"), 20);
    service.create(QStringLiteral("Vacío"), std::nullopt);
    addProduct("p1", QStringLiteral("lacteos"));
    addProduct("p2", QStringLiteral("Lácteos "));
    addProduct("p3", QStringLiteral("Dulces"));
    addProduct("p4", QStringLiteral("dulces"));
    addProduct("p5", QStringLiteral("  "));

    const std::vector<DepartmentSummary> expected{{QStringLiteral("Dulces"), 2, std::nullopt},
                                                  {QStringLiteral("Lácteos"), 2, 20},
                                                  {QStringLiteral("Vacío"), 0, std::nullopt}};
    EXPECT_EQ(service.list(), expected);
}

// The products page reads only the names: they must be those of the summaries, in their order,
// whatever the products' department texts look like.
TEST_F(Departments, namesAreThoseOfTheSummariesInTheirOrder)
{
    // The changes pile up: no step clears the database, so each comparison covers everything added
    // up to then.
    struct Step
    {
        const char *name;
        std::function<void()> change;
    };
    // Shared by reference with the lambda below, so ids run on across the steps and never collide.
    int next = 0;
    const auto product = [this, &next](std::optional<QString> department, bool active = true) {
        const std::string id = "n" + std::to_string(++next);
        addProduct(id.c_str(), department, active);
    };
    const Step steps[] = {
        {"no departments", [] {}},
        {"only departments", [this] { service.create(QStringLiteral("Vacío"), std::nullopt); }},
        {"texts that fold together, first written form by byte order",
         [&] {
             // Upper case sorts before lower case by byte, so "DULCES" comes ahead of "Dulces" and
             // "dulces". It is the last one inserted, which rules out insertion order as the
             // reason, and its trailing blank must not show.
             product(QStringLiteral("dulces"));
             product(QStringLiteral("Dulces"));
             product(QStringLiteral("DULCES "));
         }},
        {"blank, missing and inactive texts",
         [&] {
             // None of these three may add a name: blanks and NULL name nothing, and "Solo
             // inactivo" is used by an inactive product alone.
             product(QStringLiteral("   "));
             product(std::nullopt);
             product(QStringLiteral("Solo inactivo"), false);
         }},
        {"a department named by products in another form",
         [&] {
             service.create(QStringLiteral("Lácteos"), 20);
             product(QStringLiteral("lacteos"));
             product(QStringLiteral(" Lácteos"));
         }},
        {"many products under few texts",
         [&] {
             // Indexes divisible by 3 give 100 products in "Bebidas", the other 200 go to
             // "Abarrotes". Each name must still be listed once.
             for (int index = 0; index < 300; ++index) {
                 product(index % 3 == 0 ? QStringLiteral("Bebidas") : QStringLiteral("Abarrotes"));
             }
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QStringList expected;
        for (const DepartmentSummary &summary : departments.summaries()) {
            expected.append(summary.name);
        }
        EXPECT_EQ(departments.names(), expected);
    }
    // Comparing the two methods would miss an error they share, so the final list is also spelled
    // out.
    EXPECT_EQ(departments.names(),
              (QStringList{QStringLiteral("Abarrotes"), QStringLiteral("Bebidas"), QStringLiteral("DULCES"),
                           QStringLiteral("Lácteos"), QStringLiteral("Vacío")}));
}

// Applies events as they arrive from elsewhere, so the rules under test are the repository's own.
class PulledDepartments : public Departments
{
protected:
    // Three cases are told apart: nullopt leaves the key out, Json(nullptr) writes an explicit
    // null, and a number sets the margin. The name has outer blanks on purpose, to show that
    // applying the event trims it.
    Json payload(const std::optional<Json> &margin)
    {
        Json json{{"departmentId", "d1"}, {"name", " Bebidas "}, {"active", true}};
        if (margin) {
            json["marginPercent"] = *margin;
        }
        return json;
    }

    void pull(const Json &json, Timestamp at, const char *source = "register")
    {
        departments.applyEvent(
            pulledEvent(EventType::departmentSaved, json, at, QString::fromLatin1(source)));
    }

    // Needs a pull to have succeeded first, as the department is dereferenced without a check.
    std::optional<qint64> margin()
    {
        return departments.findByName(QStringLiteral("Bebidas"))->marginPercent;
    }

    const Timestamp at = Timestamp::parseIso(QStringLiteral("2025-03-07T10:00:00Z"));
};

// A payload without the key keeps the 30 already stored, while an explicit null erases it.
TEST_F(PulledDepartments, marginKeyDecidesWhetherTheMarginChanges)
{
    pull(payload(Json(30)), at);
    pull(payload(std::nullopt), at.plusSeconds(1));
    EXPECT_EQ(margin(), 30);
    EXPECT_EQ(departments.findByName(QStringLiteral("bebidas"))->name, QStringLiteral("Bebidas"));

    pull(payload(Json(nullptr)), at.plusSeconds(2));
    EXPECT_EQ(margin(), std::nullopt);
}

// Events count in the order they are applied. The later ones are stamped a second earlier, an hour
// earlier and at the same time as the first, from both sources, and each still replaces the
// margin.
TEST_F(PulledDepartments, theServersOrderWinsWhateverTheStamps)
{
    pull(payload(Json(30)), at);
    pull(payload(Json(10)), at.plusSeconds(-1), "cloud");
    EXPECT_EQ(margin(), 10);
    pull(payload(Json(11)), at.plusSeconds(-3600));
    EXPECT_EQ(margin(), 11);
    pull(payload(Json(12)), at, "cloud");
    EXPECT_EQ(margin(), 12);
}

TEST_F(Departments, legacyMarginsMoveIntoTheCatalogue)
{
    // Builds the old table by hand, with one usable name and one blank name.
    registerDb.db().exec("CREATE TABLE IF NOT EXISTS department_margin (department TEXT PRIMARY KEY,"
                         " percent INTEGER NOT NULL)");
    registerDb.db().exec("INSERT INTO department_margin VALUES ('Ferretería', 35), ('  ', 5)");
    // The fixture has already run this once, so the call must also work on a catalogue that
    // exists.
    ensureDepartmentCatalog(registerDb.db(), registerDb.clock, registerDb.ids);

    EXPECT_EQ(departments.findByName(QStringLiteral("ferreteria"))->marginPercent, 35);
    // The blank row goes too, although it became no department: the table is emptied while just
    // one row arrives in departments.
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM department_margin"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM departments"), 1);
    EXPECT_EQ(readDepartmentMarginsFrom(registerDb.db()),
              (DepartmentMargins{{QStringLiteral("Ferretería"), 35}}));
}

// Without a margin there is nothing worth storing for an unknown name, so no row is made for
// "Nuevo".
TEST_F(Departments, marginUpsertPrefersTheActiveRowAndCreatesOnlyWithAMargin)
{
    upsertDepartmentMarginByName(registerDb.db(), QStringLiteral("Nuevo"), std::nullopt, registerDb.clock,
                                 registerDb.ids);
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM departments"), 0);

    // Creating, removing and creating again leaves two rows whose names fold together, one
    // inactive and one active.
    const Department old = service.create(QStringLiteral("Juguetes"), std::nullopt);
    service.remove(QStringLiteral("Juguetes"), std::nullopt);
    const Department current = service.create(QStringLiteral("juguetes"), std::nullopt);
    upsertDepartmentMarginByName(registerDb.db(), QStringLiteral(" JUGUETES "), 45, registerDb.clock,
                                 registerDb.ids);

    EXPECT_EQ(departments.findByName(QStringLiteral("juguetes"))->marginPercent, 45);
    // Exactly one row has a margin, so the inactive namesake was not touched. The lookup above
    // shows that the active row got it.
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM departments WHERE margin_percent IS NOT NULL"), 1);
    EXPECT_NE(old.id, current.id);
}

} // namespace
