/*
 * Follows a ticket that is put aside, listed, resumed or discarded, and the warning shown when the
 * shift closes with tickets waiting. Pure parts, such as the age text, the panel's key handling
 * and the count text, are tested without a window; the rest runs the real dialogs over the
 * fixture's page. Holding moves the cart into the repository and empties it, while resuming swaps
 * a held ticket in and parks the cart in progress. The repository and the tests share one set of
 * price overrides, which is how a changed price survives the trip.
 */
#include "cart_tools_fixture.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/held_sales/price_overrides.h"
#include "domain/base/errors.h"
#include "ui/sale/dialogs/held_sales_flow.h"
#include "ui/sale/dialogs/held_sales_panel.h"

namespace {

class HeldSalesTest : public CartToolsTest
{
protected:
    // Puts a ticket straight into the repository from a cart of its own, so the fixture's cart
    // stays as the test left it. Each id becomes one unit at 1000 cents.
    QString park(std::initializer_list<const char *> ids, const char *label)
    {
        Cart parked;
        for (const char *id : ids) {
            parked.add(productOf(id, 1000), 1);
        }
        return held.hold(parked, QString::fromUtf8(label), std::nullopt).id;
    }

    // Keeps the order of the repository's list, in which the newest ticket comes last; the tests
    // compare order as well as names.
    QStringList labels() const
    {
        QStringList names;
        for (const HeldSale &sale : held.list()) {
            names << sale.label;
        }
        return names;
    }

    // Opens the panel over the fixture's cart and returns the pending task, so that the caller
    // chooses with keys or buttons.
    QCoro::Task<std::optional<HeldSale>> resume(Cart::ProductLookup lookup)
    {
        QCoro::Task<std::optional<HeldSale>> resuming =
            resumeHeldSale(page(), cart, std::move(lookup), held, std::nullopt, currencies, _data.clock);
        settle();
        return resuming;
    }

    // Knows any id and prices it at 1000. A resumed line with another price must therefore have
    // got it from the held ticket.
    const Cart::ProductLookup catalogue = [](const QString &id) -> std::optional<Product> {
        return productOf(id.toLatin1().constData(), 1000);
    };
    // Must stay above held: members are initialised in the order they are declared, and held is
    // constructed with this object.
    PriceOverrides overrides;
    HeldSalesRepository held{_data.database, _data.clock, _data.ids, overrides};
};

} // namespace

