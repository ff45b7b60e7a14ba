/*
 * Drives the top-up screen by its buttons, its keyboard and its logic, and checks what reaches the
 * server, the operation store, the deposits and the printer link. A typical test opens a shift,
 * opens the screen, fills in the form, submits, waits until idle and then looks up the result card
 * by object name. Server answers are scripted before the request that is to receive them, and
 * follow-ups come when the test advances the timers. Widgets are looked up again after each
 * redraw, because a choice or an answer can replace them.
 */
#include "ui/topup/topup_screen.h"

#include "../services_sale/services_screen_harness.h"
#include "support/escpos_text.h"
#include "support/screen_sheet.h"
#include "ticket/escpos_documents.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Amounts are in cents, so the 10000 of TEL100 is its $100. Xbox sells a PIN and no top-up, so its
// card tells the two kinds apart.
const Json topupCatalog = Json::parse(R"({"balance": 150000, "products": [
    {"code": "TEL20", "kind": "topup", "carrier": "Telcel", "name": "Telcel $20", "amount": 2000},
    {"code": "TEL100", "kind": "topup", "carrier": "Telcel", "name": "Telcel $100", "amount": 10000},
    {"code": "XBOX", "kind": "pin", "carrier": "Xbox", "name": "Xbox $300", "amount": 30000}
]})");

// The harness is a protected base, so its members (server, screen, store, timers, link) can be
// used directly in the test bodies, which derive from this class.
class TopupScreenTest : public ::testing::Test, protected ServicesScreenHarness<TopupScreen>
{
protected:
    // Both bases are built before this body runs, so the server exists by now, and the catalogue
    // is in place before a test opens the screen and asks for it.
    TopupScreenTest() { server.setCatalog(topupCatalog); }

    // Leaves the form ready to submit with the $100 product. The carrier goes first because the
    // amounts offered depend on it. The two numbers are separate arguments so that a test can make
    // them differ, and they go straight to the logic, without typing.
    void fillTopup(const QString &phone, const QString &again)
    {
        press(QStringLiteral("carrier-Telcel"));
        press(QStringLiteral("product-TEL100"));
        screen->logic().setPhone(phone);
        screen->logic().setPhoneAgain(again);
    }

    // Every text the card of that key shows, in order.
    QStringList textsOn(const QString &key)
    {
        // The card must exist: the result of find is used unchecked, so callers assert on it
        // before they call this.
        QStringList texts;
        for (const LTextLabel *label : find(key)->findChildren<LTextLabel *>()) {
            texts << label->text();
        }
        return texts;
    }
};

TEST_F(TopupScreenTest, aChoiceMadeByKeysKeepsTheFocusWhereItWasAcrossTheRedraw)
{
    openShift();
    open();
    // The order matters: the amount looked up in the second round is there because the first round
    // chose its carrier.
    for (const char *key : {"carrier-Telcel", "product-TEL100"}) {
        SCOPED_TRACE(key);
        QWidget *control = find(QString::fromLatin1(key));
        ASSERT_NE(control, nullptr);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        // Lets the redraw that follows the choice run, so that the focus is read after it and not
        // before.
        QCoreApplication::processEvents();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Compared by name and not by pointer, since the control drawn anew may be another widget
        // under the same key.
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(key))
            << "the page drew anew and the focus stayed";
    }
    EXPECT_EQ(screen->logic().product()->code, QStringLiteral("TEL100"));
}

