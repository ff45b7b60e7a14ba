/*
 * Drives a real CatalogueColumn in an offscreen-sized window and checks what it shows: the product
 * grid, one of its empty-state cards, or the department chips. The fixture supplies the column's
 * inputs, so a test fills those first, then calls open(), then types, clicks or refreshes.
 * Searches suspend on a timer held per text, and answer() releases one at a time, which lets a
 * test choose the order in which answers arrive. Results are read back through gridIds() and
 * emptyState(), which count only what is visible in the column.
 */
#include "ui/sale/catalogue/catalogue_column.h"

#include "app/ui/design/design_fixture.h"
#include "domain/cash/currency_catalog.h"
#include "support/screen_sheet.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The id is derived from the description, so "leche entera" becomes "p-leche entera" and tests can
// compare ids without setting them. Two products with the same description therefore share an id.
Product named(const QString &description, qint64 price = 1500)
{
    Product made;
    made.id = QStringLiteral("p-") + description;
    made.description = description;
    made.price = price;
    return made;
}

QStringList idsOf(const std::vector<Product> &products)
{
    QStringList ids;
    for (const Product &p : products) {
        ids << p.id;
    }
    return ids;
}

} // namespace

// A column whose search answers wait for the test: each text's answer leaves when its gate opens.
class CatalogueColumnTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and read its members when called, so a test may still
    // change pool, answers or catalogueEmpty after this runs. The pool gets 80 products, pool0 to
    // pool79, more than the 60 the idle grid is expected to show, so the limit can be seen.
    CatalogueColumnTest()
    {
        inputs.cards.currencies = &currencies;
        inputs.search = [this](QString text) { return answerFor(this, std::move(text)); };
        inputs.catalogueEmpty = [this] { return catalogueEmpty; };
        for (int n = 0; n < 80; ++n) {
            pool.push_back(named(QStringLiteral("pool%1").arg(n)));
        }
    }

    // Static with the fixture passed as a parameter, and the text taken by value, so both are kept
    // in the coroutine's own frame while it is suspended.
    static QCoro::Task<std::vector<Product>> answerFor(CatalogueColumnTest *test, QString text)
    {
        // The gate is registered but not started, so the search stays suspended until answer()
        // starts it. The window owns the timer, which means open() must have run before any
        // search.
        QTimer *gate = test->gates[text] = new QTimer(test->window.get());
        gate->setSingleShot(true);
        co_await qCoro(gate, &QTimer::timeout);
        // The answer is read after the gate opens, not when the search began. A text with no entry
        // gives an empty result, the same as a search that matches nothing.
        co_return test->answers.value(text);
    }

    // A second call builds a fresh window and column and destroys the previous ones, so pointers
    // found in the earlier column must not be used afterwards. The size also gives the column its
    // window width, on which its layout depends.
    void open(QSize size = {900, 640})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        // The window owns the column, and the member is only a plain pointer to it.
        column = new CatalogueColumn(inputs,
                                     {.add = [this](const Product &p) { added << p.id; },
                                      .setQuantityPrefix = [this](int quantity) { prefix = quantity; },
                                      .pool = [this] { return pool; },
                                      .cartProductIds = [] { return QStringList(); }},
                                     size.width(), window.get());
        column->resize(size);
        window->show();
        QApplication::processEvents();
    }

    // The text must already have been searched for, because that search creates the gate, and it
    // must match the form the column passed on, such as "zz" for a typed " zz ".
    void answer(const QString &text)
    {
        // A zero timeout fires on the next pass of the event loop rather than inside this call.
        // The further passes let the resumed search and whatever it posts finish before the test
        // looks at the column.
        gates[text]->start(0);
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
        }
    }

    // Returns the object name of the first empty-state card that is visible, or an empty string
    // when none is. Visibility is checked because findChild also returns hidden widgets.
    QString emptyState() const
    {
        for (const char *key : {"sin-catalogo", "sin-coincidencias", "esperando-captura"}) {
            auto *state = column->findChild<QWidget *>(QString::fromLatin1(key));
            if (state && state->isVisibleTo(column)) {
                return QString::fromLatin1(key);
            }
        }
        return {};
    }

    // A hidden grid counts as empty, so products left in its model from an earlier state can't
    // satisfy a check.
    QStringList gridIds() const
    {
        return column->grid()->isVisibleTo(column) ? idsOf(column->grid()->model().products())
                                                   : QStringList();
    }

    CurrencyCatalog currencies;
    CatalogueColumnInputs inputs;
    std::vector<Product> pool;
    bool catalogueEmpty = false;
    QMap<QString, std::vector<Product>> answers;
    QMap<QString, QTimer *> gates;
    QStringList added;
    std::optional<int> prefix;
    // Declared after the data the callbacks read, so it is destroyed before them, and the column
    // goes with it while that data still exists.
    std::unique_ptr<QWidget> window;
    CatalogueColumn *column = nullptr;
};

