/*
 * Checks the bulk change of products in two layers: the logic alone, fed by small selector
 * lambdas, and the screen, driven by clicks and keys through a fixture. In the screen tests a
 * shelf of made-up products goes in through open(), a preview turns it into a plan, and a
 * confirmed plan becomes a job whose steps write to a vector instead of a catalogue. The job
 * advances when a test runs the queued turns, so progress, failure and closing in mid-save happen
 * at known points. The order is open, preview, apply, confirm, then run the turns. Prices are
 * whole cents, so 1000 raised by 8 percent is 1080.
 */
#include "app/ui/settings/settings_fixture.h"
#include "data/steps/step_runner.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "ui/catalog_tools/bulk_update_logic.h"
#include "ui/catalog_tools/bulk_update_screen.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <deque>
#include <gtest/gtest.h>

namespace {

// The number fixes the id, the code and the description, so a test can tell which product was
// saved: number 1 is "p1" with code 7500001 and "Producto 1".
Product bulkShelfProduct(int number, qint64 price)
{
    Product product;
    product.id = QStringLiteral("p%1").arg(number);
    product.code = QString::number(7500000 + number);
    product.description = QStringLiteral("Producto %1").arg(number);
    product.price = price;
    return product;
}

// `changing` priced products, then `skipped` without a price.
std::vector<Product> bulkShelf(int changing, int skipped)
{
    // Order matters to the tests: bulkShelf(2, 1) gives p0 and p1 at 1000 and then p2 at 0, so
    // places in the plan of changes match the ids of the priced products.
    std::vector<Product> products;
    for (int index = 0; index < changing + skipped; ++index) {
        products.push_back(bulkShelfProduct(index, index < changing ? 1000 : 0));
    }
    return products;
}

// One typed value and what must come of it: either a change and an empty error, or no change and
// an error text. The texts are held as UTF-8 and must be turned into QString with fromUtf8, since
// the messages carry accents.
struct ValueCase
{
    BulkKind kind;
    const char *typed;
    // The change read, as a text to compare; empty when the form refuses it.
    const char *read;
    const char *error;
};

// Flattens the variant to one line of text, so a mismatch shows both the kind chosen and its
// value. The last branch takes whatever the earlier ones did not, so a new alternative without a
// department member stops the build here until it gets its own branch.
QString describeChange(const BulkChange &change)
{
    return std::visit(
        [](const auto &kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, SetPrice>) {
                return QStringLiteral("price %1").arg(kind.price);
            } else if constexpr (std::is_same_v<Kind, ChangePriceByPercent>) {
                return QStringLiteral("percent %1").arg(kind.percent);
            } else if constexpr (std::is_same_v<Kind, SetMargin>) {
                return QStringLiteral("margin %1").arg(kind.marginPercent);
            } else if constexpr (std::is_same_v<Kind, SetTax>) {
                return QStringLiteral("tax ") + kind.rate.code;
            } else {
                // A move to no department holds an empty optional; the marker keeps it visible in
                // the comparison instead of leaving a blank.
                return QStringLiteral("department ") + kind.department.value_or(QStringLiteral("<none>"));
            }
        },
        change);
}

// The expected messages repeat the wording the user sees, so a change of wording in the logic has
// to be made here too. This one is also compared in the screen test for Enter and F12.
const char *const percentError = "Escribe cuánto sube (8) o baja (-5) en porcentaje.";
const char *const marginError = "Escribe la ganancia sobre el costo, de 0 a 1000.";
const char *const priceError = "Escribe el precio nuevo.";

