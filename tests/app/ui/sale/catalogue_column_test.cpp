/*
 * Drives a product catalogue column through typed searches, department chips and quick quantities,
 * and checks which products or which empty state it shows. The fixture hands the column callbacks
 * that read its own fields, so a test sets pool, catalogueCount, answers and inputs first and then
 * calls open(). A search or department lookup suspends on a timer stored under its text, and
 * answer() fires that timer, which lets a test deliver replies in an order of its choice.
 * gridIds() and emptyState() then read the outcome back from the widgets.
 */
#include "ui/sale/catalogue_column.h"

#include "domain/cash/currency_catalog.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The id is derived from the description, so a test can name the product it expects: "yogur"
// becomes "p-yogur". The price matters to none of these checks.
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
    for (const Product &p : products)
        ids << p.id;
    return ids;
}

} // namespace

// A column whose search answers wait for the test: each text's answer leaves when its gate opens.
class CatalogueColumnTest : public ::testing::Test
{
protected:
    CatalogueColumnTest()
    {
        inputs.cards.currencies = &currencies;
        // The lambda only forwards to a static coroutine. The test pointer and the text are
        // parameters there, so they live in the coroutine frame and outlast the suspension.
        inputs.search = [this](QString text) { return answerFor(this, std::move(text)); };
        inputs.catalogueCount = [this] { return catalogueCount; };
        // Eighty products exceed the sixty the idle grid shows, so the cap is visible in the tests
        // that count them.
        for (int n = 0; n < 80; ++n)
            pool.push_back(named(QStringLiteral("pool%1").arg(n)));
    }

    static QCoro::Task<std::vector<Product>> answerFor(CatalogueColumnTest *test, QString text)
    {
        // The timer belongs to the window, so open() has to run before any search, and a gate is
        // valid only until the next open() replaces that window. Asking the same text again puts a
        // new gate in place of the earlier one.
        QTimer *gate = test->gates[text] = new QTimer(test->window.get());
        gate->setSingleShot(true);
        co_await qCoro(gate, &QTimer::timeout);
        // The answer is looked up when the gate opens, not when the search starts. A text with no
        // entry gives an empty result.
        co_return test->answers.value(text);
    }

    // Builds a fresh window and column from the present state of inputs. A second call destroys
    // the former window along with its column and gates, so pointers found earlier must not be
    // used after it.
    void open(QSize size = {900, 640})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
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

    // The text must be exactly what the column passed to the search, since an unknown key would
    // yield a null gate here. The further passes let the timer fire, the search finish and the
    // column that awaits it update the grid.
    void answer(const QString &text)
    {
        gates[text]->start(0);
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
    }

    // Returns the object name of the first empty state on view, or an empty string when none is.
    // isVisibleTo() asks about visibility relative to the column, so the result doesn't depend on
    // the window being on screen.
    QString emptyState() const
    {
        for (const char *key : {"sin-catalogo", "sin-coincidencias", "esperando-captura"}) {
            auto *state = column->findChild<QWidget *>(QString::fromLatin1(key));
            if (state && state->isVisibleTo(column))
                return QString::fromLatin1(key);
        }
        return {};
    }

    // A hidden grid counts as empty even if its model still holds products, because the tests care
    // about what the cashier would see.
    QStringList gridIds() const
    {
        return column->grid()->isVisibleTo(column) ? idsOf(column->grid()->model().products())
                                                   : QStringList();
    }

    CurrencyCatalog currencies;
    CatalogueColumnInputs inputs;
    std::vector<Product> pool;
    int catalogueCount = 80;
    QMap<QString, std::vector<Product>> answers;
    QMap<QString, QTimer *> gates;
    QStringList added;
    std::optional<int> prefix;
    // Declared after the containers the callbacks use, so the window and its column are destroyed
    // before them.
    std::unique_ptr<QWidget> window;
    CatalogueColumn *column = nullptr;
};

// Both searches are under way before either is answered. The newer text is answered first and the
// older one last, so a column that simply showed the latest arrival would end with lenteja and
// leche instead of "leche entera".
TEST_F(CatalogueColumnTest, aSlowAnswerForAnEarlierTextIsDropped)
{
    answers[QStringLiteral("le")] = {named(QStringLiteral("lenteja")), named(QStringLiteral("leche"))};
    answers[QStringLiteral("leche")] = {named(QStringLiteral("leche entera"))};
    open();
    QCoro::Task<> first = column->searchChanged(QStringLiteral("le"));
    QCoro::Task<> second = column->searchChanged(QStringLiteral("leche"));
    answer(QStringLiteral("leche"));
    answer(QStringLiteral("le"));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(gridIds(), QStringList{QStringLiteral("p-leche entera")});
}