// By keys alone: Tab leaves the kind selector for the carriers and the number, Shift+Tab comes back
// to it, and a kind chosen with Space keeps the keyboard there with Tab still going on.
TEST_F(TopupScreenTest, theKindSelectorIsPassedByTabBothWaysAndChosenBySpace)
{
    openShift();
    open();
    // Gives a readable name even with no focus, so a lost keyboard shows up in the failure text
    // instead of crashing the test.
    const auto focusedKey = [] {
        QWidget *focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
    };
    // Presses Tab up to the given number of times and returns the stops reached, without the
    // starting one. It ends early if the focus is lost, because there is then no widget to send
    // the key to.
    const auto walk = [&](int steps, Qt::KeyboardModifiers modifiers) {
        QStringList keys;
        for (int i = 0; i < steps && QApplication::focusWidget() != nullptr; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QCoreApplication::processEvents();
            keys << focusedKey();
        }
        return keys;
    };
    QWidget *airtime = find(QStringLiteral("segment-0"));
    ASSERT_NE(airtime, nullptr);
    airtime->setFocus(Qt::TabFocusReason);
    // Eight steps are a limit, not an exact order: the carrier and the number only have to be
    // among the stops.
    const QStringList forward = walk(8, Qt::NoModifier);
    EXPECT_TRUE(forward.contains(QStringLiteral("carrier-Telcel"))) << forward.join(u',').toStdString();
    EXPECT_TRUE(forward.contains(QStringLiteral("phone"))) << forward.join(u',').toStdString();

    // Starts again from the carrier, so the way back does not depend on where the eight steps
    // ended.
    find(QStringLiteral("carrier-Telcel"))->setFocus(Qt::TabFocusReason);
    const QStringList back = walk(4, Qt::ShiftModifier);
    // Either segment will do: what counts is that the selector is reached, not which of its parts
    // takes the focus.
    EXPECT_TRUE(back.contains(QStringLiteral("segment-2")) || back.contains(QStringLiteral("segment-0")))
        << back.join(u',').toStdString();

    QWidget *pins = find(QStringLiteral("segment-2"));
    ASSERT_NE(pins, nullptr);
    pins->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pins, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->logic().kind(), ServiceKind::pin);
    // In Qt a widget without a parent is a window of its own, so a field detached by the redraw
    // and still visible would turn up among the top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top != screen.get() && top->isVisible()
                     && (top->objectName() == QStringLiteral("phone-confirm")
                         || top->findChild<QWidget *>(QStringLiteral("phone-confirm")) != nullptr))
            << "a number field of the other kind stands as a window of its own";
    }
    EXPECT_EQ(focusedKey(), QStringLiteral("segment-2")) << "the choice keeps the keyboard on it";
    const QStringList afterChoice = walk(8, Qt::NoModifier);
    // Xbox is reached only if the new kind's cards were drawn and joined the Tab order.
    EXPECT_TRUE(afterChoice.contains(QStringLiteral("carrier-Xbox"))) << afterChoice.join(u',').toStdString();
    EXPECT_TRUE(afterChoice.contains(QStringLiteral("phone"))) << afterChoice.join(u',').toStdString();
}

// Over the sale the keyboard starts in the number to top up, not on the way back.
TEST_F(TopupScreenTest, overTheSaleItOpensInItsNumberAndEscGivesTheKeyboardBack)
{
    openShift();
    expectOverTheSaleItHoldsTheKeyboard(QStringLiteral("phone"));
}

