/*
 * Checks the sales dashboard against a real test register: sales are recorded as events at chosen
 * times, the screen is opened over that data, and the tests read its figures, its labels and the
 * places of its cards. The clock stands at Monday 30 March 2026, 10:30, and is put back after each
 * recorded sale. The figures are kept between drawings, and a counter of computations tells a mere
 * redraw from new work. Replaced cards are deleted later by the event loop, so some tests flush
 * those deletions before they search by name. Layout, exports, other branches and the best-seller
 * rows have tests of their own.
 */
#include "ui/panorama/panorama_screen.h"

#include "app/exports/readers.h"
#include "data/branches/branches_client_http.h"
#include "data/kits/kit_service.h"
#include "data/panorama/panorama_sales.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"
#include "session/register.h"
#include "support/chosen_file_selector.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/local_zone.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/wait_for_task.h"
#include "ui/access/permission_gate.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text.h"
#include "ui/panorama/panorama_layout.h"
#include "ui/panorama/panorama_tables.h"
#include "ui/panorama/vs_chart.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// Collects from both label classes, one class after the other, so the order is not that on the
// screen. Hidden labels are included. The root must not be null: callers pass the result of
// findChild directly, and a missing card would crash here.
QStringList textsIn(const QWidget *root)
{
    QStringList texts;
    for (const LTextLabel *label : root->findChildren<LTextLabel *>()) {
        texts.append(label->text());
    }
    for (const LText *label : root->findChildren<LText *>()) {
        texts.append(label->text());
    }
    return texts;
}

struct PanoramaScreenTest : ::testing::Test, ShopRegister
{
    PanoramaScreenTest() { clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:30:00"))); }

    QString sale(const char *when, qint64 total)
    {
        // Events take their time from the clock, so it is moved to the sale's moment and put back
        // afterwards. Amounts are in cents: 12050 is $120.50. The id returned lets a test void the
        // sale later.
        const Timestamp keep = clock.now();
        clock.set(Timestamp::parseIso(QString::fromLatin1(when)));
        const Event recorded =
            reg->recorder()(EventType::saleRecorded,
                            Json{{"total", total},
                                 {"cashierName", "Ana"},
                                 {"payments", Json::array({Json{{"method", "cash"}, {"amount", total}}})}},
                            {});
        clock.set(keep);
        return recorded.id();
    }

    PanoramaScreen *open(int width, std::vector<PanoramaBranch> branches = {},
                         std::optional<PanoramaFetcher> fetcher = std::nullopt,
                         std::optional<Cashier> viewer = std::nullopt, FileSelectorPlugin *files = nullptr)
    {
        // A new data object and a new window at each call, so a screen obtained from an earlier
        // open() must not be used any more.
        data = std::make_unique<PanoramaData>(
            PanoramaData::Stores{reg->database(), reg->customers(), reg->suppliers()});
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        if (viewer) {
            ActingCashier::install(window.get(), *viewer, reg->cashiers());
        }
        // The overlay is installed only for tests that export, where the choice of format opens
        // inside this window.
        if (files != nullptr) {
            LOverlay::install(window.get());
        }
        // Copied out before the list is moved into the screen's inputs below; taken from it
        // afterwards, it would read an emptied vector. The first branch given counts as this
        // register's own.
        std::optional<PanoramaBranch> own =
            branches.empty() ? std::nullopt : std::optional<PanoramaBranch>(branches.front());
        auto *screen = new PanoramaScreen({.data = *data,
                                           .branches = std::move(branches),
                                           .own = own,
                                           .fetcher = std::move(fetcher),
                                           .now = [this] { return clock.now(); },
                                           .currency = [] { return QStringLiteral("MXN"); },
                                           .suggestions = [](Timestamp) { return PanoramaSuggestions{}; }},
                                          {.currencies = reg->currencyCatalog(),
                                           .branding = {},
                                           .files = files,
                                           .clock = files != nullptr ? &clock : nullptr,
                                           .runAction = {}},
                                          window.get());
        screen->resize(width, 900);
        window->show();
        // Draws at once, so a test can look for cards without turning the event loop.
        screen->redraw();
        return screen;
    }

    // Opened at the window's size and drawn there.
    PanoramaScreen *openSized(QSize size)
    {
        PanoramaScreen *screen = open(size.width());
        window->resize(size);
        screen->resize(size);
        screen->redraw();
        // Until this runs, findChild could return a card of the old body, which has the same name
        // as the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the body drawn before
        return screen;
    }

    // As a member it is in place before the constructor's body reads the first local time.
    LocalZone zone{"America/Mexico_City"};
    // Declared before the window, and so destroyed after it: the screen inside the window refers
    // to this data.
    std::unique_ptr<PanoramaData> data;
    std::unique_ptr<QWidget> window;
};

} // namespace

