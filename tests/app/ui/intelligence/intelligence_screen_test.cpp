/*
 * Drives the suggestions screen through real mouse clicks in a window built over a test register
 * with its own database. A test fills the list of insights, opens the screen at some width and
 * with some rights, taps widgets by object name, then checks the widgets on view, the toasts, the
 * questions asked and the rows left in the database. The insights have to be set before opening,
 * because the screen gathers them from the register's source. Confirmations are answered at once,
 * so the effects of a click can be checked as soon as the tap returns; only the test that talks to
 * a server has to wait for its answer.
 */
#include "ui/intelligence/intelligence_screen.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/business/cashier.h"
#include "session/register_groups.h"
#include "startup/intelligence_exchange_steps.h"
#include "support/fake_sync_server.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A coroutine with nothing to wait for: its task is already finished when returned, so whoever
// awaits it carries on within the same click.
QCoro::Task<bool> answered(bool yes)
{
    co_return yes;
}

// Hands the switch's question to `ask` and notes when the answer came back.
QCoro::Task<bool> askingAndNoting(SiAutonomySwitch ask, bool on, bool *answeredYet)
{
    // `ask` is taken by value, so the coroutine's frame keeps it alive while suspended here.
    // `answeredYet` is only a pointer, so its target has to outlive the wait.
    const bool accepted = co_await ask(on);
    *answeredYet = true;
    // The flag is already up when the screen receives this answer, so a test waiting on the flag
    // still has to settle before it reads the screen.
    co_return accepted;
}

// The promotional price stays at 1750 whatever `pct` is: it is milk's 2500 less 30 % (2500 ×
// 0.70). The tests that pass 20 check how many approvals went through, not the price.
SiInsight markdownOf(const char *productId, int pct, double certainty = 0.8)
{
    SiInsight insight;
    insight.kind = InsightKind::expiry;
    insight.productId = productId;
    insight.title = std::string("Rebaja ") + productId;
    insight.impact = 3000;
    insight.certainty = certainty;
    // emplace() creates the promotion inside the insight and returns a reference to it, so the
    // lines below fill the insight itself and not a copy.
    SiPromotion &promotion = insight.promotion.emplace();
    promotion.productId = productId;
    promotion.discountPct = pct;
    promotion.promoPrice = 1750;
    promotion.days = 3;
    return insight;
}

// `price` is the price being suggested. Approving the card writes it to the catalogue: 2800 takes
// the place of milk's 2500.
SiInsight belowCostOf(const char *productId, qint64 price)
{
    SiInsight insight;
    insight.kind = InsightKind::belowCost;
    insight.productId = productId;
    insight.title = "Pierdes dinero con la leche";
    insight.detail = "La vendes por debajo de lo que te cuesta.";
    insight.impact = 5000;
    insight.price = price;
    return insight;
}

// A customer finding carries the customer's key in `productId`, so its card is named after it:
// "insight-creditRisk-cliente:c1".
SiInsight creditOf(const char *customer)
{
    SiInsight insight;
    insight.kind = InsightKind::creditRisk;
    insight.productId = customer;
    insight.title = "Cobra a Rosa";
    insight.impact = 12000;
    return insight;
}

// GoogleTest builds a new fixture for each test, so no toast, question or database row passes from
// one test to the next. The register is a base class and the window a member, so the window is
// destroyed first, while the register its screen uses still exists.
struct IntelligenceScreenTest : ::testing::Test, ShopRegister
{
    IntelligenceScreenTest()
    {
        // The source reads `insights` each time it is asked, not once here, so a test can fill or
        // replace the list after construction and the next gathering sees it.
        reg->siInsightSources().push_back([this](const SiGathering &) { return insights; });
    }

