/*
 * Builds the contents of the dashboard's cards: ranked bars, rows of text and amounts, a heat
 * grid, the branch table and the chart's figures as a list. The free functions turn computed
 * figures into a new widget without a parent, so the caller has to place it in a layout or delete
 * it. Most of them start from the same empty column and append one row per entry, or a grey note
 * when there is nothing to list. PanoramaChartTable differs in keeping its series, because it
 * builds its list again each time it is opened.
 */
#include "ui/panorama/panorama_tables.h"

#include "domain/cash/currency_catalog.h"
#include "domain/catalog/unit_quantity.h"
#include "l10n/money_format.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/panorama/panorama_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString panoramaEmptyPeriod = QStringLiteral("Sin ventas en el periodo");
// Indexed by the row of the heat grid, so Monday must stay first. The names are UTF-8 bytes and
// need fromUtf8 for their accents.
const char *const heatWeekdays[] = {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"};

LTextStyle panoramaRowStyle()
{
    return {.size = 13, .weight = 500};
}

LTextStyle panoramaGreyStyle()
{
    return {.size = 11.5, .weight = 500, .colour = QColor::fromRgba(LPalette::muted)};
}

// Returns the widget and hands its layout back through the pointer. The widget owns the layout, so
// the pointer is good only while the widget lives.
QWidget *panoramaStack(QVBoxLayout **column)
{
    auto *holder = new QWidget;
    *column = new QVBoxLayout(holder);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(6);
    return holder;
}

QWidget *panoramaEmptyNote(const QString &text)
{
    return new LTextLabel(text, panoramaGreyStyle());
}

// A bar filled to a fraction of its width over a light track.
class PanoramaBar final : public QWidget
{
public:
    // The length is a share of the width, from 0 to 1: 0.25 on a bar 200 wide paints 50. Keeping
    // the share instead of pixels lets the fill follow a resize.
    explicit PanoramaBar(double length)
        : _length(length)
    {
        setFixedHeight(8);
        // Only the height is fixed; the row's layout stretches the bar beyond this minimum.
        setMinimumWidth(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::quietFill));
        painter.drawRoundedRect(rect(), 4, 4);
        painter.setBrush(QColor::fromRgba(LPalette::accent));
        painter.drawRoundedRect(QRectF(0, 0, width() * _length, height()), 4, 4);
    }

private:
    double _length;
};

// One cell of the heat table in one of five shades.
class PanoramaHeatCell final : public QWidget
{
public:
    // The level runs from 0 to 4, as the opacity computed from it reaches 1 at 4.
    explicit PanoramaHeatCell(int level)
        : _level(level)
    {
        setFixedHeight(16);
        setMinimumWidth(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor colour = QColor::fromRgba(LPalette::accent);
        // Level 0 gives 0.08, so an empty hour still shows as a faint cell; level 2 gives 0.54 and
        // level 4 gives 0.08 + 0.92 = 1.
        colour.setAlphaF(0.08 + 0.23 * _level);
        painter.setBrush(colour);
        // The grid has no spacing of its own, so this inset of 1 on each side is what separates
        // neighbouring cells, by 2.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    int _level;
};

QWidget *panoramaAmountLine(const QString &label, QWidget *value, bool first)
{
    return new SLine(label, value, first);
}

SMoney *panoramaSmallMoney(qint64 amount, const CurrencyCatalog &currencies, int weight = 700,
                           std::optional<QColor> colour = std::nullopt)
{
    return new SMoney(
        {.amount = amount, .primary = currencies.primary(), .size = 13, .weight = weight, .colour = colour});
}

} // namespace

// The series are moved into the widget, but the catalog is kept by reference and must outlive it.
// Both series are read by the label's index, so each needs at least as many entries as there are
// labels.
PanoramaChartTable::PanoramaChartTable(std::vector<QString> labels, std::vector<std::optional<qint64>> actual,
                                       std::vector<qint64> expected, const CurrencyCatalog &currencies,
                                       QWidget *parent)
    : QWidget(parent)
    , _labels(std::move(labels))
    , _actual(std::move(actual))
    , _expected(std::move(expected))
    , _currencies(currencies)
    , _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    // This first call only creates the button, as the table starts closed.
    toggle();
}

