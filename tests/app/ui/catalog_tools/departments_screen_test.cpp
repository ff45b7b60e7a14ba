/*
 * Checks the departments tool from its texts up to the screen. The functions that build notices
 * and read a typed margin are tested on their own, and then the screen is worked through its
 * dialogs on a register that belongs to the test. Renaming or deleting a department moves its
 * products in batches on a StepRunner, so a test has to let those turns run before it looks at the
 * result. What a move leaves behind is read from the notices, the recorded events and the products
 * table.
 */
#include "ui/catalog_tools/departments_screen.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/departments/department_repository.h"
#include "data/steps/step_runner.h"
#include "session/catalog_tools.h"
#include "ui/catalog_tools/departments_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <deque>
#include <gtest/gtest.h>

namespace {

// Holds one open register per test and the helpers that fill it, show the screen on it and read
// the result. The register is a member, so a test may open several windows one after another on
// the same data.
class DepartmentsScreenTest : public ::testing::Test
{
protected:
    Register &reg() { return open.reg(); }

    // Saves the products one by one with the department as plain text. No department is created,
    // which lets a test have one that is known from its products alone.
    void addProducts(const QString &department, int count)
    {
        const ProductSaver save = catalogProductSaver(reg());
        for (int index = 0; index < count; ++index) {
            Product product;
            product.id = newProductId(reg().ids());
            // The code is the length of the department's name followed by a counter of six digits,
            // so the first product of "Bebidas" gets 7000001. The counter goes on across calls, so
            // codes do not repeat, and within one department they sort in the order the products
            // were added.
            product.code =
                QStringLiteral("%1%2").arg(department.size()).arg(++_codes, 6, 10, QLatin1Char('0'));
            product.description = QStringLiteral("Producto %1").arg(_codes);
            product.price = 1000;
            product.department = department;
            save(product, std::nullopt);
        }
        // A later save of the same product wins only when it is later than this one.
        open.startup.clock.advanceSeconds(1);
    }

    // Uses the register's own runner, whose turns come with the event loop. The other overload
    // takes a runner from the test, which then decides when a batch runs.
    DepartmentsScreen *show(TestWindow &window) { return show(window, reg().steps()); }
    DepartmentsScreen *show(TestWindow &window, StepRunner &steps)
    {
        // The general margin of 30 given here is the one that the hint in the margin dialog shows.
        auto *screen = new DepartmentsScreen({.service = departmentServiceFor(reg()),
                                              .generalMargin = 30,
                                              .steps = steps,
                                              .batch = catalogBatchOf(reg())});
        window.show(screen);
        return screen;
    }

    QString textOf(const QWidget &root, const QString &key)
    {
        auto *label = child<LTextLabel>(root, key);
        return label != nullptr ? label->text() : QStringLiteral("<none>");
    }

    // Selects what the field holds first, so the typed text replaces it. An empty text types
    // nothing and would leave the old content in place.
    void type(const QWidget &root, const QString &fieldKey, const QString &text)
    {
        auto *input = child<QLineEdit>(root, fieldKey);
        ASSERT_NE(input, nullptr) << fieldKey.toStdString();
        input->selectAll();
        QTest::keyClicks(input, text);
    }

