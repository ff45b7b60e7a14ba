/*
 * Checks the new-product form at two levels: its view laid out in a plain window and driven by
 * widget names, and the full dialog opened over a window and awaited. The view answers through a
 * callback that the fixture records. A dialog call blocks until it is answered, so those tests
 * queue the typing and clicking on a zero timer first, and the timer fires inside the wait. The
 * department picker is covered too, both its list of names and its question for a new one. The
 * last tests measure whether texts and controls stay whole and reachable at two window sizes.
 */
#include "ui/products/product_form_dialog.h"

#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "support/window_reach.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The price is in whole cents, so 2800 stands for 28.00.
Product priced(const QString &id, const QString &code, const QString &description, qint64 price)
{
    Product product;
    product.id = id;
    product.code = code;
    product.description = description;
    product.price = price;
    return product;
}

// Just one code, 7501, is taken, and both lookups agree on it; a change to one needs the same
// change in the other. The fixed new id lets a test recognise it in the resulting draft.
ProductFormInputs formInputs()
{
    ProductFormInputs inputs;
    inputs.newProductId = [] { return QStringLiteral("nuevo-1"); };
    inputs.departments = {QStringLiteral("Bebidas"), QStringLiteral("Abarrotes")};
    inputs.productByCode = [](const QString &code) -> std::optional<Product> {
        if (code == QLatin1String("7501")) {
            return priced(QStringLiteral("p1"), code, QStringLiteral("Leche Lala 1 L"), 2800);
        }
        return std::nullopt;
    };
    inputs.codeExists = [](const QString &code) { return code == QLatin1String("7501"); };
    return inputs;
}

// The form's two columns side by side in a window of their own, driven by their keys.
class ProductFormScreen : public ::testing::Test
{
protected:
    // The view hands out its columns and action buttons as separate widgets, and the row in the
    // window takes them in place of the dialog. Call it once per test, as it also gives the window
    // its layout.
    void open(ProductFormInputs inputs, ProductFormExtras extras = {})
    {
        // Whether an answer came and what it was are kept apart: leaving the form answers with
        // nullopt, which _result alone could not tell from a form still open.
        _view = new ProductFormView(std::move(inputs), std::move(extras),
                                    [this](std::optional<ProductFormResult> result) {
                                        _done = true;
                                        _result = std::move(result);
                                    });
        auto *row = new QHBoxLayout(&_window);
        row->addWidget(_view->general());
        row->addWidget(_view->prices());
        for (QWidget *action : _view->actions()) {
            row->addWidget(action);
        }
        _window.resize(1100, 700);
        _window.show();
    }

