/*
 * Checks how starter products are grouped, searched, counted and left out, first through the
 * functions of BaseCatalogPicking and then through the onboarding wizard that shows the picker.
 * The choice travels as a set of codes to leave out, so an empty set stands for the whole
 * catalogue. The wizard tests swap its catalogue operations for small coroutines that return fixed
 * data, throw, or record the set handed to the seeding. CatalogueStep walks the wizard to the
 * catalogue question before a test takes over. The last test covers the preview's sample cards and
 * the product made for each.
 */
#include "ui/starter_catalog/base_catalog_picker.h"

#include "app/ui/settings/settings_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/onboarding/onboarding_wizard.h"
#include "ui/product_icon/product_icon.h"
#include "ui/starter_catalog/base_catalog_preview.h"

#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

BaseCatalogEntry starterEntry(const QString &code, const QString &description, const QString &department)
{
    return {code, description, department, QString()};
}

// Twelve dairy products, three groceries and two without a department.
std::vector<BaseCatalogEntry> starterEntries()
{
    constexpr int dairyCount = 12;
    std::vector<BaseCatalogEntry> entries;
    entries.reserve(dairyCount + 5); // the three groceries and two without a department follow
    for (int index = 0; index < dairyCount; ++index) {
        // The codes run from 7501000 to 7501011. The first entry alone is called LECHE, so a
        // search for it has a single hit.
        entries.push_back(starterEntry(QStringLiteral("75010%1").arg(index, 2, 10, QLatin1Char('0')),
                                       index == 0 ? QStringLiteral("LECHE entera 1 l")
                                                  : QStringLiteral("Yogur %1").arg(index),
                                       QStringLiteral("Lácteos")));
    }
    entries.push_back(starterEntry(QStringLiteral("7502001"), QStringLiteral("Jabón en barra"),
                                   QStringLiteral("Abarrotes")));
    entries.push_back(
        starterEntry(QStringLiteral("7502002"), QStringLiteral("Arroz 900G"), QStringLiteral("Abarrotes")));
    entries.push_back(
        starterEntry(QStringLiteral("7502003"), QStringLiteral("Frijol 1 kg"), QStringLiteral("Abarrotes")));
    // One entry has an empty department and the next a single blank; both must end up in the same
    // group.
    entries.push_back(starterEntry(QStringLiteral("7503001"), QStringLiteral("Pila AA"), QString()));
    entries.push_back(
        starterEntry(QStringLiteral("7503002"), QStringLiteral("Foco 60 W"), QStringLiteral(" ")));
    return entries;
}

QStringList codesOf(const std::vector<BaseCatalogEntry> &entries)
{
    QStringList codes;
    for (const BaseCatalogEntry &found : entries) {
        codes << found.code;
    }
    return codes;
}

} // namespace