void PanoramaChartTable::toggle()
{
    // No button yet means the call comes from the constructor, which leaves the table closed.
    // Later calls flip the state.
    _shown = _toggle == nullptr ? false : !_shown;
    delete _toggle;
    delete _list;
    // While the table is closed this stays null, so the delete of the next call does nothing.
    _list = nullptr;
    _toggle = new SBtn({.key = QStringLiteral("panorama-ver-tabla"),
                        .label = _shown ? QStringLiteral("Ocultar tabla") : QStringLiteral("Ver como tabla"),
                        .onPressed = [this] { toggle(); },
                        .tone = SBtnTone::quiet});
    _column->addWidget(_toggle, 0, Qt::AlignLeft);
    // A closed table holds no rows at all; they are built from the kept series on the next
    // opening.
    if (!_shown) {
        return;
    }
    QVBoxLayout *rows = nullptr;
    QWidget *inner = panoramaStack(&rows);
    for (size_t i = 0; i < _labels.size(); ++i) {
        auto *value = new QWidget;
        auto *line = new QHBoxLayout(value);
        line->setContentsMargins(0, 0, 0, 0);
        // A bucket without a figure shows a dash, while a sale of 0 is written out as an amount.
        if (_actual[i]) {
            line->addWidget(panoramaSmallMoney(*_actual[i], _currencies));
        } else {
            line->addWidget(new LTextLabel(QStringLiteral("—"), panoramaRowStyle()));
        }
        line->addWidget(new LTextLabel(QStringLiteral("  ·  "), panoramaGreyStyle()));
        // The expected amount follows the actual one in a lighter weight and muted colour, which
        // is what tells the two apart in a row.
        line->addWidget(
            panoramaSmallMoney(_expected[i], _currencies, 400, QColor::fromRgba(LPalette::muted)));
        rows->addWidget(new SLine(_labels[i], value, i == 0));
    }
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("panorama-tabla"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the width of the scroll area instead of keeping their own.
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    // Short tables keep their natural height; longer ones scroll inside 200.
    scroll->setMaximumHeight(200);
    _list = scroll;
    _column->addWidget(_list);
}

QWidget *panoramaBars(const std::vector<PanoramaRanked> &rows, const CurrencyCatalog &currencies, bool narrow)
{
    if (rows.empty()) {
        return panoramaEmptyNote(panoramaEmptyPeriod);
    }
    // Both lists are worked out over all rows together and are read below by the row's index, so
    // they must keep the order of the rows.
    const std::vector<int> shares = panoramaShares(rows);
    const std::vector<double> lengths = panoramaBarLengths(rows);
    QVBoxLayout *column = nullptr;
    QWidget *holder = panoramaStack(&column);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto *row = new QWidget;
        // The share of the whole appears only here, after the amount; the row itself shows the
        // amount without it.
        row->setToolTip(rows[i].label + QStringLiteral(": ") + formatMoney(rows[i].amount, currencies)
                        + QLatin1Char(' ') + primaryCurrencyCode(currencies) + QStringLiteral(" · ")
                        + QString::number(shares[i]) + QStringLiteral(" %"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new LText(rows[i].label, panoramaRowStyle());
        // One fixed width for every label makes the bars start at the same x, whatever the length
        // of the names.
        label->setFixedWidth(narrow ? 88 : 104);
        line->addWidget(label);
        // The stretch of 1 gives the bar all the width that the label and the amount leave free.
        line->addWidget(new PanoramaBar(lengths[i]), 1);
        line->addWidget(panoramaSmallMoney(rows[i].amount, currencies));
        column->addWidget(row);
    }
    return holder;
}

QWidget *panoramaCashierRows(const PanoramaReport &report, const CurrencyCatalog &currencies)
{
    // Sorted as a copy, since the report is only lent and must keep its own order.
    std::vector<PanoramaCashier> cashiers = report.cashiers;
    if (cashiers.empty()) {
        return panoramaEmptyNote(panoramaEmptyPeriod);
    }
    // Highest sales first, with equal sales left in the report's order: A 500, B 900, C 500
    // becomes B, A, C.
    std::stable_sort(cashiers.begin(), cashiers.end(),
                     [](const PanoramaCashier &a, const PanoramaCashier &b) { return a.sales > b.sales; });
    QVBoxLayout *column = nullptr;
    QWidget *holder = panoramaStack(&column);
    for (size_t i = 0; i < cashiers.size(); ++i) {
        column->addWidget(
            panoramaAmountLine(cashiers[i].name,
                               new LTextLabel(QString::number(cashiers[i].tickets) + QStringLiteral(" · ")
                                                  + formatMoneyCode(cashiers[i].sales, currencies),
                                              panoramaRowStyle()),
                               i == 0));
    }
    return holder;
}

// Rows appear in the order received, so any ranking has to be done by the caller. The quantity is
// written with the short name of the product's own unit.
QWidget *panoramaBestRows(const std::vector<PanoramaSeller> &best, const CurrencyCatalog &currencies)
{
    if (best.empty()) {
        return panoramaEmptyNote(panoramaEmptyPeriod);
    }
    QVBoxLayout *column = nullptr;
    QWidget *holder = panoramaStack(&column);
    for (size_t i = 0; i < best.size(); ++i) {
        column->addWidget(
            panoramaAmountLine(best[i].name,
                               new LTextLabel(panoramaQuantityText(best[i].quantity) + QLatin1Char(' ')
                                                  + unitShortOf(best[i].unit) + QStringLiteral(" · ")
                                                  + formatMoneyCode(best[i].amount, currencies),
                                              panoramaRowStyle()),
                               i == 0));
    }
    return holder;
}

QWidget *panoramaSlowRows(const std::vector<PanoramaSlowMover> &movers,
                          const std::function<void(const QString &)> &runAction)
{
    QVBoxLayout *column = nullptr;
    QWidget *holder = panoramaStack(&column);
    // Unlike the other lists, an empty one does not return early: the note takes the place of the
    // rows and the button still follows.
    if (movers.empty()) {
        column->addWidget(panoramaEmptyNote(QString::fromUtf8("Todo se vendió en el periodo")));
    }
    for (size_t i = 0; i < movers.size(); ++i) {
        column->addWidget(panoramaAmountLine(
            movers[i].description,
            new LTextLabel(movers[i].daysWithoutSale
                               ? QStringLiteral("Sin venta hace %1 días").arg(*movers[i].daysWithoutSale)
                               : QStringLiteral("Sin ventas"),
                           panoramaGreyStyle()),
            i == 0));
    }
    // The button can be pressed long after this function has returned, so its handler holds a copy
    // of the action and not the reference.
    const std::function<void(const QString &)> run = runAction;
    column->addWidget(new SBtn({.key = QStringLiteral("panorama-ver-productos"),
                                .label = QStringLiteral("Ver en Productos"),
                                .onPressed =
                                    [run] {
                                        // Calling an empty std::function throws, so without an
                                        // action the press does nothing.
                                        if (run) {
                                            run(QStringLiteral("products"));
                                        }
                                    },
                                .expand = true}));
    return holder;
}

// Grid rows 0 to 6 are the weekdays, row 7 the hour labels and row 8 the legend; column 0 holds
// the weekday names and hour h sits in column h + 1. The report must bring seven rows of counts,
// each with an entry for every hour in its list of hours.
QWidget *panoramaHeatTable(const PanoramaReport &report, bool narrow)
{
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // One maximum for the whole week, so a shade means the same on every day. It stays 0 when no
    // tickets were sold.
    int max = 0;
    for (const std::vector<int> &row : report.heat) {
        for (int count : row) {
            max = std::max(max, count);
        }
    }
    for (int day = 0; day < 7; ++day) {
        const QString weekday = QString::fromUtf8(heatWeekdays[day]);
        grid->addWidget(new LTextLabel(weekday, panoramaGreyStyle()), day, 0);
        for (size_t h = 0; h < report.hours.size(); ++h) {
            const int count = report.heat[static_cast<size_t>(day)][h];
            auto *cell = new PanoramaHeatCell(panoramaHeatLevel(count, max));
            cell->setToolTip(weekday + QStringLiteral(", ") + panoramaHourLabel(report.hours[h])
                             + QStringLiteral(": ") + QString::number(count) + QStringLiteral(" tickets"));
            grid->addWidget(cell, day, static_cast<int>(h) + 1);
        }
    }
    // Labels are thinned out and each spans the columns up to the next, so its text does not widen
    // a single hour. With 12 hours, the wide form labels hours 0, 3, 6 and 9 in columns 1, 4, 7
    // and 10; the narrow one labels 0, 4 and 8.
    const size_t every = narrow ? 4 : 3;
    for (size_t h = 0; h < report.hours.size(); h += every) {
        grid->addWidget(new LTextLabel(panoramaShortHourLabel(report.hours[h]), panoramaGreyStyle()), 7,
                        static_cast<int>(h) + 1, 1, static_cast<int>(every));
    }
    auto *legend = new QHBoxLayout;
    legend->addWidget(new LTextLabel(QStringLiteral("Menos"), panoramaGreyStyle()));
    // The swatches are the same widget as the cells, one per level, so the legend follows any
    // change to the shades.
    for (int level = 0; level < 5; ++level) {
        auto *swatch = new PanoramaHeatCell(level);
        swatch->setFixedWidth(16);
        legend->addWidget(swatch);
    }
    legend->addWidget(new LTextLabel(QString::fromUtf8("Más"), panoramaGreyStyle()));
    legend->addStretch(1);
    // Spans the weekday column and all hour columns, which keeps the legend from stretching one of
    // them.
    grid->addLayout(legend, 8, 0, 1, static_cast<int>(report.hours.size()) + 1);
    return holder;
}

QWidget *panoramaMoneyRows(const PanoramaMoney &money, bool stockKept, const CurrencyCatalog &currencies)
{
    QVBoxLayout *column = nullptr;
    QWidget *holder = panoramaStack(&column);
    if (stockKept) {
        column->addWidget(panoramaAmountLine(QStringLiteral("Inventario a costo"),
                                             panoramaSmallMoney(money.inventoryAtCost, currencies), true));
        column->addWidget(panoramaAmountLine(QStringLiteral("Inventario a precio"),
                                             panoramaSmallMoney(money.inventoryAtPrice, currencies), false));
    }
    // Without the inventory lines this becomes the first row, so it has to carry the flag in their
    // place.
    column->addWidget(panoramaAmountLine(QStringLiteral("Por cobrar a clientes"),
                                         panoramaSmallMoney(money.receivable, currencies), !stockKept));
    column->addWidget(panoramaAmountLine(QStringLiteral("Por pagar a proveedores"),
                                         panoramaSmallMoney(money.payable, currencies), false));
    return holder;
}

QWidget *panoramaBranchTable(const std::vector<PanoramaBranchRow> &rows, std::optional<qint64> atRisk,
                             const CurrencyCatalog &currencies, bool fits)
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("panorama-tabla-sucursales"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    QStringList headings = {QStringLiteral("Sucursal"),        QStringLiteral("Venta"),
                            QStringLiteral("Contra esperado"), QStringLiteral("Tickets"),
                            QStringLiteral("Margen"),          QString::fromUtf8("Dólares")};
    // The seventh heading and the seventh cell of each row depend on the same condition and must
    // be changed together.
    if (atRisk) {
        headings.append(QStringLiteral("Venta en riesgo"));
    }
    for (int c = 0; c < headings.size(); ++c) {
        grid->addWidget(new LTextLabel(headings[c], panoramaGreyStyle()), 0, c,
                        c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    const QString dash = QStringLiteral("—");
    for (size_t r = 0; r < rows.size(); ++r) {
        const PanoramaBranchRow &row = rows[r];
        const PanoramaReport &report = row.report;
        // A dash has two causes here: the branch's report is not available, or it is but the
        // figure cannot be given. Testing availability first keeps an unavailable report from
        // being read.
        const std::optional<double> versus = row.available ? panoramaAgainstExpected(report) : std::nullopt;
        const std::optional<double> margin = row.available ? panoramaMargin(report) : std::nullopt;
        // The cells must follow the order of the headings, as only the column index ties them
        // together. An unavailable branch keeps its name and shows dashes for its figures.
        QStringList cells = {
            row.name,
            row.available ? formatMoneyCode(report.total, currencies) : dash,
            versus ? panoramaSignedPercent(*versus) : dash,
            row.available ? QString::number(report.tickets) : dash,
            margin ? panoramaPercent(*margin) + QStringLiteral(" %") : dash,
            row.available ? formatMoney(panoramaDollars(report), currencies) + QStringLiteral(" USD") : dash,
        };
        if (atRisk) {
            // The amount at risk is a single figure that belongs to the local branch; the others
            // get a dash, not a zero.
            cells.append(row.local ? formatMoneyCode(*atRisk, currencies) : dash);
        }
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new LTextLabel(cells[c], {.size = 13, .weight = row.viewed ? 700 : 500});
            // Row and column count from 0 without the heading row: the second cell of the first
            // branch is "sucursal-fila-0-1", though it sits in grid row 1.
            cell->setObjectName(QStringLiteral("sucursal-fila-%1-%2").arg(r).arg(c));
            grid->addWidget(cell, static_cast<int>(r) + 1, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        }
    }
    if (fits) {
        return table;
    }
    // When the space is too small, the table keeps this width and is moved sideways inside a
    // scroll area instead of being squeezed.
    table->setFixedWidth(700);
    auto *scroll = new LScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(table);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // There is no vertical scroll bar, so the area must be as tall as the table, with 16 to spare
    // below. The hint is read only now because it grows with the rows added above.
    scroll->setFixedHeight(table->sizeHint().height() + 16);
    return scroll;
}
