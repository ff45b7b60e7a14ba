/*
 * Opens dialogs with a cancel/confirm footer and checks how buttons and keys end them.
 * FooterDialog supplies a route builder; showLDialog runs it and passes the closing value to an
 * optional callback. A confirm counts itself and closes the route with "ok", while the other ways
 * out close with an empty QVariant. Keys are sent to the focused widget, so they have to get from
 * the text field to the footer. Tests set up the FooterDialog before they open the dialog and keep
 * it alive until the dialog is done.
 */
#include "design_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"

#include <QTest>

namespace {

// A dialog with one focused field and the cancel/confirm footer; confirming closes with "ok".
struct FooterDialog
{
    // F12 alone confirms unless a test replaces the list before opening the dialog, as the footer
    // takes its keys when it is built.
    QList<int> keys{Qt::Key_F12};
    // Left empty, it puts no condition on confirming, and the button starts enabled.
    std::function<bool()> canConfirm{};
    int confirmed = 0;
    // A QPointer becomes null when the dialog is destroyed, so it never dangles after the route
    // closes.
    QPointer<LDialog> dialog{};

    LDialogBuilder builder()
    {
        // The lambda captures this, so the FooterDialog must neither move nor go out of scope
        // while the dialog can still call back.
        return [this](LRoute &route) -> QWidget * {
            QPointer<LRoute> target(&route);
            auto *field = new LTextField({.fieldKey = "footer-field",
                                          .controller = new LTextController({}, &route),
                                          .autofocus = true});
            dialog = new LDialog({.key = "footer-dialog",
                                  .title = "Apartar",
                                  .body = {field},
                                  .confirmFooter = LDialogConfirmFooter{.confirmKey = "footer-confirm",
                                                                        .confirmLabel = "Apartar ticket",
                                                                        .onConfirm =
                                                                            [this, target] {
                                                                                // Counted before closing and outside the check on
                                                                                // the route, so a confirm shows up even if the route
                                                                                // is already gone.
                                                                                ++confirmed;
                                                                                if (target) {
                                                                                    target->close("ok");
                                                                                }
                                                                            },
                                                                        .cancelKey = "footer-cancel",
                                                                        .cancelHint = "Esc",
                                                                        .confirmHint = "F12",
                                                                        .tone = LButtonTone::charge,
                                                                        .confirmKeys = keys,
                                                                        .canConfirm = canConfirm}});
            return dialog;
        };
    }
};

// Falls back to the window when nothing has focus. Sending the key to the focused widget makes it
// take the path of a real key press, through the field first.
void pressOnFocus(QWidget *window, int key)
{
    QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key));
}

} // namespace

using LDialogFooters = DesignFixture;

TEST_F(LDialogFooters, theFooterBuildsBothButtonsWithTheirKeysLabelsAndHints)
{
    QWidget *window = makeWindow({1280, 800});
    FooterDialog shown;
    LRoute *route = showLDialog(window, shown.builder());
    settle();
    auto *cancel = route->findChild<LSecondaryButton *>("footer-cancel");
    auto *confirm = route->findChild<LPrimaryButton *>("footer-confirm");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(cancel->spec().label, QStringLiteral("Cancelar"));
    EXPECT_EQ(cancel->spec().keyHint, QStringLiteral("Esc"));
    EXPECT_EQ(confirm->spec().label, QStringLiteral("Apartar ticket"));
    EXPECT_EQ(confirm->spec().keyHint, QStringLiteral("F12"));
    EXPECT_EQ(confirm->spec().tone, LButtonTone::charge);
    EXPECT_TRUE(confirm->isEnabled());
    // Cancel stands left of confirm in the one row of actions.
    EXPECT_LT(cancel->mapTo(window, QPoint()).x(), confirm->mapTo(window, QPoint()).x());
    // The same parent shows that both buttons sit in one container; the positions above settle
    // their order within it.
    EXPECT_EQ(cancel->parentWidget(), confirm->parentWidget());
}