TEST_F(CatalogueColumnTest, aSlowAnswerForAnEarlierTextIsDropped)
{
    answers[QStringLiteral("le")] = {named(QStringLiteral("lenteja")), named(QStringLiteral("leche"))};
    answers[QStringLiteral("leche")] = {named(QStringLiteral("leche entera"))};
    open();
    // A QCoro task starts running as soon as it is called, so both searches are already waiting at
    // their gates when the first answer is released.
    QCoro::Task<> first = column->searchChanged(QStringLiteral("le"));
    QCoro::Task<> second = column->searchChanged(QStringLiteral("leche"));
    answer(QStringLiteral("leche"));
    // The older search finishes last. If its answer were taken, the grid would show lenteja and
    // leche instead of the single leche entera.
    answer(QStringLiteral("le"));
    // Waiting comes after both gates are open, since a task whose gate never starts would block
    // here for good.
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(gridIds(), QStringList{QStringLiteral("p-leche entera")});
}

// A scanner types a code a digit at a time: digits alone wait for the typing to pause, anything
// else is searched at once, and Enter's emptied field drops the search still waiting.
TEST_F(CatalogueColumnTest, digitsAloneAreSearchedOnlyOnceTheTypingPauses)
{
    ManualTimers pauses;
    inputs.pauseTimers = pauses.factory();
    answers[QStringLiteral("750")] = {named(QStringLiteral("leche 750"))};
    open();
    for (const char *typed : {"7", "75", "750"}) {
        // The task ends without any search being made, as the digits only start a pause timer, so
        // waiting for it here does not hang.
        QCoro::waitFor(column->searchChanged(QString::fromLatin1(typed)));
    }
    EXPECT_TRUE(gates.isEmpty()) << "no digit was searched while typing";
    ASSERT_EQ(pauses.started(), 3u);
    // Each new digit stops the timer of the one before, leaving only the third, at index 2, to
    // fire.
    EXPECT_FALSE(pauses.isRunning(0));
    EXPECT_FALSE(pauses.isRunning(1));
    pauses.fire(2);
    ASSERT_TRUE(gates.contains(QStringLiteral("750")));
    // One gate means that "7" and "75" were never searched, not even late.
    EXPECT_EQ(gates.size(), 1);
    answer(QStringLiteral("750"));
    EXPECT_EQ(gridIds(), QStringList{QStringLiteral("p-leche 750")});

    QCoro::waitFor(column->searchChanged(QStringLiteral("7501")));
    ASSERT_EQ(pauses.started(), 4u);
    QCoro::waitFor(column->searchChanged(QString()));
    EXPECT_FALSE(pauses.isRunning(3)) << "the emptied field drops the waiting search";

    answers[QStringLiteral("leche 1")] = {named(QStringLiteral("leche 1 l"))};
    QCoro::Task<> typed = column->searchChanged(QStringLiteral("leche 1"));
    // The count stays at 4 although the text holds a digit, because the letters in it make it skip
    // the pause.
    EXPECT_EQ(pauses.started(), 4u) << "words are searched at once";
    answer(QStringLiteral("leche 1"));
    QCoro::waitFor(std::move(typed));
    EXPECT_EQ(gridIds(), QStringList{QStringLiteral("p-leche 1 l")});
}