TEST(BulkUpdateLogic, readsTypedValuesAsTheMoneyFieldsDo)
{
    const CurrencyCatalog currencies;
    // The comma is read by its place: "8,5" is 8.5 and "12,50" is 1250 cents, but "1,000" is one
    // thousand and "$1,234.50" is 123450 cents. The rows sit on both sides of each limit: a
    // percent must be above -100, not zero and at most 1000; a margin is a whole number from 0 to
    // 1000, so 12.5 is refused; a price must be above zero.
    const std::vector<ValueCase> cases{
        {BulkKind::pricePercent, "8,5", "percent 8.5", ""},
        {BulkKind::pricePercent, "8 %", "percent 8", ""},
        {BulkKind::pricePercent, "-99.9", "percent -99.9", ""},
        {BulkKind::pricePercent, "1000", "percent 1000", ""},
        {BulkKind::pricePercent, "1,000", "percent 1000", ""},
        {BulkKind::pricePercent, "0", "", percentError},
        {BulkKind::pricePercent, "-100", "", percentError},
        {BulkKind::pricePercent, "1001", "", percentError},
        {BulkKind::pricePercent, "ocho", "", percentError},
        {BulkKind::pricePercent, "8,5,0", "", percentError},
        {BulkKind::price, "12,50", "price 1250", ""},
        {BulkKind::price, "$1,234.50", "price 123450", ""},
        {BulkKind::price, "25", "price 2500", ""},
        {BulkKind::price, "0", "", priceError},
        {BulkKind::price, "", "", priceError},
        {BulkKind::price, "-5", "", priceError},
        // The catalogue import's reading of money: centavos are cents, the shop's own currency is
        // decoration, and another currency is refused with its reason.
        {BulkKind::price, "50 centavos", "price 50", ""},
        {BulkKind::price, "MXN$ 10", "price 1000", ""},
        {BulkKind::price, "10 dll", "", "Precio en otra moneda (dll): captúralo en pesos."},
        {BulkKind::price, "US 10", "", "Precio en otra moneda (US): captúralo en pesos."},
        {BulkKind::margin, "0", "margin 0", ""},
        {BulkKind::margin, "35%", "margin 35", ""},
        {BulkKind::margin, "12.5", "", marginError},
        {BulkKind::margin, "1001", "", marginError},
        {BulkKind::margin, "-1", "", marginError},
    };
    for (const ValueCase &row : cases) {
        // Each row gets its own logic, so no error or value carries over from the row before. The
        // selector finds no products, which shows that reading the value does not depend on a
        // selection.
        BulkUpdateLogic logic([](const BulkFilter &) { return std::vector<Product>{}; }, currencies);
        logic.setKind(row.kind);
        logic.setValueText(QString::fromUtf8(row.typed));
        const std::optional<BulkChange> change = logic.change();
        SCOPED_TRACE(row.typed);
        // Both sides are checked in each row: a change that is read must leave no error, and a
        // refused one must give no change as well as the right message.
        EXPECT_EQ(change ? describeChange(*change) : QString(), QString::fromUtf8(row.read));
        EXPECT_EQ(logic.error(), QString::fromUtf8(row.error));
    }
}

TEST(BulkUpdateLogic, aDepartmentMoveNeedsATargetAndNoDepartmentIsOne)
{
    const CurrencyCatalog currencies;
    BulkUpdateLogic logic([](const BulkFilter &) { return std::vector<Product>{}; }, currencies);
    logic.setKind(BulkKind::department);
    EXPECT_FALSE(logic.change());
    EXPECT_EQ(logic.error(), QStringLiteral("Escoge el departamento de destino."));
    // An empty name is a choice, "no department", and differs from never having chosen, which was
    // refused just above.
    logic.setTargetDepartment(QString());
    ASSERT_TRUE(logic.change());
    EXPECT_EQ(describeChange(*logic.change()), QStringLiteral("department <none>"));
    // Switching the kind on the same logic must leave the department behind: the change read next
    // is the tax one alone.
    logic.setKind(BulkKind::tax);
    logic.setTaxCode(QStringLiteral("exempt"));
    EXPECT_EQ(describeChange(*logic.change()), QStringLiteral("tax exempt"));
}