// What leaves inside a kit leaves the shelf: milk sold on its own three days ago and, with the
// piloncillo, inside the pantry kit sold two days ago and today, is not called unsold today; over
// yesterday alone both count from the kit sold the day before, not from the milk's own sale, and the
// piloncillo, never sold on its own, is not "Sin ventas".
TEST_F(PanoramaScreenTest, whatLeavesInsideAKitIsNoSlowMover)
{
    for (const auto &[id, description] : {std::pair{"p-pil", "Piloncillo 500 g"},
                                          std::pair{"p-kit", "Despensa"}, std::pair{"p-jabon", "Jabón"}}) {
        ProductDraft draft;
        draft.id = QString::fromLatin1(id);
        // The code is the id without its leading p-, so p-kit gets the code kit.
        draft.code = QString::fromLatin1(id).mid(2);
        draft.description = QString::fromUtf8(description);
        draft.price = 5000;
        draft.cost = 3000;
        addProduct(draft);
    }
    // One kit holds 1 milk and 2 piloncillo; selling 3 kits therefore takes 3 and 6 off the shelf.
    reg->kitService().save(
        Kit{QStringLiteral("p-kit"), {{QStringLiteral("p-leche"), 1}, {QStringLiteral("p-pil"), 2}}, true});
    // Unlike the fixture's sale(), this one records a product line, without which no product would
    // count as sold. The total stays at 5000 whatever the quantity.
    const auto sell = [this](const char *when, const char *productId, double quantity) {
        const Timestamp keep = clock.now();
        clock.set(Timestamp::parseIso(QString::fromLatin1(when)));
        reg->recorder()(EventType::saleRecorded,
                        Json{{"total", 5000},
                             {"cashierName", "Ana"},
                             {"lines", Json::array({Json{{"productId", productId},
                                                         {"description", productId},
                                                         {"quantity", quantity},
                                                         {"unitPrice", 5000}}})},
                             {"payments", Json::array({Json{{"method", "cash"}, {"amount", 5000}}})}},
                        {});
        clock.set(keep);
    };
    sell("2026-03-27T09:00:00", "p-leche", 1);
    sell("2026-03-28T09:00:00", "p-kit", 3);
    sell("2026-03-30T09:00:00", "p-kit", 3);

    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        PanoramaScreen *screen = openSized(size);
        QWidget *card = screen->findChild<QWidget *>(QStringLiteral("panorama-dormidos"));
        ASSERT_NE(card, nullptr);
        const QStringList shown = textsIn(card);
        const std::string seen = shown.join(QLatin1Char('|')).toStdString();
        // The soap was never sold, alone or in a kit, so it proves that the card lists something
        // and the absences below mean what they say.
        EXPECT_TRUE(shown.contains(QStringLiteral("Jabón"))) << seen;
        EXPECT_FALSE(shown.contains(QStringLiteral("Leche entera 1 L"))) << seen;
        EXPECT_FALSE(shown.contains(QStringLiteral("Piloncillo 500 g"))) << seen;
        saveSheet(*card, QStringLiteral("panorama-no-se-mueven-kit-%1").arg(size.width()));
    }

    // Asks for 29 March alone. The kit sold on the 28th lies 2 days before today; the milk's own
    // sale on the 27th would give 3, and this morning's kit falls outside the period.
    std::map<QString, std::optional<int>> yesterday;
    for (const PanoramaSlowMover &mover :
         data->slowMovers(Timestamp::parseIso(QStringLiteral("2026-03-29T00:00:00")),
                          Timestamp::parseIso(QStringLiteral("2026-03-30T00:00:00")), clock.now())) {
        yesterday[mover.description] = mover.daysWithoutSale;
    }
    EXPECT_EQ(yesterday[QStringLiteral("Leche entera 1 L")], 2);
    EXPECT_EQ(yesterday[QStringLiteral("Piloncillo 500 g")], 2);
    EXPECT_EQ(yesterday[QStringLiteral("Despensa")], 2);
    // Comes before the lookup on purpose: operator[] adds a missing key with an empty value, so
    // the next check alone would also pass if the soap were absent.
    EXPECT_EQ(yesterday.count(QStringLiteral("Jabón")), 1U);
    EXPECT_EQ(yesterday[QStringLiteral("Jabón")], std::nullopt);
}

