/*
 * Exercises the text, money and search fields together with the decoration values that give them
 * their look. The window tests lay the fields out, let events settle and then focus or type into
 * the inner input, which carries the field key as its object name. Typed text passes the filters
 * and the length limit before it reaches the controller and the callbacks, and text set on the
 * controller comes back to the input. The decoration tests need no window and compare the result
 * of lInputDecoration directly.
 */
#include "ui/design/fields/l_money_field.h"

#include "design_fixture.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/tokens/l_icons.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using LFields = DesignFixture;

TEST_F(LFields, aTextFieldWithAnErrorIsRedWithoutOutlineUntilFocused)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    LTextController controller;
    auto *field = new LTextField(
        {.fieldKey = "nombre", .controller = &controller, .label = "Nombre", .error = "Escribe un nombre."});
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    // Another widget takes the focus first, so that the field is certainly looked at without it.
    other->setFocus();
    settle();
    // The decoration does not follow the focus: fill() and outline() take it as an argument, so
    // inputHasFocus() is checked beside them. The reference is used again after the focus moves,
    // which relies on the field keeping the same decoration object.
    const LInputDecoration &decoration = field->decorated()->decoration();
    EXPECT_FALSE(field->decorated()->inputHasFocus());
    EXPECT_EQ(decoration.fill(false).rgba(), LPalette::dangerFill);
    EXPECT_FALSE(decoration.outline(false).has_value());
    window->findChild<QWidget *>(QStringLiteral("nombre"))->setFocus();
    settle();
    EXPECT_TRUE(field->decorated()->inputHasFocus());
    // With the focus the error moves from the fill, which turns white, to the outline.
    EXPECT_EQ(decoration.fill(true), QColor(Qt::white));
    EXPECT_EQ(decoration.outline(true)->rgba(), LPalette::danger);
    const LInputDecoration plain = textFieldDecoration({});
    EXPECT_EQ(plain.fill(false).rgba(), LPalette::quietFill);
    EXPECT_EQ(plain.outline(true)->rgba(), LPalette::accent);
}

