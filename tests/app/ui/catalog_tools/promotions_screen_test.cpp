/*
 * Exercises promotion editing from plain logic up to the wired screen. The first tests type text
 * into the editor logic and compare its problem, example, margin line and loss question with exact
 * wording; one more checks the near-expiry test on stock lots. The fixture tests then drive a
 * PromotionsScreen built on an open register: show() puts it in a window, type() and clicks act on
 * it, and results are read back from widgets, the events table and a change counter. show() has to
 * come before the typing and reading helpers, because they search the window it creates.
 */
#include "ui/catalog_tools/promotions_screen.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/json.h"
#include "domain/base/money.h"
#include "domain/base/timestamp.h"
#include "domain/catalog/product_draft.h"
#include "domain/events/product_events.h"
#include "session/catalog_tools.h"
#include "session/register_groups.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/products/promotions_module.h"
#include "ui/shell/shell_promotions.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <tuple>

namespace {

// Handed to the logic as its money formatter, so the expected strings below carry this suffix:
// 5000 cents reads "$50.00 MXN".
QString promoMoney(qint64 cents)
{
    return formatCents(cents) + QStringLiteral(" MXN");
}

// Price and cost are in cents, and a cost of 0 makes the editor show no margin. The id is fixed,
// so a promotion saved under "p-refresco" belongs to the product built here.
Product promoProduct(qint64 price, qint64 cost, const QString &unit = QStringLiteral("unit"))
{
    Product product;
    product.id = QStringLiteral("p-refresco");
    product.code = QStringLiteral("7501055300075");
    product.description = QStringLiteral("Refresco 600 ml");
    product.price = price;
    product.cost = cost;
    product.unit = unit;
    return product;
}

// Sends raw text through the setters, so number reading is tested along with the checks. The money
// function and the language are fixed at construction; kind, quantity and price can change
// afterwards.
PromotionEditorLogic typedPromotion(const Product &product, PromotionKind kind, const char *quantity,
                                    const char *price, bool spanish = true)
{
    PromotionEditorLogic logic(product, PromotionTexts(spanish), promoMoney);
    logic.setKind(kind);
    logic.setQuantityText(QString::fromUtf8(quantity));
    logic.setPriceText(QString::fromUtf8(price));
    return logic;
}

} // namespace