TEST(BulkUpdateLogic, countsTheSelectionOncePerFilter)
{
    const CurrencyCatalog currencies;
    // Counts how often the selector is asked, which the logic's own answers would not reveal. A
    // selection read again for each keystroke would give the same subtitles and fail only on this
    // count.
    int reads = 0;
    BulkUpdateLogic logic(
        [&reads](const BulkFilter &filter) {
            ++reads;
            // The two filters give different sizes, 2 and 3, so a stale count after the filter
            // changes shows up in the subtitle.
            return filter.filter == CatalogFilter::priced ? bulkShelf(2, 0) : bulkShelf(2, 1);
        },
        currencies);
    EXPECT_EQ(logic.subtitle(), QStringLiteral("3 productos en el filtro"));
    // Neither setter touches which products are selected, so the count taken by the first
    // subtitle() must be reused.
    logic.setValueText(QStringLiteral("8"));
    logic.setKind(BulkKind::margin);
    EXPECT_EQ(logic.subtitle(), QStringLiteral("3 productos en el filtro"));
    EXPECT_EQ(reads, 1) << "the value and the kind are not the filter";
    logic.setSearchText(QStringLiteral("  "));
    EXPECT_EQ(logic.selectedCount(), 3);
    EXPECT_EQ(reads, 1) << "blanks around the text select the same";
    // This does change the selection, so the next subtitle() must ask the selector again and bring
    // the reads to 2.
    logic.setProductFilter(CatalogFilter::priced);
    EXPECT_EQ(logic.subtitle(), QStringLiteral("2 productos en el filtro"));
    EXPECT_EQ(reads, 2);
}

// The screen over products held in memory; saving records what it is given, in steps of a runner
// whose turns the test runs by hand.
class BulkUpdateScreenTest : public ::testing::Test
{
protected:
    BulkUpdateScreenTest()
    {
        StepPacing pacing;
        // One product per turn, so a test can stop after any single save and sees progress for
        // each product.
        pacing.batchItems = 1;
        // Queues the turn instead of leaving it to an event loop. Nothing is saved by the
        // confirming click itself; the steps wait until a test calls what is in the queue.
        pacing.nextTurn = [this](std::function<void()> next) { turns.push_back(std::move(next)); };
        steps = std::make_unique<StepRunner>(pacing);
    }

    // May be called several times in one test. It replaces the window, the screen and the
    // products, but the records and switches stay as they were: saved, progressShown, applies,
    // failAt and goneAt must be cleared by the test when a second round needs them fresh.
    BulkUpdateScreen *open(std::vector<Product> shelved, QSize size = {1280, 800}, bool server = true)
    {
        products = std::move(shelved);
        window = std::make_unique<TestWindow>(size);
        BulkUpdateInputs inputs;
        // The filter is ignored: whatever the form asks for, the whole shelf comes back. Filter
        // tests belong with the logic, and text typed in the search here does not shrink the plan.
        inputs.selector = [this](const BulkFilter &) { return products; };
        inputs.apply = [this](std::vector<BulkPlanItem> plan) {
            ++applies;
            // Products that stay as they are leave the plan before it is counted. With
            // bulkShelf(3, 1) the total is 3, not 4, and the step indexes run over the three
            // changing products.
            std::erase_if(plan, [](const BulkPlanItem &item) { return !item.changes(); });
            StepWork work;
            work.total = static_cast<int>(plan.size());
            // The step runs in later turns, after this function has returned, so it keeps its own
            // copy of the plan. Beyond that it holds the fixture and not the screen, which lets a
            // job finish after the window is gone.
            work.step = [this, plan](int index) {
                // The index is a place in this job's plan, not on the shelf. A second job over the
                // remaining products counts from 0 again, so a switch left set would hit a
                // different product.
                if (failAt && index == *failAt) {
                    throw StateError(QStringLiteral("sin espacio en disco"));
                }
                // Unlike the error above, this does not end the job: the product is left out of
                // saved and the next step follows.
                if (goneAt && index == *goneAt) {
                    throw StepPassedOver();
                }
                saved.push_back(plan[static_cast<std::size_t>(index)].after);
            };
            // Kept so that confirmAndSave can listen to the same job the screen was given.
            job = steps->start(std::move(work));
            return job;
        };
        inputs.departmentNames = {QStringLiteral("Bebidas")};
        inputs.onClose = [] {};
        inputs.withServer = server;
        screen = new BulkUpdateScreen(std::move(inputs), currencies);
        window->show(screen);
        return screen;
    }

