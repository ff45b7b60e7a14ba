/*
 * Checks that text labels measure and paint correctly after a change, and that the layout breaks
 * lines only where it may. The label cases compare a changed label with a fresh one given the same
 * final values, so a stale measurement or drawing shows up as a difference. The layout cases
 * derive their widths from naturalTextWidth() instead of fixed pixels, which keeps them
 * independent of the font on the machine. A line limit of 0 stands for no limit.
 */
#include "ui/design/tokens/l_text_label.h"

#include "design_fixture.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

TEST(LTextLabel, aHeightMeasuredOnceFollowsALaterChangeOfTextStyleOrLineLimit)
{
    const QString shortText = QStringLiteral("Recarga Telcel");
    const QString longText =
        QStringLiteral("No sabemos todavía si se aplicó. NO la repitas con otro folio ni cobres de nuevo.");
    struct Row
    {
        const char *name;
        std::function<void(LTextLabel &)> change;
    };
    const Row rows[] = {
        {"longer text", [&](LTextLabel &label) { label.setText(longText); }},
        {"larger type", [](LTextLabel &label) { label.setStyle({.size = 30, .weight = 800}); }},
        {"one line only", [&](LTextLabel &label) {
             // The limit passes through 1 and 0 before it ends at 2, without a measurement in
             // between. Only the final value may count, and it still leaves the label higher than
             // its first single line.
             label.setText(longText);
             label.setMaxLines(1);
             label.setMaxLines(0);
             label.setMaxLines(2);
         }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LTextLabel label(shortText, {.size = 14});
        label.setMaxLines(0);
        // This first measurement is needed: without it there would be no earlier result that the
        // change has to replace.
        const int before = label.heightForWidth(200);
        row.change(label);
        LTextLabel fresh(label.text(), label.style());
        fresh.setMaxLines(label.maxLines());
        // The height must grow, or the comparison with the fresh label would also pass for a
        // change that had no effect.
        EXPECT_GT(label.heightForWidth(200), before);
        EXPECT_EQ(label.heightForWidth(200), fresh.heightForWidth(200));
        EXPECT_EQ(label.sizeHint(), fresh.sizeHint());
    }
}

TEST(LTextLayout, aTextStandsOnOneLineExactlyWhenItFitsAndBreaksNowhere)
{
    const LTextStyle style{.size = 14};
    const QString words = QStringLiteral("Recarga Telcel $100 · 5512345678");
    // The natural width is fractional, so the tight rows round it and move two pixels away from
    // the edge. A width of 210.4, for instance, gives 213 for the row that fits and 208 for the
    // one that does not.
    const qreal natural = naturalTextWidth(words, style);
    struct Row
    {
        const char *name;
        QString text;
        qreal width;
        QStringList lines;
    };
    const Row rows[] = {
        {"room to spare", words, natural + 40, {words}},
        {"two pixels to spare", words, std::ceil(natural) + 2, {words}},
        {"two pixels short",
         words,
         std::floor(natural) - 2,
         {QStringLiteral("Recarga Telcel $100 ·"), QStringLiteral("5512345678")}},
        {"a line break in it",
         QStringLiteral("Recarga Telcel\u20285512345678"),
         natural + 40,
         {QStringLiteral("Recarga Telcel"), QStringLiteral("5512345678")}},
        {"blanks around it", QStringLiteral("  Recarga  "), natural + 40, {QStringLiteral("Recarga")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LTextLayout layout = layoutText(row.text, style, row.width, 0);
        EXPECT_EQ(layout.lines, row.lines);
        // The height is one line box per line with nothing between them, so two lines are exactly
        // twice as high as one.
        EXPECT_DOUBLE_EQ(layout.size.height(), style.lineBox() * static_cast<double>(row.lines.size()));
        EXPECT_LE(layout.size.width(), row.width);
    }
}

namespace {

QImage paintedLabel(LTextLabel &label)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels. Filling it first makes two pictures comparable
    // wherever the label paints nothing.
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

} // namespace

// A label lays its text out once and draws that again: whatever changes afterwards, it paints what
// a label made with the final text, style, limit, alignment and size paints.
TEST(LTextLabel, aLabelPaintedOnceThenChangedPaintsLikeOneMadeThatWay)
{
    const QString words = QStringLiteral("Leche entera 1 L · $28.50");
    struct Row
    {
        const char *name;
        std::function<void(LTextLabel &)> change;
        // Text, style, limit and size are read back from the changed label, but the alignment is
        // named here and handed to the fresh label separately. A row that changes the alignment
        // must repeat it in this field.
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    const Row rows[] = {
        {"text", [](LTextLabel &label) { label.setText(QStringLiteral("Arroz 1 kg · $31.00")); }},
        {"style",
         [](LTextLabel &label) {
             label.setStyle({.size = 18, .weight = 800, .colour = QColor::fromRgba(LPalette::danger)});
         }},
        {"wrapped to two lines",
         [](LTextLabel &label) {
             label.setMaxLines(2);
             label.resize(90, 60);
         }},
        {"cut with an ellipsis", [](LTextLabel &label) { label.resize(80, 30); }},
        {"aligned right", [](LTextLabel &label) { label.setAlignment(Qt::AlignRight); }, Qt::AlignRight},
        {"centred and wider",
         [](LTextLabel &label) {
             label.setAlignment(Qt::AlignHCenter);
             label.resize(320, 30);
         },
         Qt::AlignHCenter},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LTextLabel label(words, {.size = 14});
        label.setMaxLines(1);
        label.resize(240, 30);
        // Painting once before the change is the point of the case: it gives the label a finished
        // layout that the change has to throw away.
        const QImage first = paintedLabel(label);
        row.change(label);
        LTextLabel fresh(label.text(), label.style());
        fresh.setMaxLines(label.maxLines());
        fresh.setAlignment(row.alignment);
        fresh.resize(label.size());
        const QImage changed = paintedLabel(label);
        // Guards the comparison below, which a change without any visible effect would pass as
        // well.
        EXPECT_NE(changed, first) << "the change shows";
        EXPECT_EQ(changed, paintedLabel(fresh));
    }
}

// A wrapped text never ends a line between an amount's figure and its currency code: the amount
// moves down whole. Other spaces still break, and a code not after a figure is a word like others.
TEST(LTextLayout, anAmountAndItsCurrencyCodeStayOnOneLine)
{
    const LTextStyle style{.size = 12, .weight = 600};
    // Gives a width that just holds the given words and no more. Rounding up and adding two keeps
    // the last of them from being pushed down by a fraction of a pixel.
    const auto widthTo = [&style](const char *text) {
        return std::ceil(naturalTextWidth(QString::fromUtf8(text), style)) + 2;
    };
    struct Row
    {
        const char *name;
        const char *text;
        qreal width;
        QStringList lines;
    };
    // Each width ends right after the figure or word before the code, which is where a plain break
    // would fall. "Retira $340.00" would fit on the first line, but the amount moves down to stay
    // with MXN. In the last two rows nothing is held together: MXN follows a word there, and OXXO
    // is not a currency code.
    const Row rows[] = {
        {"pesos",
         "Retira $340.00 MXN al cerrar",
         widthTo("Retira $340.00"),
         {QStringLiteral("Retira"), QStringLiteral("$340.00 MXN"), QStringLiteral("al cerrar")}},
        {"dollars at the end",
         "Contaste US$20.00 USD",
         widthTo("Contaste US$20.00"),
         {QStringLiteral("Contaste"), QStringLiteral("US$20.00 USD")}},
        {"two amounts",
         "De $1,500.00 MXN a $2.00 USD hoy",
         widthTo("De $1,500.00 MXN a $2.00"),
         {QStringLiteral("De $1,500.00 MXN a"), QStringLiteral("$2.00 USD hoy")}},
        {"a code after a word breaks as ever",
         "Paga con MXN",
         widthTo("Paga con"),
         {QStringLiteral("Paga con"), QStringLiteral("MXN")}},
        {"a longer word after a figure breaks as ever",
         "Paga 12 OXXO",
         widthTo("Paga 12"),
         {QStringLiteral("Paga 12"), QStringLiteral("OXXO")}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layoutText(QString::fromUtf8(row.text), style, row.width, 0).lines, row.lines);
    }
}

// "a. m." and "p. m." are read as one with their hour: a wrapped text never ends a line after "a."
// or "p.", nor between the hour and its suffix; the text itself keeps its plain spaces.
TEST(LTextLayout, theHoursSuffixStaysWholeBesideItsHour)
{
    const LTextStyle style{.size = 13};
    const QString text =
        QStringLiteral("abierto desde el sábado 12 de diciembre · 10:00 a. m. y desde las 4:30 p. m. de hoy");
    const qreal whole = naturalTextWidth(text, style);
    // From the width of the longest word up (an hour with its suffix reads as one): narrower, any
    // word is cut where it must be.
    const qreal longest = std::max(naturalTextWidth(QStringLiteral("diciembre"), style),
                                   naturalTextWidth(QStringLiteral("10:00 a. m."), style));
    // Walks through the widths in steps of two pixels, so the break falls at many different places
    // in the text. It stops below the full width, where everything would fit on one line.
    for (qreal width = longest + 2; width < whole; width += 2) {
        SCOPED_TRACE(width);
        const QStringList lines = layoutText(text, style, width, 0).lines;
        for (const QString &line : lines) {
            // The blank before the letter matters: it keeps an ordinary word that ends in "a." or
            // "p." from being taken for half a suffix.
            EXPECT_FALSE(line.endsWith(QStringLiteral(" a.")) || line.endsWith(QStringLiteral(" p.")))
                << line.toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("m. "))) << line.toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("a. m.")) || line.startsWith(QStringLiteral("p. m.")))
                << "the suffix goes with its hour: " << line.toStdString();
        }
        // Joining the lines again must give back the whole text, so a rule that kept the suffix
        // together by losing or repeating a word would fail here.
        EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), text.simplified());
    }
}

// A line break in the text starts a new line, wherever there would be room to go on.
TEST(LTextLayout, aLineBreakInTheTextStartsANewLine)
{
    const LTextStyle style{.size = 14};
    const QString text = QStringLiteral("descuenta lo que lleva:\n«Despensa básica» baja el arroz.");
    // At a width of 2000 both parts would fit side by side, so only the line break in the text can
    // explain the second line.
    EXPECT_EQ(layoutText(text, style, 2000, 0).lines,
              (QStringList{QStringLiteral("descuenta lo que lleva:"),
                           QStringLiteral("«Despensa básica» baja el arroz.")}));
}
