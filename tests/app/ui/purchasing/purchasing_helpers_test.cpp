#include "ui/purchasing/purchasing_helpers.h"

#include <gtest/gtest.h>

TEST(ParsePesos, readsTypedMoneyLikeEveryOtherFieldOfTheRegister)
{
    struct Row
    {
        const char *text;
        std::optional<qint64> cents;
    };
    const Row rows[] = {{" $ 1,000.50 ", 100050},
                        {"12,5", 1250},
                        {"$12", 1200},
                        {"12.345", 1235},
                        {"0.285", 28}, // its product lies just below 28.5
                        {"0", 0},
                        {"-5", std::nullopt},
                        {"abc", std::nullopt},
                        {"nan", std::nullopt},
                        {"1,5,3", std::nullopt},
                        {"", std::nullopt},
                        {"   ", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parsePesos(QString::fromUtf8(row.text)), row.cents);
    }
}

TEST(SupplierPalette, givesOneNameTheSamePairInEveryProcess)
{
    // Fixed expectations rather than two calls compared: a hash seeded per process would pass a
    // comparison within one run and still change a supplier's colour at the next start.
    struct Row
    {
        const char *name;
        int index;
        QRgb background, foreground;
    };
    const Row rows[] = {{"Bimbo", 0, 0xFFE8F0FF, 0xFF0066FF},
                        {"Lala", 3, 0xFFF4F7FC, 0xFF5A6B85},
                        {"Jumex", 4, 0xFFFFFAE8, 0xFFB08A1F},
                        {"Coca-Cola FEMSA", 5, 0xFFECFAF3, 0xFF0F9D68}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SupplierPalette &palette = supplierPaletteFor(QString::fromUtf8(row.name));
        EXPECT_EQ(palette, supplierPalette(row.index));
        EXPECT_EQ(palette.background.rgba(), row.background);
        EXPECT_EQ(palette.foreground.rgba(), row.foreground);
    }
}