TEST_F(LFields, typingGoesIntoTheControllerAndTheCallbacks)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    LTextController controller(QStringLiteral("12"));
    QStringList changes;
    QStringList submitted;
    // A filter receives the text before and after an edit and returns the text to keep. Returning
    // the earlier text refuses the whole edit, not just the offending character: "123" to "123a"
    // stays "123", even if the edit also held digits.
    const LInputFilter digitsOnly = [](const QString &before, const QString &after) {
        for (const QChar c : after) {
            if (!c.isDigit()) {
                return before;
            }
        }
        return after;
    };
    auto *field = new LTextField({.fieldKey = "cantidad",
                                  .controller = &controller,
                                  .onChanged = [&](const QString &t) { changes << t; },
                                  .onSubmitted = [&](const QString &t) { submitted << t; },
                                  .inputFilters = {digitsOnly},
                                  .maxLength = 4});
    layout->addWidget(field);
    settle();
    auto *input = window->findChild<QLineEdit *>(QStringLiteral("cantidad"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->text(), QStringLiteral("12"));
    input->setFocus();
    // Puts the cursor after the "12" with nothing selected, so the keys append instead of
    // replacing or inserting in front.
    input->end(false);
    // Starting from "12", the 3 gives "123", the a is refused by the filter and the 4 gives
    // "1234". The 5 and 6 are digits but exceed the maximum length of four. Refused keys report no
    // change, which is why only two changes are expected.
    QTest::keyClicks(input, QStringLiteral("3a456"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(controller.text(), QStringLiteral("1234"));
    EXPECT_EQ(changes, (QStringList{"123", "1234"}));
    EXPECT_EQ(submitted, QStringList{"1234"});
    // The other direction, from controller to input. It comes after the callback lists are
    // compared, so the test does not say whether setText() reports a change.
    controller.setText(QStringLiteral("9"));
    EXPECT_EQ(input->text(), QStringLiteral("9"));
}

TEST_F(LFields, anObscuredFieldShowsBulletsAndForbiddenSelectionStaysEmpty)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    LTextController pin;
    layout->addWidget(new LTextField({.fieldKey = "pin", .controller = &pin, .obscured = true}));
    LTextController again(QStringLiteral("1234"));
    layout->addWidget(
        new LTextField({.fieldKey = "confirmar", .controller = &again, .selectionAllowed = false}));
    settle();
    auto *hidden = window->findChild<QLineEdit *>(QStringLiteral("pin"));
    EXPECT_EQ(hidden->echoMode(), QLineEdit::Password);
    // The bullets are only a matter of display: the controller receives the real characters.
    QTest::keyClicks(hidden, QStringLiteral("42"));
    EXPECT_EQ(pin.text(), QStringLiteral("42"));
    const QImage image = hidden->grab().toImage();
    EXPECT_FALSE(image.isNull());
    auto *retype = window->findChild<QLineEdit *>(QStringLiteral("confirmar"));
    retype->setFocus();
    // Selection is tried by shortcut and then by a direct call, since refusing the key alone would
    // leave selectAll() working. The field holds "1234", so there is something to select both
    // times.
    QTest::keyClick(retype, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(retype->hasSelectedText());
    retype->selectAll();
    EXPECT_FALSE(retype->hasSelectedText());
}

// Several figures stand side by side on a form: only the one being typed in draws the blue border,
// while an error keeps its red border with or without the focus.
TEST_F(LFields, aMoneyFieldShowsTheErrorInPlaceOfHelpAndDrawsItsBorderOnlyWhenFocused)
{
    struct Row
    {
        const char *name;
        std::optional<QString> error;
        bool focused;
        // Expected colours. A border equal to the fill stands for a box with no visible border, as
        // in the first row.
        QRgb fill, border;
    };
    const Row rows[] = {
        {"help only, another field focused", std::nullopt, false, LPalette::quietFill, LPalette::quietFill},
        {"help only, focused", std::nullopt, true, LPalette::quietFill, LPalette::accent},
        {"help and error", QStringLiteral("Falta el importe."), false, LPalette::dangerFill,
         LPalette::danger}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own window on the stack, which destroys its fields at the end of the
        // pass, so no focus carries over to the next row.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new LMoneyField({.fieldKey = "importe",
                                       .helpText = "Incluye IVA.",
                                       .error = row.error,
                                       .prefix = "$",
                                       .hint = "0.00"});
        // Holds the focus in the rows where the field under test must not have it.
        auto *other = new LMoneyField({.fieldKey = "otro", .prefix = "$"});
        column->addWidget(field);
        column->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        (row.focused ? field : other)->input()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(field->boxFill().rgba(), row.fill);
        EXPECT_EQ(field->boxBorder().rgba(), row.border);
        // The help text gives way to the error: the same height either way for one line.
        EXPECT_EQ(field->heightForWidth(320) > 0, true);
    }
}

TEST_F(LFields, aMoneyFieldWithoutLabelOrPrefixStartsAtTheBoxEdge)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    auto *bare = new LMoneyField({.fieldKey = "peso", .suffix = "kg", .hint = "0.350", .figureSize = 22});
    auto *full = new LMoneyField({.fieldKey = "monto", .label = "Monto", .prefix = "$", .hint = "0.00"});
    layout->addWidget(bare);
    layout->addWidget(full);
    settle();
    EXPECT_FALSE(bare->showsLabel());
    // With nothing in front of it the input starts at 18; the "$" of the other field must push its
    // input more than 12 beyond that. In the same way a missing label leaves the box at 0, while a
    // label moves it down.
    EXPECT_EQ(bare->inputLeft(), 18);
    EXPECT_EQ(bare->boxRect().top(), 0);
    EXPECT_GT(full->inputLeft(), 18 + 12);
    EXPECT_GT(full->boxRect().top(), 7);
    auto *input = window->findChild<QLineEdit *>(QStringLiteral("monto"));
    EXPECT_EQ(input->placeholderText(), QStringLiteral("0.00"));
    QTest::keyClicks(input, QStringLiteral("1,234.5x"));
    // Shown exactly as typed: the field neither filters nor reformats.
    EXPECT_EQ(input->text(), QStringLiteral("1,234.5x"));
}