    // Runs the runner's turns until no job is left.
    void runSteps()
    {
        while (!turns.empty()) {
            // The turn is taken out of the queue before it runs, because running it may queue the
            // next one; the loop then ends when a turn adds nothing more.
            std::function<void()> next = std::move(turns.front());
            turns.pop_front();
            next();
        }
    }

    // Listens to the job once the screen follows it: Qt calls listeners in the order they were
    // connected, so the text read is the one the screen just wrote.
    void confirmAndSave()
    {
        // This click calls apply, which sets the job used on the next line. Connecting here still
        // catches the first progress, since no step runs before runSteps().
        click(child<QWidget>(root(), QStringLiteral("bulk-confirm-yes")));
        QObject::connect(job, &StepJob::progressed,
                         [this] { progressShown.push_back(textOf(QStringLiteral("bulk-saving"))); });
        runSteps();
    }

    QWidget &root() { return window->window; }

    // Adds to what the field already holds rather than replacing it. With an empty text it only
    // moves the focus to the field and lets pending events run. The field is looked up by name at
    // each call because the form may have been redrawn since the last one.
    void type(const QString &key, const QString &text)
    {
        auto *input = child<QLineEdit>(root(), key);
        ASSERT_NE(input, nullptr) << key.toStdString();
        input->setFocus();
        QTest::keyClicks(input, text);
        QCoreApplication::processEvents();
    }

    // Gives an empty text when the window is closed or the label is absent, so a listener may call
    // it at any time; to prove that a label is missing, look for the widget itself.
    QString textOf(const QString &key)
    {
        if (!window) {
            return {};
        }
        auto *label = child<LTextLabel>(root(), key);
        return label ? label->text() : QString();
    }

    // Picks no kind, so it relies on the form opening on the percent change.
    void previewAPercent(const QString &percent)
    {
        type(QStringLiteral("bulk-value"), percent);
        click(child<QWidget>(root(), QStringLiteral("bulk-preview")));
    }

    // Declared ahead of the window: members are destroyed in reverse order, so the catalogue
    // handed to the screen is still there while the window goes away.
    CurrencyCatalog currencies;
    std::vector<Product> products;
    std::unique_ptr<TestWindow> window;
    // Set by open() and not owned here; use it only while the window it was shown in is still up.
    BulkUpdateScreen *screen = nullptr;
    std::vector<Product> saved;
    std::vector<QString> progressShown;
    // Place in the plan, counted after unchanged products are dropped, at which the step throws;
    // the products before it stay saved.
    std::optional<int> failAt;
    // The product at this place of the plan left the catalogue after the preview.
    std::optional<int> goneAt;
    int applies = 0;
    // Turns null by itself if the job is deleted.
    QPointer<StepJob> job;
    std::deque<std::function<void()>> turns;
    std::unique_ptr<StepRunner> steps;
};

TEST_F(BulkUpdateScreenTest, aLongPlanShowsPartOfItAndCountsAll)
{
    open(bulkShelf(500, 150));
    EXPECT_EQ(textOf(QStringLiteral("catalog-tool-subtitle")), QStringLiteral("650 productos en el filtro"));
    previewAPercent(QStringLiteral("8"));
    EXPECT_EQ(textOf(QStringLiteral("bulk-header")), QStringLiteral("500 cambian · 150 se saltan"));
    // Of the 650 products 400 get a row: the checks below place the last changing one shown at
    // index 299 and the first skipped one at 300, so 300 changing rows are followed by 100
    // skipped. The header and the button must still speak of all 500.
    EXPECT_EQ(root().findChildren<QWidget *>(QStringLiteral("bulk-row")).size(), 400);
    auto *apply = child<LPrimaryButton>(root(), QStringLiteral("bulk-apply"));
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->spec().label, QStringLiteral("Aplicar a 500 productos"));
    const std::vector<BulkRowText> rows = screen->logic().shownRows();
    EXPECT_EQ(rows[299].after, QStringLiteral("$10.80 MXN"));
    EXPECT_EQ(rows[300].skipReason, QStringLiteral("no tiene precio"));
    window->sheet(QStringLiteral("bulk-plan-1280"));
}