TEST(PromotionEditorLogic, checksTheTypedPromotionAndWordsItsExample)
{
    const PromotionKind bundle = PromotionKind::bundle;
    const PromotionKind volume = PromotionKind::fromQuantity;
    struct Case
    {
        PromotionKind kind;
        const char *quantity, *price;
        bool spanish;
        const char *problem; // empty when it can be added
        const char *example; // empty when none is shown
    };
    // A bundle price covers the whole bundle, while a fromQuantity price is per piece. With pieces
    // at $20, a bundle of 3 at 50 compares $50 with 3 x 20 = $60; 3.5 pieces at 15 compare 3.5 x
    // 15 = $52.50 with $70. Equal is not cheaper, so a bundle of 3 at 60 and a volume price of 20
    // are both refused. A price of 0 has its own message, while a quantity of 0, an empty field, a
    // third decimal or a minus sign gets the general one.
    const Case cases[] = {
        {bundle, "3", "50", true, "", "3 piezas pagan $50.00 MXN en vez de $60.00 MXN"},
        {bundle, "3", "50", false, "", "3 pieces pay $50.00 MXN instead of $60.00 MXN"},
        {bundle, "2", "$39", true, "", "2 piezas pagan $39.00 MXN en vez de $40.00 MXN"},
        {bundle, "2.5", "40", true, "Un paquete se arma con 2 piezas enteras o más", ""},
        {bundle, "1", "15", true, "Un paquete se arma con 2 piezas enteras o más", ""},
        {bundle, "1", "15", false, "A bundle needs 2 or more whole pieces", ""},
        {bundle, "3", "60", true, "La promoción tiene que salir más barata que el precio normal", ""},
        {volume, "6", "20", true, "La promoción tiene que salir más barata que el precio normal", ""},
        {bundle, "3", "0", true, "Escribe el precio de la promoción", ""},
        {bundle, "0", "50", true, "Escribe la cantidad y el precio", ""},
        {bundle, "", "50", true, "Escribe la cantidad y el precio", ""},
        {bundle, "1.255", "50", true, "Escribe la cantidad y el precio", ""},
        {bundle, "3", "12.505", true, "Escribe la cantidad y el precio", ""},
        {bundle, "3", "-50", false, "Enter the quantity and the price", ""},
        // The one reading of typed numbers: a decimal comma, a dollar sign.
        {volume, "3,5", "$15", true, "", "3.5 piezas pagan $52.50 MXN en vez de $70.00 MXN"},
        {volume, "6", "17,50", true, "", "6 piezas pagan $105.00 MXN en vez de $120.00 MXN"},
    };
    // The normal price of 2000 cents is the base of the "en vez de" amounts in the table.
    const Product product = promoProduct(2000, 0);
    for (const Case &entry : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2")
                         .arg(QString::fromUtf8(entry.quantity), QString::fromUtf8(entry.price))
                         .toStdString());
        const PromotionEditorLogic logic =
            typedPromotion(product, entry.kind, entry.quantity, entry.price, entry.spanish);
        // No problem and an empty problem compare alike here, because value_or turns a missing
        // text into an empty one. The same holds for the example on the next line.
        EXPECT_EQ(logic.problem().value_or(QString()), QString::fromUtf8(entry.problem));
        EXPECT_EQ(logic.example().value_or(QString()), QString::fromUtf8(entry.example));
    }

    // At $50 a piece this is dearer than the normal $20, yet quantity and price still come back as
    // numbers. Reading the text does not depend on the promotion being acceptable.
    const PromotionEditorLogic parsed = typedPromotion(product, volume, "3,5", "$50");
    EXPECT_EQ(parsed.quantity(), 3.5);
    EXPECT_EQ(parsed.price(), 5000);

    // A unit other than "unit" takes the place of "piezas" in the example: 1.5 kg at 15 is $22.50
    // against 1.5 x 20 = $30.00.
    const PromotionEditorLogic byWeight =
        typedPromotion(promoProduct(2000, 0, QStringLiteral("kg")), volume, "1.5", "15");
    EXPECT_EQ(byWeight.example(), QStringLiteral("1.5 kg pagan $22.50 MXN en vez de $30.00 MXN"));
    EXPECT_EQ(byWeight.quantitySuffix(), QStringLiteral("kg"));
}

TEST(PromotionEditorLogic, marginLineAndLossQuestionFollowThePerPiecePrice)
{
    // The bundle price is divided over its pieces and rounded to the cent: 5000 / 3 gives 1667,
    // which is 133 under the cost of 1800.
    const PromotionEditorLogic losing =
        typedPromotion(promoProduct(2000, 1800), PromotionKind::bundle, "3", "50");
    const std::optional<PromotionMarginLine> line = losing.marginLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text,
              QStringLiteral("Cada pieza sale en $16.67 MXN: pierdes $1.33 MXN (cuesta $18.00 MXN)."));
    EXPECT_TRUE(line->loses);
    // entered() yields the promotion only if the typed text passes the check, so it is
    // dereferenced here just for input known to be valid. The argument supplies an id; the later
    // calls leave it out.
    const Promotion entered = *losing.entered(QStringLiteral("x"));
    // The second argument says whether the product has stock about to expire. With false, a price
    // under the cost has to be confirmed.
    const std::optional<PromotionLossQuestion> asked = losing.lossQuestion(entered, false);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->title, QStringLiteral("Esta promoción deja pérdida"));
    EXPECT_EQ(asked->message,
              QStringLiteral("Cada pieza saldría en $16.67 MXN y cuesta $18.00 MXN. Este producto no "
                             "tiene lotes por caducar, así que Sales Intelligence la marcará como "
                             "pérdida."));
    EXPECT_FALSE(losing.lossQuestion(entered, true)) << "stock about to expire may go at a loss";

    // The margin line needs no check: it follows a bundle of 1 as it is typed.
    const PromotionEditorLogic gaining =
        typedPromotion(promoProduct(2000, 1800), PromotionKind::fromQuantity, "6", "19");
    // A fromQuantity price is already per piece, so the quantity of 6 plays no part: 1900 - 1800
    // leaves a gain of 100 cents.
    EXPECT_EQ(gaining.marginLine()->text, QStringLiteral("Cada pieza sale en $19.00 MXN: ganas $1.00 MXN."));
    EXPECT_FALSE(gaining.marginLine()->loses);
    EXPECT_FALSE(gaining.lossQuestion(*gaining.entered(), false)) << "not under the cost";

    // Without a cost there is nothing to compare with, so both the margin line and the question
    // stay away even at a low price.
    const PromotionEditorLogic noCost =
        typedPromotion(promoProduct(2000, 0), PromotionKind::bundle, "3", "50");
    EXPECT_FALSE(noCost.marginLine());
    EXPECT_FALSE(noCost.lossQuestion(*noCost.entered(), false));
}

