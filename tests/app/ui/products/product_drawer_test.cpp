/*
 * Drives the product drawer the way a cashier would, with real clicks and key presses on widgets
 * found by object name, and checks what it shows and what it hands back. A fixture builds the
 * inputs from fixed data and plain callbacks; the drawer calls these, and they note drafts, closes
 * and supplier links in the fixture's fields for the test to read. A test sets the link's tab or
 * changes the inputs first, then opens the drawer, since the inputs are moved into it. Much of the
 * drawer's work finishes in later event loop passes, so results are polled for.
 */
#include "ui/products/product_drawer.h"

#include "data/stock/stock_types.h"
#include "support/chosen_file_selector.h"
#include "support/screen_sheet.h"
#include "support/window_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Being a coroutine, this turns a plain bool into the task the drawer awaits. It has nothing to
// wait for, so the answer is ready at once.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

QCoro::Task<> done()
{
    co_return;
}

// Prices are whole cents: 2500 is 25.00, which is why typing "26" in a price field is later
// expected as 2600.
Product aceite()
{
    Product product;
    product.id = QStringLiteral("p1");
    product.code = QStringLiteral("7501");
    product.description = QStringLiteral("Aceite 1 L");
    product.price = 2500;
    product.cost = 1800;
    product.department = QStringLiteral("Abarrotes");
    return product;
}