TEST_F(BulkUpdateScreenTest, aChangeToTheFormDropsThePlan)
{
    open(bulkShelf(2, 0));
    previewAPercent(QStringLiteral("8"));
    ASSERT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr);
    type(QStringLiteral("bulk-text"), QStringLiteral("a"));
    EXPECT_EQ(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr);
    EXPECT_NE(child<QWidget>(root(), QStringLiteral("bulk-hint")), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(root(), QStringLiteral("bulk-text")))
        << "typing keeps its field";

    // The x makes the value unreadable, so the preview gives an error instead of a plan. Choosing
    // another kind must then clear both the error and the typed text, which belonged to the
    // percent.
    type(QStringLiteral("bulk-value"), QStringLiteral("x"));
    click(child<QWidget>(root(), QStringLiteral("bulk-preview")));
    ASSERT_NE(child<LNote>(root(), QStringLiteral("bulk-error")), nullptr);
    click(child<QWidget>(root(), QStringLiteral("bulk-kind-price")));
    EXPECT_EQ(child<LNote>(root(), QStringLiteral("bulk-error")), nullptr);
    EXPECT_EQ(child<QLineEdit>(root(), QStringLiteral("bulk-value"))->text(), QString());
}

TEST_F(BulkUpdateScreenTest, applyAsksOnceSavesWithProgressAndSaysHowMany)
{
    open(bulkShelf(1, 1));
    previewAPercent(QStringLiteral("8"));
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    // Pressed again while the question is already open; a second question would show as a count of
    // 2 below.
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    EXPECT_EQ(root().findChildren<QWidget *>(QStringLiteral("bulk-confirm")).size(), 1)
        << "a second press asks nothing more";
    click(child<QWidget>(root(), QStringLiteral("bulk-confirm-cancel")));
    EXPECT_EQ(applies, 0);
    EXPECT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr) << "cancelling keeps the plan";

    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    EXPECT_EQ(applies, 1);
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0].price, 1080);
    EXPECT_EQ(progressShown, (std::vector<QString>{QStringLiteral("Guardando 1 de 1…")}));
    EXPECT_EQ(textOf(QStringLiteral("bulk-result")), QStringLiteral("Listo: 1 producto cambiado."));
    EXPECT_EQ(child<QProgressBar>(root(), QStringLiteral("bulk-progress")), nullptr);
}

