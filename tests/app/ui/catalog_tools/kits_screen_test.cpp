/*
 * Exercises making, editing, removing and drawing kits at three levels: text helpers called
 * directly, KitEditorLogic driven without widgets, and whole screens driven by clicks and keys on
 * widgets found by object name. Outcomes are checked both in what is shown and in what is
 * recorded, by counting "kit.saved" and "product.saved" events and reading the repositories back.
 * Money is held in hundredths, so a cost of 1000 counted twice shows as $20.00. Products have to
 * be added before an event baseline is taken or a screen is opened on them.
 */
#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "session/catalog_tools.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/key_typing.h"
#include "ui/catalog_tools/kits_logic.h"
#include "ui/catalog_tools/kits_module.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so "kit.saved" can be compared with
// absolute counts. "product.saved" is compared with a baseline, because setting up products goes
// through the catalog's saver too.
class KitsTest : public ::testing::Test
{
protected:
    Register &reg() { return open.reg(); }

    // Stores the product through the catalog's saver and returns the copy read back by id, so
    // tests work with what the catalog holds and not with the local draft.
    Product addProduct(const QString &code, const QString &name, qint64 cost, qint64 price = 5000)
    {
        Product product;
        product.id = newProductId(reg().ids());
        product.code = code;
        product.description = name;
        product.cost = cost;
        product.price = price;
        catalogProductSaver(reg())(product, std::nullopt);
        // A later save of the same product wins only when it is later than this one.
        open.startup.clock.advanceSeconds(1);
        return *reg().catalog().findById(product.id);
    }

    // Collects the stores and receipt prefix that kitsScreenFor is also given, so logic built from
    // these inputs writes to the same register that the screens show.
    KitsScreenInputs inputs()
    {
        return kitsScreenInputsFor(productsStoresOf(reg()), reg().identity().receiptPrefix);
    }

    // Replaces the field's text by real keystrokes. Without selectAll, typing "2" into a quantity
    // that starts at "1" would add to it. The ASSERT leaves this helper alone, so the calling test
    // carries on after a missing field.
    void type(const QWidget &root, const QString &fieldKey, const QString &text)
    {
        auto *input = child<QLineEdit>(root, fieldKey);
        ASSERT_NE(input, nullptr) << fieldKey.toStdString();
        input->selectAll();
        typeKeys(input, text);
    }

    // Gives an empty string when no error note is on screen, so comparing with an expected message
    // also fails when the note is absent.
    QString errorShown(const QWidget &root)
    {
        auto *note = child<LNote>(root, QStringLiteral("kit-error"));
        return note != nullptr ? note->text() : QString();
    }

    // Holds the register together with the clock, database and event counts the tests use.
    OpenRegister open;
};

} // namespace

TEST(KitTexts, quantitiesReadTheCommaAsTheDecimalPointAndWriteWithoutNeedlessDecimals)
{
    struct Row
    {
        QString typed;
        double read;
    };
    // A comma is a decimal point and never a thousands mark: "1,500" is one and a half.
    // Surrounding spaces are ignored. Empty text, words and text with two separators all read as
    // 0, a quantity the editor refuses.
    for (const Row &row :
         {Row{QStringLiteral("0,5"), 0.5}, Row{QStringLiteral("2"), 2}, Row{QStringLiteral(" 1.25 "), 1.25},
          Row{QStringLiteral("1,500"), 1.5}, Row{QStringLiteral("0,250"), 0.25},
          Row{QStringLiteral("abc"), 0}, Row{QString(), 0}, Row{QStringLiteral("12,5,0"), 0}}) {
        EXPECT_DOUBLE_EQ(readKitQuantity(row.typed), row.read) << row.typed.toStdString();
    }
    // Quantities are written with a point even though a comma may be typed, and whole numbers lose
    // their decimals.
    EXPECT_EQ(kitQuantityText(2), QStringLiteral("2"));
    EXPECT_EQ(kitQuantityText(0.5), QStringLiteral("0.5"));
    // Just 1 takes the singular; 0 is plural. In counts the comma does group thousands, unlike in
    // typed quantities.
    EXPECT_EQ(kitsSubtitle(1), QStringLiteral("1 producto compuesto"));
    EXPECT_EQ(kitsSubtitle(0), QStringLiteral("0 productos compuestos"));
    EXPECT_EQ(kitsSubtitle(1200), QStringLiteral("1,200 productos compuestos"));
    EXPECT_EQ(kitFiguresLine(QStringLiteral("$10.00"), std::nullopt, 2500),
              QString::fromUtf8("Costo $10.00 · alcanza para 2,500"));
}