TEST(BaseCatalogPicking, groupsCountsAndTogglesByDepartment)
{
    const std::vector<BaseCatalogDepartment> departments =
        BaseCatalogPicking::departmentsOf(starterEntries());
    // Seventeen entries fall into three groups of 12, 3 and 2.
    ASSERT_EQ(departments.size(), 3u);
    EXPECT_EQ(departments[0].name, QStringLiteral("Lácteos"));
    EXPECT_EQ(departments[1].name, QStringLiteral("Abarrotes"));
    EXPECT_EQ(departments[2].name, QStringLiteral("Otros"))
        << "no department, blank included, goes under Otros";
    EXPECT_EQ(departments[2].entries.size(), 2u);

    const BaseCatalogDepartment &dairy = departments[0];
    // The set holds what is left out, so a product counts as chosen when its code is not in it.
    // Five of twelve out leaves "7 de 12".
    QSet<QString> excluded;
    for (int index = 0; index < 5; ++index) {
        excluded.insert(dairy.entries[static_cast<std::size_t>(index)].code);
    }
    const BaseCatalogTally mixed = BaseCatalogPicking::tallyOf(dairy, excluded);
    EXPECT_TRUE(mixed.mixed());
    EXPECT_EQ(BaseCatalogPicking::tallyText(mixed), QStringLiteral("7 de 12"));
    // The result is a new set and excluded itself stays as it was. From mixed, the toggle takes
    // the whole department in; from complete, as below, it leaves all twelve codes out.
    const QSet<QString> all = BaseCatalogPicking::toggledDepartment(dairy, excluded);
    EXPECT_TRUE(all.isEmpty()) << "a mixed department's check takes all of it";
    // A complete department shows the bare number, without "de 12".
    EXPECT_EQ(BaseCatalogPicking::tallyText(BaseCatalogPicking::tallyOf(dairy, all)), QStringLiteral("12"));
    const QSet<QString> none = BaseCatalogPicking::toggledDepartment(dairy, all);
    EXPECT_EQ(none.size(), 12);
    EXPECT_EQ(BaseCatalogPicking::tallyOf(dairy, none).selected, 0);
    // Toggling one product adds its code to an empty set, and toggling it again takes it out.
    EXPECT_EQ(BaseCatalogPicking::toggledProduct(QStringLiteral("7502001"), {}),
              QSet<QString>{QStringLiteral("7502001")});
    EXPECT_TRUE(
        BaseCatalogPicking::toggledProduct(QStringLiteral("7502001"), {QStringLiteral("7502001")}).isEmpty());
    EXPECT_EQ(BaseCatalogPicking::countText(1234, 2000), QStringLiteral("1,234 de 2,000 productos"));
}

TEST(BaseCatalogPicking, searchesListsSplitsAndLaysOutAsTheOwnerSees)
{
    const std::vector<BaseCatalogDepartment> departments =
        BaseCatalogPicking::departmentsOf(starterEntries());
    const BaseCatalogDepartment &dairy = departments[0];
    const BaseCatalogDepartment &grocery = departments[1];
    struct Search
    {
        const BaseCatalogDepartment *department;
        const char *text;
        QStringList codes;
    };
    // The search ignores case and surrounding blanks, and finds part of a code anywhere: "02002"
    // sits inside 7502002. Accents do count, so "jabon" finds nothing where "jabón" does. No hit
    // gives an empty list.
    const Search searches[] = {
        {&dairy, "leche", {QStringLiteral("7501000")}},   {&dairy, " LECHE ", {QStringLiteral("7501000")}},
        {&grocery, "02002", {QStringLiteral("7502002")}}, {&grocery, "jabon", {}},
        {&grocery, "jabón", {QStringLiteral("7502001")}}, {&grocery, "caviar", {}}};
    for (const Search &search : searches) {
        SCOPED_TRACE(search.text);
        EXPECT_EQ(codesOf(BaseCatalogPicking::matching(*search.department, QString::fromUtf8(search.text))),
                  search.codes);
    }
    // An empty search filters nothing and returns the whole department.
    EXPECT_EQ(BaseCatalogPicking::matching(grocery, QString()).size(), 3u);

    // A row is 46 high, so 3 rows need 138. Twenty would need 920 and are held to the limit of
    // 260, and an empty list keeps the height of one row.
    EXPECT_EQ(BaseCatalogPicking::listHeight(3, 260), 138);
    EXPECT_EQ(BaseCatalogPicking::listHeight(20, 260), 260);
    EXPECT_EQ(BaseCatalogPicking::listHeight(0, 260), 46);

    struct Split
    {
        const char *description;
        const char *name;
        std::optional<QString> presentation;
    };
    // A size at the end moves from the name to the presentation, whether it has a decimal comma, a
    // closing full stop (which is dropped) or no space before its unit. Text without a size stays
    // whole. A description that is nothing but a size remains the name, trimmed, so the name does
    // not come out empty.
    const Split splits[] = {{"Refresco de cola 600 ml", "Refresco de cola", QStringLiteral("600 ml")},
                            {"Aceite 1,5 lts.", "Aceite", QStringLiteral("1,5 lts")},
                            {"Arroz 900G", "Arroz", QStringLiteral("900G")},
                            {"Jabón en barra", "Jabón en barra", std::nullopt},
                            {"  500 g", "500 g", std::nullopt}};
    for (const Split &split : splits) {
        SCOPED_TRACE(split.description);
        const BaseCatalogPicking::SplitDescription made =
            BaseCatalogPicking::splitPresentation(QString::fromUtf8(split.description));
        EXPECT_EQ(made.name, QString::fromUtf8(split.name));
        EXPECT_EQ(made.presentation, split.presentation);
    }

    // Nine departments with six shown leave three. One left takes the singular, and none left
    // gives no text at all.
    EXPECT_EQ(BaseCatalogPicking::moreDepartmentsText(9, 6), QStringLiteral("y 3 departamentos más"));
    EXPECT_EQ(BaseCatalogPicking::moreDepartmentsText(7, 6), QStringLiteral("y 1 departamento más"));
    EXPECT_EQ(BaseCatalogPicking::moreDepartmentsText(6, 6), std::nullopt);
    EXPECT_EQ(BaseCatalogPicking::cardsPerRow(400), 2);
    // With a gap of 10 between cards, two share a width of 400 as (400 - 10) / 2 = 195, and three
    // share 600 as (600 - 20) / 3 = 193.33.
    EXPECT_DOUBLE_EQ(BaseCatalogPicking::cardWidth(400), 195);
    EXPECT_NEAR(BaseCatalogPicking::cardWidth(600), 193.33, 0.01);
}