// The question before saving says where the change goes: up to the panel where there is a server;
// a register without one keeps it here, and nothing is said of a panel or a signal.
TEST_F(BulkUpdateScreenTest, theQuestionBeforeSavingSpeaksOfThePanelOnlyWhereThereIsAServer)
{
    struct Row
    {
        const char *name;
        bool server;
        const char *question;
    };
    const Row rows[] = {
        {"with a server", true,
         "Se guarda de inmediato y sube al panel cuando haya señal. Para deshacerlo habría que hacer el "
         "cambio contrario."},
        {"without a server", false,
         "Se guarda de inmediato en esta caja. Para deshacerlo habría que hacer el cambio contrario."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        open(bulkShelf(1, 0), {800, 600}, row.server);
        previewAPercent(QStringLiteral("8"));
        click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
        auto *question = child<QWidget>(root(), QStringLiteral("bulk-confirm"));
        ASSERT_NE(question, nullptr);
        QStringList texts;
        // Whole label texts are compared, so the wording for a register without a server cannot
        // pass with a mention of the panel added to it.
        for (const LTextLabel *label : question->findChildren<LTextLabel *>()) {
            texts.append(label->text());
        }
        EXPECT_TRUE(texts.contains(QString::fromUtf8(row.question)))
            << texts.join(QStringLiteral(" | ")).toStdString();
        window->sheet(QStringLiteral("bulk-pregunta-%1").arg(row.server ? "servidor" : "sin-servidor"));
        click(child<QWidget>(root(), QStringLiteral("bulk-confirm-cancel")));
        EXPECT_EQ(applies, 0);
    }
}

TEST_F(BulkUpdateScreenTest, aFailedSaveEndsSavingAndLeavesTheRestPlanned)
{
    open(bulkShelf(3, 0), {500, 800});
    // Of p0, p1 and p2 the second fails: p0 is saved, giving "1 de 3", and p1 and p2 stay planned,
    // giving "2 cambian".
    failAt = 1;
    previewAPercent(QStringLiteral("8"));
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    EXPECT_EQ(child<QProgressBar>(root(), QStringLiteral("bulk-progress")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("bulk-header")), QStringLiteral("2 cambian"));
    EXPECT_FALSE(screen->logic().isSaving());
    EXPECT_EQ(screen->logic().error(),
              QStringLiteral("Se guardaron 1 de 3. No se pudo seguir: sin espacio en disco"));

    // The new plan is p1 and p2, so a failure left at place 1 would now stop p2. The second run
    // saves two more, which makes three in saved while its own message counts only 2.
    failAt.reset();
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[1].id, QStringLiteral("p1")) << "the rest, not the saved one again";
    EXPECT_EQ(textOf(QStringLiteral("bulk-result")), QStringLiteral("Listo: 2 productos cambiados."));
}

TEST_F(BulkUpdateScreenTest, aProductGoneSinceThePreviewIsSaidAndNotCountedAsChanged)
{
    open(bulkShelf(3, 0));
    // p1 is passed over while p0 and p2 are saved, so the result must report 2 changed and name
    // the missing one apart.
    goneAt = 1;
    previewAPercent(QStringLiteral("8"));
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    EXPECT_EQ(saved.size(), 2U);
    EXPECT_EQ(textOf(QStringLiteral("bulk-result")),
              QStringLiteral("Listo: 2 productos cambiados. 1 ya no está en el catálogo y se saltó."));
    window->sheet(QStringLiteral("bulk-passed-over"));

    // Gone before a failing save: what is left planned starts at the failing product.
    saved.clear();
    open(bulkShelf(3, 0));
    // p0 is passed over and p1 fails, so nothing is saved, yet p0 must not return to the plan: p1
    // and p2 are left. Both switches are reset before the retry, since place 0 would then mean p1.
    goneAt = 0;
    failAt = 1;
    previewAPercent(QStringLiteral("8"));
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    EXPECT_EQ(textOf(QStringLiteral("bulk-header")), QStringLiteral("2 cambian"));
    failAt.reset();
    goneAt.reset();
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    confirmAndSave();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].id, QStringLiteral("p1"));
    EXPECT_EQ(textOf(QStringLiteral("bulk-result")), QStringLiteral("Listo: 2 productos cambiados."));
}

TEST_F(BulkUpdateScreenTest, drawsAtEveryWidth)
{
    for (const int width : {1280, 800, 500}) {
        open(bulkShelf(3, 1), {width, 800});
        window->sheet(QStringLiteral("bulk-form-%1").arg(width));
        previewAPercent(QStringLiteral("8"));
        EXPECT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr) << width;
        // Below 600 pixels the preview takes the place of the form and needs a way back; at 800
        // and 1280 the two stand side by side and the button must be absent.
        EXPECT_EQ(child<QWidget>(root(), QStringLiteral("bulk-back-to-form")) != nullptr, width < 600)
            << width;
        window->sheet(QStringLiteral("bulk-preview-%1").arg(width));
    }
}

