/*
 * Shows products as a table: a first column with photo, name and detail lines, then the columns
 * that fit the width. New inputs go through build(), which settles the columns, reads rates and
 * sales, and fills a table spec whose buildRow callback makes a row's cells from those members. A
 * resize calls build() again only if other columns fit. Suggestions are drawn by SiCellView, which
 * paints its own background and text and lays a tap surface over itself when the cell can be
 * approved.
 */
#include "ui/products/product_table.h"

#include "domain/catalog/unit_quantity.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"
#include "ui/products/product_drawer_logic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int siCellHeight = 34;
constexpr qreal siMarkSize = 15;
constexpr QRgb coverTrackColour = 0xFFE6EBF2;
// A clock face with its hands, on the line icons' 24-unit grid.
const char *const clockMarkup = "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>";

// Sizes of a suggestion cell in pixels. The width is the preferred and the largest one, not a
// fixed one.
struct SiCellMetrics
{
    int width;
    int padding;
    int gap;
    qreal textSize;
};

// At full width the wide cell's text starts at 10 + 15 + 7 = 32 and has 162 - 32 - 10 = 120
// pixels; the narrow one starts at 27 and has 78.
SiCellMetrics siCellMetrics(bool narrow)
{
    return narrow ? SiCellMetrics{112, 7, 5, 12} : SiCellMetrics{162, 10, 7, 12.5};
}

// The days-of-cover track: a grey bar filled from the left in the cover's colour.
class CoverTrack final : public QWidget
{
public:
    // The fill is a share of the track's width: 0.5 colours 26 of the 52 pixels.
    CoverTrack(double fill, QRgb colour)
        : _fill(fill)
        , _colour(colour)
    {
        setFixedSize(52, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(coverTrackColour));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        // At zero the bare grey track stays, with no coloured end showing.
        if (_fill > 0) {
            painter.setBrush(QColor::fromRgba(_colour));
            painter.drawRoundedRect(QRectF(0, 0, width() * _fill, height()), 3, 3);
        }
    }

private:
    double _fill;
    QRgb _colour;
};

QString productPriceText(const Product &product, const std::function<QString(qint64)> &moneyCode)
{
    // Prices are whole cents, so anything below 1 counts as no price. Without moneyCode, 1250
    // reads "12.50".
    if (product.price < 1) {
        return QStringLiteral("Sin precio");
    }
    return moneyCode ? moneyCode(product.price)
                     : QString::number(static_cast<double>(product.price) / 100.0, 'f', 2);
}

LTextLabel *greyLine(const QString &text)
{
    auto *line = new LTextLabel(
        text,
        LTextStyle{.size = 12, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular});
    line->setMaxLines(1);
    return line;
}

} // namespace

