/*
 * Checks how a product gets its picture: words and department choose a silhouette, and words and
 * price choose the card's colours. Those choices are compared with tables as plain values, without
 * drawing. The last two tests paint for real, one counting pixels of each silhouette and the other
 * laying out a sheet of samples that can be saved for viewing.
 */
#include "ui/product_icon/product_icon.h"

#include "ui/product_icon/product_icon_look.h"

#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

// Builds a product with just the fields the icon code is tested on. The default price is above
// zero because a product priced at zero gets other colours; a null department leaves that field
// unset.
Product described(const char *description, const char *department = nullptr, qint64 price = 1000)
{
    Product product;
    product.id = QStringLiteral("p");
    product.description = QString::fromUtf8(description);
    if (department) {
        product.department = QString::fromUtf8(department);
    }
    product.price = price;
    return product;
}

TEST(ProductIcon, choosesTheSilhouetteFromTheWords)
{
    struct Row
    {
        const char *description;
        const char *department;
        const char *asset;
    };
    // The rows fix the order of the rules. The size matters: water of 20 L is a garrafon, of 600
    // ml a botella. The description beats the department, so "Azúcar" under "Bebidas" is still a
    // costal, and the department decides only when the words say nothing. "Panela" must not match
    // "pan", and "Atún en agua" must not become a bottle. With no match at all the answer is
    // etiqueta.
    const Row rows[] = {
        {"Agua Purificada 20 L", nullptr, "garrafon"},
        {"Agua Ciel 600 ml", nullptr, "botella"},
        {"Azúcar estándar 1 kg", "Bebidas", "costal"},
        {"Huevo blanco 12 pz", "Abarrotes", "huevo"},
        {"Galletas de vainilla", "Abarrotes", "bolsa"},
        {"Atún en agua", "Abarrotes", "frasco"},
        {"Frijol negro", "Abarrotes", "costal"},
        {"Detergente", "Abarrotes", "costal"},
        {"Pan blanco", nullptr, "pan"},
        {"Panela", nullptr, "etiqueta"},
        {"Cualquier cosa", "Bebidas", "botella"},
        {"Leche entera", "Ferretería", "carton"},
        {"Queso", "Lácteos", "carton"},
        {"Recarga 50", nullptr, "celular"},
        {"Carne de res molida", nullptr, "carne"},
        {"Jabón Zote", nullptr, "jabon"},
        {"Tornillo", nullptr, "etiqueta"},
        {"Bolillo", "Panadería", "pan"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        // The chosen path has no ":/" in front, unlike the resource paths used for drawing below.
        EXPECT_EQ(ProductIcon::assetFor(described(row.description, row.department)),
                  QStringLiteral("assets/products/%1.svg").arg(QLatin1String(row.asset)));
    }
}

TEST(ProductIcon, foldsOnlyTheAccentedVowels)
{
    // Capitals become small and á, é, í, ó, ú lose their accent, but ñ and ü stay. A word list
    // matched against folded text therefore has to spell those two as they are.
    EXPECT_EQ(foldForIcon(QStringLiteral("ÁÉÍÓÚ Ñandú Pingüino")), QStringLiteral("aeiou ñandu pingüino"));
}

TEST(ProductIcon, cardColoursGreyOutUnpricedProductsAndWaterBottles)
{
    struct Row
    {
        const char *description;
        qint64 price;
        ProductCardColours colours;
    };
    // The second and third rows are the same drink, with and without a price: zero overrides the
    // colours its words would give. Water has a pair of its own, and a product no rule recognizes
    // gets the neutral last pair.
    const Row rows[] = {{"Agua Ciel 600 ml", 1000, {0xEAF7FF, 0x2E86C1}},
                        {"Coca Cola 600 ml", 1000, {0xFFEEF0, 0xD4436A}},
                        {"Coca Cola 600 ml", 0, {0xF3F5F9, 0x9AA7BE}},
                        {"Tornillo", 100, {0xF4F7FC, 0x5A6B85}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(productCardColours(described(row.description, nullptr, row.price)), row.colours);
    }
}

TEST(ProductIcon, everySilhouetteIsADrawingOfItsOwn)
{
    // The same twelve names the first test expects as choices. The list is kept by hand, so a new
    // silhouette is covered only once it is added here.
    const char *names[] = {"garrafon", "costal", "huevo", "botella", "carton", "carne",
                           "pan",      "jabon",  "bolsa", "celular", "frasco", "etiqueta"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // Only proves that the resource exists and parses as SVG; the painting below shows that
        // something visible comes out.
        QSvgRenderer renderer(QStringLiteral(":/assets/products/%1.svg").arg(QLatin1String(name)));
        ASSERT_TRUE(renderer.isValid());
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds arbitrary memory, so without this the pixel count could include
        // leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintTintedAsset(painter, QRectF(0, 0, 48, 48),
                         QStringLiteral(":/assets/products/%1.svg").arg(QLatin1String(name)), Qt::red);
        painter.end();
        int covered = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                // Counts pixels that are more than half opaque, which leaves out the faint edges
                // of smoothed shapes.
                covered += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        // At least an eighth of the square must be filled: more than 288 of 2304 pixels.
        EXPECT_GT(covered, 48 * 48 / 8) << "a silhouette, not a line";
        // The centre has to lie inside each silhouette. A hole there would read as transparent
        // black, 0x000000, and fail. The mask drops the alpha and keeps red, green and blue.
        EXPECT_EQ(QColor(image.pixel(24, 24)).rgb() & 0xFFFFFF, 0xFF0000u) << "tinted in the one colour";
    }
}

// The sheet of every look, in tile and card forms, for a person to look at.
TEST(ProductIcon, drawsASheetToLookAt)
{
    const char *samples[][2] = {{"Agua Purificada 20 L", ""},
                                {"Azúcar 1 kg", ""},
                                {"Huevo 12", ""},
                                {"Coca Cola 600 ml", ""},
                                {"Leche 1 L", ""},
                                {"Jamón", ""},
                                {"Pan de caja", ""},
                                {"Jabón Zote", ""},
                                {"Papas fritas", ""},
                                {"Recarga 100", ""},
                                {"Mayonesa", ""},
                                {"Frijol", ""},
                                {"Tornillo", ""}};
    QWidget sheet;
    auto *grid = new QGridLayout(&sheet);
    int column = 0;
    for (const auto &sample : samples) {
        // One column per sample: the tile, the card, the card of the same product at price zero,
        // and the first ten letters of its name to tell them apart. The grid hands the widgets to
        // `sheet`, which deletes them.
        grid->addWidget(new ProductIcon(described(sample[0]), 64), 0, column);
        grid->addWidget(new ProductIcon(described(sample[0]), 64, ProductIcon::Card{96, 48}), 1, column);
        grid->addWidget(new ProductIcon(described(sample[0], nullptr, 0), 64, ProductIcon::Card{96, 48}), 2,
                        column);
        grid->addWidget(new QLabel(QString::fromUtf8(sample[0]).left(10)), 3, column);
        ++column;
    }
    // The sheet is never shown, so it takes the size its layout asks for before being grabbed.
    sheet.resize(sheet.sizeHint());
    const QImage image = sheet.grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    // The drawing runs each time, and only the file depends on the variable. The folder is created
    // if it is missing.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QStringLiteral("product_icons.png")));
    }
}

} // namespace
