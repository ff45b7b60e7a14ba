/*
 * Drives the sale screen and its catalogue column with real clicks, typing and scans, and checks
 * what the user would then see. A test usually fills the inputs first, calls open() to build the
 * screen from them, acts, and lets the screen settle before looking. The pool and the logs of
 * searches and tools run live in the fixture and are shared with the callbacks handed to the
 * screen, so a test can change the data behind an open screen. Parts are found by object name, and
 * the cards, which are painted, through the grid's model.
 */
#include "app/ui/design/design_fixture.h"
#include "app/ui/sale/sale_fixture.h"
#include "data/catalog/catalog_changes.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/catalogue/catalogue_column.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>

namespace {

// Running the tool only appends its id to the list, which must outlive the screen because the
// callback keeps the bare pointer. The co_return makes the lambda a coroutine that ends without
// waiting for anything.
SaleAction tool(const QString &id, const QString &label, QStringList *ran)
{
    return {.id = id, .label = label, .run = [id, ran](QWidget *, std::optional<int>) -> QCoro::Task<> {
                ran->append(id);
                co_return;
            }};
}

QStringList labelsIn(const QWidget *widget)
{
    QStringList texts;
    for (const LTextLabel *label : widget->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    return texts;
}

// Looks only at the widget's own effect, not at one set on a parent. With no effect the cast gets
// null and gives null, so the answer is false.
bool dimmed(const QWidget *widget)
{
    return qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()) != nullptr;
}

} // namespace

// The sale screen with its catalogue column: a pool of products, a search whose answers the test
// reads at once, and the everyday tools of the shell.
class SaleColumn : public SaleFixture
{
protected:
    SaleColumn()
    {
        // The pool starts as a copy of the fixture's catalogue. After that the two are separate:
        // scans find products in the catalogue, while suggestions and searches use the pool, and
        // some tests change only one of them.
        for (const Product &p : catalogue) {
            pool.push_back(p);
        }
        // Gives the pool as it is at the moment of the call, so a later change shows only once the
        // screen loads it again.
        inputs.poolLoader = [this] { return pool; };
        inputs.catalogue.search = [this](const QString &text) {
            // Noted before the matching, so searches that find nothing are logged too.
            searched << text;
            std::vector<Product> found;
            for (const Product &p : pool) {
                if (p.description.contains(text, Qt::CaseInsensitive)) {
                    found.push_back(p);
                }
            }
            return ready(found);
        };
        inputs.catalogue.catalogueEmpty = [this] { return pool.empty(); };
    }

    // Returns the first match at any depth, even a hidden one, or null. Expecting null from it is
    // therefore stricter than expecting shown() to be false.
    template <typename T = QWidget> T *find(const QString &key) const { return screen->findChild<T *>(key); }

    // Replaced parts linger hidden until deleted: any copy on view counts.
    bool shown(const QString &key) const
    {
        const QList<QWidget *> found = screen->findChildren<QWidget *>(key);
        // isVisibleTo() asks whether the part would show if the window did, so the answer does not
        // depend on the window itself being on display.
        return std::any_of(found.begin(), found.end(),
                           [this](const QWidget *widget) { return widget->isVisibleTo(window.get()); });
    }

    // A part on view that was made for this state.
    bool shownWithState(const QString &key, const QString &state) const
    {
        const QList<QWidget *> found = screen->findChildren<QWidget *>(key);
        return std::any_of(found.begin(), found.end(), [this, &state](const QWidget *widget) {
            return widget->isVisibleTo(window.get()) && widget->property("estado").toString() == state;
        });
    }