// The window decides the arrangement even though the row inside the screen's margins is narrower.
// Six key figures (no stock kept) close up into even rows of three rather than four and two.
TEST(PanoramaLayoutGrid, cardsPerRowAndSpansFollowTheWindowsWidth)
{
    struct Row
    {
        int width, kpis, sixKpis, chart, explanation, departments, best, heat, money, branches;
    };
    // The widths stand on both sides of the two limits: 500 against 501 and 1100 against 1101. The
    // spans are shares of a row of 12 columns.
    const Row rows[] = {{500, 2, 2, 12, 12, 12, 12, 12, 12, 12},
                        {501, 4, 3, 12, 12, 6, 6, 12, 12, 12},
                        {1100, 4, 3, 12, 12, 6, 6, 12, 12, 12},
                        {1101, 4, 3, 8, 4, 4, 6, 8, 4, 12}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        // The first number is the window's width, which picks the arrangement; the second is the
        // room inside the margins, which the cards must fill.
        const PanoramaLayout layout(row.width, row.width - 44);
        EXPECT_EQ(layout.kpisPerRow(8), row.kpis);
        EXPECT_EQ(layout.kpisPerRow(6), row.sixKpis);
        // The cards and the gaps between them must fill the row. Whole pixels can lose up to one
        // per card, so the tolerance is the number of cards.
        EXPECT_NEAR(layout.kpiWidth(6) * row.sixKpis + PanoramaLayout::gap * (row.sixKpis - 1),
                    row.width - 44, row.sixKpis);
        EXPECT_EQ(layout.spanOf(PanoramaCard::chart), row.chart);
        EXPECT_EQ(layout.spanOf(PanoramaCard::explanation), row.explanation);
        EXPECT_EQ(layout.spanOf(PanoramaCard::departments), row.departments);
        EXPECT_EQ(layout.spanOf(PanoramaCard::cashiers), row.departments);
        EXPECT_EQ(layout.spanOf(PanoramaCard::best), row.best);
        EXPECT_EQ(layout.spanOf(PanoramaCard::heat), row.heat);
        EXPECT_EQ(layout.spanOf(PanoramaCard::money), row.money);
        EXPECT_EQ(layout.spanOf(PanoramaCard::branches), row.branches);
        EXPECT_EQ(layout.widthOf(PanoramaCard::branches), row.width - 44);
        EXPECT_NEAR(layout.kpiWidth(8) * row.kpis + PanoramaLayout::gap * (row.kpis - 1), row.width - 44,
                    row.kpis);
    }
    // Two rows of a wide window: chart and explanation, then the three lists side by side.
    EXPECT_EQ(PanoramaLayout(1101, 1101).rows()[1].size(), 3U);
    // Twelve columns have 11 gaps of 10, which leaves 991 pixels for the columns. Eight of them
    // take 660, and the 7 gaps they cover add 70: 730 in all.
    EXPECT_EQ(PanoramaLayout(1101, 1101).widthOf(PanoramaCard::chart), (1101 - 110) * 8 / 12 + 70);
}

// Monday 30 March, 10:30: last Monday sold 800 at 9, today 700 so far.
TEST_F(PanoramaScreenTest, aSaleBelowExpectedShowsItsShortfallInItsThreePlaces)
{
    sale("2026-03-23T09:00:00", 800);
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280);

    const QStringList kpi = textsIn(screen->findChild<QWidget *>(QStringLiteral("panorama-kpi-venta")));
    // 700 against 800 is 100 short, and 100 of 800 is 12.5 %. This card writes a plain hyphen,
    // while the branch table below uses the true minus sign, so the two texts are not
    // interchangeable.
    EXPECT_TRUE(kpi.contains(QStringLiteral("-12.5 % sobre lo esperado"))) << kpi.join('|').toStdString();
    EXPECT_TRUE(kpi.contains(QStringLiteral("Venta a las 10 a. m."))) << kpi.join('|').toStdString();
    const QStringList explanation = textsIn(screen->findChild<QWidget *>(QStringLiteral("panorama-explica")));
    EXPECT_TRUE(explanation.join('|').contains(QStringLiteral("La venta va 12.5 % abajo de lo esperado.")))
        << explanation.join('|').toStdString();
    // Cells are named by row and column from 0: this is the first branch, third column.
    auto *versus = screen->findChild<LTextLabel *>(QStringLiteral("sucursal-fila-0-2"));
    ASSERT_NE(versus, nullptr);
    EXPECT_EQ(versus->text(), QString::fromUtf8("−12.5 %"));

    for (int width : {1280, 800, 500}) {
        window->resize(width, 1400);
        screen->resize(width, 1400);
        screen->redraw();
        saveSheet(*screen, QStringLiteral("panorama-%1").arg(width));
    }
}

