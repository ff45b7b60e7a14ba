/*
 * Drives the label screen's logic without a window: products are picked and their copies changed,
 * and the tests read back counts, Spanish texts, the filtered list and the preview. The search is
 * a function handed to the constructor, so a test decides what the catalogue answers. Copies are
 * looked up by product id, and picks keep the order in which they were made. The last tests call
 * the free functions that word a print outcome and the question asked before codes are assigned.
 */
#include "ui/labels/labels_logic.h"

#include <gtest/gtest.h>

namespace {

Product coded(const char *id, const char *code)
{
    Product made;
    made.id = QString::fromLatin1(id);
    made.code = QString::fromLatin1(code);
    made.description = QString::fromLatin1(id);
    made.price = 100;
    return made;
}

std::vector<Product> catalogue()
{
    // The first three have the 13, 12 and 8 digits of EAN-13, UPC-A and EAN-8, with correct check
    // digits. Three digits, or a space inside the number, leave the last two unscannable.
    return {coded("ean13", "7501055300846"), coded("upc", "036000291452"), coded("ean8", "96385074"),
            coded("short", "123"), coded("spaced", "7501055 300846")};
}

} // namespace

TEST(LabelsLogic, keepsCopiesBetweenOneAndNinetyNine)
{
    LabelsLogic logic([](const QString &) { return catalogue(); });
    logic.toggle(catalogue()[0]);
    // A new pick starts at 1, so taking one away has to leave it at 1.
    logic.changeCopies(QStringLiteral("ean13"), -1);
    EXPECT_EQ(logic.copiesOf(QStringLiteral("ean13")), 1);
    // 120 steps up from 1 would reach 121; the count stops at 99.
    for (int step = 0; step < 120; ++step) {
        logic.changeCopies(QStringLiteral("ean13"), 1);
    }
    EXPECT_EQ(logic.copiesOf(QStringLiteral("ean13")), 99);
    EXPECT_EQ(logic.subtitle(), QStringLiteral("1 producto · 99 etiquetas"));
    logic.toggle(catalogue()[0]);
    EXPECT_EQ(logic.copiesOf(QStringLiteral("ean13")), std::nullopt);
    logic.toggle(catalogue()[0]);
    EXPECT_EQ(logic.subtitle(), QStringLiteral("1 producto · 1 etiqueta"))
        << "a product picked again starts at 1";
}

TEST(LabelsLogic, largeCountsAreGroupedLikeEveryOtherCount)
{
    LabelsLogic logic([](const QString &) { return std::vector<Product>{}; });
    for (int index = 0; index < 20; ++index) {
        const QByteArray id = "p" + QByteArray::number(index);
        logic.toggle(coded(id.constData(), "123"));
        // A pick starts at 1, so 98 more give 99 copies, and 20 such products give 1,980 labels.
        logic.changeCopies(QString::fromLatin1(id), 98);
    }
    EXPECT_EQ(logic.totalLabels(), 1980);
    EXPECT_EQ(logic.printText(), QStringLiteral("Imprimir 1,980"));
    EXPECT_EQ(logic.subtitle(), QStringLiteral("20 productos · 1,980 etiquetas"));
}

TEST(LabelsLogic, theFilterListsOnlyCodesNoScannerReads)
{
    QString searched;
    LabelsLogic logic([&searched](const QString &text) {
        // Keeps what the logic passes on, which shows that the text arrives without its outer
        // spaces.
        searched = text;
        return catalogue();
    });
    logic.setSearchText(QStringLiteral("  leche "));
    EXPECT_EQ(logic.listed().size(), 5U);
    EXPECT_EQ(searched, QStringLiteral("leche"));
    logic.toggleWithoutBarcode();
    const std::vector<Product> listed = logic.listed();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].id, QStringLiteral("short"));
    EXPECT_EQ(listed[1].id, QStringLiteral("spaced"));
}

TEST(LabelsLogic, thePreviewFollowsTheFirstPick)
{
    LabelsLogic logic([](const QString &) { return catalogue(); });
    EXPECT_FALSE(logic.previewProduct());
    logic.toggle(catalogue()[3]);
    logic.toggle(catalogue()[1]);
    EXPECT_EQ(logic.previewProduct()->id, QStringLiteral("short"));
    // Dropping the first pick hands the preview to the next oldest one.
    logic.toggle(catalogue()[3]);
    EXPECT_EQ(logic.previewProduct()->id, QStringLiteral("upc"));
}

TEST(LabelsLogic, printOutcomeTexts)
{
    struct Row
    {
        LabelPrintResult result;
        const char *text;
        bool error;
    };
    // The first number is the labels printed, the second the labels asked for. Fewer printed than
    // asked is an error even without a reason, as in 3 of 4; a given reason follows a colon with
    // its first letter in lower case.
    const Row rows[] = {
        {{1, 1, std::nullopt, false}, "Se imprimió 1 etiqueta.", false},
        {{6, 6, std::nullopt, false}, "Se imprimieron 6 etiquetas.", false},
        {{2, 4, QStringLiteral("La impresora no contestó."), false},
         "Se imprimieron 2 de 4: la impresora no contestó.",
         true},
        {{3, 4, std::nullopt, false}, "Se imprimieron 3 de 4.", true},
        {{0, 1, QString(), false}, "Se imprimieron 0 de 1: ", true},
        {{4, 4, std::nullopt, true}, "Sin impresora: las etiquetas se escribieron en la consola.", false},
        {{1980, 1980, std::nullopt, false}, "Se imprimieron 1,980 etiquetas.", false},
        {{1200, 2400, std::nullopt, false}, "Se imprimieron 1,200 de 2,400.", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(labelsPrintedMessage(row.result), std::pair(QString::fromUtf8(row.text), row.error));
    }
}

TEST(LabelsLogic, theQuestionNamesAtMostThreeCodes)
{
    struct Row
    {
        int count;
        const char *title, *text;
    };
    const Row rows[] = {
        {1, "¿Generar 1 código interno?",
         "A este producto se le pone un código EAN-13 que empieza con 29 para imprimirle etiqueta con "
         "barras. "
         "El código que tenía («c1») deja de funcionar al teclearlo o escanearlo."},
        {3, "¿Generar 3 códigos internos?",
         "A estos productos se le pone un código EAN-13 que empieza con 29 para imprimirle etiqueta con "
         "barras. "
         "El código que tenía («c1», «c2», «c3») deja de funcionar al teclearlo o escanearlo."},
        {5, "¿Generar 5 códigos internos?",
         "A estos productos se le pone un código EAN-13 que empieza con 29 para imprimirle etiqueta con "
         "barras. "
         "El código que tenía («c1», «c2», «c3»…) deja de funcionar al teclearlo o escanearlo."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        std::vector<Product> products;
        for (int at = 1; at <= row.count; ++at) {
            // The temporary byte array lives until the end of the statement, so the pointer is
            // good while coded() copies the text.
            products.push_back(coded("x", QStringLiteral("c%1").arg(at).toLatin1().constData()));
        }
        EXPECT_EQ(assignQuestionTitle(products), QString::fromUtf8(row.title));
        EXPECT_EQ(assignQuestionText(products), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(assignedMessage(1), QStringLiteral("1 código generado."));
    EXPECT_EQ(assignedMessage(5), QStringLiteral("5 códigos generados."));
}