SiCellView::SiCellView(const SiProductCell &cell, const QString &productId, bool narrow,
                       std::function<void()> onApprove, QWidget *parent)
    : QWidget(parent)
    , _cell(cell)
    , _narrow(narrow)
{
    setObjectName(QStringLiteral("si-celda-") + productId);
    setToolTip(cell.label);
    const SiCellMetrics metrics = siCellMetrics(narrow);
    // At most its own width; in a column narrower than that (the table's cell inset) it gives way
    // and cuts its text, rather than being cut off at the edge.
    setFixedHeight(siCellHeight);
    setMaximumWidth(metrics.width);
    // Room for the paddings, the mark and the gap but no text: 7 * 2 + 15 + 5 = 34 pixels when
    // narrow, 42 when wide.
    setMinimumWidth(metrics.padding * 2 + 15 + metrics.gap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const SiCellLook look = siCellLook(cell.kind);
    const QColor ink = QColor::fromRgba(look.text);
    QWidget *mark = nullptr;
    switch (look.mark) {
    case SiCellMark::bolt:
        mark = new SBolt(siMarkSize, ink, this);
        break;
    case SiCellMark::box:
        mark = new LineIcon(LIcons::box(), siMarkSize, ink, 1.9, this);
        break;
    case SiCellMark::clock:
        mark = new LineIcon(QString::fromLatin1(clockMarkup), siMarkSize, ink, 1.9, this);
        break;
    // No mark is made, but paintEvent still keeps its place free, so the texts of all cells start
    // at the same distance from the left.
    case SiCellMark::gap:
        break;
    }
    if (mark != nullptr) {
        // The mark is only a picture; mouse events over it go to the widget below.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Placed by hand, as the cell has no layout. The integer division puts the top at (34 -
        // 15) / 2 = 9.
        mark->setGeometry(metrics.padding, (siCellHeight - 15) / 2, 15, 15);
    }
    // Both are needed: a stock-out or expiry cell is not actionable, and without a callback there
    // is nothing to run. Such cells are only painted. Being created after the mark, the surface
    // lies above it.
    if (cell.actionable && onApprove) {
        auto *tap = new LTapSurface(this);
        tap->setObjectName(QStringLiteral("si-accion-") + productId);
        tap->setToolTip(cell.label);
        tap->setAction(std::move(onApprove));
        _tap = tap;
    }
}

void SiCellView::resizeEvent(QResizeEvent *)
{
    // No layout holds the tap surface, so it gets its size here; without this it would not cover
    // the cell.
    if (_tap != nullptr) {
        _tap->setGeometry(rect());
    }
}

QString SiCellView::shownText() const
{
    // The narrow cell shows the short detail, such as "Subir precio" for "Subir a 12.50"; the
    // tooltip keeps the long label in both forms.
    return _narrow ? _cell.detail : _cell.label;
}

QSize SiCellView::sizeHint() const
{
    return {siCellMetrics(_narrow).width, siCellHeight};
}

void SiCellView::paintEvent(QPaintEvent *)
{
    const SiCellMetrics metrics = siCellMetrics(_narrow);
    const SiCellLook look = siCellLook(_cell.kind);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(look.background));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const LTextStyle style{.size = metrics.textSize,
                           .weight = _cell.kind == SiCellKind::none ? 600 : 700,
                           .colour = QColor::fromRgba(look.text)};
    painter.setFont(style.font());
    painter.setPen(style.colour);
    // The same sum places the mark in the constructor, so a change to the mark's 15 pixels must be
    // made in both places.
    const int textLeft = metrics.padding + 15 + metrics.gap;
    const QRect box(textLeft, 0, width() - textLeft - metrics.padding, height());
    // The text is cut by the painter's current font, so the font has to be set before this. At the
    // smallest width the box is 0 pixels wide.
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, box.width()));
}

ProductTable::ProductTable(ProductTableInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    // The width is not yet the one the parent's layout will give; resizeEvent builds again if that
    // one fits other columns.
    build();
}

void ProductTable::setInputs(ProductTableInputs inputs)
{
    _inputs = std::move(inputs);
    build();
}

void ProductTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const ProductTableColumns fitting = productTableColumns(width(), screenWidth(), bool(_inputs.stock));
    // Comparing the columns and not the width spares a full rebuild for each pixel while a window
    // is dragged.
    if (fitting.shown != _columns.shown || fitting.narrow != _columns.narrow) {
        build();
    }
}

int ProductTable::screenWidth() const
{
    if (_inputs.screenWidth) {
        return *_inputs.screenWidth;
    }
    // window() is the widget itself while it has no parent, so until it is placed this is the
    // table's own width.
    return window() != nullptr ? window()->width() : width();
}

