/*
 * Covers the phone and email fields from their rules up to the widgets. Table-driven tests first
 * fix how a phone number is parsed, composed and matched to a store country, and how an address is
 * judged and completed. The widget tests then type, click and tab through the real fields and
 * check that the same rules reach the text controller each field writes to. The order of steps
 * matters there, because focus, the cursor and whether the user has already left the field carry
 * over from one step to the next.
 */
#include "ui/design/fields/l_contact_fields.h"

#include "design_fixture.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_email_check.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_menu.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

PhoneCountry country(const char *code)
{
    for (const PhoneCountry &row : PhoneCountry::all()) {
        if (row.code() == QLatin1String(code)) {
            return row;
        }
    }
    // Records the failure and goes on with a default country, since a helper that returns a value
    // cannot use the ASSERT macros.
    ADD_FAILURE() << "no country " << code;
    return {};
}

} // namespace

TEST(PhoneCountry, theTableHas22RowsInOrder)
{
    ASSERT_EQ(PhoneCountry::all().size(), 22);
    EXPECT_EQ(PhoneCountry::all().first().label(), QStringLiteral("MX +52"));
    EXPECT_EQ(PhoneCountry::all().at(10).name(), QStringLiteral("República Dominicana"));
    EXPECT_EQ(PhoneCountry::all().last().label(), QStringLiteral("ES +34"));
    EXPECT_FALSE(country("US") == country("CA")) << "the same dialling code is not the same country";
}