TEST(HeldAgo, saysTheAgeInWholeUnits)
{
    const Timestamp held = Timestamp::fromMicros(1'700'000'000'000'000);
    struct Row
    {
        qint64 seconds;
        const char *expected;
    };
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    // The values sit on both sides of each change of unit, and the age is rounded down: 23 h 59
    // min is still 23 hours. "desde ayer" goes by elapsed time, not by the calendar, and covers 24
    // hours up to just under 48, so 47 hours still reads that way.
    const Row rows[] = {{30, "hace un momento"},
                        {60, "hace 1 min"},
                        {59 * minute, "hace 59 min"},
                        {60 * minute, "hace 1 h"},
                        {23 * hour + 59 * minute, "hace 23 h"},
                        {24 * hour, "desde ayer"},
                        {47 * hour, "desde ayer"},
                        {48 * hour, "hace 2 días"},
                        {10 * day, "hace 10 días"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(heldAgo(held, held.plusSeconds(row.seconds)), QString::fromUtf8(row.expected));
    }
}

TEST(HeldSalesPanelLogic, movesWithinTheListAndResumesByKey)
{
    // Twelve tickets are more than the digit keys can reach. The ids count from one, so "h3" is
    // the ticket that key 3 should pick although its index is 2.
    std::vector<HeldSale> sales(12);
    for (size_t index = 0; index < sales.size(); ++index) {
        sales[index].id = QStringLiteral("h%1").arg(index + 1);
    }
    HeldSalesPanelLogic logic(sales);
    EXPECT_FALSE(logic.press(Qt::Key_Up, false).resume);
    EXPECT_EQ(logic.selected(), 0) << "up on the first stays";
    // Fifteen steps from index 0 overshoot the last index, 11, so the selection must stop there
    // without wrapping round.
    for (int step = 0; step < 15; ++step) {
        logic.press(Qt::Key_Down, false);
    }
    EXPECT_EQ(logic.selected(), 11) << "down on the last stays";
    EXPECT_EQ(logic.press(Qt::Key_Return, false).resume, QStringLiteral("h12"));
    EXPECT_EQ(logic.press(Qt::Key_3, false).resume, QStringLiteral("h3"));
    EXPECT_FALSE(logic.press(Qt::Key_3, true).resume) << "the numeric keypad is not a choice";
    // Resuming answers with the ticket's id, discarding with its index in the list.
    EXPECT_EQ(logic.press(Qt::Key_Delete, false).discard, 11);

    logic.reload(std::vector<HeldSale>(sales.begin(), sales.begin() + 11));
    EXPECT_EQ(logic.selected(), 10) << "discarding the selected last tile selects the new last";
    // With an empty list the selection rests at 0, where there is no ticket, so Return, Delete and
    // a digit must all answer nothing.
    logic.reload({});
    EXPECT_EQ(logic.selected(), 0);
    EXPECT_FALSE(logic.press(Qt::Key_Return, false).resume);
    EXPECT_FALSE(logic.press(Qt::Key_Delete, false).discard);
    EXPECT_FALSE(logic.press(Qt::Key_1, false).resume);
}

TEST_F(HeldSalesTest, holdingWithoutANameTakesTheFirstFreeNumber)
{
    // The gap at 2 tells the first free number from a plain count: two held tickets plus one would
    // give 3, which is already taken.
    park({"x"}, "Espera 1");
    park({"y"}, "Espera 3");
    cart.add(productOf("a", 1000), 2);
    cart.add(productOf("b", 550), 1);
    QCoro::Task<std::optional<HeldSale>> holding =
        holdCurrentSale(page(), cart, held, std::nullopt, currencies);
    settle();
    ASSERT_TRUE(isOpen("hold-dialog"));
    EXPECT_EQ(focused(), field("hold-name-field"));
    picture(QStringLiteral("dejar-en-espera-1000"));
    // F12 confirms with the name left blank; other tests use Return for the same step.
    key(Qt::Key_F12);
    ASSERT_TRUE(eventually([&] { return holding.isReady(); }));
    const std::optional<HeldSale> parked = waitForTask(std::move(holding));
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->label, QStringLiteral("Espera 2"));
    EXPECT_TRUE(cart.isEmpty());
}

TEST_F(HeldSalesTest, theLabelIsTrimmedLimitedAndOptional)
{
    struct Row
    {
        const char *typed;
        const char *stored;
    };
    // Tickets stay held from one row to the next. The first has a name of its own and uses up no
    // number, so the blank one still gets "Espera 1".
    const Row rows[] = {{"  Doña Rosa  ", "Doña Rosa"}, {"    ", "Espera 1"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        // A confirmed hold empties the cart, so every pass needs a new line; with an empty cart no
        // dialog would open.
        cart.add(productOf("a", 1000), 1);
        QCoro::Task<std::optional<HeldSale>> holding =
            holdCurrentSale(page(), cart, held, std::nullopt, currencies);
        settle();
        fill("hold-name-field", QString::fromUtf8(row.typed));
        key(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return holding.isReady(); }));
        const std::optional<HeldSale> parked = waitForTask(std::move(holding));
        ASSERT_TRUE(parked);
        EXPECT_EQ(parked->label, QString::fromUtf8(row.stored));
    }
    cart.add(productOf("a", 1000), 1);
    QCoro::Task<std::optional<HeldSale>> holding =
        holdCurrentSale(page(), cart, held, std::nullopt, currencies);
    settle();
    // One character over the limit: the field itself cuts the text to 40, before anything is
    // confirmed.
    fill("hold-name-field", QString(41, QLatin1Char('n')));
    EXPECT_EQ(field("hold-name-field")->text().size(), 40);
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return holding.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(holding)));
    EXPECT_EQ(cart.lines().size(), 1u) << "cancelled: the cart stays";
}

TEST_F(HeldSalesTest, anEmptyCartIsNeverAskedForAName)
{
    QCoro::Task<std::optional<HeldSale>> holding =
        holdCurrentSale(page(), cart, held, std::nullopt, currencies);
    // Ready without letting events run, which shows that no dialog was waited for.
    ASSERT_TRUE(holding.isReady());
    EXPECT_FALSE(waitForTask(std::move(holding)));
    EXPECT_FALSE(isOpen("hold-dialog"));
}

TEST_F(HeldSalesTest, resumingSwapsTheCartAndCarriesAChangedPrice)
{
    Cart parked;
    parked.add(productOf("a", 2500), 1);
    // The override goes into the same object that held was built with, so holding the ticket can
    // keep the price before the change and the name along with it.
    overrides.applyPriceOverride(parked.lineAt(0), 2000, QStringLiteral("Ana Ruiz"));
    held.hold(parked, QStringLiteral("Doña Rosa"), std::nullopt);
    park({"z"}, "Don Beto");
    // A cart with something in it makes resuming a swap, which is why the panel shows its note.
    cart.add(productOf("c", 700), 1);

    QCoro::Task<std::optional<HeldSale>> resuming = resume(catalogue);
    ASSERT_TRUE(isOpen("held-sales-panel"));
    EXPECT_TRUE(find(QStringLiteral("held-sales-swap-note")));
    EXPECT_EQ(textOf("held-sale-detail-0"), QStringLiteral("1 artículo · hace un momento"));
    picture(QStringLiteral("ventas-en-espera-1000"));
    // Key 1 takes the first tile, the oldest ticket.
    key(Qt::Key_1);
    ASSERT_TRUE(eventually([&] { return resuming.isReady(); }));
    const std::optional<HeldSale> resumed = waitForTask(std::move(resuming));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->label, QStringLiteral("Doña Rosa"));
    ASSERT_EQ(cart.lines().size(), 1u);
    // The catalogue says 1000 for this product, so 2000 can only come from the held ticket.
    EXPECT_EQ(cart.lines()[0].unitPrice, 2000);
    EXPECT_EQ(overrides.priceOverrideOf(cart.lines()[0]), (PriceOverride{2500, QStringLiteral("Ana Ruiz")}));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Don Beto"), QStringLiteral("Espera 1")}))
        << "the cart in progress was parked, as the newest";
}