TEST_F(TopupScreenTest, aCatalogueInBeforeTheScreenIsShownIsDrawnAtTheWidthItIsShownAt)
{
    openShift();
    // The ids ascend in the order of creation, and the same list serves further down as the
    // expected order on the screen.
    const QStringList unresolved{QStringLiteral("01PENDIENTE0000000000000001"),
                                 QStringLiteral("01PENDIENTE0000000000000002"),
                                 QStringLiteral("01PENDIENTE0000000000000003")};
    for (const QString &id : unresolved) {
        // Stored before the screen is built, so they are already waiting when it loads.
        store.create(id, topup(), QStringLiteral("5512345678"), 10000, std::nullopt);
    }
    // Built by hand instead of through open(), because the catalogue has to arrive while the
    // screen is still hidden and has not been given its size.
    screen.reset(new TopupScreen({.service = service,
                                  .timers = timers,
                                  .currencies = shop.currencies,
                                  .businessName = QStringLiteral("Abarrotes Lupita"),
                                  .onClose = [] {}}));
    // This wait has to come before resize and show. After them, the test would no longer cover
    // cards whose data came in first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logic().isLoading(); }));
    screen->resize(1280, 800);
    screen->show();

    QWidget *carrier = find(QStringLiteral("carrier-Telcel"));
    QWidget *phone = find(QStringLiteral("phone"));
    ASSERT_NE(carrier, nullptr) << "the cards are drawn once the screen shows";
    ASSERT_NE(phone, nullptr);
    // Stacked cards would start at about the same x. More than 300 pixels between the two left
    // edges means that they stand in separate columns.
    EXPECT_GT(phone->mapTo(screen.get(), QPoint()).x(), carrier->mapTo(screen.get(), QPoint()).x() + 300)
        << "the cards stand side by side at the width shown, not stacked as at the default width";
    QStringList checks;
    for (const LButtonBase *button : screen->findChildren<LButtonBase *>()) {
        if (button->objectName().startsWith(QStringLiteral("pending-check-"))) {
            // Cutting off the prefix leaves the operation id, so the buttons can be compared with
            // the stored ids, order included.
            checks << button->objectName().mid(QStringLiteral("pending-check-").size());
        }
    }
    EXPECT_EQ(checks, unresolved) << "every operation to confirm, in its order";
    QList<const LTextLabel *> names;
    QList<const LTextLabel *> references;
    // The search stays inside the pending list, so the same number or product name elsewhere on
    // the screen is not counted.
    for (const LTextLabel *label : find(QStringLiteral("pending-operations"))->findChildren<LTextLabel *>()) {
        if (label->text() == QStringLiteral("⚠ Recarga Telcel $100")) {
            names << label;
        } else if (label->text() == QStringLiteral("5512345678")) {
            references << label;
        }
    }
    ASSERT_EQ(names.size(), 3);
    ASSERT_EQ(references.size(), 3) << "the number stands apart from the product, not run into its price";
    // Positions are mapped to the screen because each label's own y is relative to its parent. The
    // first pair stands for all three.
    EXPECT_GE(references[0]->mapTo(screen.get(), QPoint()).y(),
              names[0]->mapTo(screen.get(), QPoint()).y() + names[0]->height())
        << "the number under the product";
    picture(QStringLiteral("topup-pending"));
}