namespace {

QCoro::Task<std::vector<BaseCatalogEntry>> entriesReady(std::vector<BaseCatalogEntry> entries)
{
    // The entries are taken by value, so the coroutine owns its copy however late it is awaited.
    co_return entries;
}

QCoro::Task<std::vector<BaseCatalogEntry>> entriesUnavailable()
{
    throw std::runtime_error("sin conexión");
    // Not reached, but it is what makes this function a coroutine. Without it the exception would
    // leave the call itself instead of reaching the caller through the awaited task.
    co_return {};
}

QCoro::Task<BaseCatalogSummary> summaryReady(BaseCatalogSummary summary)
{
    co_return summary;
}

QCoro::Task<std::optional<qint64>> setCount(std::optional<qint64> count)
{
    // An empty optional stands for a count that is not known, which is different from zero.
    co_return count;
}

QCoro::Task<qint64> baseCount(qint64 count)
{
    co_return count;
}

QCoro::Task<> seedInto(std::vector<QSet<QString>> *seeded, QSet<QString> leaveOut)
{
    // The set is recorded instead of seeding anything. The vector belongs to the test and has to
    // outlive the task.
    seeded->push_back(std::move(leaveOut));
    co_return;
}

BaseCatalogSummary nineDepartments()
{
    BaseCatalogSummary summary;
    summary.entryCount = 2345;
    for (int index = 0; index < 9; ++index) {
        // The counts fall from 500 to 180 in steps of 40. The total of 2,345 is set on its own and
        // is not their sum.
        summary.departmentCounts.push_back(
            {500 - index * 40, QStringLiteral("Departamento %1").arg(index + 1)});
    }
    summary.sampleEntries = {
        {QStringLiteral("7501055300"), QStringLiteral("Refresco de cola 600 ml"), QStringLiteral("Bebidas"),
         QString()},
        {QStringLiteral("7501000111"), QStringLiteral("Leche entera 1 l"), QStringLiteral("Lácteos"),
         QString()},
        {QStringLiteral("7501000222"), QStringLiteral("Arroz 900G"), QStringLiteral("Abarrotes"), QString()},
        {QStringLiteral("7501000333"), QStringLiteral("Jabón en barra"), QStringLiteral("Limpieza"),
         QString()}};
    return summary;
}

// Holds a window with a wizard that has been brought, by typing and clicking as a user would, to
// the question about the starter catalogue.
struct CatalogueStep
{
    explicit CatalogueStep(Register &reg, OnboardingOperations operations)
    {
        // Start-up counts the starter catalogue it reads the rest from: one that cannot be had
        // offers no preview at all.
        if (!operations.countBaseCatalog) {
            operations.countBaseCatalog = [] { return baseCount(2345); };
        }
        wizard = new OnboardingWizard(reg.database(), reg.settings(), reg.currencies(), {},
                                      std::move(operations), [](const OnboardingResult &) {});
        window.show(wizard);
        auto *name = child<QLineEdit>(window.window, QStringLiteral("asistente-nombre"));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Abarrotes Luz"));
        // The button is pressed four times in all: once after the name, once after the trade, and
        // twice more past steps that are left at their defaults.
        next();
        tap(QStringLiteral("giro-grocery"));
        next();
        next();
        next();
    }

