/*
 * Turns a panorama context, its figures, period, currencies and layout, into one column of
 * widgets: key figures on top, cards below. buildPanoramaCards makes the key figures, breaks them
 * into rows, then asks for one card per entry of the layout's rows and frames each in a titled
 * sheet. It hands back the body together with pointers to the figures and cards, and
 * fitPanoramaCards uses those pointers to set widths. Text, amounts and the choices for a narrow
 * layout are settled while building, so fitting again changes widths and nothing else.
 */
#include "ui/panorama/panorama_cards.h"

#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/panorama/panorama_tables.h"
#include "ui/panorama/vs_chart.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

LTextStyle cardTitleStyle()
{
    return {.size = 14, .weight = 700};
}

LTextStyle cardSmallStyle()
{
    return {.size = 11.5, .weight = 500, .colour = QColor::fromRgba(LPalette::muted)};
}

QColor cardToneAccent(LTone tone)
{
    return QColor::fromRgba(toneColors(tone).accent);
}

// A currency is passed for the foreign sale; the other amounts leave it unset, and the primary one
// goes along in both cases.
SMoney *cardMoney(const PanoramaCardContext &context, qint64 amount, qreal size = 14,
                  std::optional<QString> currency = std::nullopt)
{
    return new SMoney({.amount = amount,
                       .primary = context.currencies.primary(),
                       .currency = std::move(currency),
                       .size = size});
}

// Adding the content to the column makes it a child of the card, so callers hand over a fresh
// widget and don't delete it. The key becomes the sheet's object name, by which the card can be
// found in the widget tree.
QWidget *panoramaCard(const QString &key, const QString &title, const QString &caption, QWidget *content)
{
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new LTextLabel(title, cardTitleStyle()));
    if (!caption.isEmpty()) {
        // A short caption beside the title keeps its one line; a wide card below must not fold it.
        // It is one line by its own measure: as a wrapping label held to its natural width, "Hoy" broke
        // into "Ho" and "y" where the line layout rounds a little wider than the font's advance.
        auto *small = new LTextLabel(caption, cardSmallStyle());
        small->setMaxLines(1);
        small->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        heading->addWidget(small);
    }
    // Takes the spare width, which keeps the title and its caption together at the left.
    heading->addStretch(1);
    column->addLayout(heading);
    column->addWidget(content);
    // Spare height gathers under the content instead of opening gaps between heading and content.
    column->addStretch(1);
    auto *sheet = new SSheet(inside, QMarginsF(14, 12, 14, 14));
    sheet->setObjectName(key);
    return sheet;
}

QWidget *panoramaKpi(const QString &key, const SKpiSpec &spec)
{
    auto *figure = new SKpi(spec);
    figure->setObjectName(key);
    return figure;
}

