/*
 * Tests the check in front of a privileged action: whether the acting cashier may do it and, if
 * not, the prompt where somebody else authorises it. A test starts the check as a coroutine task,
 * lets the event loop settle, drives the prompt with keys and clicks, and then waits for the
 * task's answer. Some tests go through the cashier store; others hand the dialog a callback of
 * their own, to hold a check open or make it fail. An open prompt has to be answered or closed
 * before its task is awaited, because the task ends with it.
 */
#include "ui/access/permission_gate.h"

#include "access_fixture.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoro/QCoroSignal>

namespace {

// Holds an authorisation check open until the test lets it answer.
class Pending : public QObject
{
    Q_OBJECT

signals:
    void answer();
};

// The task starts running at the call and stops at the signal, so it is already listening when the
// caller gets it. The answer is held by value in the coroutine, but pending is a plain pointer and
// has to stay alive until the signal comes.
QCoro::Task<std::optional<Cashier>> answerLater(Pending *pending, std::optional<Cashier> who)
{
    co_await qCoro(pending, &Pending::answer);
    co_return who;
}

QCoro::Task<std::optional<Cashier>> failing()
{
    throw std::runtime_error("base de datos cerrada");
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // thrown where the task is awaited, not at the call.
    co_return std::nullopt;
}

class Gate : public AccessTest
{
protected:
    // Starts the gate from a page of the window; the task ends when the gate answers.
    QWidget *page()
    {
        // Built on first use and owned by the window as its parent. Later calls return the same
        // widget, so what a test installs on page() is still there when it passes page() to the
        // gate.
        if (_page == nullptr) {
            _page = new QWidget(openWindow());
        }
        return _page;
    }

    QWidget *dialog() const { return find(QStringLiteral("authorization-dialog")); }
    QString errorText() const
    {
        auto *label = find<LTextLabel>(QStringLiteral("authorization-error"));
        // A hidden label counts as no error even if it still holds old text, so the result is what
        // the cashier can see.
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }
    void pressAuthorize() const
    {
        QTest::mouseClick(find(QStringLiteral("authorization-confirm")), Qt::LeftButton);
    }

    QWidget *_page = nullptr;
};

} // namespace

TEST_F(Gate, answersByRoleAndPermissionOnlyWhereSomebodyActs)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier admin = make("Beto", "2222", {CashierRole::admin, {}, {}});
    const Cashier granted = make("Ceci", "3333", {CashierRole::cashier, {CashierPermission::refund}, {}});
    const Cashier plain = make("Dani", "4444");

    enum class Mark { acting, nobodyYet };
    struct Row
    {
        const char *name;
        Mark mark;
        // Read only in rows marked Mark::acting. The nobodyYet row leaves it empty, so it must not
        // be dereferenced there.
        std::optional<Cashier> acting;
        CashierPermission permission;
        bool allowed; // without a prompt
    };
    const Row rows[] = {
        {"owner, any permission", Mark::acting, owner, CashierPermission::viewReports, true},
        {"admin, any permission", Mark::acting, admin, CashierPermission::cashWithdrawal, true},
        {"cashier with it", Mark::acting, granted, CashierPermission::refund, true},
        {"cashier without it", Mark::acting, granted, CashierPermission::voidSale, false},
        {"plain cashier", Mark::acting, plain, CashierPermission::applyDiscount, false},
        {"nobody signed in yet", Mark::nobodyYet, std::nullopt, CashierPermission::createProduct, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Forgetting the pointer makes page() build a new widget, so a row does not start on the
        // page where an earlier row installed its cashier.
        _page = nullptr;
        QWidget *place = page();
        if (row.mark == Mark::acting) {
            ActingCashier::install(place, *row.acting, store());
        } else {
            NobodySignedInYet::install(place);
        }
        QCoro::Task<bool> answer = requirePermission(place, row.permission);
        settle();
        EXPECT_EQ(dialog() != nullptr, !row.allowed) << "a prompt only for what the cashier may not do";
        // A prompt that is open has to be cancelled first, or the wait below would have nothing to
        // end it. Cancelling answers false, which is also the expected value of the rows that
        // prompt.
        if (dialog() != nullptr) {
            QTest::mouseClick(find(QStringLiteral("authorization-cancel")), Qt::LeftButton);
        }
        EXPECT_EQ(waitForTask(std::move(answer)), row.allowed);
    }
}