TEST(HasStockNearExpiry, countsOpenLotsExpiringWithinThirtyDays)
{
    // A fixed moment, from which the expiry dates below are counted, keeps the outcome independent
    // of the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const QDate today = now.date();
    struct Case
    {
        double remaining;
        std::optional<QDate> expiresAt;
        bool near;
    };
    // 29 and 31 days lie on either side of the limit. A lot that expired three days ago still
    // counts as near, whereas one with no expiry date, or with nothing remaining, does not.
    const Case cases[] = {{5, today.addDays(10), true},  {5, today.addDays(29), true},
                          {5, today.addDays(31), false}, {5, today.addDays(-3), true},
                          {5, std::nullopt, false},      {0, today.addDays(10), false}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.expiresAt ? entry.expiresAt->toString(Qt::ISODate).toStdString() : "no expiry");
        // Each case passes a single lot, so the answer can come from no other stock.
        StockLot lot;
        lot.productId = QStringLiteral("p");
        lot.remaining = entry.remaining;
        lot.expiresAt = entry.expiresAt;
        EXPECT_EQ(hasStockNearExpiry({lot}, now), entry.near);
    }
    EXPECT_FALSE(hasStockNearExpiry({}, now));
}

// Holds the register, the window and the editor for tests that work through real widgets. A test
// may call show() more than once: the register and its events carry over, while the window and the
// editor are replaced.
class PromotionsEditor : public ::testing::Test
{
protected:
    // Builds the inputs from the register through promotionEditorInputs, then overrides the layout
    // and the change callback. The list of promotions is shown just in the embedded form. A second
    // call destroys the previous window, so widget pointers taken from it must not be used
    // afterwards.
    PromotionsScreen *show(const Product &product, bool embedded, QSize size = {800, 700})
    {
        window = std::make_unique<TestWindow>(size);
        PromotionsScreenInputs inputs = promotionEditorInputs(open.reg(), product);
        inputs.embedded = embedded;
        inputs.showList = embedded;
        // Counts how often the screen reports a change. The count is not reset by show(), so it
        // runs over the whole test.
        inputs.onChanged = [this] { ++changes; };
        editor = new PromotionsScreen(open.reg().promotions(), std::move(inputs));
        window->show(editor);
        return editor;
    }

    // Replaces both texts with real key events, so whatever the screen does on typing runs too. A
    // failed ASSERT here leaves just this helper, and the calling test goes on.
    void type(const char *quantity, const char *price)
    {
        QLineEdit *quantityInput = child<QLineEdit>(window->window, QStringLiteral("promo-quantity"));
        QLineEdit *priceInput = child<QLineEdit>(window->window, QStringLiteral("promo-price"));
        ASSERT_NE(quantityInput, nullptr);
        ASSERT_NE(priceInput, nullptr);
        // Select all and delete first; otherwise the new text would be added to what an earlier
        // step left in the field.
        for (QLineEdit *input : {quantityInput, priceInput}) {
            QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(input, Qt::Key_Delete);
        }
        QTest::keyClicks(quantityInput, QString::fromUtf8(quantity));
        QTest::keyClicks(priceInput, QString::fromUtf8(price));
    }

