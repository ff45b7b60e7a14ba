/*
 * Exercises the rules that turn typed text into a product draft, then the dialog a cashier sees.
 * The first tests build UnknownCodeForm directly, fill its public text fields and call finish,
 * which gives either a result or nothing plus a message in error(). The flag passed to finish
 * comes back as save in the result, and money in the draft is in whole cents. The later tests
 * start UnknownCodeDialog::show, which stays pending while they type and click on widgets found by
 * object name, and then wait on the task for its answer.
 */
#include "ui/sale/dialogs/unknown_code_dialog.h"

#include "app/ui/design/design_fixture.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// Returned by value, so a test can change a field of its copy, as the department test does,
// without affecting other tests.
BaseCatalogEntry cola()
{
    return {.code = QStringLiteral("7501055300846"),
            .description = QStringLiteral("Refresco de cola 600 ml"),
            .department = QStringLiteral("Bebidas"),
            .presentation = QStringLiteral("600 ml")};
}

// The name is checked before the price: in the first row both are unusable and the error speaks of
// the name. A refusal leaves the typed text alone, even the three blanks of that row, so the
// cashier can correct it in place.
TEST(UnknownCodeForm, refusesANameOrPriceItCannotSellWith)
{
    struct Row
    {
        const char *why;
        const char *name;
        const char *price;
        const char *error;
    };
    // "nan" and "inf" have their own rows beside "abc" because Qt's number parsing accepts both as
    // doubles. A check that looked just at whether parsing succeeded would let them through.
    const Row rows[] = {
        {"blank name first, even without a price", "   ", "", "Falta el nombre del producto."},
        {"price of zero", "Hielo", "0", "¿En cuánto lo vendes?"},
        {"negative price", "Hielo", "-5", "¿En cuánto lo vendes?"},
        {"letters", "Hielo", "abc", "¿En cuánto lo vendes?"},
        {"not a number", "Hielo", "nan", "¿En cuánto lo vendes?"},
        {"infinity", "Hielo", "inf", "¿En cuánto lo vendes?"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh form for each row keeps the error of one row from satisfying the next.
        UnknownCodeForm form(std::nullopt, false, false);
        form.name = QString::fromUtf8(row.name);
        form.price = QString::fromUtf8(row.price);
        EXPECT_FALSE(form.finish(true));
        EXPECT_EQ(form.error(), QString::fromUtf8(row.error));
        EXPECT_EQ(form.price, QString::fromUtf8(row.price)) << "fields stay as typed";
    }
}

TEST(UnknownCodeForm, buildsTheDraftFromTheFieldsInUse)
{
    struct Row
    {
        const char *why;
        bool wholesale;
        bool inventory;
        const char *price, *cost, *wholesalePrice, *from, *minimum;
        qint64 cents, costCents;
        // Empty means the draft has no wholesale price. An unfilled cost is different: it is
        // expected as plain 0.
        std::optional<qint64> wholesaleCents;
        double fromQuantity, minStock;
    };
    // The digits after a comma decide its meaning here: "25,50" is 25.50, so 2550 cents, while
    // "1,200" is twelve hundred pesos, so 120000 cents. The wholesale minimum depends on the
    // wholesale price: "18" with no quantity gives 1800 from 12 units, but a quantity of "6" with
    // no price is dropped to 0.
    const Row rows[] = {
        {"comma as decimal point", false, false, "25,50", "", "", "", "", 2550, 0, std::nullopt, 0, 0},
        {"thousands comma", false, false, "1,200", "", "", "", "", 120000, 0, std::nullopt, 0, 0},
        {"wholesale without from: 12", true, false, "20", "15", "18", "", "", 2000, 1500, 1800, 12, 0},
        {"from without wholesale price is dropped", true, false, "20", "", "", "6", "", 2000, 0, std::nullopt,
         0, 0},
        {"wholesale fields ignored when wholesale is off", false, false, "20", "", "18", "6", "", 2000, 0,
         std::nullopt, 0, 0},
        {"minimum stock with inventory", false, true, "20", "", "", "", "4", 2000, 0, std::nullopt, 0, 4},
        {"minimum stock ignored without inventory", false, false, "20", "", "", "", "4", 2000, 0,
         std::nullopt, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        UnknownCodeForm form(std::nullopt, row.wholesale, row.inventory);
        // The blanks around the name are there to be trimmed; the draft is expected to hold "Hielo
        // en bolsa".
        form.name = QStringLiteral("  Hielo en bolsa ");
        form.price = QString::fromUtf8(row.price);
        form.cost = QString::fromUtf8(row.cost);
        form.wholesalePrice = QString::fromUtf8(row.wholesalePrice);
        form.wholesaleFrom = QString::fromUtf8(row.from);
        form.minStock = QString::fromUtf8(row.minimum);
        const std::optional<UnknownCodeResult> result = form.finish(false);
        // Ends the test before the lines below dereference an empty result.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->save);
        EXPECT_EQ(result->draft.description, QStringLiteral("Hielo en bolsa"));
        EXPECT_EQ(result->draft.price, row.cents);
        EXPECT_EQ(result->draft.cost, row.costCents);
        EXPECT_EQ(result->draft.wholesalePrice, row.wholesaleCents);
        // Exact comparison of doubles works because the expected quantities are whole numbers.
        EXPECT_EQ(result->draft.wholesaleMinQuantity, row.fromQuantity);
        EXPECT_EQ(result->draft.minStock, row.minStock);
        EXPECT_EQ(result->draft.department, std::nullopt);
    }
}

TEST(UnknownCodeForm, knownEntryGivesNameAndDepartment)
{
    struct Row
    {
        const char *why;
        const char *department;
        std::optional<QString> expected;
    };
    const Row rows[] = {{"with department", "Bebidas", QStringLiteral("Bebidas")},
                        {"empty department means none", "", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        BaseCatalogEntry entry = cola();
        entry.department = QString::fromUtf8(row.department);
        // Both options are switched on, so the missing extras can come only from the known entry;
        // without an entry the same options do offer them. The name field is left unfilled, which
        // shows that the description is taken from the entry.
        UnknownCodeForm form(entry, true, true);
        EXPECT_TRUE(form.isKnown());
        EXPECT_FALSE(form.offersExtras()) << "the known layout asks only the price";
        form.price = QStringLiteral("25,50");
        const std::optional<UnknownCodeResult> result = form.finish(true);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->save);
        EXPECT_EQ(result->draft.description, cola().description);
        EXPECT_EQ(result->draft.price, 2550);
        EXPECT_EQ(result->draft.department, row.expected);
    }
}

// Either option alone is enough to offer the extras, with the short label; the long label needs
// both.
TEST(UnknownCodeForm, extrasFollowWholesaleAndInventory)
{
    struct Row
    {
        bool wholesale, inventory, offered;
        const char *label;
    };
    const Row rows[] = {{false, false, false, ""},
                        {true, true, true, "Agregar costo, mayoreo y existencia"},
                        {false, true, true, "Agregar costo"},
                        {true, false, true, "Agregar costo"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.wholesale << row.inventory);
        UnknownCodeForm form(std::nullopt, row.wholesale, row.inventory);
        EXPECT_EQ(form.offersExtras(), row.offered);
        if (row.offered) {
            EXPECT_EQ(form.extrasLabel(), QString::fromUtf8(row.label));
        }
    }
}

// Object names tie these tests to the dialog: renaming a widget there makes find return null here.
class UnknownCodeDialogTest : public DesignFixture
{
protected:
    // The task comes back unfinished, with the dialog open; the caller must end the dialog before
    // waiting on it. The window is made active first because QApplication::focusWidget, which the
    // tests send keys to, reports the focus of the active window.
    QCoro::Task<std::optional<UnknownCodeResult>> open(UnknownCodeDialogInputs inputs,
                                                       QSize size = {1280, 800})
    {
        QWidget *window = makeWindow(size);
        QApplication::setActiveWindow(window);
        QCoro::Task<std::optional<UnknownCodeResult>> shown =
            UnknownCodeDialog::show(window, std::move(inputs));
        settle();
        return shown;
    }

    // Null means no child has that name, or it has another type. Tests rely on this to prove that
    // a field is absent rather than hidden.
    template <typename Widget = QWidget> Widget *find(const char *key) const
    {
        return _window->findChild<Widget *>(QString::fromLatin1(key));
    }

    // Sends real key events, so the field reports an edit by the user, which setText would not do.
    // A failed ASSERT leaves just this helper, and the calling test goes on.
    void type(const char *key, const QString &text)
    {
        auto *input = find<QLineEdit>(key);
        ASSERT_TRUE(input) << key;
        input->setFocus();
        QTest::keyClicks(input, text);
        settle();
    }

    void press(const char *key)
    {
        auto *button = find<LButtonBase>(key);
        ASSERT_TRUE(button) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Writes an image only when the environment variable names a folder, so an ordinary run leaves
    // no files behind.
    void picture(const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            _window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    // Checks visibility as well as text, because a hidden line may still hold an old message.
    bool errorShown(const QString &text) const
    {
        auto *line = find<LTextLabel>("unknown-code-error");
        return line != nullptr && line->isVisible() && line->text() == text;
    }
};

TEST_F(UnknownCodeDialogTest, knownEntryAsksOnlyThePriceAndSavesWithEnter)
{
    QCoro::Task<std::optional<UnknownCodeResult>> shown =
        open({.code = cola().code, .entry = cola(), .departments = {QStringLiteral("Bebidas")}});
    EXPECT_EQ(find("unknown-code-name"), nullptr);
    EXPECT_EQ(find<LTextLabel>("unknown-code-attribution")->text(),
              QStringLiteral("Bebidas · Datos de Open Food Facts · ODbL 1.0"));
    // The price has the focus from the start, and the keys below go to whatever is focused, so the
    // sale is completed without a click.
    EXPECT_EQ(QApplication::focusWidget(), find("unknown-code-price"));
    picture(QStringLiteral("unknown-code-known"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25,50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const std::optional<UnknownCodeResult> result = waitForTask(std::move(shown));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->save);
    EXPECT_EQ(result->draft.price, 2550);
    EXPECT_EQ(result->draft.description, cola().description);
    EXPECT_EQ(result->draft.department, QStringLiteral("Bebidas"));
}

TEST_F(UnknownCodeDialogTest, unknownCodeShowsTheErrorUntilThePriceIsEdited)
{
    QCoro::Task<std::optional<UnknownCodeResult>> shown =
        open({.code = QStringLiteral("999"), .wholesale = true, .inventory = true});
    EXPECT_EQ(QApplication::focusWidget(), find("unknown-code-name"));
    press("unknown-code-charge-once");
    EXPECT_TRUE(errorShown(QStringLiteral("Falta el nombre del producto.")));
    // Typing a name removes the error although the price is still missing. Editing does not check
    // the form again; the next press does, and then reports the price.
    type("unknown-code-name", QStringLiteral("Hielo"));
    EXPECT_FALSE(find<LTextLabel>("unknown-code-error")->isVisible());
    press("unknown-code-charge-once");
    EXPECT_TRUE(errorShown(QStringLiteral("¿En cuánto lo vendes?")));
    type("unknown-code-price", QStringLiteral("3"));
    EXPECT_FALSE(find<LTextLabel>("unknown-code-error")->isVisible());

    // The cost field already exists but is hidden until the extras are opened, so this find is not
    // null.
    EXPECT_FALSE(find("unknown-code-cost")->isVisible());
    press("unknown-code-more");
    EXPECT_TRUE(find("unknown-code-cost")->isVisible());
    type("unknown-code-wholesale", QStringLiteral("18"));
    picture(QStringLiteral("unknown-code-unknown"));
    press("unknown-code-charge-once");
    const std::optional<UnknownCodeResult> result = waitForTask(std::move(shown));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->save);
    EXPECT_EQ(result->draft.price, 300);
    EXPECT_EQ(result->draft.wholesalePrice, 1800);
    // No quantity was typed, so the wholesale price of 1800 cents gets the same default of 12 as
    // in the form test.
    EXPECT_EQ(result->draft.wholesaleMinQuantity, 12);
}

TEST_F(UnknownCodeDialogTest, escapeReturnsNothingInBothLayouts)
{
    for (const std::optional<BaseCatalogEntry> &entry :
         {std::optional(cola()), std::optional<BaseCatalogEntry>()}) {
        QCoro::Task<std::optional<UnknownCodeResult>> shown =
            open({.code = QStringLiteral("1"), .entry = entry});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(waitForTask(std::move(shown)));
        // The window is destroyed after its task has finished, and the next layout then starts
        // with a window of its own.
        _window.reset();
    }
}

// Checks that the dialog opens in 420 by 560 and still closes with Escape; the layout itself is
// recorded as a picture.
TEST_F(UnknownCodeDialogTest, unknownLayoutOnAShortPhoneScreen)
{
    QCoro::Task<std::optional<UnknownCodeResult>> shown =
        open({.code = QStringLiteral("999"), .wholesale = true}, {420, 560});
    picture(QStringLiteral("unknown-code-phone"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(waitForTask(std::move(shown)));
}

} // namespace
