/*
 * Checks the sale of something that is not in the catalogue, from the typed texts to the product
 * and quantity they produce. readCommonProduct() returns either an error message or a choice, and
 * the first tests call it directly with rows of input. The dialog tests fill in the same fields by
 * keyboard and await the task, which gives a choice when accepted and nothing when cancelled.
 */
#include "ui/sale/dialogs/common_product_dialog.h"

#include "app/ui/design/design_fixture.h"
#include "domain/sale/cart.h"
#include "support/fake_clock.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// A fixed moment makes the generated id predictable: its microseconds are the number after
// "common-".
const Timestamp moment = Timestamp::fromMicros(1767225600123456);

TEST(CommonProduct, refusesWhatCannotBeSold)
{
    struct Row
    {
        const char *why, *description, *price, *quantity, *error;
    };
    // Each row expects a single message, so the order of checks matters: with both description and
    // price empty, only the description is asked for. The "nan" and "inf" rows are there because
    // number parsing can accept those words, and infinity would also pass a plain check for being
    // above zero.
    const Row rows[] = {{"nothing typed: only the description is asked", "", "", "1", "Escribe qué se vende"},
                        {"blanks are no description", "   ", "10", "1", "Escribe qué se vende"},
                        {"price of zero", "Hielo", "0", "1", "Captura el precio"},
                        {"no price", "Hielo", "", "1", "Captura el precio"},
                        {"quantity zero", "Hielo", "10", "0", "Cantidad inválida"},
                        {"negative quantity", "Hielo", "10", "-1", "Cantidad inválida"},
                        {"letters", "Hielo", "10", "abc", "Cantidad inválida"},
                        {"not a number", "Hielo", "10", "nan", "Cantidad inválida"},
                        {"infinity", "Hielo", "10", "inf", "Cantidad inválida"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const auto read = readCommonProduct(QString::fromUtf8(row.description), QString::fromUtf8(row.price),
                                            QString::fromUtf8(row.quantity), moment);
        // The variant holds a message only when the input is refused, so this must be asserted
        // before std::get, which throws on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<QString>(read));
        EXPECT_EQ(std::get<QString>(read), QString::fromUtf8(row.error));
    }
}

TEST(CommonProduct, readsPriceAndQuantityAsTyped)
{
    struct Row
    {
        const char *price, *quantity;
        qint64 cents;
        double units;
    };
    // A comma means different things by field. In a price "1,200" is twelve hundred (120000
    // cents), while "25,50" has two digits after the comma and is read as 25.50. In a quantity the
    // comma is dropped, so "1,5" gives 15 units.
    const Row rows[] = {{"$12.50", "1", 1250, 1}, {"1,200", "0.5", 120000, 0.5}, {"25,50", "1,5", 2550, 15}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.price);
        // The blanks around the description must be gone from the product, as the check on its
        // text below shows.
        const auto read = readCommonProduct(QStringLiteral(" Bolsa de hielo "), QString::fromUtf8(row.price),
                                            QString::fromUtf8(row.quantity), moment);
        ASSERT_TRUE(std::holds_alternative<CommonProductChoice>(read));
        const CommonProductChoice &choice = std::get<CommonProductChoice>(read);
        EXPECT_EQ(choice.product.price, row.cents);
        EXPECT_EQ(choice.quantity, row.units);
        EXPECT_EQ(choice.product.description, QStringLiteral("Bolsa de hielo"));
        EXPECT_EQ(choice.product.id, QStringLiteral("common-1767225600123456"));
        // The product has no code, cost or tax rate of its own. Its id is what marks it as a
        // common product.
        EXPECT_TRUE(choice.product.code.isEmpty());
        EXPECT_EQ(choice.product.unit, QStringLiteral("unit"));
        EXPECT_EQ(choice.product.cost, 0);
        EXPECT_FALSE(choice.product.taxRate);
        EXPECT_TRUE(isCommonProductId(choice.product.id));
    }
}

// The two products differ only in the moment they were made, 1 and 2 microseconds, and so in their
// id. That is enough for the cart to keep separate lines instead of adding the quantities
// together.
TEST(CommonProduct, twoAlikeAreTwoCartLines)
{
    Cart cart;
    for (qint64 micros : {1, 2}) {
        const auto read = readCommonProduct(QStringLiteral("Hielo"), QStringLiteral("30"),
                                            QStringLiteral("1"), Timestamp::fromMicros(micros));
        const CommonProductChoice &choice = std::get<CommonProductChoice>(read);
        cart.add(choice.product, choice.quantity);
    }
    EXPECT_EQ(cart.lines().size(), 2U);
}

class CommonProductDialogTest : public DesignFixture
{
protected:
    // The window is made active first so that the dialog can give focus to its description field,
    // which the first dialog test asserts. The task is returned still pending, with the dialog
    // open.
    QCoro::Task<std::optional<CommonProductChoice>> open(QSize size = {1280, 800})
    {
        QWidget *window = makeWindow(size);
        QApplication::setActiveWindow(window);
        QCoro::Task<std::optional<CommonProductChoice>> shown = CommonProductDialog::show(window, clock);
        settle();
        return shown;
    }

    QLineEdit *input(const char *key) const
    {
        return _window->findChild<QLineEdit *>(QString::fromLatin1(key));
    }

    FakeClock clock;
};

TEST_F(CommonProductDialogTest, enterInTheDescriptionChecksAndAddsWithTheQuantityLeftAtOne)
{
    QCoro::Task<std::optional<CommonProductChoice>> shown = open();
    QLineEdit *description = input("comun-descripcion");
    ASSERT_EQ(QApplication::focusWidget(), description);
    // Enter on the empty form must show the error and leave the dialog open, because the same task
    // and the same field are used again below.
    QTest::keyClick(description, Qt::Key_Return);
    settle();
    auto *error = _window->findChild<LTextLabel *>(QStringLiteral("comun-error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Escribe qué se vende"));

    QTest::keyClicks(description, QStringLiteral("Bolsa de hielo"));
    QTest::keyClicks(input("comun-precio"), QStringLiteral("35"));
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!folder.isEmpty()) {
        // The folder is created if needed, and the picture is taken only when the variable is set.
        QDir().mkpath(folder);
        _window->grab().save(folder + QStringLiteral("/common-product.png"));
    }
    // Enter is pressed in the description, not in the last field, and still submits the whole
    // form. The quantity was never touched, so it is 1, and "35" becomes 3500 cents.
    QTest::keyClick(description, Qt::Key_Return);
    const std::optional<CommonProductChoice> choice = waitForTask(std::move(shown));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->quantity, 1);
    EXPECT_EQ(choice->product.price, 3500);
}

TEST_F(CommonProductDialogTest, escapeAndCancelAddNothing)
{
    for (const bool useButton : {false, true}) {
        QCoro::Task<std::optional<CommonProductChoice>> shown = open();
        // A description is typed first to show that leaving discards what was entered.
        QTest::keyClicks(input("comun-descripcion"), QStringLiteral("Hielo"));
        if (useButton) {
            QTest::mouseClick(_window->findChild<LButtonBase *>(QStringLiteral("comun-cancelar")),
                              Qt::LeftButton);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        EXPECT_FALSE(waitForTask(std::move(shown)));
        // The window is dropped only after its task has finished, so that the second round starts
        // with a new one.
        _window.reset();
    }
}

} // namespace