    // The field must exist, as its text is read without a null check. Use it once show() has run.
    QString fieldText(const char *key)
    {
        return child<QLineEdit>(window->window, QString::fromUtf8(key))->text();
    }

    // A label that is not there reads as an empty text, so comparing it with a wording fails the
    // expectation instead of crashing the test.
    QString shownText(const char *key)
    {
        auto *label = child<LTextLabel>(window->window, QString::fromUtf8(key));
        return label != nullptr ? label->text() : QString();
    }

    // Records a productSaved event and lets the callback apply it to the catalog, so the event and
    // the stored product come from the same payload. The draft carries id, code, description and
    // price; the cost is not copied, so the editor gets it from the Product given to show().
    void storeProduct(const Product &product)
    {
        ProductDraft draft;
        draft.id = product.id;
        draft.code = product.code;
        draft.description = product.description;
        draft.price = product.price;
        CatalogSqlite &catalog = open.reg().catalog();
        catalogRecorder(open.reg())(EventType::productSaved, productSavedPayload(draft),
                                    [&catalog](const Event &event) { catalog.applyEvent(event); });
    }

    // Counts the days from the register clock's local date, and receives 12 units so that the lot
    // has stock remaining.
    void receiveLot(const QString &productId, int daysToExpiry)
    {
        MovementDetails details;
        details.expiresAt = open.reg().clock().now().toDateTime().toLocalTime().date().addDays(daysToExpiry);
        open.reg().stock().record(productId, InventoryMovementType::inbound, 12, details);
    }

    // The highest rowid is the event recorded last. With no saved promotion the result is a null
    // Json, so a lookup in it cannot be mistaken for a stored value.
    Json lastPromotionPayload()
    {
        SQLite::Statement query(
            open.db(),
            "SELECT payload FROM events WHERE type = 'promotion.saved' ORDER BY rowid DESC LIMIT 1");
        return query.executeStep() ? Json::parse(query.getColumn(0).getString()) : Json();
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the screen works on this register's promotions.
    OpenRegister open;
    std::unique_ptr<TestWindow> window;
    PromotionsScreen *editor = nullptr;
    int changes = 0;
};

// Goes through the question twice, first backing out and then confirming, and checks events,
// fields and the change count after both answers.
TEST_F(PromotionsEditor, theLossQuestionAsksOnceAndRecordsOnlyWhenConfirmed)
{
    show(promoProduct(2000, 1800), true);
    type("3", "50");
    EXPECT_EQ(shownText("promo-ganancia"),
              QStringLiteral("Cada pieza sale en $16.67 MXN: pierdes $1.33 MXN (cuesta $18.00 MXN)."));
    window->sheet(QStringLiteral("promotions_editor_embedded_loss"));

    click(child<QWidget>(window->window, QStringLiteral("promo-add")));
    ASSERT_NE(child<QWidget>(window->window, QStringLiteral("promo-bajo-costo")), nullptr);
    window->sheet(QStringLiteral("promotions_editor_loss_question"));
    // Enter in the price field while the question is open starts no second add.
    QTest::keyClick(child<QLineEdit>(window->window, QStringLiteral("promo-price")), Qt::Key_Return);
    EXPECT_EQ(window->window.findChildren<LDialog *>(QStringLiteral("promo-bajo-costo")).size(), 1);

    click(child<QWidget>(window->window, QStringLiteral("promo-bajo-costo-cambiar")));
    // The dialog may outlive the click that closes it, so the wait keeps the event loop running
    // until it can no longer be found.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<QWidget>(window->window, QStringLiteral("promo-bajo-costo")) == nullptr; }));
    EXPECT_EQ(open.eventsOf("promotion.saved"), 0) << "\"Cambiar precio\" records nothing";
    EXPECT_EQ(fieldText("promo-quantity"), QStringLiteral("3"));
    EXPECT_EQ(fieldText("promo-price"), QStringLiteral("50"));

    // The kept fields still hold 3 and 50, so adding again raises the same question without
    // retyping.
    click(child<QWidget>(window->window, QStringLiteral("promo-add")));
    click(child<QWidget>(window->window, QStringLiteral("promo-bajo-costo-guardar")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->promotions().size() == 1; }));
    // One event and one reported change after two attempts show that backing out left no trace.
    EXPECT_EQ(open.eventsOf("promotion.saved"), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fieldText("promo-quantity"), QString());
    EXPECT_EQ(fieldText("promo-price"), QString());
    const Promotion saved = editor->promotions().front();
    EXPECT_EQ(saved.quantity, 3);
    EXPECT_EQ(saved.price, 5000);
    // No id was typed or passed in, so this one was made while adding. It also names the row
    // looked up below.
    EXPECT_EQ(saved.id.size(), 26);
    EXPECT_NE(child<QWidget>(window->window, QStringLiteral("promo-row-") + saved.id), nullptr);
}