// The order here is the order on screen. There are eight figures when the shop keeps stock and six
// when it doesn't, and that count goes on to decide the figures per row and their width.
std::vector<QWidget *> panoramaKeyFigures(const PanoramaCardContext &context)
{
    const PanoramaFigures &figures = context.figures;
    const PanoramaReport &report = figures.report;
    // Empty when there is nothing to compare with, which is a different case from 0: empty gives
    // the "Sin historia" caption and no accent, while 0 counts as on target, with a plus and
    // green.
    const std::optional<double> versus = panoramaAgainstExpected(report);
    // The hour comes from the moment stored with the figures, turned to local time, not from the
    // clock at drawing, so the label matches the data it stands over.
    const QString label = context.logic.period() == PanoramaPeriod::today
                              ? QStringLiteral("Venta a las ")
                                    + panoramaHourLabel(figures.now.toDateTime().toLocalTime().time().hour())
                              : QStringLiteral("Venta, ") + panoramaShortLabel(context.logic.period());
    // Number formatting writes a minus but no plus, so the plus is added here: 12.34 reads "+12.3
    // % sobre lo esperado".
    const QString versusCaption = versus ? (*versus >= 0 ? QStringLiteral("+") : QString())
                                               + panoramaPercent(*versus)
                                               + QStringLiteral(" % sobre lo esperado")
                                         : QStringLiteral("Sin historia para comparar");
    const std::optional<double> margin = panoramaMargin(report);
    const auto [foreignCode, foreignAmount] = panoramaForeignFigure(report);
    std::vector<QWidget *> cards;
    cards.push_back(panoramaKpi(
        QStringLiteral("panorama-kpi-venta"),
        {label, cardMoney(context, report.total, 22), versusCaption,
         versus ? std::optional(cardToneAccent(*versus >= 0 ? LTone::green : LTone::amber)) : std::nullopt}));
    cards.push_back(panoramaKpi(QStringLiteral("panorama-kpi-ganancia"),
                                {QStringLiteral("Ganancia"), cardMoney(context, report.profit, 22),
                                 QStringLiteral("Después de costo de lo vendido")}));
    // A missing margin shows a dash, because 0.0 % would read as a real result. This period's
    // margin and the previous one are tested separately, so either can be missing alone. The
    // accent is green or absent; unlike the sale, a poorer margin isn't marked amber.
    cards.push_back(panoramaKpi(
        QStringLiteral("panorama-kpi-margen"),
        {QStringLiteral("Margen"),
         new LTextLabel(margin ? panoramaPercent(*margin) + QStringLiteral(" %") : QStringLiteral("—"),
                        {.size = 22, .weight = 700}),
         report.previousMargin ? QStringLiteral("Periodo anterior ") + panoramaPercent(*report.previousMargin)
                                     + QStringLiteral(" %")
                               : QStringLiteral("Sin periodo anterior"),
         panoramaMarginFavourable(report) ? std::optional(cardToneAccent(LTone::green)) : std::nullopt}));
    // The caption is plain text, so the average goes through the money formatter rather than a
    // money widget like the other amounts.
    cards.push_back(panoramaKpi(
        QStringLiteral("panorama-kpi-tickets"),
        {QStringLiteral("Tickets"),
         new LTextLabel(QString::number(report.tickets), {.size = 22, .weight = 700}),
         QStringLiteral("Promedio ") + formatMoneyCode(panoramaAverageTicket(report), context.currencies)}));
    cards.push_back(
        panoramaKpi(QStringLiteral("panorama-kpi-dolares"),
                    {QStringLiteral("Venta en dólares"), cardMoney(context, foreignAmount, 22, foreignCode),
                     QStringLiteral("Se cuenta aparte; no se suma")}));
    // A shop that counts no stock can be short of none and lose none to expiry.
    if (figures.stockKept) {
        cards.push_back(panoramaKpi(
            QStringLiteral("panorama-kpi-riesgo"),
            {QStringLiteral("Venta en riesgo"), cardMoney(context, figures.suggestions.atRisk, 22),
             QStringLiteral("Por falta de existencia"), cardToneAccent(LTone::amber)}));
        cards.push_back(panoramaKpi(
            QStringLiteral("panorama-kpi-merma"),
            {QStringLiteral("Merma estimada"), cardMoney(context, figures.suggestions.shrinkage, 22),
             QStringLiteral("Por caducidad en 7 días"), cardToneAccent(LTone::amber)}));
    }
    // Added after the stock figures so that it closes the list whether or not they are there.
    cards.push_back(
        panoramaKpi(QStringLiteral("panorama-kpi-recuperado"),
                    {QStringLiteral("Recuperado"), cardMoney(context, figures.suggestions.recovered, 22),
                     QStringLiteral("Con recomendaciones, este mes"), cardToneAccent(LTone::green)}));
    return cards;
}

QWidget *panoramaChartCard(const PanoramaCardContext &context)
{
    const PanoramaReport &report = context.figures.report;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *legend = new QHBoxLayout;
    legend->addWidget(new LTextLabel(QStringLiteral("■ Venta real"),
                                     {.size = 12, .colour = QColor::fromRgba(LPalette::accent)}));
    legend->addWidget(new LTextLabel(QStringLiteral("— Lo que Sales Intelligence esperaba"),
                                     {.size = 12, .colour = cardToneAccent(LTone::amber)}));
    legend->addStretch(1);
    column->addLayout(legend);
    const CurrencyCatalog &currencies = context.currencies;
    // Holds a reference to the catalogue, not a copy, so the catalogue has to live for as long as
    // the chart may call this to write an amount.
    const VsChart::MoneyText moneyCode = [&currencies](qint64 cents) {
        return formatMoneyCode(cents, currencies);
    };
    // The chart and the table under it take the same three series; change them together or the two
    // will disagree. The height is chosen once, here, and a later fit to another width leaves it
    // as it is.
    column->addWidget(new VsChart(report.labels, report.actual, report.expected, moneyCode,
                                  context.layout.isNarrow() ? 190 : 220));
    column->addWidget(new PanoramaChartTable(report.labels, report.actual, report.expected, currencies));
    return panoramaCard(QStringLiteral("panorama-grafica"),
                        panoramaChartTitle(context.logic.period()) + QStringLiteral(", ")
                            + context.logic.branchName(),
                        context.figures.currency, content);
}