TEST_F(LDialogFooters, eachWayOutClosesWithItsOwnResult)
{
    // Each row gives the confirming keys, one way out, the value the route should close with and
    // how often confirm should have run.
    struct Row
    {
        const char *name;
        QList<int> keys;
        std::function<void(QWidget *window, LRoute *route)> act;
        QVariant expected;
        int confirmed;
    };
    // Returns an action with the key copied into it. The keys are string literals, so the copied
    // pointers stay valid when the action runs later.
    const auto click = [](const char *key) {
        return [key](QWidget *, LRoute *route) {
            QTest::mouseClick(route->findChild<QWidget *>(QString::fromLatin1(key)), Qt::LeftButton);
        };
    };
    const auto press = [](int key) {
        return [key](QWidget *window, LRoute *) { pressOnFocus(window, key); };
    };
    // Confirming gives "ok" and a count of 1, cancelling an invalid QVariant and 0. The last row
    // lists two keys and presses the second, so a footer that read only the first would fail.
    const Row rows[] = {
        {"confirm button", {Qt::Key_F12}, click("footer-confirm"), QVariant("ok"), 1},
        {"cancel button", {Qt::Key_F12}, click("footer-cancel"), QVariant(), 0},
        {"escape", {Qt::Key_F12}, press(Qt::Key_Escape), QVariant(), 0},
        {"F12 from the field", {Qt::Key_F12}, press(Qt::Key_F12), QVariant("ok"), 1},
        {"Enter when Enter confirms",
         {Qt::Key_Return, Qt::Key_Enter},
         press(Qt::Key_Return),
         QVariant("ok"),
         1},
        {"F10 beside F12", {Qt::Key_F12, Qt::Key_F10}, press(Qt::Key_F10), QVariant("ok"), 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = makeWindow({900, 700});
        FooterDialog shown;
        shown.keys = row.keys;
        // The optional separates "not closed yet" from "closed with an empty value", which a plain
        // QVariant could not do.
        std::optional<QVariant> result;
        LRoute *route =
            showLDialog(window, shown.builder(), [&](const QVariant &closed) { result = closed; });
        settle();
        // Without focus pressOnFocus would use the window instead, and the key rows would no
        // longer test the path from the field.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        row.act(window, route);
        settle();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, row.expected);
        EXPECT_EQ(shown.confirmed, row.confirmed);
    }
}

TEST_F(LDialogFooters, aKeyThatDoesNotConfirmLeavesTheDialogOpen)
{
    QWidget *window = makeWindow({900, 700});
    FooterDialog shown;
    bool closed = false;
    LRoute *route = showLDialog(window, shown.builder(), [&](const QVariant &) { closed = true; });
    settle();
    // F10 is not in the default key list, so it must neither confirm nor close.
    pressOnFocus(window, Qt::Key_F10);
    settle();
    EXPECT_FALSE(closed);
    EXPECT_EQ(shown.confirmed, 0);
    // Closed by hand while shown and closed still exist, since the dialog's callbacks refer to
    // both.
    route->close();
    settle();
}

TEST_F(LDialogFooters, aDisabledConfirmIgnoresItsButtonAndKeysUntilTheDialogRefreshesIt)
{
    QWidget *window = makeWindow({900, 700});
    bool ready = false;
    FooterDialog shown;
    shown.keys = {Qt::Key_F12, Qt::Key_Return, Qt::Key_Enter};
    // Reads ready by reference, so the answer can change while the dialog is open. The footer does
    // not notice that by itself.
    shown.canConfirm = [&ready] { return ready; };
    std::optional<QVariant> result;
    LRoute *route = showLDialog(window, shown.builder(), [&](const QVariant &closed) { result = closed; });
    settle();
    auto *confirm = route->findChild<LPrimaryButton *>("footer-confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled());
    // Each listed key is tried while confirming is barred. The condition has to hold for the keys
    // as well as for the button.
    for (const int key : {int(Qt::Key_F12), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        pressOnFocus(window, key);
    }
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(shown.confirmed, 0);

    ready = true;
    // Asks canConfirm again and updates the existing button at once: the same pointer is enabled
    // on the next line, with no settle() between.
    shown.dialog->refreshFooter();
    EXPECT_TRUE(confirm->isEnabled());
    pressOnFocus(window, Qt::Key_F12);
    settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QVariant("ok"));
    EXPECT_EQ(shown.confirmed, 1);
}

TEST_F(LDialogFooters, theFooterFollowsTheGivenActionsAndHonoursItsOwnCancel)
{
    QWidget *window = makeWindow({1280, 800});
    int cancelled = 0;
    // Builds the dialog directly, because FooterDialog offers neither extra actions nor a cancel
    // handler.
    LRoute *route = showLDialog(window, [&](LRoute &) -> QWidget * {
        return new LDialog(
            {.title = "Descuento",
             .actions = {new LSecondaryButton(
                 {.key = "footer-extra", .label = "Por importe", .onPressed = [] {}})},
             .confirmFooter = LDialogConfirmFooter{.confirmKey = "footer-confirm",
                                                   .confirmLabel = "Aplicar",
                                                   .onConfirm = [] {},
                                                   .cancelKey = "footer-cancel",
                                                   .onCancel = [&cancelled] { ++cancelled; }}});
    });
    settle();
    // Positions are mapped to the window so they can be compared even if the widgets have
    // different parents.
    const auto x = [&](const char *key) {
        return route->findChild<QWidget *>(QString::fromLatin1(key))->mapTo(window, QPoint()).x();
    };
    EXPECT_LT(x("footer-extra"), x("footer-cancel"));
    EXPECT_LT(x("footer-cancel"), x("footer-confirm"));
    QTest::mouseClick(route->findChild<QWidget *>("footer-cancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(cancelled, 1);
    // A given onCancel replaces the usual closing: the handler ran once and the route stays open
    // until something else closes it.
    EXPECT_FALSE(route->isClosed());
}
