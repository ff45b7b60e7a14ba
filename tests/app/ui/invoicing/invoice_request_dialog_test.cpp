/*
 * Drives the invoice request dialog with mouse and key events, as a user would, and reads the
 * outcome from its widgets and from the task it returns. open() makes the window and hands that
 * task back; it becomes ready with a request once valid data is confirmed, or with nothing after
 * Esc. Widgets are looked up by object name at each use, because the dialog makes its selects anew
 * while data is entered. Each event is followed by settle(), so that the dialog has caught up
 * before the test looks at it or goes on.
 */
#include "ui/invoicing/invoice_request_dialog.h"

#include "app/ui/design/design_fixture.h"
#include "support/screen_sheet.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The helpers work on the `_window` that open() makes, so open() comes first in each test. The
// test keeps the returned task, since the dialog's answer can be read from nowhere else.
class InvoiceDialogTest : public DesignFixture
{
protected:
    QCoro::Task<std::optional<InvoiceRequest>> open(QSize size = {1280, 800})
    {
        makeWindow(size);
        // A QCoro task starts at the call and runs to its first suspension, so the dialog exists
        // before anyone waits for it. Waiting here instead would block, as the test has yet to
        // press the keys that end it.
        QCoro::Task<std::optional<InvoiceRequest>> task =
            showInvoiceRequestDialog(_window.get(), QStringLiteral("A-000041"), QStringLiteral("ev-1"));
        settle();
        return task;
    }

    template <typename T> T *find(const QString &key) const { return _window->findChild<T *>(key); }

    QLineEdit *input(const char *key) const { return find<QLineEdit>(QString::fromLatin1(key)); }

    // The keys add to what the field already holds, so a test can type one value in parts and look
    // at each stage. A failed ASSERT leaves only this helper, not the test that called it.
    void type(const char *key, const QString &text)
    {
        QLineEdit *edit = input(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        QTest::keyClicks(edit, text);
        settle();
    }

    // Takes the note from the decoration the field was given, not from a label on screen. The key
    // must name a field that exists.
    std::optional<QString> noteUnder(const char *key) const
    {
        auto *decorated = qobject_cast<LDecoratedInput *>(input(key)->parentWidget());
        return decorated != nullptr ? decorated->decoration().spec.helperText : std::nullopt;
    }

    LSelect *select(const char *key) const { return find<LSelect>(QString::fromLatin1(key)); }

    // The values the open menu of a select offers among `candidates`.
    QStringList offered(const char *key, const QStringList &candidates)
    {
        LSelect *field = select(key);
        QTest::mouseClick(field, Qt::LeftButton);
        settle();
        QStringList shown;
        // The result follows the order of `candidates`, whatever order the menu has, and a menu
        // value that is not among them goes unnoticed.
        for (const QString &value : candidates) {
            if (field->menu().panel()->findChild<QWidget *>(field->itemKeyOf(value)) != nullptr) {
                shown << value;
            }
        }
        // Closed again so that the next click on the select opens its menu from the same starting
        // point.
        field->menu().close();
        settle();
        return shown;
    }

    void pick(const char *key, const QVariant &value)
    {
        LSelect *field = select(key);
        ASSERT_NE(field, nullptr) << key;
        QTest::mouseClick(field, Qt::LeftButton);
        settle();
        ASSERT_TRUE(field->menu().isOpen());
        QWidget *entry = field->menu().panel()->findChild<QWidget *>(field->itemKeyOf(value));
        ASSERT_NE(entry, nullptr) << value.toString().toStdString();
        // The choice can make the select anew, so `field` must not be used after this click.
        QTest::mouseClick(entry, Qt::LeftButton);
        settle();
    }

    // A missing label and a hidden one both give an empty string, which the tests read as no error
    // shown.
    QString error() const
    {
        auto *label = find<LTextLabel>(QStringLiteral("invoice-error"));
        return label != nullptr && label->isVisibleTo(_window.get()) ? label->text() : QString();
    }
};

// The order counts: offered() answers in it, and the expected lists are written the same way.
const QStringList allRegimes{"601", "603", "605", "606", "608", "612",
                             "616", "620", "621", "622", "625", "626"};

} // namespace