// One drawer in a window, with insights made of plain functions that note what they were asked.
class ProductDrawerScreen : public ::testing::Test
{
protected:
    // The default stock of 12 equals the minimum given below, so the drawer opens right on the low
    // stock boundary. Passing nullopt instead describes a product without stock, for which the
    // drawer has no stock tab.
    ProductDrawerInputs inputs(std::optional<double> stock = 12)
    {
        ProductDrawerInputs given;
        given.link = &link;
        given.product = aceite();
        given.departments = {QStringLiteral("Bebidas"), QStringLiteral("Abarrotes")};
        given.stock = stock;
        // The clock is fixed so that relative dates come out the same on each run: a movement at
        // 9:05 on 10 March 2026 reads as "Hoy".
        given.now = [] { return QDateTime(QDate(2026, 3, 10), QTime(18, 0)); };
        // The draft is noted before the answer is given, so a refused save still leaves an entry
        // in saved. saveAnswer is read at the moment of the call, not when the inputs are built.
        given.onSave = [this](const ProductDraft &draft) {
            saved.push_back(draft);
            return answer(saveAnswer);
        };
        given.onClose = [this] {
            ++closes;
            return done();
        };
        ProductInsights &insights = given.insights;
        insights.minimumFor = [](const Product &) { return 12.0; };
        insights.costFor = [](const Product &) { return qint64(1750); };
        insights.dailyRates = [] { return QHash<QString, double>{{QStringLiteral("p1"), 0.5}}; };
        // The two lots, 4 and 8, add up to the default stock of 12. The first is dated one day
        // after the fixed clock, and the second leaves both its date and its label empty.
        insights.lotsOf = [](const Product &) {
            return std::vector<StockLot>{
                {QStringLiteral("p1"), 4, QDate(2026, 3, 11), QStringLiteral("L-22")},
                {QStringLiteral("p1"), 8, std::nullopt, std::nullopt}};
        };
        insights.kardex = [](const Product &) {
            // One more than the five the stock tab is expected to show, so a missing limit would
            // be noticed.
            constexpr int movements = 6;
            std::vector<ProductMovementLine> lines;
            lines.reserve(movements);
            for (int index = 0; index < movements; ++index) {
                // Even rows carry -1.0 and odd rows 2.5, so the first five include both signs. The
                // figure before them just counts down from 12 to 7 and is no running total of
                // these amounts. The rows share one timestamp, so their order comes from the list
                // alone.
                lines.push_back({Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(9, 5))),
                                 12.0 - index, index % 2 ? 2.5 : -1.0, QStringLiteral("Venta")});
            }
            return lines;
        };
        insights.promotionLabels = [](const Product &) {
            return QStringList{QStringLiteral("⚡ 3 por $60.00 MXN"),
                               QStringLiteral("Desde 6 a $22.00 MXN c/u")};
        };
        insights.suppliers = [] {
            return std::vector<SupplierChoice>{{QStringLiteral("s1"), QStringLiteral("Abarrotera del Norte")},
                                               {QStringLiteral("s2"), QStringLiteral("Distribuidora Sol")}};
        };
        insights.suppliersOf = [this](const Product &) {
            std::vector<SupplierOfProduct> rows;
            // Reading the flag on each call lets the list turn empty after an unlink, once the
            // drawer asks again.
            if (!unlinked) {
                rows.push_back({QStringLiteral("Todavía no se le ha recibido"), QStringLiteral("s1"),
                                QStringLiteral("Abarrotera del Norte")});
            }
            return rows;
        };
        insights.linkSupplier = [this](const Product &, const QString &id, bool on) {
            links.emplace_back(id, on);
            // Once set, the flag stays set: linking another supplier later does not bring the
            // first row back. The id is not looked at, as the list has a single supplier to lose.
            unlinked = unlinked || !on;
            return done();
        };
        return given;
    }

    // Call it once per test, because it gives the window its layout and a widget can hold just
    // one. Adding the drawer to that layout also makes it a child of the window, which is how find
    // reaches it.
    ProductDrawer *open(ProductDrawerInputs given, int width = 480)
    {
        window.resize(width, 860);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        drawer = new ProductDrawer(std::move(given));
        column->addWidget(drawer);
        window.show();
        return drawer;
    }

    // Returns the first widget with that name that would be visible in the window, or nullptr when
    // it is absent or hidden, so a test can also use it to prove that something is gone.
    template <typename T = QWidget> T *find(const QString &key)
    {
        QCoreApplication::processEvents();
        // processEvents does not deliver deleteLater requests made at this loop level. Without
        // this line, widgets replaced in a redraw could still be found under the same name as
        // their successors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (T *found : window.findChildren<T *>(key)) {
            if (found->isVisibleTo(&window)) {
                return found;
            }
        }
        return nullptr;
    }

    // Selecting the old text first makes the keys replace it rather than add to it. A failed
    // ASSERT here ends this helper, not the test that called it.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Waits up to three seconds for the control, since a confirmation or a dialog may come up some
    // event loop passes after the click that asked for it.
    void press(const QString &key)
    {
        QWidget *control = nullptr;
        // The pointer is set inside the polled condition, so the click goes to the widget found
        // last and not to one taken before a redraw.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (control = find(key)) != nullptr; }, 3000))
            << key.toStdString();
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
    }

    // A missing label and a blank one both give an empty string, so comparing with QString() means
    // that no text is on show, whichever the reason.
    QString shown(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label ? label->text() : QString();
    }

    // Whether the button has an action stands for whether saving is possible. The button must be
    // on screen, as the result of find is used directly.
    bool canSave() { return find<SBtn>(QStringLiteral("drawer-guardar"))->hasAction(); }

    void sheet(const QString &name) { saveSheet(window, name); }

    QWidget window;
    // Handed to the drawer by pointer and so shared with it: tests set the tab before opening and
    // read afterwards what the drawer wrote back.
    DrawerLink link;
    ProductDrawer *drawer = nullptr;
    std::vector<ProductDraft> saved;
    bool saveAnswer = true;
    int closes = 0;
    // Supplier id and the state asked for, in call order: true links, false unlinks.
    std::vector<std::pair<QString, bool>> links;
    bool unlinked = false;
};

} // namespace

