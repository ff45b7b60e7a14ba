/*
 * Checks the helpers that fit text into a fixed number of columns, and those for the note and the
 * invoice legend. Expected strings are written out with their blanks, since position is part of
 * what is checked.
 */
#include "ticket/text_layout.h"

#include "ticket/ticket_note.h"

#include <gtest/gtest.h>

TEST(TextLayout, laysOutTwoColumnsGivingWayOnTheLeft)
{
    struct Row
    {
        const char *left, *right;
        int width;
        const char *expected;
    };
    // The amount on the right is kept whole. In 12 columns $9.00 and one blank leave six, so the
    // label becomes Descue; a 15-character amount in 10 columns prints past the width without its
    // label.
    const Row rows[] = {
        {"TOTAL", "$9.00", 12, "TOTAL  $9.00"},
        {"Descuento largo", "$9.00", 12, "Descue $9.00"},
        {"Algo", "$123,456,789.00", 10, "$123,456,789.00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(twoColumnLine(QString::fromUtf8(row.left), QString::fromUtf8(row.right), row.width),
                  QString::fromUtf8(row.expected));
    }
}

TEST(TextLayout, centresWithTheOddBlankOnTheRight)
{
    EXPECT_EQ(centredLine(QStringLiteral("abc"), 8), QStringLiteral("  abc   "));
    EXPECT_EQ(centredLine(QStringLiteral("abcdefghij"), 8), QStringLiteral("abcdefgh"));
}

TEST(TextLayout, splitsLabelAndValueWhenBothDoNotFit)
{
    EXPECT_EQ(labelValueLines(QStringLiteral("Folio"), QStringLiteral("A-1"), 10),
              QStringList{QStringLiteral("Folio  A-1")});
    // 5 + 7 characters do not fit in 10 columns, so the value moves to its own line, pushed right.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(labelValueLines(QStringLiteral("Folio"), QStringLiteral("A-00001"), 10),
              (QStringList{QStringLiteral("Folio"), QStringLiteral("   A-00001")}));
    EXPECT_EQ(labelValueLines(QStringLiteral("Folio"), QStringLiteral("ABCDEFGHIJKL"), 10),
              (QStringList{QStringLiteral("Folio"), QStringLiteral("ABCDEFGHIJ")}));
}

TEST(TextLayout, wrapsWordsWithoutDroppingAnyLetter)
{
    struct Row
    {
        const char *text;
        QStringList expected;
    };
    // A word longer than 8 starts on a new line and is cut into pieces; its tail, stico, then
    // takes the next word because "stico b" is 7.
    const Row rows[] = {
        {"corto", {QStringLiteral("corto")}},
        {"uno dos tres cuatro",
         {QStringLiteral("uno dos"), QStringLiteral("tres"), QStringLiteral("cuatro")}},
        {"supercalifragilistico",
         {QStringLiteral("supercal"), QStringLiteral("ifragili"), QStringLiteral("stico")}},
        {"a supercalifragilistico b",
         {QStringLiteral("a"), QStringLiteral("supercal"), QStringLiteral("ifragili"),
          QStringLiteral("stico b")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(wordWrap(QString::fromUtf8(row.text), 8), row.expected);
    }
}

TEST(TextLayout, normalisesAndWrapsTheNote)
{
    EXPECT_TRUE(ticketNoteLines(QStringLiteral("   "), 20).isEmpty());
    EXPECT_EQ(ticketNoteLines(QStringLiteral(" sin\n  cebolla "), 20),
              QStringList{QStringLiteral("Nota: sin cebolla")});
    // The note stops at 120 characters, not counting the prefix; a width of 200 holds all 126 on
    // one line.
    const QStringList long120 = ticketNoteLines(QString(200, QLatin1Char('x')), 200);
    EXPECT_EQ(long120, QStringList{QStringLiteral("Nota: ") + QString(120, QLatin1Char('x'))});
}

TEST(TextLayout, centresTheInvoiceLegendFromTheLeftWithTheFolio)
{
    EXPECT_TRUE(invoiceLegendLines(QStringLiteral("  "), 20, QStringLiteral("A-1")).isEmpty());
    // The folio goes in before wrapping: "Factura A-1 en" is 14 of 16 columns, so one blank in
    // front and none behind.
    EXPECT_EQ(invoiceLegendLines(QStringLiteral("Factura {folio} en línea"), 16, QStringLiteral("A-1")),
              (QStringList{QStringLiteral(" Factura A-1 en"), QStringLiteral("     línea")}));
}