TEST_F(InvoiceDialogTest, theEntryIsGuidedAndEnterInTheEmailAsksForTheInvoice)
{
    QCoro::Task<std::optional<InvoiceRequest>> task = open();
    EXPECT_EQ(QApplication::focusWidget(), input("invoice-tax-id"));

    // The dash is dropped and the letters are raised, which leaves ABCD0102. Eight characters do
    // not tell a company from a person, so the twelve regimes all stay on offer.
    type("invoice-tax-id", QStringLiteral("abcd-0102"));
    EXPECT_EQ(offered("invoice-regime", allRegimes), allRegimes) << "a short RFC says nothing of its kind";
    EXPECT_FALSE(noteUnder("invoice-tax-id"));
    // The blank is dropped and 8 + 4 makes 12 characters. The length alone decides: this reads as
    // a company although it begins with four letters.
    type("invoice-tax-id", QStringLiteral(" 03xy"));
    EXPECT_EQ(input("invoice-tax-id")->text(), QStringLiteral("ABCD010203XY"));
    EXPECT_EQ(noteUnder("invoice-tax-id"), QStringLiteral("Empresa (persona moral)"));
    pick("invoice-regime", QStringLiteral("601"));
    EXPECT_EQ(select("invoice-regime")->shownText(), QStringLiteral("601 · General de Ley Personas Morales"));

    // The 9 becomes the thirteenth character and the z finds no room. With 13 the RFC is a
    // person's, so the regime just chosen is given up and the offer narrows.
    type("invoice-tax-id", QStringLiteral("9z"));
    EXPECT_EQ(input("invoice-tax-id")->text(), QStringLiteral("ABCD010203XY9")) << "13 characters at most";
    EXPECT_TRUE(select("invoice-regime")->showsHint()) << "601 is not a person's regime";
    EXPECT_EQ(offered("invoice-regime", allRegimes),
              (QStringList{"605", "606", "608", "612", "616", "621", "625", "626"}));
    // Choosing 616 sets the use as well; the test does not pick S01 itself.
    pick("invoice-regime", QStringLiteral("616"));
    EXPECT_EQ(select("invoice-use")->shownText(), QStringLiteral("S01 · Sin efectos fiscales"));

    // The digits alone are 066001, and the first five are kept.
    type("invoice-zip", QStringLiteral("06a6001"));
    EXPECT_EQ(input("invoice-zip")->text(), QStringLiteral("06600"));
    // In the payload the outer blanks are gone and the letters are capitals, but the two blanks
    // between the words remain.
    type("invoice-name", QStringLiteral(" abarrotes  la guera "));
    pick("invoice-payment-form", QStringLiteral("28"));
    type("invoice-email", QStringLiteral("ana@correo.mx"));
    QTest::keyClick(input("invoice-email"), Qt::Key_Return);
    settle();

    ASSERT_TRUE(task.isReady());
    const std::optional<InvoiceRequest> request = QCoro::waitFor(task);
    ASSERT_TRUE(request);
    // Compared as text, so the order of the members counts and an additional one would fail the
    // test.
    EXPECT_EQ(request->toPayload().dump(),
              R"({"saleEventId":"ev-1","receiptNumber":"A-000041","receiver":{"taxId":"ABCD010203XY9",)"
              R"("name":"ABARROTES  LA GUERA","taxRegime":"616","zipCode":"06600","cfdiUse":"S01",)"
              R"("email":"ana@correo.mx"},"paymentForm":"28"})");
}

TEST_F(InvoiceDialogTest, tabGoesThroughTheFieldsInTheOrderTheyStandAlsoAfterTheSelectsAreRedrawn)
{
    QCoro::Task<std::optional<InvoiceRequest>> task = open();
    const QStringList order{"invoice-tax-id", "invoice-zip",          "invoice-name", "invoice-regime",
                            "invoice-use",    "invoice-payment-form", "invoice-email"};
    // Returns to the first field, then notes who has the focus before each Tab. Names are compared
    // and not pointers, since the selects of the second walk are new widgets.
    auto walked = [&] {
        input("invoice-tax-id")->setFocus();
        settle();
        QStringList keys;
        for (int step = 0; step < order.size(); ++step) {
            QWidget *focused = QApplication::focusWidget();
            keys << (focused != nullptr ? focused->objectName() : QString());
            QTest::keyClick(focused, Qt::Key_Tab);
            settle();
        }
        return keys;
    };
    EXPECT_EQ(walked(), order);
    // Typing an RFC and choosing a regime make the selects anew.
    type("invoice-tax-id", QStringLiteral("GODE561231GR8"));
    pick("invoice-regime", QStringLiteral("612"));
    EXPECT_EQ(walked(), order);

    // A choice made by keys leaves the focus on the select, made anew, so Tab goes on from there.
    select("invoice-use")->setFocus();
    settle();
    // From here the keys go to whichever widget has the focus, as they would from a keyboard, so
    // they reach the open menu without the test knowing what takes them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(select("invoice-use")->menu().isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("invoice-use"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("invoice-payment-form"));
}