QWidget *panoramaExplanationCard(const PanoramaCardContext &context)
{
    const PanoramaFigures &figures = context.figures;
    const std::optional<double> versus = panoramaAgainstExpected(figures.report);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The direction is told in words, so the sign is dropped from the number: -8.4 reads "La venta
    // va 8.4 % abajo de lo esperado." Exactly 0 counts as "arriba".
    const QString text =
        versus ? QStringLiteral("La venta va ") + panoramaPercent(std::abs(*versus)) + QStringLiteral(" % ")
                     + (*versus >= 0 ? QStringLiteral("arriba") : QStringLiteral("abajo"))
                     + QStringLiteral(" de lo esperado.")
               : QStringLiteral("Todavía no hay historia suficiente para compararte. Cada venta "
                                "enseña a Sales Intelligence.");
    auto *notice = new SRecommendation(text, false, LIcons::bolt());
    notice->setObjectName(QStringLiteral("panorama-explicacion"));
    column->addWidget(notice);
    // Tells a line whether it is the top one. The peak hour and the sold-out product may both be
    // missing, so the flag is cleared by whichever line is drawn first: with no peak hour, "Se
    // agotó" gets true and the payday line false; with neither, payday gets true.
    bool first = true;
    if (figures.report.peakHour) {
        column->addWidget(
            new SLine(QStringLiteral("Mejor hora"), panoramaHourLabel(*figures.report.peakHour), first));
        first = false;
    }
    if (figures.soldOut) {
        column->addWidget(new SLine(QStringLiteral("Se agotó"), *figures.soldOut, first));
        first = false;
    }
    auto *payday =
        new SLine(QStringLiteral("Quincena"),
                  figures.daysToPayday == 0 ? QStringLiteral("Hoy")
                                            : QStringLiteral("En %1 días").arg(figures.daysToPayday),
                  first);
    payday->setObjectName(QStringLiteral("panorama-quincena"));
    column->addWidget(payday);
    // Copied so that the button holds its own function: the press comes long after this call, when
    // the context may be gone.
    const std::function<void(const QString &)> run = context.runAction;
    column->addWidget(
        new SBtn({.key = QStringLiteral("panorama-ver-si"),
                  .label = QStringLiteral("Ver %1 recomendaciones").arg(figures.suggestions.pending),
                  .onPressed =
                      [run] {
                          // Calling an empty std::function throws, so without an action the button
                          // does nothing.
                          if (run) {
                              run(QStringLiteral("intelligence"));
                          }
                      },
                  .tone = SBtnTone::primary,
                  .expand = true}));
    return panoramaCard(QStringLiteral("panorama-explica"), QStringLiteral("Qué explica el resultado"),
                        QString(), content);
}

// Builds a new card at each call. The branch card is made after the switch, which gives the
// function a return on every path; a new kind of card without a case of its own would also end up
// there.
QWidget *panoramaCardOf(const PanoramaCardContext &context, PanoramaCard which)
{
    const PanoramaFigures &figures = context.figures;
    const QString period = panoramaShortLabel(context.logic.period());
    switch (which) {
    case PanoramaCard::chart:
        return panoramaChartCard(context);
    case PanoramaCard::explanation:
        return panoramaExplanationCard(context);
    case PanoramaCard::departments:
        return panoramaCard(QStringLiteral("panorama-departamentos"), QStringLiteral("Por departamento"),
                            QString(),
                            panoramaBars(figures.departments, context.currencies, context.layout.isNarrow()));
    case PanoramaCard::methods:
        return panoramaCard(QStringLiteral("panorama-formas"), QStringLiteral("Por forma de pago"), QString(),
                            panoramaBars(figures.methods, context.currencies, context.layout.isNarrow()));
    case PanoramaCard::cashiers:
        return panoramaCard(QStringLiteral("panorama-cajeros"), QStringLiteral("Por cajero"),
                            QStringLiteral("Tickets · venta"),
                            panoramaCashierRows(figures.report, context.currencies));
    case PanoramaCard::best:
        return panoramaCard(QStringLiteral("panorama-top"), QStringLiteral("Más vendidos"), period,
                            panoramaBestRows(figures.best, context.currencies));
    case PanoramaCard::slowMovers:
        return panoramaCard(QStringLiteral("panorama-dormidos"), QStringLiteral("No se mueven"), QString(),
                            panoramaSlowRows(figures.slowMovers, context.runAction));
    case PanoramaCard::heat:
        return panoramaCard(QStringLiteral("panorama-calor"), QString::fromUtf8("Cuándo se vende más"),
                            QStringLiteral("Tickets por hora, últimos 30 días"),
                            panoramaHeatTable(figures.report, context.layout.isNarrow()));
    // The rows are told whether stock is kept, the same condition that decides the two stock key
    // figures.
    case PanoramaCard::money:
        return panoramaCard(QStringLiteral("panorama-dinero"), QStringLiteral("Dinero del negocio"),
                            QString(),
                            panoramaMoneyRows(figures.money, figures.stockKept, context.currencies));
    case PanoramaCard::branches:
        break;
    }
    // Without stock the amount at risk is passed as empty rather than 0, in step with the key
    // figure left out in that case.
    return panoramaCard(
        QStringLiteral("panorama-sucursales"), QStringLiteral("Por sucursal"), period,
        panoramaBranchTable(figures.branches,
                            figures.stockKept ? std::optional(figures.suggestions.atRisk) : std::nullopt,
                            context.currencies, context.layout.branchTableFits()));
}

} // namespace