TEST_F(BulkUpdateScreenTest, savingGoesOnWhenTheScreenCloses)
{
    open(bulkShelf(3, 1));
    previewAPercent(QStringLiteral("8"));
    click(child<QWidget>(root(), QStringLiteral("bulk-apply")));
    click(child<QWidget>(root(), QStringLiteral("bulk-confirm-yes")));
    ASSERT_FALSE(turns.empty());
    // Runs exactly one turn, hence one save. It may queue its successor while still at the front:
    // adding to the end of a std::deque leaves references to its elements valid, so it is popped
    // afterwards.
    turns.front()();
    turns.pop_front();
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(textOf(QStringLiteral("bulk-saving")), QStringLiteral("Guardando 1 de 3…"));

    // Closes the screen with p0 saved and two products to go; the runner and the queue belong to
    // the fixture, so the job has to outlive its listener.
    window.reset();
    ASSERT_TRUE(steps->isBusy());
    runSteps();
    EXPECT_FALSE(steps->isBusy());
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[2].id, QStringLiteral("p2"));
    EXPECT_EQ(saved[2].price, 1080);
}

// The form worked by keys: every choice redraws it, and the keyboard stays where the choice was
// made (a department chosen by keys once left it on the shell's "Cerrar turno"); a preview that
// replaces the form on a narrow window hands it to "Aplicar".
TEST_F(BulkUpdateScreenTest, keysChooseADepartmentAndPreviewWithoutLosingTheFocus)
{
    for (const int width : {1280, 500}) {
        SCOPED_TRACE(width);
        open(bulkShelf(2, 0), {width, 800});
        auto *select = child<QWidget>(root(), QStringLiteral("bulk-department"));
        ASSERT_NE(select, nullptr);
        select->setFocus();
        // Space opens the list of departments, and the keys that follow go to whatever has the
        // focus then, not to the field. One step down and Return choose "Bebidas".
        QTest::keyClick(select, Qt::Key_Space);
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->logic().departmentFilter(), std::optional<QString>(QStringLiteral("Bebidas")));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Compared by name and not by pointer, because the redraw after the choice may have put a
        // new widget in the old one's place.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bulk-department"));

        type(QStringLiteral("bulk-value"), QStringLiteral("8"));
        auto *preview = child<QWidget>(root(), QStringLiteral("bulk-preview"));
        preview->setFocus();
        QTest::keyClick(preview, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(),
                  width < 600 ? QStringLiteral("bulk-apply") : QStringLiteral("bulk-preview"));
    }
}

} // namespace