// A card's caption beside its title stays one line in the shop's own fonts: "Hoy" held to its
// natural width broke into "Ho" and "y", the line layout rounding wider than the font's advance.
TEST_F(PanoramaScreenTest, aCardsCaptionStaysOnOneLineInTheDesignFonts)
{
    // Has to come before the screen is opened, so that its labels are measured in these fonts.
    loadDesignFonts();
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280);
    QWidget *top = screen->findChild<QWidget *>(QStringLiteral("panorama-top"));
    ASSERT_NE(top, nullptr);
    const LTextLabel *caption = nullptr;
    for (const LTextLabel *label : top->findChildren<LTextLabel *>()) {
        if (label->text() == QStringLiteral("Hoy")) {
            caption = label;
        }
    }
    ASSERT_NE(caption, nullptr);
    // Breaks the text again with the style, width and line limit the label really has. A caption
    // even slightly too narrow would come back as two lines.
    EXPECT_EQ(layoutText(caption->text(), caption->style(), caption->width(), caption->maxLines()).lines,
              QStringList{QStringLiteral("Hoy")});
}

TEST_F(PanoramaScreenTest, resizingRedrawsTheKeptFiguresWithoutComputingThemAgain)
{
    sale("2026-03-23T09:00:00", 800);
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280);
    ASSERT_EQ(screen->logic().computations(), 1);
    // Crosses the limit of 500 and comes back to 1280, so whole rearrangements are covered as well
    // as small changes.
    for (int width : {1100, 900, 501, 500, 1280}) {
        screen->resize(width, 900);
        screen->redraw();
    }
    EXPECT_EQ(screen->logic().computations(), 1);

    // A dragged window edge: many resizes, one drawing once they stop, at the last width.
    const auto visibleKpi = [screen] {
        for (SKpi *kpi : screen->findChildren<SKpi *>(QStringLiteral("panorama-kpi-venta"))) {
            if (kpi->isVisibleTo(screen)) {
                return kpi;
            }
        }
        return static_cast<SKpi *>(nullptr);
    };
    auto *debounce = screen->findChild<QTimer *>(QStringLiteral("panorama-resize-timer"));
    ASSERT_NE(debounce, nullptr);
    for (int width : {1250, 1100, 950, 800}) {
        window->resize(width, 900);
        screen->resize(width, 900);
        ASSERT_NE(visibleKpi(), nullptr);
        // The cards still have the width drawn for 1280. With the margins of 44 and gaps of 10
        // from the grid test, four a row are about 301 wide there and about 181 at 800, which is
        // why 250 and 200 tell the two drawings apart.
        EXPECT_GT(visibleKpi()->width(), 250) << "not drawn again while the edge moves";
    }
    EXPECT_TRUE(debounce->isActive());
    // Waiting this way turns the event loop, which the timer needs to fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debounce->isActive(); }, 5000));
    ASSERT_NE(visibleKpi(), nullptr);
    EXPECT_LT(visibleKpi()->width(), 200) << "laid out again for 800";
    EXPECT_EQ(screen->logic().computations(), 1);
    // The kept report must equal a fresh one. This direct call is itself a computation and moves
    // the counter from 1 to 2.
    EXPECT_EQ(screen->logic().figures().report, screen->logic().computeFigures().report);

    const QString late = sale("2026-03-30T10:00:00", 50); // a new sale is new data
    screen->redraw();
    // Two from before, counting the direct call above, and one for the new sale.
    EXPECT_EQ(screen->logic().computations(), 3);
    EXPECT_EQ(screen->logic().figures().report.total, 750);
    reg->recorder()(EventType::saleVoided, Json{{"saleEventId", late.toStdString()}, {"reason", "x"}}, {});
    screen->redraw();
    EXPECT_EQ(screen->logic().figures().report.total, 700) << "a void of a sale shown is new data too";
    // Kept as a starting point, so the check below does not depend on how many computations the
    // void took.
    const int computed = screen->logic().computations();

    screen->logic().setPeriod(PanoramaPeriod::week);
    screen->redraw();
    EXPECT_EQ(screen->logic().figures().report.labels.back(), QStringLiteral("Hoy"));
    // Changing the period costs exactly one more computation.
    EXPECT_EQ(screen->logic().computations(), computed + 1);
}