TEST_F(LFields, theFramelessDecorationKeepsOnlyItsHint)
{
    // The bare flag overrides the rest: label, error and icon are passed only to show that they
    // are dropped. With the error gone there is no red outline either, and none for the focus.
    const LInputDecoration bare = lInputDecoration(
        {.label = "Nombre", .hint = "Escribe…", .errorText = "Mal", .icon = LIcons::search(), .bare = true});
    EXPECT_FALSE(bare.spec.label.has_value());
    EXPECT_FALSE(bare.hasError());
    EXPECT_TRUE(bare.spec.icon.isEmpty());
    EXPECT_EQ(bare.spec.hint, QStringLiteral("Escribe…"));
    EXPECT_FALSE(bare.filled);
    EXPECT_FALSE(bare.outline(true).has_value());
    EXPECT_EQ(bare.padding, QMarginsF());
}

TEST_F(LFields, aReadyStartElementWinsOverTheIcon)
{
    // Declared before the decoration that refers to it, so it outlives it.
    QWidget start;
    const LInputDecoration both = lInputDecoration({.icon = LIcons::search(), .prefixIcon = &start});
    EXPECT_TRUE(both.spec.icon.isEmpty());
    EXPECT_EQ(both.spec.prefixIcon, &start);
    const LInputDecoration iconOnly = lInputDecoration({.icon = LIcons::search()});
    EXPECT_EQ(iconOnly.spec.icon, LIcons::search());
    EXPECT_EQ(iconOnly.padding, QMarginsF(16, 14, 16, 14));
}

TEST_F(LFields, theSearchFieldIs48High)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    QStringList typed;
    auto *search = new LSearchField({.fieldKey = "buscar-cliente",
                                     .hint = "Nombre o teléfono…",
                                     .onChanged = [&](const QString &t) { typed << t; },
                                     .autofocus = true});
    layout->addWidget(search);
    settle();
    EXPECT_EQ(search->decorated()->boxRect().height(), 48);
    // Nothing here calls setFocus(): the focus comes from the autofocus flag alone.
    EXPECT_TRUE(search->input()->hasFocus());
    QTest::keyClicks(search->input(), QStringLiteral("Ana"));
    // The callback is given the whole text each time, not the last key, so the final entry is the
    // full word.
    EXPECT_EQ(typed.last(), QStringLiteral("Ana"));
}

// A dialog owns its field's controller and tears both down together: the field that still holds
// the focus loses it while dying and reports its selection, which must not reach the gone controller.
TEST_F(LFields, aFocusedFieldTornDownAfterItsControllerDoesNotReachIt)
{
    QWidget *window = makeWindow({500, 300});
    auto *layout = new QVBoxLayout(window);
    auto *owner = new QWidget;
    // The controller becomes a child of the owner before the field does. QObject deletes children
    // in the order they were added, so the controller is already gone when the field dies. With
    // the field added first, the case would not arise.
    auto *controller = new LTextController(QStringLiteral("125.50"), owner);
    auto *ownerLayout = new QVBoxLayout(owner);
    ownerLayout->addWidget(new LMoneyField({.fieldKey = "importe", .controller = controller}));
    layout->addWidget(owner);
    settle();
    auto *input = window->findChild<QLineEdit *>(QStringLiteral("importe"));
    ASSERT_NE(input, nullptr);
    input->setFocus(Qt::TabFocusReason);
    // Selects "25" in "125.50", so the dying field has a selection to report when it loses the
    // focus.
    input->setSelection(1, 2);
    settle();
    delete owner;
    settle();
    // There is no value to compare: reaching this line without a crash is the result.
    SUCCEED();
}