    // A failed ASSERT here leaves only this helper, not the calling test. The click can make parts
    // of the screen be rebuilt, so look widgets up again afterwards instead of keeping earlier
    // pointers.
    void tap(const QString &key)
    {
        QWidget *widget = find(key);
        ASSERT_TRUE(widget) << key.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Cards are painted cells with no widget of their own, so the click is aimed at the cell's
    // rectangle in the viewport.
    void tapCard(int row)
    {
        CatalogueGrid *grid = screen->catalogue()->grid();
        const QRect cell = grid->visualRect(grid->model().index(row));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
    }

    // Reads the model, so cards scrolled out of sight are included, in grid order.
    QStringList gridIds() const
    {
        QStringList ids;
        for (const Product &p : screen->catalogue()->grid()->model().products()) {
            ids << p.id;
        }
        return ids;
    }

    void sheet(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!dir.isEmpty()) {
            window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
    }

    std::vector<Product> pool;
    QStringList searched;
    QStringList ran;
};

TEST_F(SaleColumn, showsTheColumnAtEveryWidthAndATapPutsTheProductInTheCart)
{
    inputs.tools = {tool(QStringLiteral("common_product"), QStringLiteral("Producto común"), &ran),
                    tool(QStringLiteral("price_checker"), QStringLiteral("Verificar precio"), &ran)};
    inputs.saleTools = {tool(QStringLiteral("sales_history"), QStringLiteral("Historial de ventas"), &ran)};
    inputs.catalogue.departments = {QStringLiteral("Lácteos"), QStringLiteral("Abarrotes")};
    inputs.catalogue.cards.promotionTexts = [](const Product &p) -> std::optional<PromoTexts> {
        if (p.id != QStringLiteral("p-arroz")) {
            return std::nullopt;
        }
        return PromoTexts{QStringLiteral("10 % OFF · $28.80 MXN"), QStringLiteral("10 % OFF")};
    };
    struct Case
    {
        QSize size;
        int tiles;
        const char *sheet;
    };
    // The pool has four products that can be suggested. The phone strip has room for six and the
    // desk for five, yet both show four; at 900 the three slots are the limit.
    for (const Case &c :
         {Case{{420, 800}, 4, "sale-column-phone"}, Case{{900, 640}, 3, "sale-column-900"},
          Case{{1000, 700}, 4, "sale-column-1000"}, Case{{1280, 800}, 4, "sale-column-desk"}}) {
        SCOPED_TRACE(c.sheet);
        // The cart survives open(), so the product tapped in the pass before would otherwise be
        // missing from the suggestions of this one.
        cart.clear();
        open(c.size);
        ASSERT_TRUE(screen->catalogue());
        EXPECT_TRUE(shown(QStringLiteral("catalogo")));
        EXPECT_TRUE(shown(QStringLiteral("departamento-todos")));
        EXPECT_TRUE(shown(QStringLiteral("seccion-sugerencias")));
        EXPECT_EQ(gridIds().size(), pool.size()) << "the idle grid shows the ranked pool";
        int tiles = 0;
        for (const Product &p : pool) {
            tiles += shown(QStringLiteral("sugerencia-") + p.id) ? 1 : 0;
        }
        EXPECT_EQ(tiles, c.tiles) << "every priced product, as many as the slots";
        EXPECT_EQ(shown(QStringLiteral("sugerencia-promo-p-arroz")), c.tiles == 4)
            << "the rice comes fourth and carries its offer";
        sheet(QString::fromLatin1(c.sheet));

        // Copied and not referenced, because the tap can make the grid replace its list of
        // products.
        const Product first = screen->catalogue()->grid()->model().products().front();
        tapCard(0);
        EXPECT_EQ(quantityOf(first.id), 1);
        EXPECT_FALSE(shown(QStringLiteral("sugerencia-") + first.id))
            << "a product in the cart is not suggested";
    }
}

TEST_F(SaleColumn, typingSearchesAndAProductTakenClearsTheResults)
{
    open({1280, 800});
    QTest::keyClicks(captureInput(), QStringLiteral("arr"));
    settle();
    EXPECT_EQ(searched.last(), QStringLiteral("arr"));
    // Of all the descriptions in the pool, only that of the rice contains "arr".
    EXPECT_EQ(gridIds(), QStringList{QStringLiteral("p-arroz")});
    sheet(QStringLiteral("sale-column-search"));
    tapCard(0);
    EXPECT_EQ(quantityOf(QStringLiteral("p-arroz")), 1);
    // Taking a product from the results clears the typed text and the query together; with only
    // one of them cleared, the grid would still be tied to the old search.
    EXPECT_TRUE(captureInput()->text().isEmpty());
    EXPECT_TRUE(screen->catalogue()->query().results().empty());
    EXPECT_EQ(gridIds().size(), pool.size()) << "back to the idle grid";

    QTest::keyClicks(captureInput(), QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("sin-coincidencias")));
}