TEST_F(CatalogueColumnTest, clearingTheTextBringsBackTheIdleGridOfSixty)
{
    answers[QStringLiteral("zz")] = {};
    open();
    EXPECT_EQ(gridIds().size(), 60);
    QCoro::Task<> searching = column->searchChanged(QStringLiteral(" zz "));
    // The gate is found under "zz" although " zz " was typed, which holds only because the column
    // trims the text before searching. The message checked below quotes the trimmed text too.
    answer(QStringLiteral("zz"));
    QCoro::waitFor(std::move(searching));
    EXPECT_EQ(emptyState(), QStringLiteral("sin-coincidencias"));
    QStringList texts;
    for (const LTextLabel *label :
         column->findChild<QWidget *>(QStringLiteral("sin-coincidencias"))->findChildren<LTextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ningún producto coincide con «zz»")))
        << texts.join('|').toStdString();
    // No gate is opened for the blank text, so this wait ends only because blank text goes back to
    // the idle grid without waiting for a search.
    QCoro::waitFor(column->searchChanged(QStringLiteral("  ")));
    EXPECT_EQ(gridIds().size(), 60);
}

// The pool still holds eighty products and the search does find arroz. The count of zero alone
// decides the state, both before and after typing.
TEST_F(CatalogueColumnTest, anEmptyCatalogueSaysSoWhateverIsTyped)
{
    catalogueCount = 0;
    answers[QStringLiteral("arroz")] = {named(QStringLiteral("arroz"))};
    open();
    EXPECT_EQ(emptyState(), QStringLiteral("sin-catalogo"));
    QCoro::Task<> searching = column->searchChanged(QStringLiteral("arroz"));
    answer(QStringLiteral("arroz"));
    QCoro::waitFor(std::move(searching));
    EXPECT_EQ(emptyState(), QStringLiteral("sin-catalogo"));
    const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QStringLiteral("catalogue-empty-900.png")));
}

TEST_F(CatalogueColumnTest, waitingStateOffersQuickQuantitiesOnlyWhileSellingIsPossible)
{
    // With an empty pool but a catalogue count of 80 the column waits for a capture instead of
    // reporting that there is no catalogue.
    pool.clear();
    open();
    EXPECT_EQ(emptyState(), QStringLiteral("esperando-captura"));
    auto *pill = column->findChild<LTapSurface *>(QStringLiteral("cantidad-6"));
    ASSERT_TRUE(pill);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(prefix, 6);

    // The column is built anew because the flag is set on the fixture's inputs before
    // construction. Without selling enabled the quantity pill is not even created.
    inputs.cards.enabled = false;
    open();
    EXPECT_FALSE(column->findChild<QWidget *>(QStringLiteral("cantidad-6")));
}

TEST_F(CatalogueColumnTest, departmentChipsLookUpAndDropAnswersForAnotherDepartment)
{
    inputs.departments = {QStringLiteral("Abarrotes"), QStringLiteral("Lácteos")};
    // The "dep:" prefix keeps department gates and answers apart from those of typed texts in the
    // same maps.
    inputs.departmentLookup = [this](QString name) { return answerFor(this, QStringLiteral("dep:") + name); };
    answers[QStringLiteral("dep:Abarrotes")] = {named(QStringLiteral("arroz"))};
    answers[QStringLiteral("dep:Lácteos")] = {named(QStringLiteral("yogur")), named(QStringLiteral("crema"))};
    open({1280, 800});
    auto *chip = column->findChild<LTapSurface *>(QStringLiteral("departamento-Abarrotes"));
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    // Lets the first lookup reach its gate before the second chip is clicked. Both gates must
    // exist by the time answer() opens them.
    QApplication::processEvents();
    QTest::mouseClick(column->findChild<LTapSurface *>(QStringLiteral("departamento-Lácteos")),
                      Qt::LeftButton);
    QApplication::processEvents();
    // The department chosen last is answered first, so the late reply for Abarrotes must not
    // replace yogur and crema.
    answer(QStringLiteral("dep:Lácteos"));
    answer(QStringLiteral("dep:Abarrotes"));
    EXPECT_EQ(gridIds(), (QStringList{QStringLiteral("p-yogur"), QStringLiteral("p-crema")}));
    const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    // The picture is optional and no check depends on it. The folder must already exist, as
    // nothing here creates it.
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QStringLiteral("catalogue-column-1280.png")));
    QTest::mouseClick(column->findChild<LTapSurface *>(QStringLiteral("departamento-todos")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(gridIds().size(), 60);
}