QWidget *ProductTable::productCell(const Product &product, const std::optional<double> &stock,
                                   const ProductCover &cover) const
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *photo = new ProductPhoto(product, _inputs.photos, 36);
    photo->setFixedSize(36, 36);
    row->addWidget(photo, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    auto *name = new LTextLabel(product.description, LTextStyle{.size = 14, .weight = 600});
    name->setMaxLines(1);
    lines->addWidget(name);
    QStringList details;
    if (stock) {
        details << quantityText(*stock) + QLatin1Char(' ') + unitShortOf(product.unit);
    }
    // value_or treats a missing department like an empty one, and a non-empty result proves that
    // the optional is set, so it can be dereferenced below. The line names just one of department,
    // bulk or code.
    if (!product.department.value_or(QString()).isEmpty()) {
        details << *product.department;
    } else if (product.isBulk()) {
        details << QStringLiteral("Granel");
    } else {
        details << product.code;
    }
    LTextLabel *detail = greyLine(details.join(QStringLiteral(" · ")));
    detail->setObjectName(QStringLiteral("existencia-") + product.id);
    lines->addWidget(detail);
    // The narrow layout puts price and days of cover under the name, using the cover that buildRow
    // worked out for this row.
    if (_columns.narrow) {
        LTextLabel *third =
            greyLine(productPriceText(product, _inputs.moneyCode) + QStringLiteral(" · ") + cover.daysText);
        third->setObjectName(QStringLiteral("precio-alcance-") + product.id);
        lines->addWidget(third);
    }
    row->addLayout(lines, 1);
    return cell;
}

// Makes the widget for one column of one row. Stock and rate are handed in by buildRow, so the
// cells of a row agree and the stock source is asked once per row.
QWidget *ProductTable::cellFor(ProductTableColumn column, const Product &product,
                               const std::optional<double> &stock, double rate) const
{
    switch (column) {
    case ProductTableColumn::salesBars: {
        QList<double> values = _sales.value(product.id);
        // The bars get 14 values whatever the source holds: a product missing from the sales, or
        // with a list of another length, gets 14 zeros.
        if (values.size() != 14) {
            values = QList<double>(14, 0);
        }
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        auto *bars = new SSalesBars(values, 24, 5);
        bars->setObjectName(QStringLiteral("ritmo-") + product.id);
        line->addWidget(bars, 0, Qt::AlignLeft | Qt::AlignVCenter);
        line->addStretch(1);
        return holder;
    }
    case ProductTableColumn::price: {
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        // The stretch comes first and pushes the price to the right, under its end-aligned header.
        line->addStretch(1);
        if (product.price < 1) {
            line->addWidget(new LTextLabel(
                QStringLiteral("Sin precio"),
                LTextStyle{.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)}));
        } else {
            line->addWidget(
                new SMoney(SMoneySpec{.amount = product.price, .primary = _inputs.primary, .size = 14}));
        }
        return holder;
    }
    case ProductTableColumn::cover: {
        const ProductCover cover = productCover(stock, rate);
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("alcanza-") + product.id);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new CoverTrack(cover.fill(), cover.barColour), 0, Qt::AlignVCenter);
        auto *days = new LTextLabel(cover.daysText, LTextStyle{.size = 14, .figures = LFigures::tabular});
        days->setMaxLines(1);
        line->addWidget(days, 1);
        return holder;
    }
    case ProductTableColumn::dailyRate:
        return LDataTable::cellText(dailyRateText(rate, product), true);
    case ProductTableColumn::suggestion: {
        // Without a source, or when it has nothing for the product, shownSiCell still supplies a
        // cell to draw.
        const SiProductCell cell =
            shownSiCell(_inputs.insights.siCell ? _inputs.insights.siCell(product) : std::nullopt);
        std::function<void()> approve;
        if (_inputs.onApprove) {
            // Callback and product are captured by value, because the tap comes after this call,
            // when the reference to the row may no longer hold.
            approve = [onApprove = _inputs.onApprove, product] { onApprove(product); };
        }
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new SiCellView(cell, product.id, _columns.narrow, std::move(approve)), 1,
                        Qt::AlignVCenter);
        return holder;
    }
    }
    // Reached only by a value outside the cases; an empty widget keeps the number of cells equal
    // to the number of columns.
    return new QWidget;
}