// Within one arrangement a new width only sizes the cards already built; another arrangement
// builds them anew.
TEST_F(PanoramaScreenTest, aResizeThatKeepsTheArrangementSizesTheSameCards)
{
    sale("2026-03-23T09:00:00", 800);
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280);
    const auto kpi = [screen] {
        // Flushes pending deletions first, so that a card that was replaced is really gone when
        // the search runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QPointer<QWidget>(screen->findChild<QWidget *>(QStringLiteral("panorama-kpi-venta")));
    };
    // A QPointer turns null when its widget is deleted; that is how the test tells a card that was
    // resized from one that was built again.
    const QPointer<QWidget> built = kpi();
    ASSERT_FALSE(built.isNull());
    const int wide = built->width();

    window->resize(1180, 900);
    screen->resize(1180, 900);
    screen->redraw();
    ASSERT_EQ(kpi(), built) << "the same cards, not built again";
    EXPECT_LT(built->width(), wide);
    EXPECT_EQ(built->width(), built->minimumWidth());
    for (const SKpi *figure : screen->findChildren<SKpi *>()) {
        // The right edge is measured in the screen's coordinates and no events are processed in
        // between, so a size that only arrived with a later layout pass would fail here.
        EXPECT_LE(figure->mapTo(screen, QPoint(figure->width(), 0)).x(), 1180)
            << "placed within the new width at once, before the event loop turns";
    }
    EXPECT_EQ(screen->logic().computations(), 1);
    saveSheet(*screen, QStringLiteral("panorama-refit-1180"));

    window->resize(800, 900);
    screen->resize(800, 900);
    screen->redraw();
    // The call to kpi() comes first in the condition because it flushes the deletions; only then
    // can the old pointer have turned null.
    EXPECT_TRUE(kpi() != built && built.isNull()) << "two cards a row at 800: built anew";
    EXPECT_EQ(screen->logic().computations(), 1);
}

// A shop that keeps no inventory has no stock to be short of, to lose to expiry or to value: those
// figures leave the dashboard, and the key figures left close up into even rows at every width.
TEST_F(PanoramaScreenTest, withInventoryOffNoFigureRestsOnTheStock)
{
    sale("2026-03-30T09:15:00", 700);
    const auto has = [](const QWidget *root, const QString &key) {
        return root->findChild<QWidget *>(key) != nullptr;
    };
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "inventory on" : "inventory off");
        // The saved settings are read and changed in this one field, so the rest of the shop's
        // setup stays as it was.
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = kept;
        reg->settings().save(settings);
        for (const QSize size : {QSize(1280, 800), QSize(800, 600), QSize(500, 800)}) {
            SCOPED_TRACE(size.width());
            PanoramaScreen *screen = openSized(size);
            EXPECT_EQ(screen->logic().figures().stockKept, kept);

            EXPECT_EQ(has(screen, QStringLiteral("panorama-kpi-riesgo")), kept);
            EXPECT_EQ(has(screen, QStringLiteral("panorama-kpi-merma")), kept);
            EXPECT_TRUE(has(screen, QStringLiteral("panorama-kpi-recuperado")));
            const QStringList money =
                textsIn(screen->findChild<QWidget *>(QStringLiteral("panorama-dinero")));
            EXPECT_EQ(money.contains(QStringLiteral("Inventario a costo")), kept);
            EXPECT_EQ(money.contains(QStringLiteral("Inventario a precio")), kept);
            EXPECT_TRUE(money.contains(QStringLiteral("Por cobrar a clientes")));
            const QStringList table =
                textsIn(screen->findChild<QWidget *>(QStringLiteral("panorama-tabla-sucursales")));
            EXPECT_EQ(table.contains(QStringLiteral("Venta en riesgo")), kept);
            // The seventh column goes with the inventory while the sixth stays, so the last column
            // is the one that rests on the stock.
            EXPECT_EQ(has(screen, QStringLiteral("sucursal-fila-0-6")), kept);
            EXPECT_TRUE(has(screen, QStringLiteral("sucursal-fila-0-5"))) << "the dollars stay";

            // Every row of key figures holds as many as the first and ends at the same edge.
            std::map<int, std::pair<int, int>> rows; // top -> (figures, right edge)
            for (const SKpi *figure : screen->findChildren<SKpi *>()) {
                const QPoint corner = figure->mapTo(screen, QPoint(figure->width(), 0));
                auto &[count, right] = rows[corner.y()];
                ++count;
                right = std::max(right, corner.x());
            }
            ASSERT_FALSE(rows.empty());
            const std::size_t perRow = size.width() <= 500 ? 2 : (kept ? 4 : 3);
            // With inventory there are 8 figures: 2 rows of 4, or 4 of 2 at 500. Without it there
            // are 6: 2 rows of 3, or 3 of 2.
            EXPECT_EQ(rows.size(), (kept ? 8 : 6) / perRow);
            for (const auto &[top, row] : rows) {
                EXPECT_EQ(row.first, static_cast<int>(perRow)) << "row at " << top;
                // Rounding card widths to whole pixels may move a row's end a little, hence 3
                // pixels of play.
                EXPECT_NEAR(row.second, rows.begin()->second.second, 3) << "row at " << top;
            }
            const QString name =
                QStringLiteral("panorama-%1-%2x%3")
                    .arg(kept ? QStringLiteral("inventario") : QStringLiteral("sin-inventario"))
                    .arg(size.width())
                    .arg(size.height());
            saveSheet(*screen, name);
            if (auto *body = screen->findChild<QScrollArea *>(QStringLiteral("panorama-cuerpo"))) {
                // The widget inside the scroll area is saved at its full height, including what
                // the window does not show.
                saveSheet(*body->widget(), name + QStringLiteral("-entero"));
            }
        }
    }
}