// A scanned code waits to be searched until the typing pauses; once Enter has put it in the cart
// the search still waiting is dropped: it would look the code up again after the next product's
// first digits, for results nobody sees.
TEST_F(SaleColumn, aScannedCodeInTheCartLeavesNoSearchWaiting)
{
    // These timers run out only when the test fires them, so the pause lasts for the whole scan.
    // The factory has to be set before open() builds the column.
    ManualTimers pauses;
    inputs.catalogue.pauseTimers = pauses.factory();
    open({1280, 800});
    scan(QStringLiteral("7502"));
    settle();
    ASSERT_EQ(quantityOf(QStringLiteral("p-arroz")), 1);
    ASSERT_EQ(pauses.started(), 4u) << "one pause per digit";
    EXPECT_FALSE(pauses.isRunning(3)) << "the code's search is dropped with the text";
    // Timers are numbered from 0, so 3 belongs to the last of the four digits. Firing it although
    // it was stopped proves that no search is left behind it.
    pauses.fire(3);
    EXPECT_TRUE(searched.isEmpty()) << searched.join('|').toStdString();
}

TEST_F(SaleColumn, aCatalogueChangeAsksTheSearchAgain)
{
    CatalogChanges changes;
    inputs.catalogChanges = &changes;
    open({1280, 800});
    QTest::keyClicks(captureInput(), QStringLiteral("queso"));
    settle();
    // The new cheese matches the typed text, but the open screen learns of it only through the
    // announcement below.
    pool.push_back(
        product(QStringLiteral("p-queso2"), QStringLiteral("201"), QStringLiteral("Queso añejo"), 9000));
    changes.announce();
    settle();
    // Asking "queso" again finds both, in pool order, while the text stays typed.
    EXPECT_EQ(gridIds(), (QStringList{QStringLiteral("p-queso"), QStringLiteral("p-queso2")}));
}

TEST_F(SaleColumn, aCatalogueChangeAsksTheChosenDepartmentAgainWhenNothingIsTyped)
{
    CatalogChanges changes;
    inputs.catalogChanges = &changes;
    inputs.catalogue.departments = {QStringLiteral("Lácteos")};
    QStringList lookedUp;
    // Logs each department asked for, so the number of lookups can be checked apart from what the
    // grid shows.
    inputs.catalogue.departmentLookup = [this, &lookedUp](const QString &department) {
        lookedUp << department;
        std::vector<Product> found;
        for (const Product &p : pool) {
            if (p.department == department) {
                found.push_back(p);
            }
        }
        return ready(found);
    };
    pool[2].department = QStringLiteral("Lácteos");
    open({1280, 800});
    tap(QStringLiteral("departamento-Lácteos"));
    EXPECT_EQ(gridIds(), QStringList{pool[2].id});
    // A second product joins the department behind the screen's back; only a fresh lookup can
    // bring it into the grid.
    pool[3].department = QStringLiteral("Lácteos");
    changes.announce();
    settle();
    // One lookup for the tap and one for the announcement.
    EXPECT_EQ(lookedUp.size(), 2);
    EXPECT_EQ(gridIds(), (QStringList{pool[2].id, pool[3].id}));
    EXPECT_TRUE(searched.isEmpty()) << "nothing typed, nothing searched";
}

