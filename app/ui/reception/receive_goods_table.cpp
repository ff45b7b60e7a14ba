/*
 * Sorts a page width into one of three layouts, derives the delivery table's columns from it, and
 * builds the header and the small text and cell pieces. Both the width check and the header read
 * the one column list from shown(), so a column added there reaches both.
 */
#include "ui/reception/receive_goods_table.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QWidget>

namespace {

constexpr int receptionNarrowWidth = 500;
constexpr int receptionWideWidth = 1100;

} // namespace

// Both limits belong to the smaller class: 500 is narrow and 501 medium, 1100 is medium and 1101
// wide.
ReceptionWidth receptionWidthOf(int width)
{
    if (width <= receptionNarrowWidth) {
        return ReceptionWidth::narrow;
    }
    return width > receptionWideWidth ? ReceptionWidth::wide : ReceptionWidth::medium;
}

std::vector<ReceptionColumn> ReceptionColumns::shown() const
{
    std::vector<ReceptionColumn> shown{{QStringLiteral("Producto"), 0, Qt::AlignLeft}};
    // Stacked lines keep just the description and the amount as columns.
    if (!stacked()) {
        if (showsOrdered()) {
            shown.push_back({QStringLiteral("Pedido"), receptionColumn::ordered, Qt::AlignRight});
        }
        shown.push_back({QStringLiteral("Llegó"), receptionColumn::arrived, Qt::AlignLeft});
        shown.push_back({QStringLiteral("Costo"), receptionColumn::cost, Qt::AlignLeft});
        if (showsExpiry()) {
            shown.push_back({QStringLiteral("Caducidad"), receptionColumn::expiry, Qt::AlignLeft});
        }
    }
    shown.push_back({QStringLiteral("Importe"), receptionColumn::amount, Qt::AlignRight});
    return shown;
}

// Counts the zero-width description at its least width. Medium without an order needs 24 + 140 +
// 148 + 140 + 100 and three gaps of 10, so 582.
bool ReceptionColumns::fitIn(int width) const
{
    int needed = 2 * receptionColumn::inset;
    for (const ReceptionColumn &column : shown()) {
        needed += (column.width > 0 ? column.width : receptionColumn::description) + receptionColumn::gap;
    }
    // The loop added a gap after the last column too, which is taken back here.
    return needed - receptionColumn::gap <= width;
}

LTextStyle receptionText(int weight, QRgb colour, qreal size, bool tabular)
{
    LTextStyle style{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)};
    if (tabular) {
        style.figures = LFigures::tabular;
    }
    return style;
}

// The label has no parent yet; the caller must put it in a layout or widget that will own it.
LTextLabel *receptionLabel(const QString &text, const LTextStyle &style, const QString &key)
{
    auto *label = new LTextLabel(text, style);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

QWidget *receptionCell(QBoxLayout *content, int width)
{
    auto *cell = new QWidget;
    content->setContentsMargins(0, 0, 0, 0);
    // The cell takes ownership of the layout, so content must not already be set on another
    // widget.
    cell->setLayout(content);
    cell->setFixedWidth(width);
    return cell;
}

QWidget *receptionTableHeader(const ReceptionColumns &columns)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("receive-table-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(receptionColumn::inset, 0, receptionColumn::inset, 0);
    row->setSpacing(receptionColumn::gap);
    const LTextStyle style = receptionText(700, LPalette::muted, 12);
    for (const ReceptionColumn &column : columns.shown()) {
        LTextLabel *label = receptionLabel(column.title, style);
        label->setAlignment(column.alignment);
        if (column.width > 0) {
            label->setFixedWidth(column.width);
            row->addWidget(label);
        } else {
            // The stretch gives the description the width the fixed columns leave over.
            row->addWidget(label, 1);
        }
    }
    return header;
}