TEST_F(CatalogueColumnTest, clearingTheTextBringsBackTheIdleGridOfSixty)
{
    answers[QStringLiteral("zz")] = {};
    open();
    EXPECT_EQ(gridIds().size(), 60);
    // The spaces around the text are trimmed before the search, so the gate is registered under
    // "zz", and the message quotes that trimmed text too.
    QCoro::Task<> searching = column->searchChanged(QStringLiteral(" zz "));
    answer(QStringLiteral("zz"));
    QCoro::waitFor(std::move(searching));
    EXPECT_EQ(emptyState(), QStringLiteral("sin-coincidencias"));
    QStringList texts;
    for (const LTextLabel *label :
         column->findChild<QWidget *>(QStringLiteral("sin-coincidencias"))->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Ningún producto coincide con «zz»")))
        << texts.join('|').toStdString();
    // Blank text counts as no text and makes no search, so this wait needs no gate to open.
    QCoro::waitFor(column->searchChanged(QStringLiteral("  ")));
    EXPECT_EQ(gridIds().size(), 60);
}

TEST_F(CatalogueColumnTest, anEmptyCatalogueSaysSoWhateverIsTyped)
{
    catalogueEmpty = true;
    // The search does have a match, which shows that the empty catalogue wins over a found
    // product.
    answers[QStringLiteral("arroz")] = {named(QStringLiteral("arroz"))};
    open();
    EXPECT_EQ(emptyState(), QStringLiteral("sin-catalogo"));
    QCoro::Task<> searching = column->searchChanged(QStringLiteral("arroz"));
    answer(QStringLiteral("arroz"));
    QCoro::waitFor(std::move(searching));
    EXPECT_EQ(emptyState(), QStringLiteral("sin-catalogo"));
    const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!dir.isEmpty()) {
        window->grab().save(QDir(dir).filePath(QStringLiteral("catalogue-empty-900.png")));
    }
}

// The empty catalogue's card tells where products come from: down from the panel when the
// register has a server to bring them, and from this register's own products screen when not.
TEST_F(CatalogueColumnTest, anEmptyCatalogueSaysWhereItsProductsComeFromWithAndWithoutAServer)
{
    catalogueEmpty = true;
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "with a server" : "without a server");
        int syncs = 0;
        // Clears the callback of the previous pass, which refers to that pass's own counter.
        // Whether this callback is set is what tells the column that there is a server.
        inputs.syncNow = {};
        if (server) {
            inputs.syncNow = [&syncs]() -> QCoro::Task<> {
                ++syncs;
                co_return;
            };
        }
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            open(size);
            auto *card = column->findChild<QWidget *>(QStringLiteral("sin-catalogo"));
            ASSERT_NE(card, nullptr);
            QStringList texts;
            for (const LTextLabel *label : card->findChildren<LTextLabel *>()) {
                texts << label->text();
            }
            const QString all = texts.join(QLatin1Char('|'));
            auto *bring = column->findChild<QAbstractButton *>(QStringLiteral("traer-productos"));
            EXPECT_TRUE(texts.contains(QStringLiteral("Esta caja todavía no tiene productos")));
            if (server) {
                // Looking in the list needs a label with exactly this text, while the checks on
                // the joined string accept a part of any label.
                EXPECT_TRUE(texts.contains(QStringLiteral("Da de alta tus productos en el panel de Lumaro.")))
                    << all.toStdString();
                EXPECT_TRUE(texts.contains(QStringLiteral("Revisa que este equipo tenga internet.")));
                ASSERT_NE(bring, nullptr);
                EXPECT_TRUE(bring->isEnabled());
            } else {
                // Searching the joined text proves that no label on the card mentions the panel,
                // whatever its wording.
                EXPECT_FALSE(all.contains(QStringLiteral("panel"))) << all.toStdString();
                EXPECT_FALSE(all.contains(QStringLiteral("internet"))) << all.toStdString();
                EXPECT_TRUE(all.contains(QStringLiteral("sin servidor"))) << all.toStdString();
                EXPECT_TRUE(texts.contains(QStringLiteral("Abre Productos con F4."))) << all.toStdString();
                EXPECT_TRUE(all.contains(QStringLiteral("«Nuevo producto»"))) << all.toStdString();
                EXPECT_TRUE(
                    all.contains(QStringLiteral("Inicio abre las herramientas: elige «Importar catálogo»")))
                    << all.toStdString();
                EXPECT_EQ(bring, nullptr) << "no sync is offered where none can happen";
            }
            saveSheet(*window, QStringLiteral("catalogue-empty-%1-%2")
                                   .arg(server ? QStringLiteral("server") : QStringLiteral("no-server"))
                                   .arg(size.width()));
        }
        if (server) {
            // The click goes to the column of the last size opened, and the wait allows for the
            // sync being started from the event loop.
            QTest::mouseClick(column->findChild<QAbstractButton *>(QStringLiteral("traer-productos")),
                              Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&syncs] { return syncs == 1; }, 2000));
        }
    }
}