// One decimal with a point, whatever the system's locale, and no percent sign: callers add their
// own. A negative number keeps its hyphen.
QString panoramaPercent(double percent)
{
    return QString::number(percent, 'f', 1);
}

// Writes the sign itself and formats the absolute value, otherwise a fall would carry two minus
// signs. -3.4 gives "−3.4 %" with the typographic minus, and 0 gives "+0.0 %".
QString panoramaSignedPercent(double percent)
{
    return (percent >= 0 ? QStringLiteral("+") : QStringLiteral("−")) + panoramaPercent(std::abs(percent))
           + QStringLiteral(" %");
}

// The body is returned without a parent, so the caller has to place or delete it. Figures and
// cards become its children as their rows join the column; the two lists merely point at them and
// are no use once the body is deleted.
PanoramaCards buildPanoramaCards(const PanoramaCardContext &context)
{
    PanoramaCards built;
    built.body = new QWidget;
    auto *column = new QVBoxLayout(built.body);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(PanoramaLayout::gap);
    built.keyFigures = panoramaKeyFigures(context);
    // Must be at least 1, since the loop below advances by it and would never end on 0.
    const auto perRow =
        static_cast<size_t>(context.layout.kpisPerRow(static_cast<int>(built.keyFigures.size())));
    // Each pass fills one row, and the last may be short: eight figures at three per row start
    // rows at 0, 3 and 6, the last holding two.
    for (size_t first = 0; first < built.keyFigures.size(); first += perRow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(PanoramaLayout::gap);
        for (size_t i = first; i < built.keyFigures.size() && i < first + perRow; ++i) {
            row->addWidget(built.keyFigures[i]);
        }
        // The figures get fixed widths, so the rest of the row goes here and a short last row
        // stays lined up at the left.
        row->addStretch(1);
        column->addLayout(row);
    }
    for (const std::vector<PanoramaCard> &cards : context.layout.rows()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(PanoramaLayout::gap);
        for (PanoramaCard which : cards) {
            QWidget *card = panoramaCardOf(context, which);
            // The kind is kept beside the widget because the layout gives widths by kind.
            built.cards.emplace_back(which, card);
            // Aligned to the top, a card keeps its own height instead of growing to that of the
            // tallest in its row.
            row->addWidget(card, 0, Qt::AlignTop);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    // Has to come after both lists are filled, as it goes through them; until then no figure or
    // card has its width.
    fitPanoramaCards(built, context.layout);
    return built;
}

// Can be called again on the same cards with another layout. It doesn't move anything between
// rows, so a layout with different rows or another number of figures per row needs a new build.
void fitPanoramaCards(const PanoramaCards &cards, const PanoramaLayout &layout)
{
    // Takes the total number of figures, the same count the build used to split them into rows, so
    // that width and row length come from the same input.
    const int width = layout.kpiWidth(static_cast<int>(cards.keyFigures.size()));
    for (QWidget *figure : cards.keyFigures) {
        figure->setFixedWidth(width);
    }
    for (const auto &[which, card] : cards.cards) {
        card->setFixedWidth(layout.widthOf(which));
    }
}