// Zero, a negative number and letters must end in the same message and a blocked save. Then 26 and
// 19.50 go through and arrive as 2600 and 1950 cents.
TEST_F(ProductDrawerScreen, neverSavesAPriceThatIsNotAboveZero)
{
    link.tab = QStringLiteral("price");
    open(inputs());
    EXPECT_FALSE(canSave()) << "nothing changed yet";
    for (const QString &typed : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("abc")}) {
        SCOPED_TRACE(typed.toStdString());
        type(QStringLiteral("drawer-precio"), typed);
        EXPECT_EQ(shown(QStringLiteral("drawer-problema")), QStringLiteral("Falta el precio de venta."));
        EXPECT_FALSE(canSave());
    }
    type(QStringLiteral("drawer-precio"), QStringLiteral("26"));
    EXPECT_EQ(shown(QStringLiteral("drawer-problema")), QString());
    type(QStringLiteral("drawer-costo"), QStringLiteral("19.50"));
    sheet(QStringLiteral("product_drawer_price_480"));
    press(QStringLiteral("drawer-guardar"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().price, 2600);
    EXPECT_EQ(saved.front().cost, 1950);
    EXPECT_TRUE(saved.front().active);
    EXPECT_TRUE(canSave()) << "the screen hands the stored product back; until then the edit stands";
}

// The save callback answers false here, so the draft reaches it once, yet the typed name and the
// possibility of saving again must both remain.
TEST_F(ProductDrawerScreen, aRefusedSaveKeepsWhatWasTyped)
{
    saveAnswer = false;
    open(inputs());
    type(QStringLiteral("drawer-nombre"), QStringLiteral("Aceite 1 L Nuevo"));
    press(QStringLiteral("drawer-guardar"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("drawer-nombre"))->text(), QStringLiteral("Aceite 1 L Nuevo"));
    EXPECT_TRUE(canSave());
}