TEST_F(PanoramaScreenTest, onlyAnOwnerFreeOfBranchLimitsSeesTheOtherBranches)
{
    const std::vector<PanoramaBranch> branches = {{QStringLiteral("b1"), QStringLiteral("Centro")},
                                                  {QStringLiteral("b2"), QStringLiteral("Norte")}};
    const PanoramaFetcher fetcher = [](QString) -> QCoro::Task<std::vector<PanoramaSale>> { co_return {}; };
    // Both viewers start from the shop's owner and differ in one field each, so a refusal can only
    // come from the role or from the branch limit.
    Cashier cashier = owner;
    cashier.role = CashierRole::cashier;
    Cashier limitedOwner = owner;
    limitedOwner.branchIds = QStringList{QStringLiteral("b1")};
    struct Row
    {
        const char *name;
        std::optional<Cashier> viewer;
        bool withFetcher;
        bool control;
    };
    // The control needs all of it: a known viewer, the owner's role, no branch limit and a
    // fetcher. The other four rows each lack one of these.
    const Row rows[] = {{"owner", owner, true, true},
                        {"owner without a server", owner, false, false},
                        {"cashier", cashier, true, false},
                        {"owner limited to a branch", limitedOwner, true, false},
                        {"nobody known", std::nullopt, true, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PanoramaScreen *screen =
            open(1280, branches, row.withFetcher ? std::optional(fetcher) : std::nullopt, row.viewer);
        EXPECT_EQ(screen->findChild<SSeg *>(QStringLiteral("panorama-sucursal")) != nullptr, row.control);
        // The second branch's row in the table follows the same rule as the control.
        EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("sucursal-fila-1-0")) != nullptr,
                  row.control);
    }
}