TEST(PhoneCountry, parsingFindsTheLongestCodePreferringTheFallback)
{
    struct Row
    {
        const char *text, *fallback, *country, *national;
    };
    // A code is read only after a plus sign, so 52 55 1234 stays whole under its fallback. When
    // countries share a code the fallback wins if it is one of them: +1 gives CA with fallback CA,
    // but US with fallback MX. Separators inside the code are skipped, so +5-0-2 reads as 502. An
    // unknown code or a lone plus returns the fallback with the text untouched.
    const Row rows[] = {{"+52 55 1234 5678", "MX", "MX", "55 1234 5678"},
                        {"+1 (555) 123-4567", "CA", "CA", "(555) 123-4567"},
                        {"+1 (555) 123-4567", "MX", "US", "(555) 123-4567"},
                        {"+1 809 555 0000", "DO", "DO", "809 555 0000"},
                        {"+593 99 123 4567", "MX", "EC", "99 123 4567"},
                        {"+999 1", "MX", "MX", "+999 1"},
                        {"  5512345678 ", "GT", "GT", "5512345678"},
                        {"52 55 1234", "US", "US", "52 55 1234"},
                        {"+5-0-2 1234", "MX", "GT", "1234"},
                        {"+", "MX", "MX", "+"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const PhoneCountry::Parsed parsed =
            PhoneCountry::parse(QString::fromUtf8(row.text), country(row.fallback));
        EXPECT_EQ(parsed.country.code(), QLatin1String(row.country));
        EXPECT_EQ(parsed.national, QString::fromUtf8(row.national));
    }
}

TEST(PhoneCountry, composingDropsTheStoreCountrysCode)
{
    // A number of the store's own country is stored without its code; a foreign one is trimmed and
    // prefixed, as in +502 5555 1234.
    EXPECT_EQ(PhoneCountry::compose(country("MX"), QStringLiteral("55 1234 5678"), country("MX")),
              QStringLiteral("55 1234 5678"));
    EXPECT_EQ(PhoneCountry::compose(country("GT"), QStringLiteral(" 5555 1234 "), country("MX")),
              QStringLiteral("+502 5555 1234"));
    // A blank number composes to nothing, so choosing a foreign country alone never stores a bare
    // code.
    EXPECT_EQ(PhoneCountry::compose(country("US"), QStringLiteral("   "), country("MX")), QString());
}

TEST(PhoneCountry, theStoreCountryIsFoundByExactNameOrAlias)
{
    struct Row
    {
        const char *name, *code;
    };
    // Matching is case-sensitive: Peru and Perú both give PE, but peru is unknown. Unknown and
    // empty names fall back to MX.
    const Row rows[] = {{"Peru", "PE"}, {"peru", "MX"},   {"Perú", "PE"},   {"Otro", "MX"},
                        {"", "MX"},     {"Canadá", "CA"}, {"Mexico", "MX"}, {"Estados Unidos", "US"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PhoneCountry::forStoreCountry(QString::fromUtf8(row.name)).code(), QLatin1String(row.code));
    }
}

TEST(EmailProblem, theFirstProblemWins)
{
    struct Row
    {
        const char *text;
        // Empty means that the address raises no complaint.
        std::optional<const char *> problem;
    };
    // Blank text is no problem, so the address is optional. Rows with two faults fix the order of
    // the checks: ana maria@gmail has a space and an incomplete domain, and the space is what gets
    // reported. Outer spaces are ignored, as the last row shows.
    const Row rows[] = {{"", std::nullopt},
                        {"   ", std::nullopt},
                        {"ana@gmail.com", std::nullopt},
                        {"ana", "Falta la @ (ejemplo: nombre@gmail.com)"},
                        {"a@@b.com", "Lleva una sola @"},
                        {"@gmail.com", "Falta lo que va antes de la @"},
                        {"ana maria@gmail", "Un correo no lleva espacios"},
                        {"ana@gmail", "Falta el dominio (ejemplo: gmail.com)"},
                        {"ana@.gmail.com", "Falta el dominio (ejemplo: gmail.com)"},
                        {"ana@gmail.com.", "Falta el dominio (ejemplo: gmail.com)"},
                        {"ana@gmail..com", "Falta el dominio (ejemplo: gmail.com)"},
                        {" ana@gmail.com ", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<QString> problem = emailProblem(QString::fromUtf8(row.text));
        if (row.problem) {
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(*problem, QString::fromUtf8(*row.problem));
        } else {
            // The message dereferences the optional, which is sound because the streamed part runs
            // only when the check fails, and then a value is present.
            EXPECT_FALSE(problem.has_value()) << problem->toStdString();
        }
    }
}

TEST(EmailSuggestions, fixMisspellingsOrCompleteCommonDomains)
{
    struct Row
    {
        const char *text;
        QStringList suggestions;
    };
    // Nothing after the @ offers the four common domains; a partial one offers those that start
    // with it, so hot gives two. A misspelt domain is matched regardless of case, while the part
    // before the @ keeps its capitals. A complete domain, a missing name, a second @ or an
    // unrelated domain gives no suggestions.
    const Row rows[] = {{"ana@", {"ana@gmail.com", "ana@hotmail.com", "ana@outlook.com", "ana@yahoo.com"}},
                        {"Ana@GMIAL.COM", {"Ana@gmail.com"}},
                        {"ana@hot", {"ana@hotmail.com", "ana@hotmail.es"}},
                        {"ana@yahoo.com", {}},
                        {"@gmail", {}},
                        {"a@b@c", {}},
                        {"ana", {}},
                        {"ana@empresa.mx", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(emailSuggestions(QString::fromUtf8(row.text)), row.suggestions);
    }
}

using LContactFields = DesignFixture;

TEST_F(LContactFields, thePhoneFieldWritesTheComposedNumber)
{
    QWidget *window = makeWindow({1280, 800});
    // The code +1 is shared, so the store country CA passed below is what makes the field open on
    // Canada instead of the United States.
    LTextController stored(QStringLiteral("+1 (555) 123-4567"));
    auto *field = new LPhoneField({.controller = &stored,
                                   .label = QStringLiteral("Teléfono"),
                                   .fieldKey = QStringLiteral("telefono"),
                                   .storeCountry = country("CA")},
                                  window);
    field->setGeometry(0, 0, 500, field->sizeHint().height());
    field->show();
    settle();
    EXPECT_EQ(field->country().name(), QStringLiteral("Canadá"));
    EXPECT_EQ(field->national(), QStringLiteral("(555) 123-4567"));
    EXPECT_EQ(field->selector()->objectName(), QStringLiteral("telefono-country"));
    EXPECT_EQ(field->selector()->toolTip(), QStringLiteral("País del teléfono"));
    auto *input = field->findChild<QLineEdit *>(QStringLiteral("telefono"));
    ASSERT_NE(input, nullptr);
    input->setFocus();
    // Puts the cursor at the end without selecting, so that the typed digit is appended rather
    // than inserted or replacing text.
    input->end(false);
    QTest::keyClicks(input, QStringLiteral("8a"));
    EXPECT_EQ(field->national(), QStringLiteral("(555) 123-45678")) << "letters are dropped";
    EXPECT_EQ(stored.text(), QStringLiteral("(555) 123-45678")) << "the store's own country has no code";
    QTest::mouseClick(field->selector(), Qt::LeftButton);
    settle();
    // The panel is dereferenced next, so the test stops here if the menu did not open.
    ASSERT_TRUE(field->menu().isOpen());
    QWidget *panel = field->menu().panel();
    // One tappable row for each country in the table.
    EXPECT_EQ(panel->findChildren<LTapSurface *>().size(), 22);
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("phone-country-GT")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(field->menu().isOpen());
    // Picking another country rewrites the stored text at once: the national part stays as typed
    // and gains the new code.
    EXPECT_EQ(stored.text(), QStringLiteral("+502 (555) 123-45678"));
}

TEST_F(LContactFields, theEmailFieldJudgesOnlyOnceLeftAndSuggestsWhileFocused)
{
    QWidget *window = makeWindow({1280, 800});
    LTextController address(QStringLiteral("ana@@x"));
    QStringList changes;
    auto *field = new LEmailField({.controller = &address,
                                   .label = QStringLiteral("Correo"),
                                   .fieldKey = QStringLiteral("correo"),
                                   .onChanged = [&](const QString &text) { changes << text; }},
                                  window);
    // Gives the focus somewhere to go, since the field judges its text only after losing focus.
    auto *elsewhere = new QLineEdit(window);
    elsewhere->move(0, 300);
    field->setGeometry(0, 0, 500, 200);
    field->show();
    elsewhere->show();
    settle();
    EXPECT_FALSE(field->shownError().has_value())
        << "a loaded address is not judged before the user leaves it";
    field->input()->setFocus();
    // Selecting everything makes the typed text replace the loaded address instead of adding to
    // it.
    field->input()->selectAll();
    QTest::keyClicks(field->input(), QStringLiteral("ana@"));
    EXPECT_EQ(field->shownSuggestions().size(), 4);
    auto *chip = field->findChild<QWidget *>(QStringLiteral("email-suggestion-ana@gmail.com"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(address.text(), QStringLiteral("ana@gmail.com"));
    EXPECT_EQ(changes.last(), QStringLiteral("ana@gmail.com"));
    EXPECT_TRUE(field->shownSuggestions().isEmpty()) << "a common domain needs no more help";
    EXPECT_EQ(field->input()->cursorPosition(), 13);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    elsewhere->setFocus();
    settle();
    EXPECT_TRUE(field->isTouched());
    EXPECT_TRUE(field->shownSuggestions().isEmpty());
    EXPECT_FALSE(field->shownError().has_value()) << "ana@gmail.co is a well-formed address";
    // The field has been left once by now, so it also shows errors while focused. The m typed
    // below leaves both @ signs in place, so the complaint is the same wherever the cursor stands.
    address.setText(QStringLiteral("a@@b.com"));
    field->input()->setFocus();
    QTest::keyClick(field->input(), Qt::Key_M);
    EXPECT_EQ(field->shownError(), QStringLiteral("Lleva una sola @"));
}

// The country box is a stop of its own between the field before and the number: the keyboard
// reaches it, opens its menu with Space and carries on into the number.
TEST_F(LContactFields, theKeyboardReachesThePhoneCountryBetweenTheFieldBeforeAndTheNumber)
{
    QWidget *window = makeWindow({800, 600});
    // Created before the phone field because Qt's default tab order follows the order of creation;
    // swapping the two would break the Tab step.
    auto *before = new QLineEdit(window);
    before->setObjectName(QStringLiteral("nombre"));
    LTextController stored;
    auto *field = new LPhoneField(
        {.controller = &stored, .label = QStringLiteral("Teléfono"), .fieldKey = QStringLiteral("telefono")},
        window);
    before->setGeometry(0, 0, 500, 40);
    field->setGeometry(0, 60, 500, field->sizeHint().height());
    before->show();
    field->show();
    settle();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    // On failure the message names the widget that got the focus, or says nothing had it, without
    // dereferencing a null pointer.
    ASSERT_EQ(QApplication::focusWidget(), field->selector())
        << (QApplication::focusWidget() != nullptr ? qPrintable(QApplication::focusWidget()->objectName())
                                                   : "nothing");
    QTest::keyClick(field->selector(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(field->menu().isOpen());
    field->menu().close();
    settle();
    // Focus is put back explicitly, so the second half does not depend on where it goes when the
    // menu closes.
    field->selector()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field->selector(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("telefono"));
}