TEST_F(ProductDrawerScreen, theStockTabShowsTheFiguresLotsAndTheFiveNewestMovements)
{
    link.tab = QStringLiteral("stock");
    open(inputs());
    EXPECT_EQ(shown(QStringLiteral("drawer-en-tienda")), QStringLiteral("12"));
    EXPECT_EQ(find<LTextLabel>(QStringLiteral("drawer-en-tienda"))->style().colour, QColor(0xFF9A6614))
        << "stock at its minimum is amber";
    auto *table = find(QStringLiteral("drawer-movimientos"));
    ASSERT_NE(table, nullptr);
    QStringList texts;
    // The labels are gathered from the whole table without regard to rows, so the checks below
    // count texts and do not tie a sign or an hour to a particular movement.
    for (auto *label : table->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts.count(QStringLiteral("Venta")), 5);
    EXPECT_TRUE(texts.contains(QStringLiteral("+2.5")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Hoy 9:05 a. m.")));
    sheet(QStringLiteral("product_drawer_stock_480"));
}

// Without stock the drawer falls back to the general tab, but must not write that fallback into
// the link. A tab the user presses is written, as the last part shows.
TEST_F(ProductDrawerScreen, keepsTheLinksTabWhenTheProductHasNoSuchTab)
{
    link.tab = QStringLiteral("stock");
    open(inputs(std::nullopt));
    EXPECT_EQ(drawer->selectedTab(), QStringLiteral("general"));
    EXPECT_EQ(find(QStringLiteral("drawer-tab-stock")), nullptr);
    EXPECT_EQ(link.tab, QStringLiteral("stock"));
    press(QStringLiteral("drawer-tab-promos"));
    EXPECT_EQ(link.tab, QStringLiteral("promos"));
    EXPECT_NE(find(QStringLiteral("insignia-si")), nullptr) << "the suggested promotion carries the badge";
}

// The drawer's tabs are keyboard stops: Enter opens one, and the keyboard stays on it across the
// drawer's redraw, so the next Tab goes on from there.
TEST_F(ProductDrawerScreen, theTabsAreReachedAndOpenedByKeys)
{
    LOverlay::install(&window);
    open(inputs());
    // QApplication::focusWidget reports nothing unless a window of the application is active, and
    // the check at the end depends on it.
    QApplication::setActiveWindow(&window);
    QWidget *stock = find(QStringLiteral("drawer-tab-stock"));
    ASSERT_NE(stock, nullptr);
    EXPECT_NE(stock->focusPolicy() & Qt::TabFocus, 0);
    stock->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stock, Qt::Key_Return);
    // Leaves time for the redraw. The focus is then compared by object name, because the redraw
    // may have replaced the tab widget and the earlier pointer is no longer used.
    QTest::qWait(20);
    EXPECT_EQ(drawer->selectedTab(), QStringLiteral("stock"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("drawer-tab-stock"));
}

TEST_F(ProductDrawerScreen, unlinkingASupplierIsAskedAndPassesTheGate)
{
    link.tab = QStringLiteral("suppliers");
    ProductDrawerInputs given = inputs();
    int gateAsked = 0;
    bool gateAnswer = false;
    // Both locals are captured by reference, so the same open drawer meets a refusal in the first
    // round and a consent in the second.
    given.allowUnlink = [&](const QPointer<QWidget> &) {
        ++gateAsked;
        return answer(gateAnswer);
    };
    open(std::move(given), 800);
    sheet(QStringLiteral("product_drawer_suppliers_800"));

    press(QStringLiteral("quitar-proveedor-s1"));
    press(QStringLiteral("confirmar-quitar-proveedor"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gateAsked == 1; }, 3000));
    EXPECT_TRUE(links.empty()) << "the gate said no";

    gateAnswer = true;
    press(QStringLiteral("quitar-proveedor-s1"));
    press(QStringLiteral("confirmar-quitar-proveedor"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !links.empty(); }, 3000));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front(), std::make_pair(QStringLiteral("s1"), false));
    // The notice appears when the drawer asks for the suppliers again and suppliersOf now gives an
    // empty list.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !shown(QStringLiteral("drawer-sin-proveedores")).isEmpty(); }, 3000));

    press(QStringLiteral("drawer-agregar-proveedor"));
    press(QStringLiteral("agregar-proveedor-s2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return links.size() == 2; }, 3000));
    EXPECT_EQ(links.back(), std::make_pair(QStringLiteral("s2"), true)) << "linking is not asked";
}

// With a current price of 2700 and a base price of 2500, the draft that deactivates must carry
// 2500. Saving the 2700 would turn the current price into the catalogue's.
TEST_F(ProductDrawerScreen, deactivatesWithTheCataloguePriceAndCloses)
{
    ProductDrawerInputs given = inputs();
    given.product.price = 2700;
    given.product.basePrice = 2500;
    open(std::move(given), 1280);
    sheet(QStringLiteral("product_drawer_general_1280"));
    press(QStringLiteral("drawer-desactivar"));
    press(QStringLiteral("confirmar-desactivar"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 3000));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved.front().active);
    EXPECT_EQ(saved.front().price, 2500);
}

// Both drawers share one link, and the newer one replaces the older one's question in it. Deleting
// the older must leave that question callable; deleting its owner clears it.
TEST_F(ProductDrawerScreen, aGoneDrawerLeavesANewerDrawersQuestionInTheLink)
{
    open(inputs());
    auto *newer = new ProductDrawer(inputs(), &window);
    delete drawer;
    ASSERT_TRUE(link.hasUnsavedChanges);
    EXPECT_FALSE(link.hasUnsavedChanges());
    delete newer;
    EXPECT_FALSE(link.hasUnsavedChanges);
}

namespace {

// The file lives inside the temporary directory, so the caller must keep dir for as long as the
// path is read. A second call with the same directory writes over the first photo.
QString writeDrawerPhoto(const QTemporaryDir &dir, Qt::GlobalColor colour)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    QString path = dir.filePath(QStringLiteral("foto.png"));
    image.save(path, "PNG");
    return path;
}