TEST_F(CatalogueColumnTest, waitingStateOffersQuickQuantitiesOnlyWhileSellingIsPossible)
{
    // With no products for the idle grid, the column falls back to its waiting state.
    pool.clear();
    open();
    EXPECT_EQ(emptyState(), QStringLiteral("esperando-captura"));
    auto *pill = column->findChild<LTapSurface *>(QStringLiteral("cantidad-6"));
    ASSERT_TRUE(pill);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(prefix, 6);

    inputs.cards.enabled = false;
    open();
    EXPECT_FALSE(column->findChild<QWidget *>(QStringLiteral("cantidad-6")));
}

TEST_F(CatalogueColumnTest, departmentChipsLookUpAndDropAnswersForAnotherDepartment)
{
    inputs.departments = {QStringLiteral("Abarrotes"), QStringLiteral("Lácteos")};
    inputs.departmentLookup = [this](const QString &name) {
        // The prefix keeps department answers apart from typed searches, which share the same
        // maps.
        return answerFor(this, QStringLiteral("dep:") + name);
    };
    answers[QStringLiteral("dep:Abarrotes")] = {named(QStringLiteral("arroz"))};
    answers[QStringLiteral("dep:Lácteos")] = {named(QStringLiteral("yogur")), named(QStringLiteral("crema"))};
    open({1280, 800});
    auto *chip = column->findChild<LTapSurface *>(QStringLiteral("departamento-Abarrotes"));
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    // Lets the first lookup reach its gate before the second chip is clicked, so two lookups are
    // truly in flight.
    QApplication::processEvents();
    QTest::mouseClick(column->findChild<LTapSurface *>(QStringLiteral("departamento-Lácteos")),
                      Qt::LeftButton);
    QApplication::processEvents();
    answer(QStringLiteral("dep:Lácteos"));
    answer(QStringLiteral("dep:Abarrotes"));
    // The extra parentheses stop the macro from splitting the list at its comma.
    EXPECT_EQ(gridIds(), (QStringList{QStringLiteral("p-yogur"), QStringLiteral("p-crema")}));
    const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!dir.isEmpty()) {
        window->grab().save(QDir(dir).filePath(QStringLiteral("catalogue-column-1280.png")));
    }
    QTest::mouseClick(column->findChild<LTapSurface *>(QStringLiteral("departamento-todos")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(gridIds().size(), 60);
}

// A scan clears the capture and refreshes the column: what shows the same stays (the empty state,
// the grid where the cashier scrolled it, the chips), and what moved is made again.
TEST_F(CatalogueColumnTest, aRefreshKeepsWhatShowsTheSameAndRemakesWhatMoved)
{
    const std::vector<Product> full = pool;
    pool.clear();
    open();
    // A QPointer turns null when its widget is deleted, so it can tell a kept widget from a new
    // one with the same name.
    QPointer<QWidget> waiting = column->findChild<QWidget *>(QStringLiteral("esperando-captura"));
    ASSERT_TRUE(waiting);
    column->refresh();
    column->clearCapture();
    column->refresh();
    // Widgets released with deleteLater can outlive a plain processEvents call. Sending these
    // events now makes sure that a replaced widget is really gone before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waiting) << "the same waiting state is kept";
    EXPECT_EQ(emptyState(), QStringLiteral("esperando-captura"));

    answers[QStringLiteral("zz")] = {};
    QCoro::Task<> searching = column->searchChanged(QStringLiteral("zz"));
    answer(QStringLiteral("zz"));
    QCoro::waitFor(std::move(searching));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(waiting) << "another text makes the state again";
    EXPECT_EQ(emptyState(), QStringLiteral("sin-coincidencias"));

    pool = full;
    // Drops the "zz" text, so the refresh goes back to the idle grid, now filled from the restored
    // pool.
    column->clearCapture();
    column->refresh();
    EXPECT_EQ(emptyState(), QString());
    QScrollBar *bar = column->grid()->verticalScrollBar();
    // The grid has to be scrollable, or a kept position and a reset one would both read 0.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    column->refresh();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the same grid keeps its place";
    // The products are unchanged, so without this call the refresh would keep the grid and its
    // scroll position, as the check above shows.
    column->forgetShown();
    column->refresh();
    EXPECT_EQ(bar->value(), 0) << "a catalogue change makes the cards again";
}

// A kept grid still follows what its cards say: a sale moves the stock under the same products.
TEST_F(CatalogueColumnTest, aKeptGridShowsTheStockAsItNowStands)
{
    QMap<QString, double> stock;
    // A product without an entry has a stock of 5, so setting one entry to 2 changes a single card
    // and leaves the product list alone.
    inputs.cards.stock = [&stock](const Product &product) { return stock.value(product.id, 5); };
    open();
    const QRect first = column->grid()->visualRect(column->grid()->model().index(0));
    ASSERT_TRUE(first.isValid());
    // Paints the cards at once, so the later check covers a card that has already been drawn with
    // the old stock.
    column->grid()->viewport()->repaint();
    const QString id = column->grid()->model().products().front().id;
    EXPECT_EQ(column->grid()->model().card(0).stock, QStringLiteral("5"));
    stock[id] = 2;
    column->refresh();
    EXPECT_EQ(column->grid()->model().products().front().id, id) << "the same products stay on show";
    EXPECT_EQ(column->grid()->model().card(0).stock, QStringLiteral("2"));
}

// Chips are kept while their department holds, and made again at another width or selection.
TEST_F(CatalogueColumnTest, chipsFollowTheWidthAndTheDepartment)
{
    inputs.departments = {QStringLiteral("Abarrotes")};
    inputs.departmentLookup = [this](const QString &name) {
        return answerFor(this, QStringLiteral("dep:") + name);
    };
    open({1280, 800});
    // Looks the chip up on each call, because a width change replaces the widget. It gives 0 when
    // there is no chip, which fails either height check.
    auto chipHeight = [this] {
        auto *chip = column->findChild<QWidget *>(QStringLiteral("departamento-todos"));
        return chip != nullptr ? chip->minimumHeight() : 0;
    };
    QPointer<QWidget> todos = column->findChild<QWidget *>(QStringLiteral("departamento-todos"));
    column->refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(todos) << "the same chips are kept";
    EXPECT_EQ(chipHeight(), 32);
    // Only the width told to the column changes here, not the window's real size, and that alone
    // makes the chips again, going from 32 to 42 in height.
    column->setWindowWidth(900);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(todos);
    EXPECT_EQ(chipHeight(), 42) << "a narrower window makes taller chips";
}