void ProductTable::build()
{
    // The columns come first, since they decide whether the sales are read at all, and the cells
    // made later look at them too.
    _columns = productTableColumns(width(), screenWidth(), bool(_inputs.stock));
    // Read once per build, not per row.
    _rates = _inputs.insights.dailyRates ? _inputs.insights.dailyRates() : QHash<QString, double>();
    _sales = _columns.has(ProductTableColumn::salesBars) && _inputs.insights.salesByDay
                 ? _inputs.insights.salesByDay()
                 : DailySales();
    // Each callback below captures its own copy of this list, so its row numbers still match after
    // setInputs replaces the inputs.
    const std::vector<Product> rows = _inputs.rows;
    LDataTableSpec spec;
    // Lower case makes the sort ignore capitals.
    spec.columns.append(LDataColumn{.label = QStringLiteral("Producto"), .sortKey = [rows](int row) {
                                        return QVariant(
                                            rows.at(static_cast<size_t>(row)).description.toLower());
                                    }});
    // Headers follow the order of the shown columns after the product column. buildRow adds its
    // cells in the same order, and the two must stay in step or values land under the wrong
    // header.
    for (ProductTableColumn column : _columns.shown) {
        LDataColumn header{.width = productTableColumnWidth(column, _columns.narrow)};
        switch (column) {
        case ProductTableColumn::salesBars:
            header.label = QStringLiteral("Últimas 2 semanas");
            break;
        case ProductTableColumn::price:
            header.label = QStringLiteral("Precio");
            header.alignEnd = true;
            // Sorts by the cents as a number: 900 comes before 1250, while as text "12.50" would
            // come before "9.00".
            header.sortKey = [rows](int row) { return QVariant(rows.at(static_cast<size_t>(row)).price); };
            break;
        case ProductTableColumn::cover:
            header.label = QStringLiteral("Alcanza");
            break;
        case ProductTableColumn::dailyRate:
            header.label = QStringLiteral("Venta al día");
            header.alignEnd = true;
            break;
        case ProductTableColumn::suggestion:
            header.label = QStringLiteral("Sales Intelligence");
            break;
        }
        spec.columns.append(header);
    }
    spec.rowCount = static_cast<int>(rows.size());
    spec.buildRow = [this, rows](int index) {
        const Product &product = rows.at(static_cast<size_t>(index));
        // No stock source gives an empty optional, which is kept apart from a stock of 0.
        const std::optional<double> stock =
            _inputs.stock ? std::optional<double>(_inputs.stock(product)) : std::nullopt;
        // A product missing from the rates counts as selling 0 a day.
        const double rate = _rates.value(product.id, 0);
        QList<QWidget *> cells{productCell(product, stock, productCover(stock, rate))};
        for (ProductTableColumn column : _columns.shown) {
            cells.append(cellFor(column, product, stock, rate));
        }
        return cells;
    };
    spec.emptyText = QStringLiteral("Sin productos en esta vista.");
    spec.onRowTap = [this, rows](int row) {
        if (_inputs.onRow && row >= 0 && row < static_cast<int>(rows.size())) {
            // A copy: opening the row redraws this table, and the redraw frees `rows` (the
            // listener read a freed product and the register closed).
            const Product chosen = rows.at(static_cast<size_t>(row));
            _inputs.onRow(chosen);
        }
    };
    for (size_t index = 0; index < rows.size(); ++index) {
        spec.rowKeys << QStringLiteral("producto-") + rows.at(index).id;
        // The first row with the selected id is kept if the id appears twice. A selected product
        // outside the rows marks none.
        if (_inputs.selectedId && rows.at(index).id == *_inputs.selectedId && !spec.selectedRow) {
            spec.selectedRow = static_cast<int>(index);
        }
    }
    spec.onEndReached = _inputs.moreRows;
    if (_inputs.total) {
        spec.totalCount = static_cast<int>(*_inputs.total);
    }
    // The table widget is kept and only its spec replaced. A tap on a row can lead back here while
    // the table is still handling it, so deleting the table at this point would pull it from under
    // that call.
    if (_table != nullptr) {
        _table->setSpec(spec);
        return;
    }
    _table = new LDataTable(spec);
    _table->setObjectName(QStringLiteral("tabla-productos"));
    _column->addWidget(_table, 1);
}