// The photo reached by keys: its dialog opens on its first choice, keeps Tab inside and gives the
// keyboard back to the photo on Esc.
TEST_F(ProductDrawerScreen, thePhotoDialogHoldsTheKeyboardAndGivesItBack)
{
    ChosenFileSelector files;
    ProductDrawerInputs given = inputs();
    // Setting the lookups, even with none filled in, is what lets the photo open its dialog. The
    // last test here leaves them out and gets no dialog.
    given.photoPicker = ProductPhotoLookups{};
    given.files = &files;
    open(std::move(given), 900);
    QWidget *photo = find(QStringLiteral("drawer-foto"));
    ASSERT_NE(photo, nullptr);
    activate(window);
    photo->setFocus(Qt::TabFocusReason);
    keyAtTheWindow(window, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layersOver(window) > 0; }, 3000));
    QTest::qWait(60);
    expectTheLayerHoldsTheKeyboard(window, QStringLiteral("foto-elegir"), QStringLiteral("drawer-foto"));
}

TEST_F(ProductDrawerScreen, aPhotoPickedInThePhotoDialogWaitsForGuardarAndGoesWithTheDraft)
{
    QTemporaryDir dir;
    ChosenFileSelector files;
    ProductDrawerInputs given = inputs();
    given.photoPicker = ProductPhotoLookups{};
    given.files = &files;
    open(std::move(given), 900);
    press(QStringLiteral("drawer-foto"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("foto-elegir")) != nullptr; }, 3000));
    EXPECT_NE(find(QStringLiteral("foto-cerrar")), nullptr);
    sheet(QStringLiteral("drawer-foto-dialogo"));
    // The path is set before the press that asks for a file, so the selector has it ready when the
    // dialog calls.
    files.chosen = writeDrawerPhoto(dir, Qt::darkGreen);
    press(QStringLiteral("foto-elegir"));
    // The digest turns up some time after the choice, hence the wait. It must match the picked
    // photo's own digest, and later the one in the saved draft.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->fields().newPhotoDigest.has_value(); }, 5000));
    ASSERT_TRUE(drawer->pickedPhoto());
    EXPECT_EQ(*drawer->fields().newPhotoDigest, drawer->pickedPhoto()->digest);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("foto-elegir")) == nullptr; }, 3000))
        << "the dialog closes with the choice";
    EXPECT_TRUE(saved.empty()) << "nothing is saved before Guardar";
    EXPECT_TRUE(drawer->hasUnsavedChanges());
    press(QStringLiteral("drawer-guardar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.empty(); }, 3000));
    EXPECT_EQ(saved.front().imageSha256, drawer->pickedPhoto()->digest);
}

// The optional digest tells three cases apart: unset means the photo was not touched, set to a
// digest means a new photo, and set but empty means removal. Testing the text alone would confuse
// the first with the last.
TEST_F(ProductDrawerScreen, removingThePhotoMarksTheDraftWithAnEmptyDigest)
{
    QTemporaryDir dir;
    const QString current = writeDrawerPhoto(dir, Qt::blue);
    ChosenFileSelector files;
    ProductDrawerInputs given = inputs();
    given.photoPicker = ProductPhotoLookups{
        .ownFile = [current](const Product &) -> std::optional<QString> { return current; }};
    given.files = &files;
    open(std::move(given), 900);
    press(QStringLiteral("drawer-foto"));
    press(QStringLiteral("foto-quitar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->fields().newPhotoDigest.has_value(); }, 3000));
    EXPECT_EQ(*drawer->fields().newPhotoDigest, QString());
    EXPECT_FALSE(drawer->pickedPhoto());
    EXPECT_TRUE(drawer->hasUnsavedChanges());
}

TEST_F(ProductDrawerScreen, withoutAPhotoStoreThePhotoOpensNothing)
{
    open(inputs(), 900);
    press(QStringLiteral("drawer-foto"));
    QCoreApplication::processEvents();
    EXPECT_EQ(find(QStringLiteral("foto-elegir")), nullptr);
    EXPECT_FALSE(drawer->hasUnsavedChanges());
}

} // namespace