TEST_F(PromotionsEditor, stockAboutToExpireGoesAtALossUnasked)
{
    // The register's own stock decides through the test the shell hands the editor.
    for (const int days : {10, 31}) {
        SCOPED_TRACE(days);
        // Separate ids and codes keep the lot of one round from deciding the other: stock is
        // received per product id.
        Product product = promoProduct(2000, 1800);
        product.id = QStringLiteral("p-lot-%1").arg(days);
        product.code = QStringLiteral("75010553000%1").arg(days);
        storeProduct(product);
        receiveLot(product.id, days);
        show(product, true);
        type("3", "50");
        // Return in the price field adds the promotion just as the button does.
        QTest::keyClick(child<QLineEdit>(window->window, QStringLiteral("promo-price")), Qt::Key_Return);
        const bool asked = child<QWidget>(window->window, QStringLiteral("promo-bajo-costo")) != nullptr;
        // With 10 days to expiry the sale at a loss is saved at once; with 31 the question appears
        // and is left unanswered. That is why one event is expected after both rounds.
        EXPECT_EQ(asked, days > 30);
        if (!asked) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor->promotions().size() == 1; }));
        }
    }
    EXPECT_EQ(open.eventsOf("promotion.saved"), 1);
}

TEST_F(PromotionsEditor, aRefusedPromotionAndAStoreFailureAreShownAndKeepTheFields)
{
    show(promoProduct(2000, 0), false, {1280, 800});
    type("1", "15");
    click(child<QWidget>(window->window, QStringLiteral("promo-add")));
    auto *refusal = child<LNote>(window->window, QStringLiteral("promo-error"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), QStringLiteral("Un paquete se arma con 2 piezas enteras o más"));
    // The key is added to the "1" already there, making 12. The error goes away on typing, before
    // another attempt to add.
    QTest::keyClicks(child<QLineEdit>(window->window, QStringLiteral("promo-quantity")), QStringLiteral("2"));
    EXPECT_EQ(child<LNote>(window->window, QStringLiteral("promo-error")), nullptr)
        << "typing clears the error";

    // Makes the insert into promotions fail as a full disk would. A TEMP trigger is seen just by
    // the connection that created it, so it has to be set on the one the register writes through.
    open.db().exec("CREATE TEMP TRIGGER fail_promotions BEFORE INSERT ON promotions "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    type("3", "50");
    click(child<QWidget>(window->window, QStringLiteral("promo-add")));
    auto *failure = child<LNote>(window->window, QStringLiteral("promo-error"));
    ASSERT_NE(failure, nullptr) << "a failing store is shown";
    EXPECT_FALSE(failure->text().isEmpty());
    // The promotion row was refused, so its event must not remain either: a recorded event without
    // its row would leave the two out of step.
    EXPECT_EQ(open.eventsOf("promotion.saved"), 0);
    EXPECT_EQ(fieldText("promo-quantity"), QStringLiteral("3"));
    EXPECT_EQ(fieldText("promo-price"), QStringLiteral("50"));
    EXPECT_EQ(changes, 0);

    // With the trigger gone, the same click succeeds on the text kept from the failed attempt. The
    // product has no cost, so no loss question gets in the way.
    open.db().exec("DROP TRIGGER fail_promotions");
    click(child<QWidget>(window->window, QStringLiteral("promo-add")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->promotions().size() == 1; }));
    EXPECT_EQ(child<LNote>(window->window, QStringLiteral("promo-error")), nullptr);
}