    void next() { click(child<QWidget>(window.window, QStringLiteral("siguiente-paso"))); }
    void tap(const QString &key) { click(child<QWidget>(window.window, key)); }
    QString text(const QString &key)
    {
        auto *label = child<LTextLabel>(window.window, key);
        // An absent label gives an empty string, so a check for real text fails without a crash.
        return label ? label->text() : QString();
    }

    TestWindow window;
    OnboardingWizard *wizard = nullptr;
};

} // namespace

TEST(OnboardingWizard, thePickerLeavesOutWhatTheOwnerTakesOffAndTheSeedingFollows)
{
    OpenRegister open;
    // Declared before the wizard, so it is destroyed after it; the seeding operation keeps a
    // reference to this vector.
    std::vector<QSet<QString>> seeded;
    OnboardingOperations operations;
    // The 17 are the entries of starterEntries(): 12 dairy, 3 groceries and 2 without a
    // department.
    operations.countBaseCatalog = [] { return baseCount(17); };
    operations.countDefaultSet = [] { return setCount(17); };
    operations.readDefaultSetEntries = [] { return entriesReady(starterEntries()); };
    operations.seedBaseCatalog = [&seeded](QSet<QString> leaveOut) {
        return seedInto(&seeded, std::move(leaveOut));
    };
    CatalogueStep ui(open.reg(), operations);
    // Confirms that the clicks in CatalogueStep ended on the right step, which the rest of the
    // test relies on.
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
    EXPECT_TRUE(child<LBootOption>(ui.window.window, QStringLiteral("catalogo-abarrotes")));
    EXPECT_EQ(ui.wizard->flow().baseCatalogSubtitle(), QStringLiteral("17 productos con código"));

    ui.next();
    ASSERT_TRUE(child<QWidget>(ui.window.window, QStringLiteral("catalog-picker")));
    EXPECT_EQ(ui.text(QStringLiteral("catalog-picker-count")), QStringLiteral("17 de 17 productos"));
    EXPECT_EQ(ui.wizard->flow().nextLabel(), QStringLiteral("Agregar 17"));
    // The link that takes everything back in is not there while nothing is left out; it shows up
    // after the first exclusion below.
    EXPECT_FALSE(child<QWidget>(ui.window.window, QStringLiteral("catalog-picker-all")));
    ui.window.sheet(QStringLiteral("asistente-5-vista-previa"));

    ui.tap(QStringLiteral("catalog-dept-check-Lácteos"));
    // Without the 12 dairy products 5 of the 17 remain, and the button label must show the same
    // number as the picker.
    EXPECT_EQ(ui.text(QStringLiteral("catalog-picker-count")), QStringLiteral("5 de 17 productos"));
    EXPECT_EQ(ui.wizard->flow().nextLabel(), QStringLiteral("Agregar 5"));
    EXPECT_TRUE(child<QWidget>(ui.window.window, QStringLiteral("catalog-picker-all")));

    // Tapping the department's row, as opposed to its check, opens its products and the search
    // field.
    ui.tap(QStringLiteral("catalog-dept-Abarrotes"));
    auto *search = child<QLineEdit>(ui.window.window, QStringLiteral("catalog-search-Abarrotes"));
    ASSERT_TRUE(search);
    QTest::keyClicks(search, QStringLiteral("arroz"));
    EXPECT_TRUE(child<QWidget>(ui.window.window, QStringLiteral("catalog-product-7502002")));
    EXPECT_FALSE(child<QWidget>(ui.window.window, QStringLiteral("catalog-product-7502001")));
    // Leaving out the rice brings the total from 5 to 4 and its department from 3 to 2.
    ui.tap(QStringLiteral("catalog-product-7502002"));
    EXPECT_EQ(ui.text(QStringLiteral("catalog-picker-count")), QStringLiteral("4 de 17 productos"));
    EXPECT_TRUE(child<QWidget>(ui.window.window, QStringLiteral("catalog-search-Abarrotes")))
        << "the open department stays open after a change";
    EXPECT_EQ(ui.text(QStringLiteral("catalog-dept-count-Abarrotes")), QStringLiteral("2 de 3"));
    ui.window.sheet(QStringLiteral("asistente-5-seleccion"));

    ui.next();
    ASSERT_EQ(seeded.size(), 1u);
    // The seeding receives what was left out, not what was chosen: the rice and the twelve dairy
    // codes, 13 in all.
    QSet<QString> expected{QStringLiteral("7502002")};
    for (int index = 0; index < 12; ++index) {
        expected.insert(QStringLiteral("75010%1").arg(index, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(seeded.front(), expected);
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
}

TEST(OnboardingWizard, takingEverythingOutAsksForOneAndTheLinkBringsAllBack)
{
    OpenRegister open;
    std::vector<QSet<QString>> seeded;
    OnboardingOperations operations;
    operations.readDefaultSetEntries = [] { return entriesReady(starterEntries()); };
    operations.seedBaseCatalog = [&seeded](QSet<QString> leaveOut) {
        return seedInto(&seeded, std::move(leaveOut));
    };
    // No count is given here, so the wizard is told 2,345 at start-up, and yet the label further
    // down must say 17, the number of entries the picker lists.
    CatalogueStep ui(open.reg(), operations);
    ui.next();
    for (const char *department : {"Lácteos", "Abarrotes", "Otros"}) {
        ui.tap(QStringLiteral("catalog-dept-check-") + QString::fromUtf8(department));
    }
    EXPECT_EQ(ui.wizard->flow().nextLabel(), QStringLiteral("Elige al menos uno"));
    EXPECT_FALSE(ui.wizard->flow().canGoNext());
    // The button is pressed although the flow does not allow it, to prove that the click itself is
    // held back too.
    ui.next();
    EXPECT_TRUE(seeded.empty()) << "nothing is seeded with nothing chosen";
    ui.tap(QStringLiteral("catalog-picker-all"));
    EXPECT_EQ(ui.wizard->flow().nextLabel(), QStringLiteral("Agregar 17"));
    ui.next();
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_TRUE(seeded.front().isEmpty()) << "an empty set brings the whole catalogue";
}

TEST(OnboardingWizard, withoutTheProductsThePreviewShowsTheSummaryCardOrSaysSo)
{
    struct Row
    {
        const char *why;
        std::optional<BaseCatalogSummary> summary;
        bool card;
    };
    const Row rows[] = {{"summary known", nineDepartments(), true}, {"nothing known", std::nullopt, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        OpenRegister open;
        OnboardingOperations operations;
        // Reading the products fails in both rows, so what the preview can show depends on the
        // summary alone.
        operations.readDefaultSetEntries = [] { return entriesUnavailable(); };
        if (row.summary) {
            // The summary is copied into the lambda, which then does not depend on the row. In the
            // second row the operation stays unset, and the wizard has to manage without it.
            operations.readDefaultSetSummary = [summary = *row.summary] { return summaryReady(summary); };
        }
        CatalogueStep ui(open.reg(), operations);
        ui.next();
        EXPECT_FALSE(child<QWidget>(ui.window.window, QStringLiteral("catalog-picker")));
        EXPECT_EQ(child<QWidget>(ui.window.window, QStringLiteral("vista-previa-catalogo")) != nullptr,
                  row.card);
        // With no list to choose from, the button asks plainly and gives no number, even when the
        // summary knows the total.
        EXPECT_EQ(ui.wizard->flow().nextLabel(), QStringLiteral("Sí, agrégalos"));
        if (row.card) {
            EXPECT_EQ(ui.text(QStringLiteral("vista-previa-total")), QStringLiteral("2,345 productos"));
            // Nine departments are in the summary and six are shown.
            EXPECT_EQ(ui.text(QStringLiteral("vista-previa-mas")), QStringLiteral("y 3 departamentos más"));
            EXPECT_EQ(
                ui.wizard->flow().previewBody(),
                QStringLiteral("Los 2,345 traen su código y no traen precio: se lo pones la primera vez que "
                               "lo vendes."));
            ui.window.sheet(QStringLiteral("asistente-5-resumen"));
        } else {
            // Without a summary the text has no total to quote and must not make one up.
            EXPECT_EQ(
                ui.wizard->flow().previewBody(),
                QStringLiteral("Ninguno trae precio: se lo pones la primera vez que lo pasas por la caja."));
        }
    }
}

TEST(OnboardingWizard, thePreviewCountsTheProductsThePickerShowsWhenTheSummaryCameTooEarly)
{
    // The summary and the count were read before the starter catalogue was at hand, so they say
    // nothing; the entries read since are what the picker lists.
    OpenRegister open;
    OnboardingOperations operations;
    operations.countDefaultSet = [] { return setCount(std::nullopt); };
    // A default-made summary carries no departments or samples, so it arrives but has nothing to
    // tell.
    operations.readDefaultSetSummary = [] { return summaryReady(BaseCatalogSummary{}); };
    operations.readDefaultSetEntries = [] { return entriesReady(starterEntries()); };
    CatalogueStep ui(open.reg(), operations);
    ui.next();
    ASSERT_EQ(ui.text(QStringLiteral("catalog-picker-count")), QStringLiteral("17 de 17 productos"));
    // The text has to take its 17 from the entries that were read, neither from the empty summary
    // nor from the 2,345 counted at start-up.
    EXPECT_EQ(ui.wizard->flow().previewBody(),
              QStringLiteral(
                  "Los 17 traen su código y no traen precio: se lo pones la primera vez que lo vendes."));
}

TEST(BaseCatalogPreview, eachSampleCardDrawsTheIconOfItsProduct)
{
    const BaseCatalogSummary summary = nineDepartments();
    TestWindow window({600, 900});
    auto *preview = new BaseCatalogPreview(summary, 6);
    window.show(preview);
    // Without samples the loop below would check nothing and the test would pass unnoticed.
    ASSERT_FALSE(summary.sampleEntries.empty());
    for (const BaseCatalogEntry &entry : summary.sampleEntries) {
        SCOPED_TRACE(entry.code.toStdString());
        // The icons are named after the code of their product, so a card that drew another
        // product's icon would not be found.
        auto *icon = child<ProductIcon>(window.window, QStringLiteral("muestra-icono-") + entry.code);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->height(), 54);
    }
    window.sheet(QStringLiteral("base-catalog-preview-600"));

    struct Row
    {
        const char *name;
        BaseCatalogEntry entry;
        std::optional<QString> department;
    };
    const Row rows[] = {
        {"with a department",
         {QStringLiteral("7501"), QStringLiteral("Leche 1 l"), QStringLiteral("Lácteos"), {}},
         QStringLiteral("Lácteos")},
        {"blank department",
         {QStringLiteral("7502"), QStringLiteral("Pila AA"), QStringLiteral(" "), {}},
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The card needs a product to draw, but the entry is not in the register yet, so one is
        // made up from it with a prefixed id, no price and the plain unit.
        const Product product = BaseCatalogPicking::sampleProduct(row.entry);
        EXPECT_EQ(product.id, QStringLiteral("base-") + row.entry.code);
        EXPECT_EQ(product.code, row.entry.code);
        EXPECT_EQ(product.description, row.entry.description);
        EXPECT_EQ(product.price, 0);
        EXPECT_EQ(product.unit, QStringLiteral("unit"));
        // A blank department becomes no department at all, not a string holding a blank.
        EXPECT_EQ(product.department, row.department);
    }
}