TEST_F(PanoramaScreenTest, aBranchTheServerFailsShowsTheNoticeAndIsNotAskedAgain)
{
    FakeSyncServer server;
    server.addToken("token", "r1");
    // 15:00 UTC is 9:00 in Mexico City, so this sale belongs to today and lies before the clock's
    // 10:30.
    server.setBranchSales("b2", 200,
                          Json{{"sales", Json::array({Json{{"id", "s1"},
                                                           {"occurredAt", "2026-03-30T15:00:00.000Z"},
                                                           {"payload", {{"total", 900}}}}})}});
    // The third branch answers with a server error, which the screen has to show as missing data
    // and not as a sale of zero.
    server.setBranchSales("b3", 500, Json{{"error", "caído"}});
    FakeTimerFactory timers;
    BranchesClientHttp client(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
    // The id is taken by value, so it lives in the coroutine's own frame while the request is
    // awaited.
    const PanoramaFetcher fetcher = [&client](QString id) -> QCoro::Task<std::vector<PanoramaSale>> {
        const std::vector<Json> entries = co_await client.fetchBranchSales(id);
        co_return panoramaSalesFromServer(entries);
    };
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280,
                                  {{QStringLiteral("b1"), QStringLiteral("Centro")},
                                   {QStringLiteral("b2"), QStringLiteral("Norte")},
                                   {QStringLiteral("b3"), QStringLiteral("Sur")}},
                                  fetcher, owner);

    // The star picks all branches together. The callback redraws the screen, as the figures change
    // when answers arrive.
    waitForTask(screen->logic().pick(QStringLiteral("*"), [screen] { screen->redraw(); }));
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("panorama-sin-conexion")), nullptr);
    // One request each for b2 and b3; b1 is this register's own branch and is read from its own
    // database.
    EXPECT_EQ(server.branchSalesRequests(), 2);

    waitForTask(screen->logic().pick(QStringLiteral("b2"), [screen] { screen->redraw(); }));
    // Comes from the answer already held: the count at the end of the test is still 2.
    EXPECT_EQ(screen->logic().figures().report.total, 900);
    waitForTask(screen->logic().pick(QStringLiteral("b1"), [screen] { screen->redraw(); }));
    // The notice may still hang on the old body, so that has to be gone before its absence can be
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced body
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("panorama-sin-conexion")), nullptr);
    EXPECT_EQ(screen->logic().figures().report.total, 700);
    const std::vector<PanoramaBranchRow> &rows = screen->logic().figures().branches;
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_TRUE(rows[0].available && rows[1].available);
    EXPECT_FALSE(rows[2].available);
    EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("sucursal-fila-2-1"))->text(),
              QStringLiteral("—"));

    waitForTask(screen->logic().pick(QStringLiteral("*"), [screen] { screen->redraw(); }));
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("panorama-sin-conexion")), nullptr);
    // The failure is remembered like the good answer: picking all branches again brings back the
    // notice without a third request.
    EXPECT_EQ(server.branchSalesRequests(), 2);
}

// "Exportar" writes the period's report: LibreOffice opens the spreadsheet, and the summary row it
// reads (through Python's own CSV reader) holds the figures the dashboard shows; pdftotext reads
// the same figures in the PDF.
TEST_F(PanoramaScreenTest, theExportsOpenInOtherProgramsWithTheFiguresShown)
{
    // Both programs are needed from outside, so a machine without them skips the test and does not
    // fail it.
    if (!readers::installed(QStringLiteral("soffice")) || !readers::installed(QStringLiteral("pdftotext"))) {
        GTEST_SKIP() << "LibreOffice o pdftotext no están instalados: scripts/install-deps los instala";
    }
    sale("2026-03-23T09:00:00", 800);
    sale("2026-03-30T09:15:00", 12050);
    sale("2026-03-30T10:05:00", 3000);
    QTemporaryDir dir;
    ChosenFileSelector files;
    PanoramaScreen *screen = open(1280, {}, std::nullopt, std::nullopt, &files);
    // 12050 and 3000 cents make 15050 over 2 tickets, so 75.25 on average. Last Monday's 800 is
    // not part of today's figures.
    EXPECT_TRUE(textsIn(screen->findChild<QWidget *>(QStringLiteral("panorama-kpi-tickets")))
                    .contains(QStringLiteral("Promedio $75.25 MXN")));
    const auto exportAs = [&](const char *format, const QString &name) {
        // Set before the click, because the file selector answers with this path as soon as the
        // screen asks where to save.
        files.saveTo = dir.filePath(name);
        QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("reports-export")), Qt::LeftButton);
        const QString row = QStringLiteral("export-") + QString::fromLatin1(format);
        // EXPECT and not ASSERT: the lambda returns a value, and a failing ASSERT can only return
        // from a void function.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget *>(row) != nullptr; }, 5000));
        QTest::mouseClick(window->findChild<QWidget *>(row), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 10000))
            << name.toStdString();
        return *files.saveTo;
    };

    const QString spreadsheet = exportAs("xlsx", QStringLiteral("panorama.xlsx"));
    // A profile folder of its own keeps this run apart from the user's settings and from a
    // LibreOffice that is already open.
    const QString profile =
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("perfil"));
    // The numbers 44 and 34 in the filter are the character codes of the comma and the double
    // quote, which Python's csv reader expects by default. The output takes the spreadsheet's base
    // name, so it becomes panorama.csv in the same folder.
    ASSERT_TRUE(readers::run(QStringLiteral("soffice"),
                             {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                              QStringLiteral("--outdir"), dir.path(), spreadsheet}));
    // Finds the heading by its first three cells, wherever it stands in the sheet, and prints the
    // row below it from the third cell on, which leaves out the two dates.
    const QString script = QStringLiteral(
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
        "heading = next(i for i, row in enumerate(rows) if row[:3] == ['Desde', 'Hasta', 'Venta'])\n"
        "print('|'.join(rows[heading + 1][2:]))\n");
    const std::optional<QString> summary = readers::run(
        readers::python(), {QStringLiteral("-c"), script, dir.filePath(QStringLiteral("panorama.csv"))});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->trimmed(), QStringLiteral("$150.50|$150.50|2|$75.25"));

    const QString pdf = exportAs("pdf", QStringLiteral("panorama.pdf"));
    // The dash makes pdftotext write to standard output, where the text can be read back without
    // another file.
    const std::optional<QString> text = readers::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text);
    for (const char *shown : {"Panorama · Hoy", "$150.50", "$75.25"}) {
        EXPECT_TRUE(text->contains(QString::fromUtf8(shown))) << shown << "\n" << text->toStdString();
    }
}