    // May be called several times in a test: the earlier window and its screen are destroyed,
    // while the register, toasts and questions carry over. An empty `autonomy` stands for a
    // register that has no server to ask.
    IntelligenceScreen *open(int width, SiRights rights = SiRights::decide, SiAutonomySwitch autonomy = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the screen, so nothing here may delete it.
        screen = new IntelligenceScreen(
            IntelligenceScreenInputs{
                .actions = std::make_unique<SiActions>(siActionStoresOf(*reg), rights),
                .catalog = reg->catalog(),
                .stock = reg->stock(),
                .intelligence = reg->intelligence(),
                .currencies = reg->currencyCatalog(),
                .clock = reg->clock(),
                .canManage = rights == SiRights::decide,
                .onAutonomy = std::move(autonomy),
                .toast = [this](const QString &message, LTone tone) { toasts.emplace_back(message, tone); },
                .confirm =
                    [this](LConfirmSpec spec) {
                        // The message is kept before the answer is given, so a question is
                        // recorded whether it is accepted or not.
                        questions.push_back(spec.message);
                        return answered(confirmAnswer);
                    }},
            window.get());
        layout->addWidget(screen);
        window->show();
        settle();
        return screen;
    }

    // Runs the first frame's work and drops the screen's replaced widgets.
    static void settle()
    {
        QApplication::processEvents();
        // processEvents() leaves deferred deletions undelivered, so they are sent here. Otherwise
        // a card already replaced could still be found under the same object name as its
        // successor.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename T = QWidget> T *find(const QString &key) const { return window->findChild<T *>(key); }

    // False both for a hidden widget and for one that doesn't exist. A test that needs to know the
    // widget was not built at all compares find() with nullptr instead.
    bool shown(const QString &key) const
    {
        const QWidget *widget = find(key);
        return widget != nullptr && widget->isVisibleTo(window.get());
    }

    // A missing button fails the test, but ASSERT_NE returns from this method alone: the test's
    // next lines still run.
    void tap(const QString &key)
    {
        auto *button = find<QAbstractButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // findChildren() leaves out the root itself, so a root that is a label is read first. The
    // texts are joined by "|", and a missing widget gives an empty string.
    QString textOf(const QString &key) const
    {
        QStringList texts;
        if (const QWidget *root = find(key)) {
            if (const auto *own = qobject_cast<const LTextLabel *>(root)) {
                texts.push_back(own->text());
            }
            for (const LTextLabel *label : root->findChildren<LTextLabel *>()) {
                texts.push_back(label->text());
            }
        }
        return texts.join(QLatin1Char('|'));
    }

    void addBread()
    {
        ProductDraft bread;
        bread.id = QStringLiteral("p-pan");
        bread.code = QStringLiteral("7502");
        bread.description = QStringLiteral("Pan blanco");
        bread.price = 3000;
        addProduct(bread);
    }

    qint64 count(const std::string &sql) { return scalar(reg->database().connection(), sql); }

    std::vector<SiInsight> insights;
    std::unique_ptr<QWidget> window;
    // Owned by `window`; valid until the next open().
    IntelligenceScreen *screen = nullptr;
    // Grows across openings within a test, so a test that opens repeatedly clears it or looks at
    // the last entry.
    std::vector<std::pair<QString, LTone>> toasts;
    std::vector<QString> questions;
    bool confirmAnswer = true;
};

} // namespace

TEST_F(IntelligenceScreenTest, theAutomaticApprovalOnOpeningSaysHowManyWentThroughForOwnersOnly)
{
    reg->intelligence().saveAccess(Json{{"policy", {{"levels", {{"promotion", "auto"}}}}}});
    addBread();
    struct Row
    {
        const char *name;
        std::vector<SiInsight> sure;
        SiRights rights;
        std::vector<QString> expected;
    };
    const std::vector<Row> rows{
        {"nothing to approve", {}, SiRights::decide, {}},
        {"one",
         {markdownOf("p-leche", 20, 0.95)},
         SiRights::decide,
         {QStringLiteral("1 sugerencia se aprobó sola (autoaprobación).")}},
        {"a viewer lets nothing through", {markdownOf("p-pan", 20, 0.95)}, SiRights::view, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture is shared by the rows, so the toasts of the row before have to go first.
        toasts.clear();
        insights = row.sure;
        // The register keeps its pending list for 300 s: each row starts on a list gathered afresh.
        clock.advanceSeconds(301);
        open(1280, row.rights);
        std::vector<QString> said;
        for (const auto &[message, tone] : toasts) {
            EXPECT_EQ(tone, LTone::green);
            said.push_back(message);
        }
        EXPECT_EQ(said, row.expected);
    }
    // Counted over all three openings: 0 + 1 + 0. A viewer's opening that approved the bread would
    // make it 2.
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger WHERE auto = 1"), 1);
}

TEST_F(IntelligenceScreenTest, twoSuggestionsApprovedOnOpeningUseThePlural)
{
    reg->intelligence().saveAccess(Json{{"policy", {{"levels", {{"promotion", "auto"}}}}}});
    addBread();
    insights = {markdownOf("p-leche", 20, 0.95), markdownOf("p-pan", 20, 0.95)};
    open(1280);
    // One toast for the whole batch, not one for each suggestion.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().first, QStringLiteral("2 sugerencias se aprobaron solas (autoaprobación)."));
}

// An owner without a token and a viewer both get a switch that does nothing, but only the viewer
// is told that an administrator has to change it.
TEST_F(IntelligenceScreenTest, theSwitchIsForOwnersOnAServerOnly)
{
    const SiAutonomySwitch server = [](bool) { return answered(true); };
    struct Row
    {
        const char *name;
        SiRights rights;
        bool token;
        bool enabled;
        bool onlyAdministrators;
    };
    for (const Row &row : {Row{"owner with a token", SiRights::decide, true, true, false},
                           Row{"owner without a token", SiRights::decide, false, false, false},
                           Row{"viewer with a token", SiRights::view, true, false, true}}) {
        SCOPED_TRACE(row.name);
        open(1280, row.rights, row.token ? server : SiAutonomySwitch{});
        auto *toggle = find<SSwitch>(QStringLiteral("si-autonomo"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->hasAction(), row.enabled);
        EXPECT_EQ(textOf(QStringLiteral("si-autoaprobacion"))
                      .contains(QStringLiteral("Sólo un administrador lo cambia.")),
                  row.onlyAdministrators);
    }
}

TEST_F(IntelligenceScreenTest, turningAutonomyOnAsksWithThePolicysLimitsAndFollowsTheServer)
{
    reg->intelligence().saveAccess(
        Json{{"policy", {{"limits", {{"maxMarkdownPct", 35}, {"minCertainty", 85}}}}}});
    bool accept = false;
    open(1280, SiRights::decide, [this, &accept](bool on) {
        // Plays the server: when it accepts, the new policy is saved before the answer returns, so
        // the screen finds it there. A refusal saves nothing, and the switch has to stay off.
        if (accept) {
            reg->intelligence().saveAccess(
                Json{{"policy",
                      {{"levels", {{"promotion", on ? "auto" : "draft"}}},
                       {"limits", {{"maxMarkdownPct", 35}, {"minCertainty", 85}}}}}});
        }
        return answered(accept);
    });
    tap(QStringLiteral("si-autonomo"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions.front().contains(
        QStringLiteral("hasta 35 % y creará los pedidos, cuando su certeza sea de 85 %")));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.back(),
              std::make_pair(QStringLiteral("No se pudo cambiar. Revisa la conexión a internet e intenta de "
                                            "nuevo."),
                             LTone::red));
    EXPECT_FALSE(find<SSwitch>(QStringLiteral("si-autonomo"))->value());

    accept = true;
    tap(QStringLiteral("si-autonomo"));
    EXPECT_EQ(toasts.back(), std::make_pair(QStringLiteral("Manejo autónomo encendido."), LTone::green));
    EXPECT_TRUE(find<SSwitch>(QStringLiteral("si-autonomo"))->value());
    EXPECT_TRUE(textOf(QStringLiteral("si-autonomo-texto"))
                    .startsWith(QStringLiteral("Aplica solo rebajas de hasta 35 %")));

    // The two questions counted below come from the two attempts to turn it on, the refused one
    // and the accepted one.
    tap(QStringLiteral("si-autonomo"));
    EXPECT_EQ(questions.size(), 2u) << "turning off asks nothing";
    EXPECT_EQ(toasts.back(), std::make_pair(QStringLiteral("Manejo autónomo apagado."), LTone::green));
}

TEST_F(IntelligenceScreenTest, theSwitchAsksTheServerWithTheRegistersToken)
{
    FakeSyncServer server;
    server.addToken("token-caja", "r1");
    const SiAutonomySwitch toServer = siAutonomySwitch(*reg, server.base(), QStringLiteral("token-caja"));
    bool answeredYet = false;
    open(1280, SiRights::decide,
         [toServer, &answeredYet](bool on) { return askingAndNoting(toServer, on, &answeredYet); });
    ASSERT_TRUE(find<SSwitch>(QStringLiteral("si-autonomo"))->hasAction());

    tap(QStringLiteral("si-autonomo"));
    while (!answeredYet) {
        // The request crosses a real connection, so the event loop has to be turned here until the
        // answer arrives; WaitForMoreEvents sleeps between events instead of spinning.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    settle();

    EXPECT_EQ(server.intelligenceBodies("/sync/intelligence/autonomy"),
              (std::vector<Json>{Json{{"on", true}}}));
    EXPECT_EQ(server.lastHeaders(FakeSyncServer::Stage::any).at("authorization"), "Bearer token-caja");
    EXPECT_TRUE(find<SSwitch>(QStringLiteral("si-autonomo"))->value());
    EXPECT_EQ(toasts.back(), std::make_pair(QStringLiteral("Manejo autónomo encendido."), LTone::green));
}

TEST_F(IntelligenceScreenTest, thePanelLeavesAt900AndTheCertaintyCardAt500)
{
    insights = {belowCostOf("p-leche", 2800), markdownOf("p-leche", 30)};
    struct Row
    {
        int width;
        bool panel;
        bool certainty;
    };
    // Each limit is tested on both sides: 901 keeps the panel and 900 drops it, 501 keeps the
    // certainty card and 500 drops it.
    for (const Row &row : {Row{1280, true, true}, Row{901, true, true}, Row{900, false, true},
                           Row{800, false, true}, Row{501, false, true}, Row{500, false, false}}) {
        SCOPED_TRACE(row.width);
        open(row.width);
        EXPECT_EQ(shown(QStringLiteral("si-autoaprobacion")), row.panel);
        EXPECT_TRUE(shown(QStringLiteral("si-recuperado")));
        EXPECT_TRUE(shown(QStringLiteral("si-te-hizo-caso")));
        EXPECT_EQ(shown(QStringLiteral("si-certeza")), row.certainty);
        EXPECT_TRUE(shown(QStringLiteral("aplicar-p-leche")));
        // One sheet for each layout: with everything, without the panel, and without the certainty
        // card as well.
        if (row.width == 1280 || row.width == 800 || row.width == 500) {
            saveSheet(*window, QStringLiteral("intelligence-%1").arg(row.width));
        }
    }
}

TEST_F(IntelligenceScreenTest, customerFindingsListUnderCollectForOwnersAndNeverForACashier)
{
    insights = {creditOf("cliente:c1"), belowCostOf("p-leche", 2800)};
    open(1280);
    EXPECT_TRUE(shown(QStringLiteral("insight-creditRisk-cliente:c1")));
    tap(QStringLiteral("si-mostrar-cobrar"));
    EXPECT_TRUE(shown(QStringLiteral("insight-creditRisk-cliente:c1")));
    EXPECT_FALSE(shown(QStringLiteral("insight-belowCost-p-leche")));
    // Neither finding belongs under this filter, so the empty notice takes the list's place.
    tap(QStringLiteral("si-mostrar-pedir"));
    EXPECT_FALSE(shown(QStringLiteral("insight-creditRisk-cliente:c1")));
    EXPECT_TRUE(shown(QStringLiteral("si-vacio")));

    open(1280, SiRights::view);
    // Not merely hidden: the card must not exist for a viewer, and the pending count drops to the
    // one remaining finding.
    EXPECT_EQ(find(QStringLiteral("insight-creditRisk-cliente:c1")), nullptr);
    EXPECT_TRUE(shown(QStringLiteral("insight-belowCost-p-leche")));
    EXPECT_EQ(screen->pendingCount(), 1);
}

TEST_F(IntelligenceScreenTest, aCashierSeesTheCardButCannotApproveDismissOrStep)
{
    insights = {markdownOf("p-leche", 30)};
    open(1280, SiRights::view);
    for (const char *key : {"aplicar-p-leche", "descartar-p-leche"}) {
        SCOPED_TRACE(key);
        auto *button = find<SBtn>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->hasAction());
        // The button is there but has no action; it is clicked anyway to show that nothing gets
        // recorded.
        tap(QString::fromLatin1(key));
    }
    tap(QStringLiteral("mas-p-leche"));
    // The step leaves no edit behind for the pending suggestion, so its percentage stays as
    // suggested.
    EXPECT_FALSE(
        screen->logic().edit(screen->actions().pendingCached(QDateTime::currentDateTime())->front()));
    EXPECT_EQ(count("SELECT count(*) FROM si_decisions"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision'"), 0);
}

TEST_F(IntelligenceScreenTest, aSteppedMarkdownIsApprovedAtItsNewPriceAndUndoneFromItsRow)
{
    insights = {markdownOf("p-leche", 30)};
    open(1280);
    // Two steps take 30 % to 40 %, five points each, so the promotion below is expected at 2500 ×
    // 0.60 = 1500 and not at the suggested 1750.
    tap(QStringLiteral("mas-p-leche"));
    tap(QStringLiteral("mas-p-leche"));
    EXPECT_TRUE(window->findChild<SStepper *>() != nullptr);
    tap(QStringLiteral("aplicar-p-leche"));
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().second, LTone::green) << toasts.back().first.toStdString();
    const std::vector<Promotion> promotions = reg->promotions().all(QStringLiteral("p-leche"));
    ASSERT_EQ(promotions.size(), 1u);
    EXPECT_EQ(promotions.front().price, 1500) << "25.00 at 40 % off";
    EXPECT_EQ(find(QStringLiteral("insight-expiry-p-leche")), nullptr);
    ASSERT_TRUE(shown(QStringLiteral("deshacer-p-leche")));

    tap(QStringLiteral("deshacer-p-leche"));
    EXPECT_TRUE(shown(QStringLiteral("insight-expiry-p-leche"))) << "pending again";
    // Only active promotions are counted: undoing has to end the promotion, whether or not its row
    // is kept.
    EXPECT_EQ(reg->promotions().activeFor(QStringLiteral("p-leche")).size(), 0u);
}

TEST_F(IntelligenceScreenTest, aBelowCostPriceIsAppliedAndItsUndoPutsTheOldPriceBack)
{
    insights = {belowCostOf("p-leche", 2800)};
    open(1280);
    EXPECT_TRUE(textOf(QStringLiteral("insight-belowCost-p-leche"))
                    .contains(QStringLiteral("Pierdes dinero con la leche")));
    tap(QStringLiteral("aplicar-p-leche"));
    EXPECT_EQ(reg->catalog().findById(QStringLiteral("p-leche"))->price, 2800);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision'"), 1);
    // Where the row offers an undo, it has to bring back 2500; where it doesn't, the finished
    // suggestion still has to be listed under its key.
    if (shown(QStringLiteral("deshacer-p-leche"))) {
        tap(QStringLiteral("deshacer-p-leche"));
        EXPECT_EQ(reg->catalog().findById(QStringLiteral("p-leche"))->price, 2500);
    } else {
        EXPECT_NE(find(QStringLiteral("hecho-") + screen->logic().done().front().suggestion.key), nullptr);
    }
}

TEST_F(IntelligenceScreenTest, aFailingApprovalClearsBusyAndSaysWhatFailed)
{
    insights = {markdownOf("p-leche", 30)};
    open(1280);
    // Dropped after opening, so the screen loads normally and it is the approval that fails.
    reg->database().connection().exec("DROP TABLE promotions");
    tap(QStringLiteral("aplicar-p-leche"));
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().second, LTone::red);
    EXPECT_FALSE(screen->logic().busy());
    EXPECT_TRUE(find<SBtn>(QStringLiteral("aplicar-p-leche"))->hasAction()) << "the card can be tried again";
    // A failed approval must not leave a decision event behind.
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision'"), 0);
}

TEST_F(IntelligenceScreenTest, aSteppedMarkdownOfAProductGoneFromTheCatalogueIsRefused)
{
    // This product is never added to the catalogue, yet the source still suggests it, so the card
    // can be stepped and only the approval is refused.
    insights = {markdownOf("p-borrado", 30)};
    open(1280);
    tap(QStringLiteral("mas-p-borrado"));
    tap(QStringLiteral("aplicar-p-borrado"));
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().second, LTone::red);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision'"), 0);
}