TEST_F(Gate, refusesAPlaceWithNobodyActingAboveIt)
{
    // A screen outside the shell asking for a privileged action is the caller's mistake. The check
    // runs in a fresh copy of this program: a forked one would share the toolkit's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a debug build the statement must end the program with this message. With NDEBUG set it
    // simply runs, and the inner expectation then checks that the gate answers false.
    EXPECT_DEBUG_DEATH(
        {
            const bool allowed = waitForTask(requirePermission(page(), CashierPermission::voidSale));
            EXPECT_FALSE(allowed);
        },
        "no acting cashier");
}

// No cashier here is given a number, so the prompt asks for a PIN and nothing else. A wrong PIN
// comes first, then Beto's, whose admin role lets him authorise the void that Dani may not do.
TEST_F(Gate, letsSomebodyElseAuthoriseByPinAloneWhileNobodyHasANumber)
{
    make("Dueña", "1111");
    const Cashier admin = make("Beto", "2222", {CashierRole::admin, {}, {}});
    const Cashier plain = make("Dani", "4444");
    ActingCashier::install(page(), plain, store());
    QCoro::Task<bool> allowed = requirePermission(page(), CashierPermission::voidSale);
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(
        find<LTextLabel>(QStringLiteral("authorization-explanation"))->text(),
        QStringLiteral(
            "Dani no tiene encendido «Cancelar una venta cobrada». Que lo autorice un administrador para "
            "continuar."));
    EXPECT_FALSE(field("authorization-number")) << "no number is asked";
    EXPECT_EQ(focused(), field("authorization-pin"));

    // Four digits submit by themselves, so no button is pressed. 9999 belongs to none of the three
    // cashiers.
    type(QStringLiteral("9999"));
    ASSERT_TRUE(eventually([&] { return !errorText().isEmpty(); }));
    EXPECT_EQ(errorText(), QStringLiteral("Ese PIN no es de alguien que pueda autorizarlo."))
        << "only a PIN was asked";
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        resizeWindow(size);
        picture(QStringLiteral("autorizacion-error-%1").arg(size.width()));
    }
    EXPECT_TRUE(field("authorization-pin")->text().isEmpty());
    // The refusal emptied the field, so this is the first digit of a new PIN. Together with the
    // next keys, 2 and then 22a2 without its letter, it makes 2222, which is Beto's PIN.
    type(QStringLiteral("2"));
    EXPECT_TRUE(errorText().isEmpty()) << "a new digit clears the error";
    type(QStringLiteral("22a2"));
    EXPECT_TRUE(eventually([&] { return allowed.isReady(); }))
        << "the fourth digit submits; letters never enter";
    EXPECT_TRUE(waitForTask(std::move(allowed)));
    (void)admin;
}

// ensurePermission answers with a person where requirePermission answers yes or no, so the caller
// can tell who allowed the action. Dani asks, the owner authorises, and the id returned must be
// the owner's.
TEST_F(Gate, answersTheAuthoriserNotTheActingCashier)
{
    const Cashier owner = make("Dueña", "1111");
    giveNumber(owner, 42);
    const Cashier plain = make("Dani", "4444");
    giveNumber(plain, 7);
    QCoro::Task<std::optional<Cashier>> allowed =
        ensurePermission(page(), plain, store(), CashierPermission::changePrice);
    settle();
    ASSERT_TRUE(field("authorization-number")) << "numbers are in use";
    EXPECT_EQ(focused(), field("authorization-number"));
    // The number is padded to four digits, so person 42 is typed as 0042. The fourth digit moves
    // the focus, which is why the PIN below can be typed without choosing its field.
    type(QStringLiteral("0042"));
    EXPECT_EQ(focused(), field("authorization-pin")) << "a full number moves on";
    picture(QStringLiteral("autorizacion-numero-1000"));
    type(QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return allowed.isReady(); }));
    const std::optional<Cashier> authoriser = waitForTask(std::move(allowed));
    ASSERT_TRUE(authoriser);
    EXPECT_EQ(authoriser->id, owner.id);
}