TEST_F(TopupScreenTest, aTopUpIsChosenTypedTwiceAndSentByKeys)
{
    openShift();
    open();
    ASSERT_NE(find(QStringLiteral("services-balance")), nullptr);
    // The numbers differ in the last digit alone, which is enough for a refusal.
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345679"));
    press(QStringLiteral("topup-submit"));
    EXPECT_EQ(screen->logic().error(), QStringLiteral("Los números no coinciden. Captúralo otra vez."));
    // The mismatch is caught on the screen, before anything is sent to the server.
    EXPECT_TRUE(server.submits().empty());

    // Only the second number is corrected. The carrier, the product and the first number must have
    // survived the refusal for this submit to pass.
    screen->logic().setPhoneAgain(QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    EXPECT_EQ(deposits().size(), 1U);
    screen->grab().save(QStringLiteral("/tmp/topup-approved-1280.png"));
    press(QStringLiteral("operation-new"));
    EXPECT_EQ(find(QStringLiteral("operation-result-approved")), nullptr);
    EXPECT_EQ(screen->logic().carrier(), QStringLiteral("Telcel")) << "the carrier stays";
    // The amount has to be chosen anew for each operation, so a further submit cannot repeat the
    // last product by accident.
    EXPECT_FALSE(screen->logic().product());
    press(QStringLiteral("carrier-Telcel"));
    press(QStringLiteral("product-TEL20"));
    // Typed through the field and not set on the logic, so that the field's own handling of the
    // space and the hyphen is covered.
    typeInto(QStringLiteral("phone"), QStringLiteral("55 1234-5678"));
    EXPECT_EQ(screen->logic().phone(), QStringLiteral("5512345678")) << "digits only";
    picture(QStringLiteral("topup"));
    // Goes from wide to narrow on the same screen, so each width is reached by laying out live
    // widgets again, not by a fresh start.
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        // The number fields and the amounts are laid out whole as soon as they are drawn, at
        // every width: a layout run while they were hidden squeezed them to a sliver.
        for (const char *key : {"phone", "phone-confirm", "product-TEL20"}) {
            QWidget *control = find(QString::fromLatin1(key));
            ASSERT_NE(control, nullptr);
            EXPECT_GE(control->width(), 100) << key;
            // The minimum size hint is what the control says it needs, so this holds for other
            // fonts and styles too, unlike a fixed height.
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << key;
            EXPECT_GE(control->parentWidget()->height(), 40) << key;
        }
    }
    // Sent to the screen itself, so Escape has to work whichever field was used last.
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST_F(TopupScreenTest, withoutAnOpenShiftNothingIsJournalled)
{
    open();
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    EXPECT_EQ(screen->logic().error(), QStringLiteral("Abre un turno para cobrar servicios"));
    // Asks the database and not the screen: a row written before the refusal would show up here,
    // although the cashier sees just the error.
    EXPECT_EQ(column("SELECT count(*) FROM service_operations"), std::vector<std::string>{"0"});
}

TEST_F(TopupScreenTest, aShopWithoutShiftsSellsATopUpWithNoShiftToOpen)
{
    // Set before the screen opens. The steps after it are those of the test above, which ends in a
    // refusal, so the shift setting alone makes the difference.
    switchShiftsOff();
    open();
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    EXPECT_EQ(screen->logic().error(), std::nullopt);
    EXPECT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    // The sale is still recorded once, even with no shift to attach it to.
    EXPECT_EQ(soldPayloads().size(), 1U);
}

TEST_F(TopupScreenTest, followUpsStopAfterTwelveAndConsultResendsOrChecks)
{
    openShift();
    open();
    // One scripted status has to last for the whole test: every follow-up below must find the
    // operation still pending, or the rounds would end early.
    server.scriptNextOperation({"pending"});
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-pending")), nullptr);
    // Each 10 second step must bring exactly one check, so round 3 expects a count of 3 and a
    // skipped or doubled check fails at once. Waiting for idle lets each answer arrive before the
    // clock moves again.
    for (int round = 1; round <= TopupLogic::maxFollowUps; ++round) {
        ASSERT_TRUE(screen->logic().isFollowingUp()) << round;
        timers.advance(10s);
        waitIdle();
        EXPECT_EQ(server.statusChecks(), round);
    }
    EXPECT_FALSE(screen->logic().isFollowingUp()) << "no thirteenth follow-up";
    // A minute would hold six more follow-ups at the same pace, so an unchanged count shows that
    // they have really stopped.
    timers.advance(60s);
    EXPECT_EQ(server.statusChecks(), TopupLogic::maxFollowUps);

    press(QStringLiteral("operation-check"));
    waitIdle();
    // A check asked for by hand goes beyond the limit on automatic ones, and it asks for the
    // status without submitting again.
    EXPECT_EQ(server.statusChecks(), TopupLogic::maxFollowUps + 1) << "a pending one is checked";
    EXPECT_EQ(server.submits().size(), 1U);

    // An unconfirmed one is resent under its own id.
    press(QStringLiteral("operation-new"));
    // Goes before the submit, because it replaces the answer to the next request. A 503 leaves
    // open whether the top-up went through, so the card says unconfirmed, not failed.
    server.answerNext(503, "");
    fillTopup(QStringLiteral("5587654321"), QStringLiteral("5587654321"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-unconfirmed")), nullptr);
    ASSERT_NE(find(QStringLiteral("pending-operations")), nullptr) << "the earlier pending one is listed";
    press(QStringLiteral("operation-check"));
    waitIdle();
    const std::vector<Json> submits = server.submits();
    // The three are the first top-up, the one answered with 503 and its resend. The last two must
    // share an id, so that the server sees one operation and not two sales.
    ASSERT_EQ(submits.size(), 3U);
    EXPECT_EQ(submits[1]["id"], submits[2]["id"]);
    EXPECT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
}

// By keys alone: Enter on the chosen amount sends the top-up, as its button says. "Consultar" by
// Enter takes the keyboard away from a button that waits for the answer; once the approval takes
// that button away, the keyboard stays on the card, where Enter does nothing (neither prints nor
// leaves), and Tab leads on to the card's buttons.
TEST_F(TopupScreenTest, enterSendsFromTheChosenAmountAndTheApprovalGivesTheKeyboardToTheCardsFirstAction)
{
    const LFocusRing ring;
    openShift();
    open();
    // The first status answers the submit, the second the check made with "Consultar".
    server.scriptNextOperation({"pending", "approved"});
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    QWidget *amount = find(QStringLiteral("product-TEL100"));
    ASSERT_NE(amount, nullptr);
    amount->setFocus(Qt::TabFocusReason);
    // Enter sends here because fillTopup has already chosen this amount. On an amount not yet
    // chosen, Enter chooses it, as the first test shows.
    QTest::keyClick(amount, Qt::Key_Return);
    waitIdle();
    ASSERT_EQ(server.submits().size(), 1U) << "Enter on the chosen amount sends it";
    ASSERT_NE(find(QStringLiteral("operation-result-pending")), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("operation-check"))
        << "the pending card's answer, Consultar, takes the keyboard";

    QWidget *consult = find(QStringLiteral("operation-check"));
    ASSERT_NE(consult, nullptr);
    QTest::keyClick(consult, Qt::Key_Return);
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("operation-new"))
        << "the approval puts the keyboard on the card's first action, never on its ticket";
    EXPECT_TRUE(LFocusRing::isShownOn(focused)) << "and shows it there";
    // Neither of the two Enters so far may have reached the printer.
    EXPECT_TRUE(link->jobs.empty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("operation-print"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Printing does not finish within the key press, so the job is waited for, up to three
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link->jobs.empty(); }, 3000))
        << "Enter on the ticket prints it";
}

// The screen's own follow-up answers while the keyboard is on "Consultar": a pending answer gives
// the keyboard back to it, the approval puts it on the card's first action, never on its ticket.
// The cashier's two Enters print nothing; the ticket asked for prints once, and a second one of
// the same operation says it is a copy.
TEST_F(TopupScreenTest, aFollowUpAnsweredUnderTheKeyboardPrintsNothingAndASecondTicketIsACopy)
{
    openShift();
    open();
    // One status for the submit and one for each of the two follow-ups, 10 seconds apart.
    server.scriptNextOperation({"pending", "pending", "approved"});
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    QWidget *consult = find(QStringLiteral("operation-check"));
    ASSERT_NE(consult, nullptr);
    // Puts the keyboard on the button that each follow-up disturbs, which is the situation under
    // test.
    consult->setFocus(Qt::TabFocusReason);

    timers.advance(10s);
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-pending")), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("operation-check"))
        << "the keyboard is back on «Consultar» once it can be pressed again";

    timers.advance(10s);
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("operation-new")) << "the answer moved the keyboard";

    // Without an authorization code the question mark stands in, and the ticket checks below fail
    // with the printed text instead of on an empty optional.
    const QString code = screen->logic().result()->authorizationCode.value_or(QStringLiteral("?"));
    press(QStringLiteral("operation-print"));
    // Waits for exactly one job before reading it. The second print waits for two, so each ticket
    // is read from its own place in the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->jobs.size() == 1; }, 3000));
    const QString original = EscPosText::read(link->jobs[0]).lines.join(u'\n');
    EXPECT_TRUE(original.contains(code)) << original.toStdString();
    EXPECT_FALSE(original.contains(QStringLiteral("COPIA"))) << original.toStdString();
    press(QStringLiteral("operation-print"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->jobs.size() == 2; }, 3000));
    const QString again = EscPosText::read(link->jobs[1]).lines.join(u'\n');
    EXPECT_TRUE(again.contains(code + QStringLiteral(" COPIA"))) << again.toStdString();

    find(QStringLiteral("operation-new"))->setFocus(Qt::TabFocusReason);
    // The operation is approved by now, so moving the clock on must not move the keyboard or
    // print.
    timers.advance(10s);
    waitIdle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The first Enter may redraw the page, so the focus is asked for again and the second goes to
    // whatever control holds it then.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // An unwanted job would arrive late, so events run for a moment before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(link->jobs.size(), 2U) << "Enter meant for «Consultar» printed again";
    EXPECT_EQ(closed, 0);
}