    template <typename T = QWidget> T *find(const QString &key)
    {
        // Controls added to a shown form appear once their queued show has run.
        QCoreApplication::processEvents();
        // Delivers pending deleteLater requests, which processEvents leaves alone at this loop
        // level, so that controls the form has dropped are not found again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (T *found : _window.findChildren<T *>(key)) {
            if (found->isVisibleTo(&_window)) {
                return found;
            }
        }
        return nullptr;
    }

    // Gives nullptr when the field is absent or hidden; tests that use the result directly count
    // on the field being on show.
    QLineEdit *input(const QString &key) { return find<QLineEdit>(key); }

    void type(const QString &key, const QString &text)
    {
        QLineEdit *field = input(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Unlike a polling helper, this looks once after a pass of events, so the control must already
    // be there or be queued to show.
    void press(const QString &key)
    {
        QWidget *button = find(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Empty both when no error label is visible and when its text is blank.
    QString errorText()
    {
        auto *label = find<LTextLabel>(QStringLiteral("product-form-error-texto"));
        return label ? label->text() : QString();
    }

    QWidget _window;
    ProductFormView *_view = nullptr;
    bool _done = false;
    std::optional<ProductFormResult> _result;
};

// Cost 3 and price 10 give a margin of (10 - 3) / 3, shown as 233 percent. Working back from that
// rounded margin gives 3 × 3.33 = 9.99, so a recalculation set off by mere cursor movement would
// spoil the typed price.
TEST_F(ProductFormScreen, aTypedPriceSurvivesTheCursorMovingBackToTheCost)
{
    open(formInputs());
    type(QStringLiteral("product-form-cost"), QStringLiteral("3"));
    type(QStringLiteral("product-form-price"), QStringLiteral("10"));
    EXPECT_EQ(input(QStringLiteral("product-form-margin"))->text(), QStringLiteral("233"));
    QLineEdit *cost = input(QStringLiteral("product-form-cost"));
    cost->setFocus();
    // End and Home move the cursor without changing the text, which is the case that must not
    // count as an edit of the cost.
    QTest::keyClick(cost, Qt::Key_End);
    QTest::keyClick(cost, Qt::Key_Home);
    EXPECT_EQ(input(QStringLiteral("product-form-price"))->text(), QStringLiteral("10"));
}

// Problems are reported one at a time, the name before the price. "1,2,3" is no number and counts
// as a missing price, while "12,5" takes the comma as the decimal mark and becomes 1250 cents. A
// refused save must neither answer nor empty the fields.
TEST_F(ProductFormScreen, showsWhatIsMissingAndKeepsTheFields)
{
    open(formInputs());
    type(QStringLiteral("product-form-code"), QStringLiteral("123"));
    press(QStringLiteral("product-form-save"));
    EXPECT_EQ(errorText(), QStringLiteral("Falta el nombre del producto."));
    type(QStringLiteral("product-form-description"), QStringLiteral("Pan dulce"));
    type(QStringLiteral("product-form-price"), QStringLiteral("1,2,3"));
    press(QStringLiteral("product-form-save"));
    EXPECT_EQ(errorText(), QStringLiteral("Falta el precio de venta."));
    EXPECT_FALSE(_done);
    EXPECT_EQ(input(QStringLiteral("product-form-code"))->text(), QStringLiteral("123"));

    type(QStringLiteral("product-form-price"), QStringLiteral("12,5"));
    press(QStringLiteral("product-form-save"));
    ASSERT_TRUE(_result);
    EXPECT_EQ(_result->draft.price, 1250);
    EXPECT_EQ(_result->draft.description, QStringLiteral("Pan dulce"));
    EXPECT_FALSE(_result->draft.continueToStock);
}

// Choosing to edit the existing product ends the form without a result and passes that product to
// the callback. Both halves are checked, since a draft here would mean a second product under the
// same code.
TEST_F(ProductFormScreen, aPricedCodeIsNamedAndCanBeOpenedInstead)
{
    std::optional<Product> opened;
    // The callback copies the product into a local, so it can still be examined after the form has
    // answered.
    open(formInputs(), {.editAnother = [&](const Product &product) { opened = product; }});
    type(QStringLiteral("product-form-code"), QStringLiteral("7501"));
    auto *notice = find<LTextLabel>(QStringLiteral("codigo-ya-existe-texto"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Ese código ya es de «Leche Lala 1 L»."));
    press(QStringLiteral("editar-existente"));
    EXPECT_TRUE(_done);
    EXPECT_FALSE(_result);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, QStringLiteral("p1"));
}

// A service has no stock to go on to, so choosing that unit must take the continue button off the
// form.
TEST_F(ProductFormScreen, continueGoesAwayForServices)
{
    open(formInputs());
    EXPECT_NE(find(QStringLiteral("product-form-continue")), nullptr);
    press(QStringLiteral("product-form-unit-service"));
    EXPECT_EQ(find(QStringLiteral("product-form-continue")), nullptr);
    auto *pill = find<LFilterPill>(QStringLiteral("product-form-unit-service"));
    ASSERT_NE(pill, nullptr);
}

// The note field is not on show until the extra options are opened. Its text is typed with spaces
// around it and arrives trimmed, and leaving through the continue button, not the save button, is
// what sets continueToStock.
TEST_F(ProductFormScreen, moreOptionsHoldTheAgeCheckAndTheNote)
{
    open(formInputs());
    EXPECT_EQ(find(QStringLiteral("form-nota")), nullptr);
    press(QStringLiteral("product-form-more"));
    type(QStringLiteral("form-nota"), QStringLiteral(" atras "));
    press(QStringLiteral("form-identificacion"));
    type(QStringLiteral("product-form-code"), QStringLiteral("9"));
    type(QStringLiteral("product-form-description"), QStringLiteral("Cerveza"));
    type(QStringLiteral("product-form-price"), QStringLiteral("20"));
    press(QStringLiteral("product-form-continue"));
    ASSERT_TRUE(_result);
    EXPECT_EQ(_result->draft.note, QStringLiteral("atras"));
    EXPECT_EQ(_result->draft.requiresId, true);
    EXPECT_TRUE(_result->draft.continueToStock);
}

// The whole dialog over a window, opened and answered as the shell would, and drawn at the
// width classes for a person to look at.
TEST(ProductFormDialog, opensOverTheWindowAndAnswersOnce)
{
    for (const int width : {360, 800, 1280}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 760);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ProductFormInputs inputs = formInputs();
        // A code known in advance fills the code field, so the form should start with the keyboard
        // on the name.
        inputs.initialCode = QStringLiteral("750100");
        QPointer<QWidget> place(&window);
        // Queued before the dialog is opened, because the wait below does not return until the
        // form is answered. The window is the timer's context, so the callback is dropped if the
        // window goes first.
        QTimer::singleShot(0, &window, [place, width] {
            if (!place) {
                return;
            }
            QWidget *shown = place.data();
            QCoreApplication::processEvents();
            // Pictures are written just when this environment variable names a folder; an ordinary
            // run leaves no files.
            const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                shown->grab().save(QDir(folder).filePath(QStringLiteral("product_form_%1.png").arg(width)));
            }
            auto *description = shown->findChild<QLineEdit *>(QStringLiteral("product-form-description"));
            ASSERT_NE(description, nullptr);
            // The window's focus child, whether or not the offscreen window is the active one.
            EXPECT_EQ(shown->focusWidget(), description) << "a scanned code leaves the name to type";
            // The keys go straight to the field without selecting first, which is enough because a
            // new form starts with an empty name.
            QTest::keyClicks(description, QStringLiteral("Agua 1 L"));
            auto *price = shown->findChild<QLineEdit *>(QStringLiteral("product-form-price"));
            ASSERT_NE(price, nullptr);
            QTest::keyClicks(price, QStringLiteral("15"));
            QTest::mouseClick(shown->findChild<QWidget *>(QStringLiteral("product-form-save")),
                              Qt::LeftButton);
        });
        // The result comes from the dialog's own task, so this covers the whole way from typed
        // text to draft: 15 becomes 1500 cents and the id is the one newProductId gave.
        const std::optional<ProductFormResult> result =
            waitForTask(showProductForm(&window, std::move(inputs), ProductFormExtras{}));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->draft.code, QStringLiteral("750100"));
        EXPECT_EQ(result->draft.price, 1500);
        EXPECT_EQ(result->draft.id, QStringLiteral("nuevo-1"));
    }
}

TEST(ProductFormDialog, escapeCancels)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    QPointer<QWidget> place(&window);
    QTimer::singleShot(0, &window, [place] {
        if (place) {
            // Esc goes to the widget that has the keyboard, as it would from a real one. With no
            // active window there is none, and the window itself takes the key.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : place.data(),
                            Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(waitForTask(showProductForm(&window, formInputs(), ProductFormExtras{})));
}

} // namespace

namespace {

// The names come back sorted and without repeats, with the current department added when the list
// lacks it. For example, Vinos with a list of just Bebidas gives Bebidas, Vinos. A current value
// that is unset or empty adds no entry.
TEST(DepartmentPicker, offersTheCurrentDepartmentEvenWhenItIsNotListed)
{
    struct Row
    {
        const char *name;
        std::optional<QString> current;
        QStringList given;
        QStringList offered;
    };
    const Row rows[] = {
        {"unlisted current",
         QStringLiteral("Vinos"),
         {QStringLiteral("Bebidas")},
         {QStringLiteral("Bebidas"), QStringLiteral("Vinos")}},
        {"repeats once, sorted",
         QStringLiteral("Bebidas"),
         {QStringLiteral("Limpieza"), QStringLiteral("Bebidas")},
         {QStringLiteral("Bebidas"), QStringLiteral("Limpieza")}},
        {"no current", std::nullopt, {}, {}},
        {"empty current", QString(), {QStringLiteral("Pan")}, {QStringLiteral("Pan")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DepartmentPicker::namesFor(row.current, row.given), row.offered);
    }
    // The value that stands for creating a department must not appear among the real names, or it
    // could be taken for one of them.
    EXPECT_FALSE(DepartmentPicker::namesFor(std::nullopt, {QStringLiteral("Pan")})
                     .contains(DepartmentPicker::newDepartmentValue()));
}

// One opening of the question covers both outcomes: three spaces are refused with a message and
// the dialog stays, then a real name is accepted by the button.
TEST(DepartmentPicker, aBlankNameIsRefusedAndATrimmedOneAccepted)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<QWidget> place(&window);
    QTimer::singleShot(0, &window, [place] {
        if (!place) {
            return;
        }
        QCoreApplication::processEvents();
        auto *name = place->findChild<QLineEdit *>(QStringLiteral("new-department-name"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("   "));
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents();
        auto *error = place->findChild<LTextLabel *>(QStringLiteral("new-department-error"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QStringLiteral("Escribe el nombre del departamento."));
        // The field is not cleared after the refusal, so this follows the spaces already typed.
        // The expected answer has neither the leading spaces nor the trailing one.
        QTest::keyClicks(name, QStringLiteral("Dulces "));
        QTest::mouseClick(place->findChild<QWidget *>(QStringLiteral("new-department-create")),
                          Qt::LeftButton);
    });
    EXPECT_EQ(waitForTask(askNewDepartmentName(&window)), QStringLiteral("Dulces"));
}

} // namespace

namespace {

// The new-product form in a window of the given size, shown with its more options out (taller than
// a small window), handed to check, then left with Esc. Says whether check ran.
bool checkTheFormInFull(QSize size, ProductFormInputs inputs, const std::function<void(QWidget &)> &check)
{
    QWidget window;
    window.resize(size);
    window.show();
    inputs.initialCode = QStringLiteral("750100");
    bool checked = false;
    QPointer<QWidget> place(&window);
    // check and checked are captured by reference, which holds because this function stays in the
    // wait below while the callback runs.
    QTimer::singleShot(0, &window, [place, &check, &checked] {
        if (!place) {
            return;
        }
        QWidget *shown = place.data();
        QCoreApplication::processEvents();
        QTest::mouseClick(shown->findChild<QWidget *>(QStringLiteral("product-form-more")), Qt::LeftButton);
        // Opening the options changes the form's height, and one layout pass can post further
        // ones. A few rounds let the sizes settle before they are measured.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        check(*shown);
        // Set once check returns, even if an assertion inside it failed, since a failed ASSERT
        // leaves just the lambda it stands in. True therefore means that check ran, not that it
        // passed.
        checked = true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, Qt::Key_Escape);
    });
    // The form is left with Esc, so its result is of no interest; the wait is what runs the queued
    // callback.
    waitForTask(showProductForm(&window, std::move(inputs), ProductFormExtras{}));
    return checked;
}

// The dialog's title and close control stay in sight while its form scrolls under them; scrolled
// away they slid under the card's top edge, the title cut in half.
TEST(ProductFormDialog, theTitleStaysWholeWhileTheFormScrolls)
{
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        EXPECT_TRUE(checkTheFormInFull(size, formInputs(), [size](QWidget &shown) {
            auto *scroll = shown.findChild<QScrollArea *>(QStringLiteral("dialog-scroll"));
            ASSERT_NE(scroll, nullptr);
            // Going to the very end of the scroll range is the hardest case for the title, as the
            // content has then moved as far up as it can.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            shown.grab().save(QStringLiteral("/tmp/product-form-scrolled-%1.png").arg(size.width()));
            for (const char *key : {"dialog-title", "dialog-close"}) {
                SCOPED_TRACE(key);
                auto *control = shown.findChild<QWidget *>(QString::fromLatin1(key));
                ASSERT_NE(control, nullptr);
                // The visible region leaves out what parent widgets clip, so its bounds equal the
                // control's size just when nothing is cut. A title 40 high with its upper half
                // hidden would give 20 and fail.
                const QRect seen = control->visibleRegion().boundingRect();
                EXPECT_EQ(seen.size(), control->size())
                    << "cut to " << seen.height() << " of " << control->height();
            }
        }));
    }
}

// A new product's form shows its texts whole and every control within reach at both sizes, with
// the tax, the minimum and the more options out: at 800 × 600 the tax read "El de la tienda (IVA 16…".
TEST(ProductFormDialog, aNewProductsFormShowsItsTextsWholeAtBothSizes)
{
    // Text widths depend on the font, so the design's fonts must be in place before the form is
    // built and measured.
    loadDesignFonts();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        ProductFormInputs inputs = formInputs();
        // These two switches bring out optional parts of the form, so the measurement is taken on
        // a fuller form than the default inputs give.
        inputs.stockTracked = true;
        inputs.wholesaleOffered = true;
        QStringList cut;
        QStringList outOfReach;
        // This has to be an ASSERT: if the check had not run, both lists would still be empty and
        // the comparisons below would pass without anything having been measured.
        ASSERT_TRUE(checkTheFormInFull(size, std::move(inputs), [size, &cut, &outOfReach](QWidget &shown) {
            saveSheet(shown, QStringLiteral("producto-nuevo-%1").arg(size.width()));
            cut = cutTexts(shown);
            outOfReach = controlsOutOfReach(shown);
        }));
        // Comparing with an empty list, not just testing for emptiness, makes a failure print the
        // texts or controls at fault.
        EXPECT_EQ(cut, QStringList());
        EXPECT_EQ(outOfReach, QStringList());
    }
}

} // namespace