TEST_F(HeldSalesTest, aFailingSwapRestoresTheCart)
{
    park({"a", "b"}, "Doña Rosa");
    cart.add(productOf("c", 700), 3);
    cart.setCustomerId(QStringLiteral("cliente-9"));
    // Fails on the first product looked up, in the middle of the swap. The error must end as a
    // toast and an empty result, not leave the task as an exception.
    const Cart::ProductLookup brokenCatalogue = [](const QString &) -> std::optional<Product> {
        throw StateError(QStringLiteral("No se pudo leer el catálogo."));
    };
    QCoro::Task<std::optional<HeldSale>> resuming = resume(brokenCatalogue);
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return resuming.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(resuming)));
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines()[0].product().id, QStringLiteral("c"));
    // Quantity and customer are checked too, because a cart rebuilt from its products alone would
    // lose both.
    EXPECT_EQ(cart.lines()[0].quantity, 3);
    EXPECT_EQ(cart.customerId(), QStringLiteral("cliente-9"));
    EXPECT_EQ(labels(), QStringList{QStringLiteral("Doña Rosa")}) << "still parked, and the cart not parked";
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("No se pudo leer el catálogo.")});
}

TEST_F(HeldSalesTest, discardingAsksFirstAndKeepsThePanelOpen)
{
    park({"a"}, "Doña Rosa");
    park({"b"}, "Don Beto");
    QCoro::Task<std::optional<HeldSale>> resuming = resume(catalogue);
    EXPECT_FALSE(find(QStringLiteral("held-sales-swap-note"))) << "the cart is empty";
    // Moves to the second ticket, Don Beto, so Delete asks about that one.
    key(Qt::Key_Down);
    key(Qt::Key_Delete);
    ASSERT_TRUE(isOpen("held-sale-discard-confirm"));
    picture(QStringLiteral("descartar-espera-1000"));
    press("held-sale-discard-confirm-no");
    EXPECT_EQ(held.list().size(), 2u) << "No keeps it";
    // The button on the tile leads to the same question as the key; its number is the tile's
    // index. After this discard the remaining ticket moves to index 0, hence the later name ending
    // in 0.
    press("held-sale-discard-1");
    press("held-sale-discard-confirm-yes");
    EXPECT_EQ(labels(), QStringList{QStringLiteral("Doña Rosa")});
    EXPECT_TRUE(isOpen("held-sales-panel"));
    press("held-sale-discard-0");
    press("held-sale-discard-confirm-yes");
    EXPECT_EQ(textOf("held-sales-empty"), QStringLiteral("No hay ventas en espera."));
    EXPECT_FALSE(find(QStringLiteral("held-count-badge")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return resuming.isReady(); }));
    EXPECT_FALSE(waitForTask(std::move(resuming)));
}

TEST_F(HeldSalesTest, closingTheShiftWarnsOnlyWhileTicketsAreHeld)
{
    // True means the shift may close. With nothing held the answer is ready at once and no warning
    // appears.
    QCoro::Task<bool> nothingHeld = confirmCloseWithHeldSales(page(), held);
    ASSERT_TRUE(nothingHeld.isReady());
    EXPECT_TRUE(waitForTask(std::move(nothingHeld)));

    park({"a"}, "Doña Rosa");
    // Neither answer touches the held ticket, so the second pass gets the warning again: Escape
    // gives false, yes gives true.
    for (const bool escape : {true, false}) {
        QCoro::Task<bool> asking = confirmCloseWithHeldSales(page(), held);
        settle();
        ASSERT_TRUE(isOpen("held-sales-close-warning"));
        if (escape) {
            key(Qt::Key_Escape);
        } else {
            press("held-sales-close-warning-yes");
        }
        ASSERT_TRUE(eventually([&] { return asking.isReady(); }));
        EXPECT_EQ(waitForTask(std::move(asking)), !escape);
    }
}

TEST(HeldSalesCountBadge, showsTheCountFromOne)
{
    // Zero gives no text at all, so there is nothing for a badge to show.
    EXPECT_EQ(heldCountText(0), std::nullopt);
    EXPECT_EQ(heldCountText(1), QStringLiteral("1 en espera"));
    EXPECT_EQ(heldCountText(3), QStringLiteral("3 en espera"));
}