// The card and the ticket name what the customer bought, as the catalogue calls it, never its code.
TEST_F(TopupScreenTest, anApprovedTopUpShowsAndPrintsTheNameOfWhatWasSold)
{
    openShift();
    open();
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("operation-result-approved")), nullptr);
    const QStringList texts = textsOn(QStringLiteral("operation-result-approved"));
    // The name and the number share one label here, unlike in the pending list, where they stand
    // apart.
    EXPECT_TRUE(texts.contains(QStringLiteral("Recarga Telcel $100 · 5512345678")))
        << texts.join(u'|').toStdString();

    press(QStringLiteral("operation-print"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->jobs.empty(); }, 3000));
    const QString ticketText = printed();
    EXPECT_TRUE(ticketText.contains(QStringLiteral("Recarga Telcel $100"))) << ticketText.toStdString();
    // The catalogue code differs from the name in its letters, so finding it would mean that the
    // code was printed.
    EXPECT_FALSE(ticketText.contains(QStringLiteral("TEL100"))) << ticketText.toStdString();
}

TEST_F(TopupScreenTest, aSoldPinIsPrintedWholeAndKeptOnFileByItsLastFourCharacters)
{
    openShift();
    open();
    EXPECT_EQ(find(QStringLiteral("carrier-Xbox")), nullptr) << "a PIN card is no top-up carrier";
    // The kind, the carrier and the product are chosen in this order because each choice narrows
    // what the next one offers.
    screen->logic().chooseKind(ServiceKind::pin);
    screen->logic().chooseCarrier(QStringLiteral("Xbox"));
    screen->logic().chooseProduct(QStringLiteral("XBOX"));
    screen->logic().setPhone(QStringLiteral("5512345678"));
    screen->logic().setPhoneAgain(QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    ASSERT_TRUE(screen->logic().result());
    // A copy, because the result is needed after "operation-new" has left the card: its code is
    // looked for on the ticket and its id in the store.
    const ServiceOperation sold = *screen->logic().result();
    ASSERT_NE(find(QStringLiteral("pin-code")), nullptr);

    // Printed through the shell's printer, as the cashier's "Imprimir ticket" does.
    press(QStringLiteral("operation-print"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->jobs.empty(); }));
    const QString ticketText = printed();
    EXPECT_TRUE(ticketText.contains(QStringLiteral("8841-2290-7713"))) << ticketText.toStdString();
    EXPECT_TRUE(ticketText.contains(sold.authorizationCode.value_or(QStringLiteral("?"))))
        << ticketText.toStdString();
    EXPECT_TRUE(ticketText.contains(QStringLiteral("Abarrotes Lupita"))) << ticketText.toStdString();

    press(QStringLiteral("operation-new"));
    // The code has 14 characters with its hyphens, so ten are masked and the last four, 7713, stay
    // readable. The whole PIN appears on the ticket but not in the stored answer.
    EXPECT_EQ(store.byId(sold.id)->lastResponse()->pinCode, QStringLiteral("**********7713"));
}

} // namespace