TEST_F(Gate, promptFocusesWhatIsMissingAndReadsTheNumberAsDecimal)
{
    // Filled through a reference by the callback below, like pending, so both are declared before
    // the task and the prompt is closed before the test ends.
    std::vector<std::pair<std::optional<qint64>, QString>> submitted;
    Pending pending;
    QCoro::Task<std::optional<Cashier>> answer = AuthorizationDialog::show(
        page(), {.cashierName = QStringLiteral("Dani"),
                 .permission = CashierPermission::refund,
                 .askNumber = true,
                 .authorize = [&](std::optional<qint64> number, const QString &pin) {
                     submitted.emplace_back(number, pin);
                     return answerLater(&pending, std::nullopt);
                 }});
    settle();
    type(QStringLiteral("004"));
    // Leaves the number one digit short on purpose, so that the button has something to send the
    // focus back to.
    field("authorization-pin")->setFocus();
    pressAuthorize();
    EXPECT_EQ(focused(), field("authorization-number")) << "three number digits";
    // The 2 completes 0042 and the 9 is dropped. It does not spill into the PIN either: the PIN
    // submitted further down is exactly 1234.
    type(QStringLiteral("29"));
    EXPECT_EQ(field("authorization-number")->text(), QStringLiteral("0042")) << "a fifth digit is refused";
    type(QStringLiteral("12"));
    field("authorization-number")->setFocus();
    pressAuthorize();
    EXPECT_EQ(focused(), field("authorization-pin")) << "an incomplete PIN";
    EXPECT_TRUE(submitted.empty());
    // Completes the 12 typed earlier to 1234. Both fields are now full, so this last digit submits
    // without the button.
    type(QStringLiteral("34"));
    ASSERT_EQ(submitted.size(), 1u);
    // A reading that took the leading zero for octal would give 34 here.
    EXPECT_EQ(submitted.front().first, 42) << "0042 is the person 42";
    EXPECT_EQ(submitted.front().second, QStringLiteral("1234"));
    emit pending.answer();
    ASSERT_TRUE(eventually([&] { return !errorText().isEmpty(); }));
    // The wording covers the pair, so it does not tell which of the two was wrong.
    EXPECT_EQ(errorText(), QStringLiteral("Ese número y PIN no son de alguien que pueda autorizarlo."))
        << "a number and a PIN were asked";
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(waitForTask(std::move(answer)));
}