// Runs a table of incomplete or contradictory kits through save(), expecting a false result and
// the exact message each time, then checks once at the end that no case left an event behind.
TEST_F(KitsTest, eachRefusalOfTheEditorNamesItsRuleAndRecordsNothing)
{
    const Product despensa = addProduct(QStringLiteral("100"), QStringLiteral("Despensa"), 0);
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    // Taken after the two products are stored, so that a later difference could come only from the
    // editor.
    const qint64 products = open.eventsOf("product.saved");
    struct Case
    {
        const char *name;
        // Brings an empty editor into the state to be refused; the loop then calls save().
        std::function<void(KitEditorLogic &)> arrange;
        QString message;
    };
    // The new-product cases have no lines either, so their messages also prove that name and price
    // are checked before the rule about an empty kit.
    const std::vector<Case> cases{
        {"no lines", [&](KitEditorLogic &logic) { logic.pickSold(despensa); },
         QStringLiteral("El kit necesita al menos un producto.")},
        {"itself as a part",
         [&](KitEditorLogic &logic) {
             // The kit has no other part, yet the message must be about containing itself and not
             // about being empty.
             logic.pickSold(despensa);
             logic.addComponent(despensa);
         },
         QStringLiteral("Un kit no puede llevarse a sí mismo.")},
        {"nothing sold", [&](KitEditorLogic &logic) { logic.addComponent(arroz); },
         QStringLiteral("Escoge qué producto se vende como kit.")},
        {"a quantity that is not a number",
         [&](KitEditorLogic &logic) {
             logic.pickSold(despensa);
             logic.addComponent(arroz);
             // Everything else about this kit is complete, which leaves the quantity as the sole
             // reason to refuse it.
             logic.setQuantity(0, QStringLiteral("mucho"));
         },
         QStringLiteral("Cada producto del kit lleva una cantidad mayor que cero.")},
        {"a new product without a name",
         [&](KitEditorLogic &logic) {
             logic.startNewProduct();
             logic.newPrice = QStringLiteral("65");
         },
         QStringLiteral("Escribe el nombre y el precio del kit.")},
        {"a new product without a price",
         [&](KitEditorLogic &logic) {
             logic.startNewProduct();
             logic.newName = QStringLiteral("Kit");
         },
         QStringLiteral("Escribe el nombre y el precio del kit.")},
        {"a new product priced in another currency",
         [&](KitEditorLogic &logic) {
             logic.startNewProduct();
             logic.newName = QStringLiteral("Kit");
             // The foreign word is repeated in the message, which differs from the general one for
             // a missing name or price.
             logic.newPrice = QStringLiteral("65 dollars");
         },
         QStringLiteral("Precio en otra moneda (dollars): captúralo en pesos.")},
        {"a new product at 0",
         [&](KitEditorLogic &logic) {
             logic.startNewProduct();
             logic.newName = QStringLiteral("Kit");
             // A price of zero is treated like a missing price and gets the same message.
             logic.newPrice = QStringLiteral("0");
         },
         QStringLiteral("Escribe el nombre y el precio del kit.")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The second argument is a kit to edit and the third a product to start with as first
        // part; without both the editor opens blank. A new one per case keeps lines and errors
        // from carrying over.
        KitEditorLogic logic(inputs().editor, std::nullopt, std::nullopt);
        each.arrange(logic);
        EXPECT_FALSE(logic.save());
        EXPECT_EQ(logic.error(), each.message);
    }
    // Picking the same part twice leaves one line.
    KitEditorLogic logic(inputs().editor, std::nullopt, std::nullopt);
    logic.addComponent(arroz);
    logic.addComponent(arroz);
    EXPECT_EQ(logic.lines().size(), 1U);
    // These counts cover all the cases above, including those that were about to make a new
    // product: a refused name or price stops the save before the product is stored.
    EXPECT_EQ(open.eventsOf("kit.saved"), 0);
    EXPECT_EQ(open.eventsOf("product.saved"), products);
}

// One arroz at 1000 plus half a frijol at 468 gives 1000 + 234 = 1234. That sum must reach the
// sold product's own cost, and a second save with the same sum must not store the product again.
TEST_F(KitsTest, aKitCosting1234ResavesItsProductsCostOnce)
{
    const Product despensa = addProduct(QStringLiteral("100"), QStringLiteral("Despensa"), 0);
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    const Product frijol = addProduct(QStringLiteral("102"), QStringLiteral("Frijol"), 468);
    const qint64 products = open.eventsOf("product.saved");
    KitEditorLogic logic(inputs().editor, std::nullopt, arroz);
    logic.pickSold(despensa);
    logic.addComponent(frijol);
    logic.setQuantity(1, QStringLiteral("0,5"));
    EXPECT_EQ(logic.cost(), 1234);
    ASSERT_TRUE(logic.save()) << logic.error().value_or(QString()).toStdString();
    EXPECT_EQ(open.eventsOf("kit.saved"), 1);
    // The single extra product event is despensa going from cost 0 to 1234.
    EXPECT_EQ(open.eventsOf("product.saved"), products + 1);
    EXPECT_EQ(reg().catalog().findById(despensa.id)->cost, 1234);
    const std::optional<Kit> saved = reg().kits().kitOf(despensa.id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_DOUBLE_EQ(saved->components.at(1).quantity, 0.5);

    // Reopens the stored kit unchanged: what was typed as "0,5" comes back as "0.5", and saving
    // records the kit again but not the product.
    KitEditorLogic again(inputs().editor, *saved, std::nullopt);
    EXPECT_EQ(again.lines().at(1).quantity, QStringLiteral("0.5"));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(open.eventsOf("kit.saved"), 2);
    EXPECT_EQ(open.eventsOf("product.saved"), products + 1) << "the cost did not change";
}

TEST_F(KitsTest, aComponentTypedAsAQuarterKiloWithACommaSavesAQuarterKilo)
{
    const Product tabla = addProduct(QStringLiteral("100"), QStringLiteral("Tabla de quesos"), 0);
    const Product queso = addProduct(QStringLiteral("101"), QStringLiteral("Queso Oaxaca"), 16000);
    const Product jamon = addProduct(QStringLiteral("102"), QStringLiteral("Jamón"), 12000);
    KitEditorLogic logic(inputs().editor, std::nullopt, queso);
    logic.pickSold(tabla);
    logic.addComponent(jamon);
    logic.setQuantity(0, QStringLiteral("0,250"));
    logic.setQuantity(1, QStringLiteral("1,500"));
    ASSERT_TRUE(logic.save()) << logic.error().value_or(QString()).toStdString();
    const std::optional<Kit> saved = reg().kits().kitOf(tabla.id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_DOUBLE_EQ(saved->components.at(0).quantity, 0.25);
    EXPECT_DOUBLE_EQ(saved->components.at(1).quantity, 1.5);
    // 16000 × 0.25 = 4000 and 12000 × 1.5 = 18000. Reading the commas as thousands marks would
    // make the quantities 250 and 1500 and inflate the cost a thousandfold.
    EXPECT_EQ(reg().catalog().findById(tabla.id)->cost, 4000 + 18000);
}

// Follows a new product through a refused save and a successful one. The first save stores the
// product before the kit is refused for having no parts, so the second must reuse that product.
TEST_F(KitsTest, aNewKitProductIsMadeOnceEvenWhenTheFirstSaveIsRefused)
{
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    TestWindow window;
    auto *screen = kitsScreenFor(productsStoresOf(reg()), reg().identity().receiptPrefix);
    window.show(screen);
    EXPECT_NE(child<QWidget>(window.window, QStringLiteral("kit-empty")), nullptr);
    click(child<QWidget>(window.window, QStringLiteral("kit-new")));
    click(child<QWidget>(window.window, QStringLiteral("kit-new-product")));
    type(window.window, QStringLiteral("kit-new-name"), QStringLiteral("Despensa básica"));
    // The comma is a decimal point in prices too, giving 6550.
    type(window.window, QStringLiteral("kit-new-price"), QStringLiteral("65,50"));
    const qint64 products = open.eventsOf("product.saved");
    click(child<QWidget>(window.window, QStringLiteral("kit-save")));
    EXPECT_EQ(errorShown(window.window), QStringLiteral("El kit necesita al menos un producto."));
    EXPECT_EQ(open.eventsOf("product.saved"), products + 1);
    const std::vector<Product> made =
        reg().catalog().list(CatalogListQuery{.text = QStringLiteral("Despensa")});
    ASSERT_EQ(made.size(), 1U);
    // Neither code nor unit was typed, so both are filled in by the save. The cost stays 0 until
    // the kit has parts to add up.
    EXPECT_TRUE(made[0].code.startsWith(QStringLiteral("29"))) << made[0].code.toStdString();
    EXPECT_EQ(made[0].price, 6550);
    EXPECT_EQ(made[0].unit, QStringLiteral("unit"));
    EXPECT_EQ(made[0].cost, 0);
    // After the refusal the editor shows the stored product as the one being sold, with a button
    // to change it, instead of the fields for a new one.
    auto *sold = child<LTextLabel>(window.window, QStringLiteral("kit-sold-name"));
    ASSERT_NE(sold, nullptr);
    EXPECT_EQ(sold->text(), QStringLiteral("Despensa básica"));
    EXPECT_NE(child<QWidget>(window.window, QStringLiteral("kit-change-product")), nullptr);

    // The search ignores case: "arroz" finds "Arroz".
    type(window.window, QStringLiteral("kit-component-search"), QStringLiteral("arroz"));
    click(child<QWidget>(window.window, QStringLiteral("kit-component-search-result-0")));
    type(window.window, QStringLiteral("kit-qty-0"), QStringLiteral("2"));
    auto *cost = child<LTextLabel>(window.window, QStringLiteral("kit-cost"));
    ASSERT_NE(cost, nullptr);
    // Two at $10.00 each. The label is updated from the typed quantity, before anything is saved.
    EXPECT_TRUE(cost->text().startsWith(QStringLiteral("Costo de lo que lleva: $20.00")))
        << cost->text().toStdString();
    window.sheet(QStringLiteral("kit-editor"));
    click(child<QWidget>(window.window, QStringLiteral("kit-save")));
    EXPECT_EQ(open.eventsOf("kit.saved"), 1);
    // A second match here would mean the retry had made the product again.
    EXPECT_EQ(reg().catalog().list(CatalogListQuery{.text = QStringLiteral("Despensa")}).size(), 1U)
        << "no second kit product";
    EXPECT_EQ(reg().kits().kitOf(made[0].id)->components.at(0).productId, arroz.id);

    auto *holds = child<LTextLabel>(window.window, QStringLiteral("kit-holds-0"));
    ASSERT_NE(holds, nullptr);
    EXPECT_EQ(holds->text(), QStringLiteral("Lleva: 2 × Arroz"));
    window.sheet(QStringLiteral("kits-list"));
}

TEST_F(KitsTest, theEditorOpenedFromAProductStartsWithItAsFirstPart)
{
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    TestWindow window;
    auto *host = new QWidget;
    window.show(host);
    // A QCoro task starts running when it is called, so the editor is already on screen here,
    // while the task stays pending until the editor closes.
    QCoro::Task<bool> editing =
        showKitEditorFor(host, productsStoresOf(reg()), reg().identity().receiptPrefix, std::nullopt, arroz);
    auto *line = child<LTextLabel>(window.window, QStringLiteral("kit-line-0"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("× Arroz"));
    auto *quantity = child<QLineEdit>(window.window, QStringLiteral("kit-qty-0"));
    ASSERT_NE(quantity, nullptr);
    EXPECT_EQ(quantity->text(), QStringLiteral("1"));
    click(child<QWidget>(window.window, QStringLiteral("kit-cancel")));
    // Cancelling ends the task with false, the counterpart of the true that a save gives.
    EXPECT_FALSE(waitForTask(std::move(editing)));
}

TEST_F(KitsTest, aRemovalThatFailsIsShownAndTheKitStays)
{
    const Product despensa = addProduct(QStringLiteral("100"), QStringLiteral("Despensa"), 0);
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    // The kit has to be stored before the triggers below exist and before the screen is built, so
    // that there is a row to remove.
    KitEditorLogic logic(inputs().editor, std::nullopt, arroz);
    logic.pickSold(despensa);
    ASSERT_TRUE(logic.save()) << logic.error().value_or(QString()).toStdString();
    TestWindow window;
    window.show(kitsScreenFor(productsStoresOf(reg()), reg().identity().receiptPrefix));
    // Together the two triggers make the removal fail whether it updates kits or deletes from
    // kit_components. SQLite keeps TEMP triggers private to the connection that made them, so the
    // removal must run on this same connection.
    open.db().exec("CREATE TEMP TRIGGER fail_kits BEFORE UPDATE ON kits "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    open.db().exec("CREATE TEMP TRIGGER fail_kit_parts BEFORE DELETE ON kit_components "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    click(child<QWidget>(window.window, QStringLiteral("kit-remove-kit-0")));
    click(child<QWidget>(window.window, QStringLiteral("kit-remove-confirm")));
    // The toast appears through the event loop after the confirmation, hence the wait of up to two
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.window.findChildren<LToast *>().isEmpty(); }, 2000));
    const QString shown = window.window.findChildren<LToast *>().front()->message();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("No se pudo quitar el kit: "))) << shown.toStdString();
    EXPECT_TRUE(reg().kits().kitOf(despensa.id).has_value());
    // The one event is from the setup, so the failed removal recorded nothing, and the row is
    // still listed.
    EXPECT_EQ(open.eventsOf("kit.saved"), 1);
    EXPECT_NE(child<QWidget>(window.window, QStringLiteral("kit-name-0")), nullptr);
    window.sheet(QStringLiteral("kit-remove-failed"));
}

TEST_F(KitsTest, drawsAtEveryWidth)
{
    const Product despensa = addProduct(QStringLiteral("100"), QStringLiteral("Despensa básica familiar"), 0);
    const Product arroz = addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    KitEditorLogic logic(inputs().editor, std::nullopt, arroz);
    logic.pickSold(despensa);
    ASSERT_TRUE(logic.save()) << logic.error().value_or(QString()).toStdString();
    for (const int width : {1280, 800, 500}) {
        TestWindow window({width, 800});
        window.show(kitsScreenFor(productsStoresOf(reg()), reg().identity().receiptPrefix));
        QWidget *name = child<QWidget>(window.window, QStringLiteral("kit-name-0"));
        ASSERT_NE(name, nullptr) << width;
        // Maps the label's right edge into window coordinates: a long name must be cut or wrapped
        // inside the window, even at 500, and not push past it.
        EXPECT_LE(name->mapTo(&window.window, QPoint(name->width(), 0)).x(), width) << width;
        window.sheet(QStringLiteral("kits-%1").arg(width));
        // Opens the editor over the list for a second picture, so each width yields a pair such as
        // kits-500 and kit-editor-500.
        click(child<QWidget>(window.window, QStringLiteral("kit-new")));
        window.sheet(QStringLiteral("kit-editor-%1").arg(width));
    }
}

namespace {

// The "(none)" fallback matches no key the tests expect and keeps failure messages readable when
// nothing has focus.
QString focusedKey()
{
    QWidget *focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
}

// Sends the key to whichever widget holds the focus, so a test fails if focus went astray. Several
// rounds of events are processed because handling one event can post further ones, such as a focus
// change.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
}

} // namespace