TEST_F(InvoiceDialogTest, aBrokenRuleStaysShownUntilTheDataChanges)
{
    QCoro::Task<std::optional<InvoiceRequest>> task = open();
    // Nothing is filled in, yet a single message shows: the RFC is the first rule reported.
    QTest::mouseClick(find<QWidget>(QStringLiteral("invoice-confirm")), Qt::LeftButton);
    settle();
    EXPECT_EQ(error(), QStringLiteral("El RFC no está completo: son 12 o 13 letras y números"));
    pick("invoice-payment-form", QStringLiteral("01"));
    EXPECT_FALSE(error().isEmpty()) << "the payment form is never what broke";
    // The name is not what broke the rule, yet changing it takes the message away. The rules are
    // looked at again at the next confirm.
    type("invoice-name", QStringLiteral("A"));
    EXPECT_TRUE(error().isEmpty());

    type("invoice-tax-id", QStringLiteral("ABCD010203XY9"));
    type("invoice-zip", QStringLiteral("06600"));
    pick("invoice-regime", QStringLiteral("616"));
    // 616 has already set S01, and this pick replaces it. The dialog accepts the combination until
    // confirm is pressed.
    pick("invoice-use", QStringLiteral("G03"));
    QTest::mouseClick(find<QWidget>(QStringLiteral("invoice-confirm")), Qt::LeftButton);
    settle();
    EXPECT_EQ(error(), QStringLiteral("Con «sin obligaciones fiscales» el uso debe ser S01"));
    EXPECT_FALSE(task.isReady()) << "the dialog stays open for the fix";

    QTest::keyClick(input("invoice-name"), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(task.isReady());
    EXPECT_FALSE(QCoro::waitFor(task)) << "Esc asks for nothing";
}

TEST_F(InvoiceDialogTest, fitsFromTheDeskToThePhone)
{
    for (const QSize size : {QSize(1280, 800), QSize(800, 700), QSize(500, 800)}) {
        SCOPED_TRACE(size.width());
        QCoro::Task<std::optional<InvoiceRequest>> task = open(size);
        type("invoice-tax-id", QStringLiteral("ABCD010203XY9"));
        // With only the RFC filled in the confirm is refused, so the fields are measured and the
        // sheet is saved with the error box showing.
        QTest::mouseClick(find<QWidget>(QStringLiteral("invoice-confirm")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(error().isEmpty());
        for (const char *key : {"invoice-tax-id", "invoice-zip", "invoice-name", "invoice-email"}) {
            QWidget *field = input(key);
            ASSERT_NE(field, nullptr) << key;
            // A floor that fails when a field is squeezed almost away, not the width it should
            // have.
            EXPECT_GT(field->width(), 60) << key;
        }
        saveSheet(*_window, QStringLiteral("invoice-request-%1").arg(size.width()));
        // Esc ends this dialog, so its task is done before the next size makes another window.
        QTest::keyClick(input("invoice-tax-id"), Qt::Key_Escape);
        settle();
    }
}

// The dialog scrolls only when the window is too short for it: where it fits, no scroll bar
// stands beside the fields, also with the error box shown. (The fields' notes, measured at their
// narrowest, made the form 20 px taller than what the dialog gave it.)
TEST_F(InvoiceDialogTest, scrollsOnlyWhenTheWindowIsTooShort)
{
    struct Case
    {
        QSize window;
        bool withError;
        bool scrolls;
    };
    // At 800×600 the error box takes the dialog past the window's height: that one scrolls.
    const Case cases[] = {{{1280, 800}, false, false}, {{1280, 800}, true, false}, {{800, 600}, false, false},
                          {{800, 600}, true, true},    {{500, 800}, false, false}, {{500, 800}, true, false},
                          {{800, 380}, false, true}};
    for (const Case &row : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2%3")
                         .arg(row.window.width())
                         .arg(row.window.height())
                         .arg(row.withError ? QStringLiteral(" with error") : QString())
                         .toStdString());
        QCoro::Task<std::optional<InvoiceRequest>> task = open(row.window);
        if (row.withError) {
            // A complete RFC brings up its note and lets a later rule be the one that breaks, so
            // note and error box take up height together.
            type("invoice-tax-id", QStringLiteral("ABCD010203XY9"));
            QTest::mouseClick(find<QWidget>(QStringLiteral("invoice-confirm")), Qt::LeftButton);
            settle();
            ASSERT_FALSE(error().isEmpty());
        }
        settle();
        auto *scroll = find<QScrollArea>(QStringLiteral("dialog-scroll"));
        ASSERT_NE(scroll, nullptr);
        // A range above zero means that the content is taller than the view. The bar's visibility
        // is checked apart from it, as a bar could also stand there with nothing to scroll.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, row.scrolls)
            << "range " << scroll->verticalScrollBar()->maximum();
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), row.scrolls);
        // Size and error are both in the name, so the seven cases leave seven sheets and none
        // replaces another.
        saveSheet(*_window, QStringLiteral("invoice-request-%1x%2%3")
                                .arg(row.window.width())
                                .arg(row.window.height())
                                .arg(row.withError ? QStringLiteral("-error") : QString()));
        QTest::keyClick(input("invoice-tax-id"), Qt::Key_Escape);
        settle();
    }
}