// The chart spelt out as a table opens below the chart and pushes what follows down, at every
// width class; drawn over the chart it hid the bars it was meant to read out.
TEST_F(PanoramaScreenTest, theTableOfTheChartOpensBelowItNeverOverIt)
{
    sale("2026-03-23T09:00:00", 800);
    sale("2026-03-30T09:15:00", 700);
    PanoramaScreen *screen = open(1280);
    for (int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        window->resize(width, 900);
        screen->resize(width, 900);
        screen->redraw();
        // A resize redraws the cards once its pause is over: the toggle is pressed on those.
        QTest::qWait(600);
        auto *card = screen->findChild<QWidget *>(QStringLiteral("panorama-grafica"));
        auto *chart = card != nullptr ? card->findChild<VsChart *>() : nullptr;
        auto *toggle =
            card != nullptr ? card->findChild<QWidget *>(QStringLiteral("panorama-ver-tabla")) : nullptr;
        // Stops here if any of the three is missing, since the click and the measurements below
        // use them unchecked.
        ASSERT_TRUE(card && chart && toggle);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        QApplication::processEvents();
        // Held by a QPointer because a late redraw could delete the table; the wait below checks
        // the pointer before it uses it.
        QPointer<QWidget> table = card->findChild<QWidget *>(QStringLiteral("panorama-tabla"));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&table] { return table && table->isVisible(); }, 2000));
        // The card takes its new height once the layouts above it have turned.
        const auto below = [&] {
            const QRect chartArea(chart->mapTo(card, QPoint()), chart->size());
            const QRect tableArea(table->mapTo(card, QPoint()), table->size());
            return tableArea.top() >= chartArea.bottom() && tableArea.bottom() <= card->rect().bottom();
        };
        EXPECT_TRUE(QTest::qWaitFor(below, 2000)) << "the table lies over the chart or runs out of its card";
        saveSheet(*card, QStringLiteral("panorama-tabla-%1").arg(width));
    }
}

// Best sellers are counted in each product's own unit: 0.75 of a product sold by the kilo is not
// "0.75 pzas".
TEST(PanoramaBestRows, countEachProductInItsOwnUnit)
{
    const CurrencyCatalog currencies;
    // The rows are returned without a parent, so the test owns them and frees them here.
    std::unique_ptr<QWidget> rows(
        panoramaBestRows({{QStringLiteral("Queso Oaxaca"), 0.75, 12000, QStringLiteral("kg")},
                          {QStringLiteral("Aceite"), 2, 9000, QStringLiteral("liter")},
                          {QStringLiteral("Leche"), 3, 7500, QStringLiteral("unit")},
                          {QStringLiteral("p-viejo"), 1, 40, QString()}},
                         currencies));
    const QStringList texts = textsIn(rows.get());
    for (const char *expected :
         {"0.75 kg · $120.00 MXN", "2 L · $90.00 MXN", "3 pzas · $75.00 MXN", "1 pzas · $0.40 MXN"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join('|').toStdString();
    }
}