TEST_F(SaleColumn, theSaleToolsMenuRunsTheShellsToolsAndOpensWithHome)
{
    open({1280, 800});
    EXPECT_FALSE(find(QStringLiteral("herramientas-venta"))) << "no sale tools, no button";

    // The screen is opened again so that it is built with the tools just added.
    inputs.saleTools = {tool(QStringLiteral("sales_history"), QStringLiteral("Historial de ventas"), &ran),
                        tool(QStringLiteral("partial_count"), QStringLiteral("Corte parcial"), &ran)};
    open({1280, 800});
    auto *button = find<SToolsButton>(QStringLiteral("herramientas-venta"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->size(), QSize(46, 46));
    tap(QStringLiteral("herramientas-venta"));
    ASSERT_TRUE(button->menu().isOpen());
    sheet(QStringLiteral("sale-column-tools"));
    // Searched from the window, since find() covers only what lies below the screen widget.
    QWidget *entry = window->findChild<QWidget *>(QStringLiteral("herramienta-partial_count"));
    ASSERT_TRUE(entry);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    settle();
    // Exactly one entry ran, and the check after it shows that choosing an entry also closes the
    // menu.
    EXPECT_EQ(ran, QStringList{QStringLiteral("partial_count")});
    EXPECT_FALSE(button->menu().isOpen());

    press(Qt::Key_Home);
    EXPECT_TRUE(button->menu().isOpen()) << "Home opens the menu while the capture field is empty";
}

TEST_F(SaleColumn, quickActionsKeepTheirOrderAndLabelsAndFollowTheNoShiftRule)
{
    // Given in the opposite order to the one expected, with a discount tool that is no quick
    // action. "Verificador" appears in none of the expected labels, so the row uses its own
    // wording and not the shell's.
    inputs.tools = {tool(QStringLiteral("price_checker"), QStringLiteral("Verificador"), &ran),
                    tool(QStringLiteral("discount"), QStringLiteral("Descuento"), &ran),
                    tool(QStringLiteral("common_product"), QStringLiteral("Común"), &ran)};
    struct Case
    {
        int width;
        int height;
        QStringList labels;
    };
    // Only the widest case uses the long labels. The height does not simply shrink with the width:
    // 36, then 52, then 48.
    for (const Case &c :
         {Case{1280, 36, {QStringLiteral("Producto común"), QStringLiteral("Verificar precio")}},
          Case{900, 52, {QStringLiteral("Común"), QStringLiteral("Precio")}},
          Case{480, 48, {QStringLiteral("Común"), QStringLiteral("Precio")}}}) {
        SCOPED_TRACE(c.width);
        open({c.width, 800});
        QWidget *common = find(QStringLiteral("rapida-common_product"));
        QWidget *checker = find(QStringLiteral("rapida-price_checker"));
        ASSERT_TRUE(common && checker);
        EXPECT_FALSE(find(QStringLiteral("rapida-discount")));
        // The common product stands left of the price checker although it was given last, and both
        // buttons share the width equally.
        EXPECT_LT(common->x(), checker->x());
        EXPECT_EQ(common->width(), checker->width());
        EXPECT_EQ(common->height(), c.height);
        EXPECT_EQ(labelsIn(common) + labelsIn(checker), c.labels);
    }

    // With selling blocked, the common product button is dimmed and its tap does nothing, while
    // the price checker still runs. Nothing was tapped in the loop above, so the log holds only
    // what happens here.
    inputs.sellingBlocked = true;
    open({1280, 800});
    tap(QStringLiteral("rapida-common_product"));
    tap(QStringLiteral("rapida-price_checker"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("price_checker")});
    EXPECT_TRUE(dimmed(find(QStringLiteral("rapida-common_product"))));
    EXPECT_FALSE(dimmed(find(QStringLiteral("rapida-price_checker"))));
}

TEST_F(SaleColumn, suggestionsKeepTheirSlotsAndLeaveWhenNothingIsLeftToSuggest)
{
    // Replaces the whole pool, so that only two products have a price.
    pool = {product(QStringLiteral("p-gratis"), QStringLiteral("1"), QStringLiteral("Bolsa"), 0),
            product(QStringLiteral("p-pan"), QStringLiteral("2"), QStringLiteral("Pan blanco"), 4500),
            product(QStringLiteral("p-sal"), QStringLiteral("3"), QStringLiteral("Sal de mar"), 1800)};
    open({1200, 800});
    EXPECT_FALSE(find(QStringLiteral("sugerencia-p-gratis"))) << "a product without a price is not suggested";
    QWidget *bread = find(QStringLiteral("sugerencia-p-pan"));
    QWidget *salt = find(QStringLiteral("sugerencia-p-sal"));
    ASSERT_TRUE(bread && salt);
    // One pixel of difference is allowed because a width shared out in whole pixels may not divide
    // evenly.
    EXPECT_NEAR(bread->width(), salt->width(), 1);
    // Each tile takes about a fifth of the column, so four of them stay narrower than it. If two
    // tiles shared the full width, each would take half, and four times that would be twice the
    // column.
    EXPECT_LT(bread->width() * 4, screen->catalogue()->width()) << "five slots, three of them empty";
    sheet(QStringLiteral("sale-column-two-suggestions"));

    tap(QStringLiteral("sugerencia-p-pan"));
    EXPECT_EQ(quantityOf(QStringLiteral("p-pan")), 1);
    // The tile must be gone altogether, not just hidden.
    EXPECT_FALSE(find(QStringLiteral("sugerencia-p-pan")));
    tap(QStringLiteral("sugerencia-p-sal"));
    // Only the product without a price is left outside the cart, so the section itself goes and no
    // empty frame remains.
    EXPECT_FALSE(find(QStringLiteral("seccion-sugerencias"))) << "every priced product is in the cart";

    // Emptying the cart makes both priced products eligible again, so the section can be missing
    // only because of the height of 540.
    cart.clear();
    open({1200, 540});
    EXPECT_FALSE(find(QStringLiteral("seccion-sugerencias"))) << "a short window has no room";

    inputs.sellingBlocked = true;
    open({1200, 800});
    // With selling blocked the tile stays on view, dimmed, and tapping it adds nothing.
    tap(QStringLiteral("sugerencia-p-pan"));
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_TRUE(dimmed(find(QStringLiteral("sugerencia-p-pan"))));
}

TEST_F(SaleColumn, aPhoneShowsSuggestionsAsAStripThatScrolls)
{
    // Eight more priced products make sure there are more candidates than the six places of the
    // strip.
    for (int n = 0; n < 8; ++n) {
        pool.push_back(product(QStringLiteral("p-extra%1").arg(n), QStringLiteral("90%1").arg(n),
                               QStringLiteral("Extra %1").arg(n), 1000 + n));
    }
    open({400, 800});
    auto *strip = find<QScrollArea>(QStringLiteral("sugerencias-tira"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->height(), 60);
    // The pattern allows no further hyphen after the product part, so it matches
    // "sugerencia-p-extra0" but not "sugerencia-promo-p-arroz". Looking only at direct children
    // counts the tiles and not what is inside them.
    EXPECT_EQ(strip->widget()
                  ->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^sugerencia-p-[^-]+$")),
                                            Qt::FindDirectChildrenOnly)
                  .size(),
              6);
}

// A scan into a long cart must not make the whole screen again: the rows that show the same as
// before stay, and each is made again, and right, as soon as what it shows moves (a kept row that
// missed its change would show a stale notice, a suggestion already in the cart or an old count).
TEST_F(SaleColumn, aScanKeepsTheRowsThatShowTheSameAndEachFollowsItsOwnChange)
{
    inputs.tools = {tool(QStringLiteral("common_product"), QStringLiteral("Común"), &ran)};
    inputs.railActions = {{.id = QStringLiteral("intelligence"), .label = QStringLiteral("Señales")}};
    int pending = 0;
    // The count is read through a reference, so a step can change it later and the next drawing
    // picks it up.
    inputs.pendingSuggestions = [&pending] { return pending; };
    // The shell's notices and the sync indicator are the shell's widgets: each carries the state it
    // was made for, and the state the shell reports now.
    QString noticeState = QStringLiteral("sin avisos");
    QString syncState = QStringLiteral("al día");
    // The state is stored on the widget when it is made and never updated, so a widget kept too
    // long still shows its old one.
    auto stateWidget = [](const QString &key, const QString &state) {
        auto *widget = new QWidget;
        widget->setObjectName(key);
        widget->setProperty("estado", state);
        widget->setMinimumHeight(4);
        return widget;
    };
    inputs.shellNotices = [&] { return stateWidget(QStringLiteral("avisos-caja"), noticeState); };
    inputs.shellNoticeState = [&noticeState] { return noticeState; };
    inputs.syncIndicator = [&](RailSyncStyle) {
        return stateWidget(QStringLiteral("sincronizacion"), syncState);
    };
    inputs.syncState = [&syncState] { return syncState; };
    pool = {catalogue.value(QStringLiteral("7501")),
            product(QStringLiteral("p-pan"), QStringLiteral("2"), QStringLiteral("Pan blanco"), 4500),
            product(QStringLiteral("p-sal"), QStringLiteral("3"), QStringLiteral("Sal de mar"), 1800)};
    // The milk is in the cart before the screen opens, so scanning it again only raises its
    // quantity from 1 to 2. Nothing the suggestions depend on changes.
    cart.add(catalogue.value(QStringLiteral("7501")), 1);
    open({1280, 800});
    const QStringList keys = {QStringLiteral("acciones-rapidas"), QStringLiteral("seccion-sugerencias"),
                              QStringLiteral("riel"), QStringLiteral("avisos-caja"),
                              QStringLiteral("sincronizacion")};
    // Remembers the widgets themselves: the same address after the scan means the row was kept,
    // while an equal-looking new one would fail.
    QMap<QString, QWidget *> before;
    for (const QString &key : keys) {
        before[key] = find(key);
    }
    const QStringList grid = gridIds();

    scan(QStringLiteral("7501"));
    settle();
    EXPECT_EQ(quantityOf(QStringLiteral("p-leche")), 2);
    for (const QString &key : keys) {
        EXPECT_EQ(find(key), before[key]) << key.toStdString() << " kept";
    }
    EXPECT_EQ(gridIds(), grid);

    // The steps run in order on one open screen and build on each other: the second clears the
    // notice that the first one raised.
    struct Step
    {
        const char *what;
        std::function<void()> change;
        std::function<bool()> shows;
    };
    const Step steps[] = {
        {"a refused capture shows its notice", [this] { scan(QStringLiteral("-5*7502")); },
         [this] { return shown(QStringLiteral("aviso")); }},
        {"the next scan clears it",
         [this] {
             // Clearing first keeps any text still in the field from running into the next code.
             captureInput()->clear();
             scan(QStringLiteral("7501"));
         },
         [this] { return !shown(QStringLiteral("aviso")); }},
        {"the rail shows the new count of suggestions",
         [this, &pending] {
             // Changing the variable tells the screen nothing; redraw() makes it ask for the count
             // again.
             pending = 4;
             screen->redraw();
         },
         [this] {
             const QList<QWidget *> badges = screen->findChildren<QWidget *>(QStringLiteral("si-contador"));
             // Badges that were replaced may still be around but hidden, so one visible badge
             // whose only label is "4" is enough.
             return std::any_of(badges.begin(), badges.end(), [this](const QWidget *badge) {
                 return badge->isVisibleTo(window.get())
                        && labelsIn(badge) == QStringList{QStringLiteral("4")};
             });
         }},
        {"the shell's notices show their new state",
         [this, &noticeState] {
             // The old widget carries "sin avisos", so only one made after this change can satisfy
             // the check.
             noticeState = QStringLiteral("El cajón pasa su tope");
             screen->redraw();
         },
         [this, &noticeState] { return shownWithState(QStringLiteral("avisos-caja"), noticeState); }},
        {"the rail shows the new sync state",
         [this, &syncState] {
             syncState = QStringLiteral("3 por subir");
             screen->redraw();
         },
         [this, &syncState] { return shownWithState(QStringLiteral("sincronizacion"), syncState); }},
        {"a suggestion put in the cart leaves the row", [this] { tap(QStringLiteral("sugerencia-p-pan")); },
         [this] {
             // Both halves are needed: the tile has to leave because the product was sold, not
             // because the row went missing.
             return quantityOf(QStringLiteral("p-pan")) == 1 && !shown(QStringLiteral("sugerencia-p-pan"));
         }}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        EXPECT_TRUE(step.shows());
    }
}

// A product sold from outside the pool has the pool read again, after the scan is drawn, and what
// the new pool holds is suggested; a product already in the pool reads nothing.
TEST_F(SaleColumn, aProductSoldFromOutsideThePoolHasThePoolReadAgain)
{
    const Product bread =
        product(QStringLiteral("p-pan"), QStringLiteral("2"), QStringLiteral("Pan blanco"), 4500);
    pool = {bread};
    int loads = 0;
    // Takes the place of the fixture's loader in order to count the reads.
    inputs.poolLoader = [this, &loads] {
        ++loads;
        return pool;
    };
    open({1280, 800});
    // Opening may read the pool itself, so later counts are compared with this figure and not with
    // zero.
    const int atStart = loads;
    // Scans look in the catalogue, so the bread must be there as well as in the pool to be sold by
    // its code.
    catalogue[QStringLiteral("2")] = bread;

    scan(QStringLiteral("2"));
    settle();
    EXPECT_EQ(loads, atStart) << "the bread is in the pool";

    // The screen still works from its earlier reading, so the salt is not suggested yet.
    pool.push_back(product(QStringLiteral("p-sal"), QStringLiteral("3"), QStringLiteral("Sal de mar"), 1800));
    EXPECT_FALSE(shown(QStringLiteral("sugerencia-p-sal")));
    // The milk is in the catalogue but not in the pool. Selling it causes exactly one new read,
    // and that read brings in the salt.
    scan(QStringLiteral("7501"));
    settle();
    EXPECT_EQ(quantityOf(QStringLiteral("p-leche")), 1);
    EXPECT_EQ(loads, atStart + 1);
    EXPECT_TRUE(shown(QStringLiteral("sugerencia-p-sal"))) << "the new pool is suggested";
}