TEST_F(PromotionsEditor, switchingOffKeepsEveryOtherFieldAndDeletingRecordsOnce)
{
    const Product product = promoProduct(2000, 0);
    // An end date and hours are filled in because the editor's fields do not offer them here; a
    // switch that rebuilt the promotion from quantity and price would lose them.
    Promotion mornings;
    mornings.id = QStringLiteral("01hpromomanana0000000000000");
    mornings.productId = product.id;
    mornings.quantity = 3;
    mornings.price = 5000;
    mornings.endsAt = QDate(2030, 12, 31);
    mornings.hourFrom = 8;
    mornings.hourTo = 12;
    open.reg().promotions().save(mornings);
    // Taken before the click, as the switch writes a newer event and this helper reads just the
    // latest.
    const Json stored = lastPromotionPayload();
    show(product, true);

    auto *toggle = child<LToggle>(window->window, QStringLiteral("promo-switch-") + mornings.id);
    click(toggle);
    EXPECT_EQ(open.eventsOf("promotion.saved"), 2);
    Json switched = lastPromotionPayload();
    // The default is the opposite of the expected value, so a payload without the key fails the
    // check. The deleted flag below is read the same way.
    EXPECT_EQ(switched.value("active", true), false);
    // A key missing from both payloads compares as null with null, so this checks that nothing
    // changed, not that a value was present.
    for (const char *kept : {"branchId", "endsAt", "hourFrom", "hourTo", "quantity", "price"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(switched.value(kept, Json()), stored.value(kept, Json()));
    }
    EXPECT_FALSE(editor->promotions().front().active);
    EXPECT_EQ(changes, 1);
    window->sheet(QStringLiteral("promotions_editor_embedded_list"));

    click(child<QWidget>(window->window, QStringLiteral("promo-delete-") + mornings.id));
    // Deleting records another promotion.saved event, marked as deleted, which makes three with
    // the first save and the switch.
    EXPECT_EQ(open.eventsOf("promotion.saved"), 3);
    EXPECT_EQ(lastPromotionPayload().value("deleted", false), true);
    EXPECT_TRUE(editor->promotions().empty());
    EXPECT_EQ(child<QWidget>(window->window, QStringLiteral("promo-row-") + mornings.id), nullptr);
    EXPECT_EQ(shownText("promo-empty"), QStringLiteral("Este producto no tiene promociones."));
    open.reg().promotions().remove(mornings.id);
    EXPECT_EQ(open.eventsOf("promotion.saved"), 3) << "a second delete records nothing";
}

// A promotion deleted from the keyboard leaves the keyboard on no other delete: an Enter pressed
// again before looking deletes nothing more.
TEST_F(PromotionsEditor, aDeleteFromTheKeyboardLeavesItOffTheOtherDeletes)
{
    const Product product = promoProduct(2000, 0);
    std::vector<Promotion> saved;
    for (const auto &[id, quantity, price] : {std::tuple{"01hpromotres000000000000000", 3.0, 5000},
                                              std::tuple{"01hpromoseis000000000000000", 6.0, 9000}}) {
        Promotion promotion;
        promotion.id = QString::fromLatin1(id);
        promotion.productId = product.id;
        promotion.quantity = quantity;
        promotion.price = price;
        saved.push_back(promotion);
    }
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "full");
        // Saved before show() so that the screen loads both. In the second round this also brings
        // back the promotion deleted in the first, which the expected count of one after the
        // delete relies on.
        for (const Promotion &promotion : saved) {
            open.reg().promotions().save(promotion);
        }
        // As the register holds it: a page stacked over Productos, or the body of a dialog, where a
        // focus lost to a redraw is given back inside.
        LFocusHold::markScope(show(product, embedded));
        QWidget *remove = child<QWidget>(window->window, QStringLiteral("promo-delete-") + saved.front().id);
        ASSERT_NE(remove, nullptr);
        // Focus is given as the Tab key would give it, since the test is about where the keyboard
        // ends up.
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Return);
        // Removing the row and handing on the focus can each post further events, so one pass
        // might look at the focus too early.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(editor->promotions().size(), 1u);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_FALSE(focus->objectName().startsWith(QStringLiteral("promo-delete-")))
            << focus->objectName().toStdString();
        // Sent to whichever widget now holds the focus, as a second press from the user would be.
        QTest::keyClick(focus, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->promotions().size(), 1u) << "a second Enter deletes nothing";
    }
}