// Enter in one of the form's fields does what the screen's main button does at that moment, as in
// every form of the register: it shows how the products end up, then asks before changing them;
// F12 does the same from anywhere in the screen. A value that cannot be read says why.
TEST_F(BulkUpdateScreenTest, enterInAFieldPreviewsAndThenAsksBeforeChanging)
{
    struct Row
    {
        const char *name;
        QSize size;
        const char *field;
        Qt::Key key;
    };
    const Row rows[] = {
        {"Enter in the percent", {1280, 800}, "bulk-value", Qt::Key_Return},
        {"Enter in the percent, small screen", {800, 600}, "bulk-value", Qt::Key_Return},
        {"Enter in the percent, narrow", {500, 800}, "bulk-value", Qt::Key_Enter},
        {"Enter in the search", {1280, 800}, "bulk-text", Qt::Key_Return},
        {"F12 in the percent", {1280, 800}, "bulk-value", Qt::Key_F12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        open(bulkShelf(2, 0), row.size);
        const QString field = QString::fromLatin1(row.field);
        type(QStringLiteral("bulk-value"), QStringLiteral("x"));
        // For the search row this adds a search text; for the others the empty text just puts the
        // focus in the percent, so the key is pressed in the field the row names.
        type(field, field == QLatin1String("bulk-text") ? QStringLiteral("Producto") : QString());
        QTest::keyClick(QApplication::focusWidget(), row.key);
        QCoreApplication::processEvents();
        ASSERT_NE(child<LNote>(root(), QStringLiteral("bulk-error")), nullptr) << "nothing said";
        EXPECT_EQ(screen->logic().error(), QString::fromUtf8(percentError));

        // Looked up again after the error was drawn. The x has to be erased first, since type()
        // would otherwise make it "x8".
        auto *value = child<QLineEdit>(root(), QStringLiteral("bulk-value"));
        value->setFocus();
        value->selectAll();
        QTest::keyClick(value, Qt::Key_Backspace);
        type(QStringLiteral("bulk-value"), QStringLiteral("8"));
        // Typing the 8 moved the focus to the percent; this brings it back to the row's own field
        // before the key is pressed.
        type(field, {});
        QTest::keyClick(QApplication::focusWidget(), row.key);
        QCoreApplication::processEvents();
        ASSERT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr) << "no preview";
        EXPECT_EQ(textOf(QStringLiteral("bulk-header")), QStringLiteral("2 cambian"));
        EXPECT_EQ(root().findChildren<QWidget *>(QStringLiteral("bulk-confirm")).size(), 0)
            << "one key asks nothing yet";

        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // The key goes to whichever widget has the focus now and not to the field by name, because
        // on a narrow window the preview has replaced the form.
        QTest::keyClick(QApplication::focusWidget(), row.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(root().findChildren<QWidget *>(QStringLiteral("bulk-confirm")).size(), 1)
            << "the second key asks before changing";
        EXPECT_EQ(applies, 0);
        click(child<QWidget>(root(), QStringLiteral("bulk-confirm-cancel")));
    }
}

// The preview names each product in full wherever the screen stands: on a small screen the panel
// beside the form is narrow, and the prices once left the name "Ref…". A name longer than the whole
// row is the only one shortened; the prices are never cut.
TEST_F(BulkUpdateScreenTest, thePreviewShowsEachNameInFullBesideItsPrices)
{
    const QString shortName = QStringLiteral("Refresco cola 600 ml");
    const QString longName = QStringLiteral("Detergente en polvo multiusos aroma lavanda bolsa económica "
                                            "de tres kilos con medidor incluido");
    struct Row
    {
        const char *name;
        QSize size;
    };
    // 714 pixels is what the register leaves the screen beside its rail on an 800 × 600 window.
    const Row rows[] = {
        {"wide", {1280, 800}}, {"small screen", {800, 600}}, {"small screen in the shell", {714, 600}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Three kinds of row at once: an ordinary name, one too long for the row, and a product
        // without a price, whose row shows the reason it is skipped.
        std::vector<Product> shelf = bulkShelf(2, 1);
        shelf[0].description = shortName;
        shelf[1].description = longName;
        shelf[2].description = QStringLiteral("Jabón de barra");
        open(shelf, row.size);
        previewAPercent(QStringLiteral("10"));
        ASSERT_NE(child<QWidget>(root(), QStringLiteral("bulk-header")), nullptr);
        window->sheet(QStringLiteral("bulk-nombres-%1").arg(row.size.width()));
        const auto lines = root().findChildren<QWidget *>(QStringLiteral("bulk-row"));
        ASSERT_EQ(lines.size(), 3);
        for (QWidget *line : lines) {
            const QRect room = line->contentsRect();
            for (const LTextLabel *label : line->findChildren<LTextLabel *>()) {
                const QString text = label->text();
                SCOPED_TRACE(text.toStdString());
                // The width the label asks for to show its whole text; anything narrower means the
                // text is cut.
                const int needs = label->sizeHint().width();
                if (text == longName) {
                    // A long name may be shortened, but only once it has a fair share: in a row
                    // 600 wide, a name needing 900 must get at least 300. If it needs less than
                    // half the row it must be shown whole.
                    EXPECT_GE(label->width(), std::min(needs, room.width() / 2))
                        << "a long name is cut before it fills the row";
                } else {
                    EXPECT_GE(label->width(), needs) << "cut in a row " << line->width() << " wide";
                }
            }
        }
    }
}