    // Runs the event loop until the screen's move of products ended. The dialog's answer reaches
    // the screen a few turns after the press, so the move may not have started yet.
    static void finishMove(const DepartmentsScreen &screen)
    {
        // Both loops share the counter: up to 50 turns for the move to start, then up to 1000 in
        // total for it to end. A move that is over before it is seen just uses up the first loop,
        // and the second stops at once.
        int turn = 0;
        for (; turn < 50 && !screen.moving(); ++turn) {
            QCoreApplication::processEvents();
        }
        for (; turn < 1000 && screen.moving(); ++turn) {
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(screen.moving());
    }

    // Reads the products table directly, past the screen and its logic. A product without a
    // department shows as "-", and the order by code lets a test tell which product is which by
    // its position.
    QStringList departmentsOfProducts()
    {
        QStringList names;
        SQLite::Statement query(open.db(), "SELECT COALESCE(department, '-') FROM products ORDER BY code");
        while (query.executeStep()) {
            names.append(QString::fromStdString(query.getColumn(0).getString()));
        }
        return names;
    }

    OpenRegister open;
    // The last number used in a product code. It is not reset between calls to addProducts,
    // because two products must not share a code.
    int _codes = 0;
};

} // namespace

TEST(DepartmentsTexts, countsMarginsAndNoticesReadAsTheShopSays)
{
    EXPECT_EQ(departmentsSubtitle(0), QStringLiteral("0 departamentos"));
    EXPECT_EQ(departmentsSubtitle(1), QStringLiteral("1 departamento"));
    // The last value is the department's own margin. With 35 the pill shows it, and with none it
    // falls back to the general 30.
    EXPECT_EQ(departmentMarginPill({QStringLiteral("Bebidas"), 3, 35}, 30), QStringLiteral("Ganancia 35 %"));
    EXPECT_EQ(departmentMarginPill({QStringLiteral("Bebidas"), 3, std::nullopt}, 30),
              QStringLiteral("General 30 %"));
    struct Row
    {
        int moved;
        QString destination;
        QString notice;
    };
    // The three rows are the three shapes of the notice: no products and so no second half, one
    // product in the singular that loses its department, and several in the plural with their
    // destination.
    for (const Row &row : {
             Row{0, QString(), QStringLiteral("Se eliminó «Dulces».")},
             Row{1, QString(), QStringLiteral("Se eliminó «Dulces»; 1 producto pasó sin departamento.")},
             Row{4, QStringLiteral("Botanas"),
                 QStringLiteral("Se eliminó «Dulces»; 4 productos pasaron a «Botanas».")},
         }) {
        EXPECT_EQ(departmentRemovedNotice(QStringLiteral("Dulces"), row.moved, row.destination), row.notice);
    }
    // The new name is shown without the spaces typed around it, while the old one is shown as it
    // was.
    EXPECT_EQ(departmentRenamedNotice(QStringLiteral("bebidas"), QStringLiteral(" Bebidas "), 1),
              QStringLiteral("«bebidas» ahora es «Bebidas» (1 producto)."));
    EXPECT_EQ(departmentMarginNotice(QStringLiteral("Dulces"), std::nullopt, 30),
              QStringLiteral("«Dulces» usa la ganancia general (30 %)."));
    // A change of letter case alone is a rename, because the products carry the name as text.
    // Spaces around the same name are not.
    EXPECT_TRUE(isRename(QStringLiteral("bebidas"), QStringLiteral("Bebidas")));
    EXPECT_FALSE(isRename(QStringLiteral("Bebidas"), QStringLiteral("  Bebidas ")));
}

TEST(DepartmentsTexts, aNameThatLooksLikeAPlaceholderStaysAsTypedAndCountsAreGrouped)
{
    // Filling a text one placeholder at a time would go wrong here: once the name is in, its own
    // "%2" looks like the next place to fill, and the margin would land inside the name.
    const QString offer = QStringLiteral("Oferta %2");
    EXPECT_EQ(departmentMarginNotice(offer, 40, 30), QStringLiteral("«Oferta %2» gana 40 % sobre el costo."));
    EXPECT_EQ(departmentMarginNotice(offer, std::nullopt, 30),
              QStringLiteral("«Oferta %2» usa la ganancia general (30 %)."));
    // A thousand or more is written with a comma, so 1980 reads 1,980, and the markers in both
    // names stay as typed.
    EXPECT_EQ(departmentRemovedNotice(QStringLiteral("Dulces %1"), 1980, QStringLiteral("Botanas %3")),
              QStringLiteral("Se eliminó «Dulces %1»; 1,980 productos pasaron a «Botanas %3»."));
    EXPECT_EQ(departmentsSubtitle(1200), QStringLiteral("1,200 departamentos"));
    EXPECT_EQ(departmentRenamedNotice(QStringLiteral("Dulces"), QStringLiteral("Dulces %1"), 2500),
              QStringLiteral("«Dulces» ahora es «Dulces %1» (2,500 productos)."));
    EXPECT_EQ(departmentMoveProgress(1000, 12500), QString::fromUtf8("Moviendo productos: 1,000 de 12,500…"));
    // The reason is added as it came, so a "%1" inside it is not taken for a placeholder either.
    EXPECT_EQ(
        departmentMoveFailure(1000, 2000, QStringLiteral("sin espacio %1")),
        QStringLiteral(
            "Se movieron 1,000 de 2,000 productos; los demás se quedaron donde estaban. sin espacio %1"));
}

TEST(DepartmentsTexts, theMarginIsAWholeNumberFromZeroToAThousandOrNothing)
{
    const QString wrong = QStringLiteral("La ganancia es un número de 0 a 1000.");
    struct Row
    {
        QString typed;
        std::optional<qint64> margin;
        std::optional<QString> error;
    };
    // Spaces and a percent sign around the number are dropped, so " 35 % " gives 35, and a lone
    // "%" counts as nothing typed: no margin and no error. Both ends, 0 and 1000, are accepted.
    // Decimals, signs and words are refused instead of being rounded or cut, so "12,5" does not
    // become 12.
    for (const Row &row : {
             Row{QStringLiteral("35"), 35, std::nullopt},
             Row{QStringLiteral(" 35 % "), 35, std::nullopt},
             Row{QStringLiteral("0"), 0, std::nullopt},
             Row{QStringLiteral("1000"), 1000, std::nullopt},
             Row{QString(), std::nullopt, std::nullopt},
             Row{QStringLiteral("%"), std::nullopt, std::nullopt},
             Row{QStringLiteral("12.5"), std::nullopt, wrong},
             Row{QStringLiteral("12,5"), std::nullopt, wrong},
             Row{QStringLiteral("-1"), std::nullopt, wrong},
             Row{QStringLiteral("+5"), std::nullopt, wrong},
             Row{QStringLiteral("1001"), std::nullopt, wrong},
             Row{QStringLiteral("treinta"), std::nullopt, wrong},
         }) {
        // The false says the name cannot be edited, so the empty name is no error and the reading
        // depends on the margin alone.
        const NameAndMarginReading reading = readNameAndMargin(false, QString(), row.typed);
        EXPECT_EQ(reading.margin, row.margin) << row.typed.toStdString();
        EXPECT_EQ(reading.error, row.error) << row.typed.toStdString();
    }
    EXPECT_EQ(readNameAndMargin(true, QStringLiteral("   "), QStringLiteral("35")).error,
              QStringLiteral("Escribe el nombre del departamento."));
    EXPECT_FALSE(readNameAndMargin(false, QStringLiteral("   "), QStringLiteral("35")).error)
        << "a name that is not editable is not checked";
}

TEST_F(DepartmentsScreenTest, anEmptyListThenADepartmentKnownOnlyFromProductsGetsItsMargin)
{
    {
        // The first window is closed before the products are added, so the second screen reads its
        // list afresh.
        TestWindow window;
        show(window);
        EXPECT_EQ(textOf(window.window, QStringLiteral("catalog-tool-subtitle")),
                  QStringLiteral("0 departamentos"));
        EXPECT_NE(child<QWidget>(window.window, QStringLiteral("department-empty")), nullptr);
        window.sheet(QStringLiteral("departments-empty"));
    }
    // Nothing has created this department. It is listed because two products carry its name, and
    // the first saved margin is what records it.
    addProducts(QStringLiteral("Bebidas"), 2);
    TestWindow window;
    show(window);
    EXPECT_EQ(textOf(window.window, QStringLiteral("catalog-tool-subtitle")),
              QStringLiteral("1 departamento"));
    EXPECT_EQ(textOf(window.window, QStringLiteral("department-count-0")), QStringLiteral("2 productos"));
    click(child<QWidget>(window.window, QStringLiteral("department-margin-0")));
    EXPECT_EQ(child<QLineEdit>(window.window, QStringLiteral("department-name")), nullptr)
        << "the margin dialog does not rename";
    // A refused margin keeps the dialog open with the reason in it and records no event.
    type(window.window, QStringLiteral("department-margin"), QStringLiteral("12,5"));
    click(child<QWidget>(window.window, QStringLiteral("department-save")));
    auto *error = child<LNote>(window.window, QStringLiteral("department-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("La ganancia es un número de 0 a 1000."));
    EXPECT_EQ(open.eventsOf("department.saved"), 0);

    // The dialog is still the same one, so typing over the wrong margin and pressing Enter in the
    // field is enough to save.
    type(window.window, QStringLiteral("department-margin"), QStringLiteral("35 %"));
    QTest::keyClick(child<QLineEdit>(window.window, QStringLiteral("department-margin")), Qt::Key_Return);
    auto *notice = child<LNote>(window.window, QStringLiteral("department-notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("«Bebidas» gana 35 % sobre el costo."));
    EXPECT_EQ(open.eventsOf("department.saved"), 1) << "the department is created with its margin";
    // Looked up in small letters on purpose: the name is found whatever its letter case.
    const std::optional<Department> made = reg().departments().findByName(QStringLiteral("bebidas"));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->marginPercent, 35);
    window.sheet(QStringLiteral("departments-margin"));
}

TEST_F(DepartmentsScreenTest, aRenameByLetterCaseMovesEveryProductWithProgress)
{
    DepartmentService service = departmentServiceFor(reg());
    // The id is kept to show at the end that the rename changed this department and did not make
    // another.
    const QString id = service.create(QStringLiteral("bebidas"), 40).id;
    addProducts(QStringLiteral("bebidas"), 3);
    // Adding the products recorded events too, so the later check counts from here.
    const qint64 productEvents = open.eventsOf("product.saved");
    TestWindow window;
    DepartmentsScreen *screen = show(window);

    // The same text is no rename: nothing is recorded and no notice shows.
    click(child<QWidget>(window.window, QStringLiteral("department-rename-0")));
    QTest::keyClick(child<QLineEdit>(window.window, QStringLiteral("department-name")), Qt::Key_Return);
    EXPECT_FALSE(screen->notice().has_value());
    // The one event is that of creating the department, before the screen was opened.
    EXPECT_EQ(open.eventsOf("department.saved"), 1);

    click(child<QWidget>(window.window, QStringLiteral("department-rename-0")));
    type(window.window, QStringLiteral("department-name"), QStringLiteral("Bebidas"));
    click(child<QWidget>(window.window, QStringLiteral("department-save")));
    finishMove(*screen);

    EXPECT_EQ(screen->notice(), QStringLiteral("«bebidas» ahora es «Bebidas» (3 productos)."));
    // The move records one event per product, 3 here, and not a single one for the whole group.
    EXPECT_EQ(open.eventsOf("product.saved"), productEvents + 3);
    EXPECT_EQ(departmentsOfProducts(), QStringList(3, QStringLiteral("Bebidas")));
    const std::optional<Department> renamed = reg().departments().findByName(QStringLiteral("Bebidas"));
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->id, id);
    EXPECT_EQ(renamed->name, QStringLiteral("Bebidas"));
    EXPECT_EQ(renamed->marginPercent, 40);
}

TEST_F(DepartmentsScreenTest, aRefusedRenameShowsWhyAndClearsTheLastNotice)
{
    DepartmentService service = departmentServiceFor(reg());
    service.create(QStringLiteral("Abarrotes"), std::nullopt);
    TestWindow window;
    DepartmentsScreen *screen = show(window);
    // Creating a department first puts a notice on the screen, so that the refused rename has
    // something to clear.
    click(child<QWidget>(window.window, QStringLiteral("department-new")));
    type(window.window, QStringLiteral("department-name"), QStringLiteral("Dulces"));
    click(child<QWidget>(window.window, QStringLiteral("department-save")));
    EXPECT_EQ(screen->notice(), QStringLiteral("Departamento «Dulces» creado."));
    const qint64 recorded = open.eventsOf("department.saved");

    // Rows are numbered from 0 in the order of the list, Abarrotes and then Dulces, so this
    // renames Dulces. The capitals clash with Abarrotes because names are compared without regard
    // to letter case.
    click(child<QWidget>(window.window, QStringLiteral("department-rename-1")));
    type(window.window, QStringLiteral("department-name"), QStringLiteral("ABARROTES"));
    click(child<QWidget>(window.window, QStringLiteral("department-save")));
    EXPECT_EQ(textOf(window.window, QStringLiteral("department-failure-text")),
              QStringLiteral("Ya existe el departamento «ABARROTES»."));
    EXPECT_FALSE(screen->notice().has_value());
    // Counted after the creation of Dulces, so an equal number means that the refused rename
    // recorded nothing.
    EXPECT_EQ(open.eventsOf("department.saved"), recorded);
    click(child<QWidget>(window.window, QStringLiteral("department-failure-ok")));
    EXPECT_EQ(child<QWidget>(window.window, QStringLiteral("department-failure-text")), nullptr);
}

TEST_F(DepartmentsScreenTest, deletingAskWhereTheProductsGoOnlyWhenThereAreSome)
{
    DepartmentService service = departmentServiceFor(reg());
    service.create(QStringLiteral("Abarrotes"), std::nullopt);
    service.create(QStringLiteral("Dulces"), std::nullopt);
    addProducts(QStringLiteral("Dulces"), 1);
    TestWindow window;
    DepartmentsScreen *screen = show(window);

    click(child<QWidget>(window.window, QStringLiteral("department-delete-1")));
    auto *confirm = child<QWidget>(window.window, QStringLiteral("department-delete-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled()) << "no destination chosen yet";
    // Leaving the product without a department is a choice in its own right. It has to be picked
    // like any other, and it is what switches the button on.
    pick(window.window, QStringLiteral("department-move-to"), QString());
    // Looked up again because the dialog may have built its buttons anew after the choice, and the
    // earlier pointer could then be stale.
    confirm = child<QWidget>(window.window, QStringLiteral("department-delete-confirm"));
    EXPECT_TRUE(confirm->isEnabled());
    window.sheet(QStringLiteral("departments-delete"));
    click(confirm);
    finishMove(*screen);
    EXPECT_EQ(screen->notice(), QStringLiteral("Se eliminó «Dulces»; 1 producto pasó sin departamento."));
    EXPECT_EQ(departmentsOfProducts(), QStringList{QStringLiteral("-")});
    EXPECT_FALSE(reg().departments().findByName(QStringLiteral("Dulces")).has_value());

    // No products: no select, and "Eliminar" at once.
    click(child<QWidget>(window.window, QStringLiteral("department-delete-0")));
    EXPECT_EQ(child<QWidget>(window.window, QStringLiteral("department-move-to")), nullptr);
    confirm = child<QWidget>(window.window, QStringLiteral("department-delete-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());
    click(confirm);
    // There is no product to move, so finishMove may never see the screen moving. Its first loop
    // then serves to let the deletion finish.
    finishMove(*screen);
    EXPECT_EQ(screen->notice(), QStringLiteral("Se eliminó «Abarrotes»."));
    EXPECT_EQ(textOf(window.window, QStringLiteral("catalog-tool-subtitle")),
              QStringLiteral("0 departamentos"));
}

TEST_F(DepartmentsScreenTest, aMoveGoesOnWhenTheScreenCloses)
{
    addProducts(QStringLiteral("Bebidas"), 5);
    // The runner's turns wait here until the test runs them, so the screen goes before any step.
    std::deque<std::function<void()>> turns;
    StepPacing pacing;
    // Two products to a batch, and a time limit of an hour so that the count alone ends a batch
    // and the number of turns can be foretold.
    pacing.batchItems = 2;
    pacing.batchTime = std::chrono::hours(1);
    // The runner hands over its next turn here and the test keeps it, so no product moves until
    // the test calls it.
    pacing.nextTurn = [&turns](std::function<void()> next) { turns.push_back(std::move(next)); };
    // Declared outside the block below, so the runner outlives the window and the screen that
    // started the move.
    StepRunner steps(pacing);
    {
        TestWindow window;
        DepartmentsScreen *screen = show(window, steps);
        click(child<QWidget>(window.window, QStringLiteral("department-rename-0")));
        type(window.window, QStringLiteral("department-name"), QStringLiteral("Refrescos"));
        click(child<QWidget>(window.window, QStringLiteral("department-save")));
        // The dialog's answer reaches the screen some turns later, so the start of the move is
        // waited for, with 100 turns as the limit.
        for (int turn = 0; turn < 100 && !screen->moving(); ++turn) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(screen->moving());
        EXPECT_EQ(textOf(window.window, QStringLiteral("department-progress")), departmentMoveProgress(0, 5));
        // The move has been announced as 0 of 5, but its first turn still waits in the queue, so
        // the table is unchanged.
        EXPECT_EQ(departmentsOfProducts(), QStringList(5, QStringLiteral("Bebidas")));
    }
    // The window has gone with the block, and the runner still holds the move: the work belongs to
    // the runner and not to the screen.
    ASSERT_TRUE(steps.isBusy());
    int batches = 0;
    while (!turns.empty()) {
        // Taken out of the queue before it is called, because a turn that has products left adds
        // the next turn to the same queue.
        std::function<void()> next = std::move(turns.front());
        turns.pop_front();
        next();
        ++batches;
    }
    EXPECT_FALSE(steps.isBusy());
    EXPECT_EQ(batches, 3) << "two, two and one product";
    EXPECT_EQ(departmentsOfProducts(), QStringList(5, QStringLiteral("Refrescos")));
}

TEST_F(DepartmentsScreenTest, aSaveThatFailsHalfWayShowsHowManyMovedAndTheRestStay)
{
    addProducts(QStringLiteral("Bebidas"), 3);
    // The second product of the list cannot be written, as on a full disk.
    SQLite::Statement second(open.db(), "SELECT id FROM products ORDER BY code LIMIT 1 OFFSET 1");
    ASSERT_TRUE(second.executeStep());
    // A trigger is used because it stops the write of one chosen product inside SQLite, with the
    // message that the screen must pass on. Being temporary, it holds for this database connection
    // alone and goes with it.
    open.db().exec("CREATE TEMP TRIGGER fail_product BEFORE UPDATE ON products WHEN OLD.id = '"
                   + second.getColumn(0).getString()
                   + "' BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    TestWindow window;
    DepartmentsScreen *screen = show(window);
    click(child<QWidget>(window.window, QStringLiteral("department-delete-0")));
    pick(window.window, QStringLiteral("department-move-to"), QString());
    click(child<QWidget>(window.window, QStringLiteral("department-delete-confirm")));
    finishMove(*screen);

    const QString failure = textOf(window.window, QStringLiteral("department-failure-text"));
    // The products move in the order of their codes: the first is written, the second fails and
    // the third stays where it was, hence 1 of 3.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Se movieron 1 de 3 productos"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("disk is full"))) << failure.toStdString();
    EXPECT_FALSE(screen->notice().has_value());
    // The product already moved is not taken back when a later one fails. The list shows the same
    // as the message: one without a department and two still in Bebidas.
    EXPECT_EQ(departmentsOfProducts(),
              (QStringList{QStringLiteral("-"), QStringLiteral("Bebidas"), QStringLiteral("Bebidas")}));
}

TEST_F(DepartmentsScreenTest, drawsAtEveryWidth)
{
    DepartmentService service = departmentServiceFor(reg());
    // A long name is the hard case for a narrow window, since it competes with the row's buttons
    // for the width.
    service.create(QStringLiteral("Abarrotes y artículos de limpieza para el hogar"), 35);
    service.create(QStringLiteral("Dulces"), std::nullopt);
    addProducts(QStringLiteral("Dulces"), 2);
    for (const int width : {1280, 800, 500}) {
        TestWindow window({width, 800});
        show(window);
        for (const QString &key :
             {QStringLiteral("department-rename-0"), QStringLiteral("department-margin-0"),
              QStringLiteral("department-delete-1")}) {
            QWidget *action = child<QWidget>(window.window, key);
            ASSERT_NE(action, nullptr) << key.toStdString() << " at " << width;
            // The point is the button's right edge, turned into window coordinates. If it lies
            // beyond the window's width, the button is cut off or out of reach.
            EXPECT_LE(action->mapTo(&window.window, QPoint(action->width(), 0)).x(), width)
                << key.toStdString() << " at " << width;
        }
        window.sheet(QStringLiteral("departments-%1").arg(width));
    }
}

// The name and margin dialogs are short forms: whole on a small screen and a large one, with no
// scroll bar of their own and the margin's hint read to its end.
TEST_F(DepartmentsScreenTest, theNameAndMarginDialogsStandWholeWithoutAScrollBar)
{
    // One department has to exist so that there is a row whose margin dialog can be opened.
    DepartmentService service = departmentServiceFor(reg());
    service.create(QStringLiteral("Dulces"), std::nullopt);
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        for (const char *opener : {"department-new", "department-margin-0"}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                             .arg(QLatin1String(opener))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            TestWindow window(size);
            show(window);
            click(child<QWidget>(window.window, QString::fromLatin1(opener)));
            QWidget *dialog = child<QWidget>(window.window, QStringLiteral("department-dialog"));
            ASSERT_NE(dialog, nullptr);
            // The dialog gets a few turns to settle its layout, because sizes and scroll bars read
            // too early could be those of an unfinished one.
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::processEvents();
            }
            // A scroll area keeps its bars as children even when they are not needed, so they are
            // asked whether they show and not whether they exist.
            for (const QScrollBar *bar : dialog->findChildren<QScrollBar *>()) {
                EXPECT_FALSE(bar->isVisible()) << "the short form scrolls";
            }
            auto *margin = child<QLineEdit>(window.window, QStringLiteral("department-margin"));
            ASSERT_NE(margin, nullptr);
            QWidget *field = margin->parentWidget();
            const QString hint = QStringLiteral("Vacío: usa la general, 30 %");
            // The hint's width is measured in the size 12 font and compared with the box around
            // the input. A wider hint would lose its end, where the general margin stands.
            const QFontMetricsF metrics(lFont(12));
            EXPECT_LE(metrics.horizontalAdvance(hint), field->width()) << "the hint is cut";
            // Both rectangles are given in window coordinates. In the coordinates of their own
            // parents, asking whether one contains the other would mean nothing.
            const QRect inWindow(field->mapTo(&window.window, QPoint()), field->size());
            const QWidget *card = dialog->findChild<QWidget *>(QStringLiteral("dialog-scroll"));
            ASSERT_NE(card, nullptr);
            const QRect shown(card->mapTo(&window.window, QPoint()), card->size());
            EXPECT_TRUE(shown.contains(inWindow)) << "the margin field stands inside the dialog";
            window.window.grab().save(
                QStringLiteral("/tmp/department-%1-%2.png").arg(QLatin1String(opener)).arg(size.width()));
        }
    }
}