TEST_F(PromotionsEditor, fullLayoutDrawsAtEveryWidth)
{
    Promotion volume;
    volume.id = QStringLiteral("01hpromovolumen00000000000");
    volume.productId = QStringLiteral("p-refresco");
    volume.kind = PromotionKind::fromQuantity;
    volume.quantity = 6;
    volume.price = 1700;
    open.reg().promotions().save(volume);
    for (const int width : {1280, 800, 500}) {
        // Each width gets a fresh window and editor, so the kind chosen in the previous round does
        // not carry over. As a bundle, 3 for $50 is valid and shows an example; at $50 a piece it
        // would not be.
        show(promoProduct(2000, 0), false, {width, 800});
        type("3", "50");
        EXPECT_NE(child<LNote>(window->window, QStringLiteral("promo-example")), nullptr);
        click(child<QWidget>(window->window, QStringLiteral("promo-kind-volume")));
        EXPECT_EQ(editor->logic().kind(), PromotionKind::fromQuantity);
        EXPECT_EQ(fieldText("promo-quantity"), QStringLiteral("3")) << "choosing a kind keeps the text";
        window->sheet(QStringLiteral("promotions_editor_full_%1").arg(width));
    }
}

TEST_F(PromotionsEditor, aRowOfThePromotionsListOpensItsProductsEditor)
{
    const Product product = promoProduct(2000, 0);
    // Nobody hands a Product to the editor here: the opener has just the register to find it in,
    // so it must be stored first.
    storeProduct(product);
    Promotion bundle;
    bundle.id = QStringLiteral("01hpromopaquete00000000000");
    bundle.productId = product.id;
    bundle.quantity = 3;
    bundle.price = 5000;
    open.reg().promotions().save(bundle);
    window = std::make_unique<TestWindow>(QSize(1280, 800));
    QWidget *module = makePromotionsModule(promotionsStoresOf(open.reg()), promotionEditorOpener(open.reg()));
    window->show(module);
    auto *table = module->findChild<LDataTable *>();
    ASSERT_NE(table, nullptr);
    // Calls the table's tap handler directly instead of clicking at a position. Row 0 is the
    // single promotion saved above.
    table->spec().onRowTap(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return child<QWidget>(window->window, QStringLiteral("promociones-ventana")) != nullptr; }));
    EXPECT_NE(child<QWidget>(window->window, QStringLiteral("promo-row-") + bundle.id), nullptr);
    window->sheet(QStringLiteral("promotions_editor_dialog"));
    click(child<QWidget>(window->window, QStringLiteral("promociones-cerrar")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<QWidget>(window->window, QStringLiteral("promociones-ventana")) == nullptr; }));
}