// The callback counts its calls and then stays open on pending. That leaves time to try every
// other way of submitting, and later to close the prompt while a check is still running.
TEST_F(Gate, startsOneCheckAtATimeAndDropsAnAnswerAfterEscape)
{
    Pending pending;
    int checks = 0;
    const Cashier beto = someone("c-1", "Beto");
    QCoro::Task<std::optional<Cashier>> answer =
        AuthorizationDialog::show(page(), {.cashierName = QStringLiteral("Dani"),
                                           .authorize = [&](std::optional<qint64>, const QString &) {
                                               ++checks;
                                               return answerLater(&pending, beto);
                                           }});
    settle();
    type(QStringLiteral("1234"));
    pressAuthorize();
    QTest::keyClick(field("authorization-pin"), Qt::Key_Return);
    EXPECT_EQ(checks, 1) << "the fourth digit, the button and Enter start one check";
    EXPECT_FALSE(find<LPrimaryButton>(QStringLiteral("authorization-confirm"))->isEnabled());

    // The last route is the one on top, and a point 3 pixels from its corner lies outside the
    // prompt it shows.
    QTest::mouseClick(_overlay->routes().back(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_TRUE(dialog()) << "a tap outside keeps the prompt";
    QTest::keyClick(field("authorization-pin"), Qt::Key_Escape);
    settle();
    // The order matters: the check finds Beto only after Esc has closed the prompt, so his
    // approval must not turn the cancelled request into an allowed one.
    emit pending.answer();
    EXPECT_FALSE(waitForTask(std::move(answer))) << "Esc answers none; the late authoriser is dropped";
}

// A check that throws is not a refusal, so the prompt shows a different message from the one for a
// wrong PIN and takes another PIN. The second one throws as well, and cancelling ends the task.
TEST_F(Gate, showsAFailingCheckAndLetsTheCashierTryAgain)
{
    int checks = 0;
    QCoro::Task<std::optional<Cashier>> answer =
        AuthorizationDialog::show(page(), {.cashierName = QStringLiteral("Dani"),
                                           .authorize = [&](std::optional<qint64>, const QString &) {
                                               ++checks;
                                               return failing();
                                           }});
    settle();
    type(QStringLiteral("1234"));
    ASSERT_TRUE(eventually([&] { return !errorText().isEmpty(); }));
    EXPECT_EQ(errorText(), QStringLiteral("No se pudo revisar el PIN. Vuelve a intentarlo."));
    EXPECT_TRUE(find<LPrimaryButton>(QStringLiteral("authorization-confirm"))->isEnabled())
        << "never stuck busy";
    type(QStringLiteral("5678"));
    EXPECT_TRUE(eventually([&] { return checks == 2; }));
    QTest::mouseClick(find(QStringLiteral("authorization-cancel")), Qt::LeftButton);
    EXPECT_FALSE(waitForTask(std::move(answer)));
}

TEST_F(Gate, locksThePromptAfterFiveWrongPinsAndKeepsTheLockAcrossPaths)
{
    make("Dueña", "1111");
    const Cashier plain = make("Dani", "4444");
    QCoro::Task<std::optional<Cashier>> answer =
        ensurePermission(page(), plain, store(), CashierPermission::voidSale);
    settle();
    for (const char *guess : {"0001", "0002", "0003", "0004", "0005"}) {
        SCOPED_TRACE(guess);
        type(QString::fromLatin1(guess));
        // The first digit of a guess clears the error of the guess before, so this waits for the
        // answer to the current one. Typing on without waiting could run into a check that is
        // still busy.
        ASSERT_TRUE(eventually([&] { return !errorText().isEmpty(); }));
    }
    EXPECT_TRUE(errorText().startsWith(QStringLiteral("Demasiados intentos"))) << errorText().toStdString();
    // 1111 is the owner's real PIN, so the exception comes from the lock and not from a wrong PIN.
    EXPECT_THROW(waitForTask(store().findByPin(QStringLiteral("1111"))), PinLockedError)
        << "signing in by PIN alone waits for the same lock";
    // The right PIN is turned down too while the lock lasts. Five minutes later on the test clock,
    // the same four digits are accepted.
    type(QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return errorText().startsWith(QStringLiteral("Demasiados")); }));
    _data.clock.advanceSeconds(300);
    type(QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return answer.isReady(); }));
    EXPECT_TRUE(waitForTask(std::move(answer)));
}

// Checks the callbacks that SaleAuthorization::of fills in from the store, without any dialog.
// Ceci may refund but not void, so the same object has to answer differently for each permission.
TEST_F(Gate, bindsTheRefundAndVoidAuthorisationToTheStore)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier granted = make("Ceci", "3333", {CashierRole::cashier, {CashierPermission::refund}, {}});
    const SaleAuthorization authorization = SaleAuthorization::of(granted, store());
    EXPECT_FALSE(authorization.askNumber);
    EXPECT_TRUE(authorization.allows(CashierPermission::refund));
    EXPECT_FALSE(authorization.allows(CashierPermission::voidSale));
    EXPECT_EQ(waitForTask(
                  authorization.authorize(std::nullopt, QStringLiteral("1111"), CashierPermission::voidSale))
                  ->id,
              owner.id);
    // Ceci's PIN is correct, but she lacks voidSale herself, so she cannot authorise it and the
    // answer is empty.
    EXPECT_FALSE(waitForTask(
        authorization.authorize(std::nullopt, QStringLiteral("3333"), CashierPermission::voidSale)));
}

#include "permission_gate_test.moc"
