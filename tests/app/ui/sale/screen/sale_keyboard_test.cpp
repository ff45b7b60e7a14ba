// The sale screen worked from the keyboard alone: arrows over the ticket lines, Tab to the cash
// block and the line's buttons, and a scanner that still reaches the capture field.
#include "app/ui/sale/sale_fixture.h"
#include "ui/design/tokens/l_focus_ring.h"

namespace {

class SaleKeyboard : public SaleFixture
{
protected:
    SaleKeyboard()
    {
        needs.charge = [this](QWidget *, const QString &method) {
            methods << method;
            return done();
        };
        needs.quickCharge = [this](QWidget *, qint64 tender, const PrintQuestion &) {
            tenders.push_back(tender);
            cart.clear();
            return ready(std::optional<SaleNotice>());
        };
        inputs.tools = {{.id = QStringLiteral("change_price"),
                         .label = QStringLiteral("Cambiar precio"),
                         .run = [](QWidget *, std::optional<int>) { return done(); }}};
    }

    // Tabs from the capture field until the control has the focus; the screen may pull the focus
    // back between presses, as it does after a click.
    bool tabTo(const QString &key)
    {
        for (int press = 0; press < 80; ++press) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus->objectName() == key) {
                return true;
            }
            QTest::keyClick(focus ? focus : window.get(), Qt::Key_Tab);
            settle();
        }
        return false;
    }

    LFocusRing ring;
    QStringList methods;
    std::vector<qint64> tenders;
};

} // namespace

TEST_F(SaleKeyboard, arrowsWalkTheTicketFromTheNewestLineAndDeleteRemovesTheOneSelected)
{
    // Three lines, Leche, Arroz and Estrella: the newest, cart index 2, stands first on the ticket.
    struct Step
    {
        Qt::Key key;
        std::optional<int> selected;
    };
    const Step steps[] = {
        {Qt::Key_Down, 2},                                       // nothing selected: the newest line, row 0
        {Qt::Key_Down, 1}, {Qt::Key_Down, 0}, {Qt::Key_Down, 0}, // the last row stays selected
        {Qt::Key_Up, 1},   {Qt::Key_Up, 2},   {Qt::Key_Up, 2},   // the first row too
    };
    open();
    scan(QStringLiteral("7501"));
    scan(QStringLiteral("7502"));
    scan(QStringLiteral("*7501"));
    int at = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(at++);
        press(step.key);
        EXPECT_EQ(screen->logic().validSelectedLine(), step.selected);
        EXPECT_EQ(QApplication::focusWidget(), captureInput()) << "the scanner keeps its field";
        const QString selectedRow = QStringLiteral("renglon-%1").arg(*step.selected);
        QWidget *row = screen->findChild<QWidget *>(selectedRow);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("quitar-renglon"))) << "its buttons show";
    }
    press(Qt::Key_Down); // back to the middle line, Arroz
    press(Qt::Key_Delete);
    ASSERT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(cart.lines()[0].product().id, QStringLiteral("p-leche"));
    EXPECT_EQ(cart.lines()[1].product().id, QStringLiteral("p-estrella"));
    EXPECT_EQ(screen->logic().validSelectedLine(), std::nullopt);
}

TEST_F(SaleKeyboard, arrowsOnAnEmptyCartSelectNothing)
{
    open();
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(screen->logic().validSelectedLine(), std::nullopt);
}

TEST_F(SaleKeyboard, tabReachesTheCashBlockAndTheLineButtonsAndShowsWhereItIs)
{
    open();
    scan(QStringLiteral("7501"));
    press(Qt::Key_Down);
    const QString amountChip = QStringLiteral("billete-%1").arg(QuickCashLogic::amountsFor(2850, {}).front());
    for (const QString &key : {QStringLiteral("quitar-renglon"), QStringLiteral("cambiar-precio-renglon"),
                               QStringLiteral("billete-exacto"), amountChip, QStringLiteral("billete-otra"),
                               QStringLiteral("cobrar"), QStringLiteral("cobro-card")}) {
        SCOPED_TRACE(key.toStdString());
        screen->focusCapture();
        ASSERT_TRUE(tabTo(key)) << "Tab never got there";
        QWidget *control = QApplication::focusWidget();
        EXPECT_TRUE(LFocusRing::isShownOn(control));
        settle();
        EXPECT_EQ(QApplication::focusWidget(), control) << "the focus stays where Tab put it";
    }
}

TEST_F(SaleKeyboard, enterOnAChipChoosesItsAmountAndAScanStillReachesTheCapture)
{
    open();
    scan(QStringLiteral("7501"));
    ASSERT_TRUE(tabTo(QStringLiteral("billete-exacto")));
    press(Qt::Key_Return);
    EXPECT_EQ(screen->logic().quickTender(), 2850);
    EXPECT_TRUE(tenders.empty()) << "choosing never charges";

    ASSERT_TRUE(tabTo(QStringLiteral("billete-otra")));
    // A scanner types the code and Enter while the chip holds the focus; each key goes where the
    // focus is at that moment, as the keyboard's do.
    for (const QChar character : QStringLiteral("7502")) {
        QTest::keyClick(QApplication::focusWidget(), character.toLatin1());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(quantityOf(QStringLiteral("p-arroz")), 1);
    EXPECT_TRUE(methods.isEmpty()) << "the scanner's Enter pressed no chip";
    EXPECT_EQ(QApplication::focusWidget(), captureInput());
}