// A kit made by keys alone: Enter picks the only product a search finds, the keyboard goes on to
// what comes next (never back to the kit's name), Tab walks the editor in the order it reads, and
// Enter saves.
TEST_F(KitsTest, aKitIsMadeAndSavedByKeysAlone)
{
    addProduct(QStringLiteral("101"), QStringLiteral("Arroz"), 1000);
    addProduct(QStringLiteral("102"), QStringLiteral("Frijol"), 1500);
    // The size is part of each kit's name, "Despensa 1280" and then "Despensa 800", which keeps
    // the products of the two passes apart in the shared register.
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        TestWindow window(size);
        auto *host = new QWidget;
        window.show(host);
        QCoro::Task<bool> editing = showKitEditorFor(
            host, productsStoresOf(reg()), reg().identity().receiptPrefix, std::nullopt, std::nullopt);
        // Focus settles through the event loop, so it is awaited before the first key is sent.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return focusedKey() == QStringLiteral("kit-product-search"); }, 2000))
            << focusedKey().toStdString();
        pressKey(Qt::Key_Tab);
        ASSERT_EQ(focusedKey(), QStringLiteral("kit-new-product"));
        // Space presses the focused button, which swaps the search for the new product's fields
        // and moves the focus to the name.
        pressKey(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([] { return focusedKey() == QStringLiteral("kit-new-name"); }, 2000))
            << focusedKey().toStdString();
        typeKeys(QApplication::focusWidget(), QStringLiteral("Despensa %1").arg(size.width()));
        pressKey(Qt::Key_Tab);
        ASSERT_EQ(focusedKey(), QStringLiteral("kit-new-price"));
        typeKeys(QApplication::focusWidget(), QStringLiteral("65"));
        pressKey(Qt::Key_Tab);
        ASSERT_EQ(focusedKey(), QStringLiteral("kit-component-search"));

        for (const char *name : {"Arroz", "Frijol"}) {
            SCOPED_TRACE(name);
            // Text goes to the focused widget without selecting what is there, so each pick has to
            // leave the search ready for the next name.
            typeKeys(QApplication::focusWidget(), QString::fromUtf8(name));
            pressKey(Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // Checks the name and also that this window's own search field has the focus,
                    // not another widget of the same name.
                    return focusedKey() == QStringLiteral("kit-component-search")
                           && child<QWidget>(window.window, QStringLiteral("kit-component-search"))
                                  ->hasFocus();
                },
                2000))
                << "after the pick the keyboard is on " << focusedKey().toStdString();
        }
        auto *second = child<LTextLabel>(window.window, QStringLiteral("kit-line-1"));
        ASSERT_NE(second, nullptr) << "Enter picked the only product found";
        EXPECT_EQ(second->text(), QStringLiteral("× Frijol"));

        QStringList walked{focusedKey()};
        // The limit of 12 presses ends the walk if Tab never reaches the save button; the list
        // comparison then shows the path taken.
        for (int press = 0; press < 12 && focusedKey() != QStringLiteral("kit-save"); ++press) {
            pressKey(Qt::Key_Tab);
            walked << focusedKey();
        }
        EXPECT_EQ(walked, (QStringList{QStringLiteral("kit-component-search"), QStringLiteral("kit-cancel"),
                                       QStringLiteral("kit-save")}))
            << walked.join(u',').toStdString();
        window.sheet(QStringLiteral("kit-por-teclado-%1").arg(size.width()));

        // The quantity fields come before the search, outside the forward walk, so focus is set
        // directly, with the reason a Tab would give. Enter must save from inside a line too.
        child<QWidget>(window.window, QStringLiteral("kit-qty-1"))->setFocus(Qt::TabFocusReason);
        pressKey(Qt::Key_Return);
        // Checking readiness with a limit first makes a save that never finishes fail here, before
        // the task is handed to waitForTask.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 3000)) << "Enter saves the kit";
        EXPECT_TRUE(waitForTask(std::move(editing)));
    }
    // One kit for each window size.
    EXPECT_EQ(open.eventsOf("kit.saved"), 2);
}