TEST_F(TopupScreenTest, anApprovalLearnedWithTheShiftClosedIsShownWaitingForItsDeposit)
{
    openShift();
    server.scriptNextOperation({"pending", "approved"});
    open();
    fillTopup(QStringLiteral("5512345678"), QStringLiteral("5512345678"));
    press(QStringLiteral("topup-submit"));
    waitIdle();
    // Kept now, because starting a new operation takes the result off the card and the check below
    // needs the id.
    const QString id = screen->logic().result()->id;
    // The shift closes between the pending answer and the approval, so the money has no open
    // drawer when the approval is learned.
    shop.reg->shifts().close(shiftId, 50000);

    screen->logic().newOperation();
    // The operation is no longer the one on the card, so it is checked by its id, as one from the
    // pending list.
    waitForTask(screen->logic().checkPending(id));
    waitIdle();
    ASSERT_NE(find(QStringLiteral("awaiting-deposit")), nullptr);
    const QStringList texts = textsOn(QStringLiteral("awaiting-deposit"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Recarga Telcel $100 · $100.00 MXN")))
        << texts.join(u'|').toStdString();
    // The approval must not be lost either: it stays on the waiting card while the deposit is
    // missing.
    EXPECT_TRUE(deposits().empty()) << "no drawer is open to take it";
    picture(QStringLiteral("topup-awaiting-deposit"));
}

// Over the sale, from the number it opens in, Tab alone reaches the company, and once a company is
// chosen with Space, the amounts; Enter sends, and the approval leaves the keyboard on a control
// that shows it.
TEST_F(TopupScreenTest, tabFromTheConfirmedNumberReachesTheCompanyAndThenItsAmounts)
{
    const LFocusRing ring;
    openShift();
    QWidget window;
    TopupScreen *layered = openOverTheSale(window);
    ASSERT_NE(layered, nullptr);
    const auto focusedKey = [] {
        QWidget *focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
    };
    // Tabs until the key has the focus, ten steps at most, and returns whether it got there.
    // Google Test's ASSERT macros need a function returning void, so the lambda uses EXPECT and
    // the caller asserts on its result, which ends the test before keys go to the wrong control.
    const auto tabTo = [&](const QString &key) {
        QStringList walked;
        for (int i = 0; i < 10 && focusedKey() != key && QApplication::focusWidget() != nullptr; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            walked << focusedKey();
        }
        EXPECT_EQ(focusedKey(), key) << walked.join(u',').toStdString();
        return focusedKey() == key;
    };
    ASSERT_EQ(focusedKey(), QStringLiteral("phone"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5512345678"));
    ASSERT_TRUE(tabTo(QStringLiteral("phone-confirm")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5512345678"));
    ASSERT_TRUE(tabTo(QStringLiteral("carrier-Telcel")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The amounts come with the redraw after the choice, so it has to run before Tab goes looking
    // for them.
    QCoreApplication::processEvents();
    ASSERT_EQ(layered->logic().carrier(), QStringLiteral("Telcel"));
    ASSERT_TRUE(tabTo(QStringLiteral("product-TEL20")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(layered->logic().product());
    EXPECT_EQ(layered->logic().product()->code, QStringLiteral("TEL20"));
    // The focus is still on the amount just chosen with Space, so Enter sends the top-up instead
    // of choosing again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layered->logic().isBusy(); }));
    ASSERT_NE(layered->findChild<QWidget *>(QStringLiteral("operation-result-approved")), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(focusedKey(), QStringLiteral("operation-new"));
    // Holding the focus is not enough: the ring must also be drawn there, or a cashier working by
    // keys could not see where Enter will act.
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget())) << "the keyboard shows where it is";
    saveSheet(window, QStringLiteral("recarga-aprobada-teclado"));
}

// With a server that did not answer, the screen offers "Reintentar", and a new try that goes
// through brings the companies.
TEST_F(TopupScreenTest, aCatalogueTheServerDidNotGiveIsAskedForAgainByReintentar)
{
    // Set before the screen opens, so that the failure meets the catalogue request. It covers one
    // request, which lets the retry get the catalogue set by the fixture.
    server.answerNext(503, "");
    open(800);
    ASSERT_NE(find(QStringLiteral("services-offline")), nullptr);
    auto *retry = find<LButtonBase>(QStringLiteral("services-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    screen->grab().save(QStringLiteral("/tmp/recargas-sin-internet-800.png"));
    press(QStringLiteral("services-retry"));
    // The carrier card is the proof that the catalogue arrived, so the wait is for the card and
    // not just for the end of loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("carrier-Telcel")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("services-offline")), nullptr);
}
