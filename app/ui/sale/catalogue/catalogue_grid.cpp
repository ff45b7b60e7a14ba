/*
 * Turns a list of products into a grid of tappable cards. The view hands new products to its
 * model, which works out a card's texts when a row is first asked for and keeps them; the delegate
 * reads the product and its card from that model and paints them. Widths travel the other way: a
 * resize or a new window width goes through layOut, which picks the columns and row height and
 * sets the cell size. Card geometry is computed from the cell by shared helpers, so measuring and
 * painting must keep using the same figures.
 */
#include "ui/sale/catalogue/catalogue_grid.h"

#include "l10n/money_format.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Space between neighbouring cards. Each cell contains it, half on every side, so a cell is always
// the card plus 6 pixels in both directions.
constexpr int gap = 6;

int tileWidthFor(int windowWidth)
{
    return windowWidth <= 1100 ? 170 : 186;
}

constexpr qreal priceLine = 18;
constexpr qreal pricePoints = 14;

// Used both to measure the capsule and to paint it; a different style in either place would make
// the price room and the capsule disagree.
LTextStyle stockStyle(bool low)
{
    return {.size = 11,
            .weight = 700,
            .colour = QColor::fromRgba(low ? LPalette::danger : LPalette::secondaryText),
            .figures = LFigures::tabular};
}

// Content area of a card: half the gap comes off each side, then the padding, then the offer bar
// if there is one. A 192 by 78 cell gives a 186 by 72 card and a 166 by 56 inner area, or 166 by
// 36 with an offer.
QRectF cardInner(const CatalogueGridModel::Card &card, const QRectF &tile)
{
    const qreal offerHeight = card.promotion ? 20 : 0;
    const QRectF box = tile.adjusted(gap / 2.0, gap / 2.0, -gap / 2.0, -gap / 2.0);
    return box.adjusted(10, 8, -10, -8 - offerHeight);
}

} // namespace

CatalogueGridGeometry catalogueGridGeometry(int windowWidth, int availableWidth, int sidePadding)
{
    CatalogueGridGeometry geometry;
    geometry.rowHeight = windowWidth <= 500 ? 78 : windowWidth <= 1100 ? 76 : 72;
    // Narrow windows get two columns whatever width is available; the tile width plays no part
    // there.
    if (windowWidth <= 900) {
        geometry.columns = 2;
        return geometry;
    }
    // One gap is added back because n tiles need only n - 1 gaps between them. With a window of
    // 1200, 800 available and a padding of 14, (800 - 28 + 6) / 192 gives 4 columns.
    const int fit = (availableWidth - 2 * sidePadding + gap) / (tileWidthFor(windowWidth) + gap);
    // The lower bound also covers a grid that has no width yet, and layOut relies on it because it
    // divides by the column count.
    geometry.columns = std::clamp(fit, 1, 8);
    return geometry;
}

QString cardPriceText(const Product &product, const CurrencyCatalog &currencies, bool groceryMode)
{
    // Zero and negative prices both count as unpriced; paint applies the matching test, price > 0,
    // to choose the muted colour.
    if (product.price <= 0) {
        return QStringLiteral("Sin precio");
    }
    QString text = formatMoneyCode(product.price, currencies);
    if (groceryMode && product.isBulk()) {
        text +=
            QLatin1Char('/') + (product.unit == QLatin1String("liter") ? QStringLiteral("L") : product.unit);
    }
    return text;
}

CardPriceLine cardPriceLine(const CatalogueGridModel::Card &card, bool priced, const QRectF &tile)
{
    const QRectF inner = cardInner(card, tile);
    // The 14 is the capsule's padding, 7 on each side, and must match the width paint gives the
    // capsule. Without stock the capsule takes nothing, but the 6 pixel spacing is still
    // subtracted.
    const qreal capsuleWidth = card.stock ? naturalTextWidth(*card.stock, stockStyle(card.lowStock)) + 14 : 0;
    const QRectF room(inner.left(), inner.bottom() - priceLine, inner.width() - capsuleWidth - 6, priceLine);
    LTextStyle style{.size = pricePoints,
                     .weight = 800,
                     .colour = QColor::fromRgba(priced ? LPalette::ink : LPalette::muted),
                     .figures = LFigures::tabular};
    const qreal natural = naturalTextWidth(card.price, style);
    // Shrinks in proportion first: an amount 100 wide in a room of 70 goes from 14 to 9.8 points.
    // With no room at all the full size is kept, which also avoids scaling to zero or below.
    if (natural > room.width() && room.width() > 0) {
        style.size = pricePoints * room.width() / natural;
        // Sizes are not exactly proportional once rounded: step down until the amount stands whole.
        while (style.size > 1 && naturalTextWidth(card.price, style) > room.width()) {
            style.size -= 0.25;
        }
    }
    return {room, style};
}

CatalogueGridModel::CatalogueGridModel(CatalogueCardInputs inputs, QObject *parent)
    : QAbstractListModel(parent)
    , _inputs(std::move(inputs))
{
}

// Products and cards share their row numbers, so both are replaced inside one reset. Empty slots
// mean "not worked out yet", and no card of the old list survives.
void CatalogueGridModel::setProducts(std::vector<Product> products)
{
    beginResetModel();
    _products = std::move(products);
    _cards.assign(_products.size(), std::nullopt);
    endResetModel();
}

// Fills the slot on first request, which is why the cache is mutable. The row is not checked and
// must be within the current products; the reference holds until the slot is replaced by
// setProducts or recheckCards.
const CatalogueGridModel::Card &CatalogueGridModel::card(int row) const
{
    std::optional<Card> &slot = _cards[static_cast<size_t>(row)];
    if (!slot) {
        slot = cardOf(_products[static_cast<size_t>(row)]);
        ++_worked;
    }
    return *slot;
}

void CatalogueGridModel::recheckCards()
{
    for (size_t row = 0; row < _cards.size(); ++row) {
        // A row never asked for has nothing outdated to correct; card works it out from current
        // values when it is needed.
        if (!_cards[row]) {
            continue;
        }
        Card fresh = cardOf(_products[row]);
        if (fresh == *_cards[row]) {
            continue;
        }
        _cards[row] = std::move(fresh);
        // Announced after the slot is replaced, so a repaint reads the new card.
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed);
    }
}

// Gathers the card's texts from the injected functions. The currencies pointer is dereferenced
// unchecked and must be set, while missing promotion or stock functions just leave those parts
// out.
CatalogueGridModel::Card CatalogueGridModel::cardOf(const Product &product) const
{
    Card made;
    made.price = cardPriceText(product, *_inputs.currencies, _inputs.groceryMode);
    if (_inputs.promotionTexts) {
        made.promotion = _inputs.promotionTexts(product);
    }
    if (const std::optional<double> quantity = _inputs.stock ? _inputs.stock(product) : std::nullopt) {
        made.stock = stockText(*quantity);
        // Reaching the minimum already counts as low: with a minimum of 5, a quantity of 5 is low
        // and 6 is not.
        made.lowStock = *quantity <= product.minStock;
    }
    return made;
}

int CatalogueGridModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(_products.size());
}

QVariant CatalogueGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Product &product = _products[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return product.description;
    }
    if (role == Qt::ToolTipRole) {
        // Asking for the tooltip can be what first works the card out, just as painting can.
        const Card &made = card(index.row());
        return made.promotion ? QVariant(made.promotion->longText) : QVariant();
    }
    return {};
}

void CatalogueCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // The cast is unchecked: the delegate works only on indexes that come straight from a
    // CatalogueGridModel, not through a proxy model.
    const auto *model = static_cast<const CatalogueGridModel *>(index.model());
    const Product &product = model->products()[static_cast<size_t>(index.row())];
    const CatalogueGridModel::Card &card = model->card(index.row());
    const bool enabled = model->inputs().enabled;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selling blocked: the cards stay in sight, dimmed.
    painter->setOpacity(enabled ? 1.0 : 0.55);
    const QRectF box = QRectF(option.rect).adjusted(gap / 2.0, gap / 2.0, -gap / 2.0, -gap / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(box, LRadius::control, LRadius::control);
    painter->fillPath(shape, QColor::fromRgba(LPalette::surface));
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver) && enabled;
    painter->setPen(QPen(QColor::fromRgba(hovered ? LPalette::accent : LPalette::line), 1));
    painter->drawPath(shape);
    // Clipping starts after the outline is drawn, so the outline keeps its full width while the
    // square offer band below is cut to the card's rounded corners.
    painter->setClipPath(shape);

    const qreal offerHeight = card.promotion ? 20 : 0;
    const QRectF inner = cardInner(card, QRectF(option.rect));
    const LTextStyle nameStyle{.size = 13, .weight = 600};
    // The price line is kept free below the name. An offer takes 20 pixels of height, so the name
    // drops from two lines to one.
    paintText(*painter, QRectF(inner.left(), inner.top(), inner.width(), inner.height() - priceLine),
              product.description, nameStyle, card.promotion ? 1 : 2);

    const CardPriceLine price = cardPriceLine(card, product.price > 0, QRectF(option.rect));
    if (card.stock) {
        const LTextStyle style = stockStyle(card.lowStock);
        const qreal capsuleWidth = naturalTextWidth(*card.stock, style) + 14;
        const QRectF capsule(inner.right() - capsuleWidth, inner.bottom() - priceLine + 1, capsuleWidth,
                             priceLine - 2);
        QPainterPath pill;
        pill.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter->fillPath(pill, QColor::fromRgba(card.lowStock ? LPalette::dangerFill : LPalette::quietFill));
        paintText(*painter, capsule.adjusted(7, 1, -7, 0), *card.stock, style, 1, Qt::AlignHCenter);
    }
    // A shrunk amount keeps the middle of the line it would have filled.
    LTextStyle whole = price.style;
    whole.size = pricePoints;
    paintText(*painter, price.room.translated(0, (whole.lineBox() - price.style.lineBox()) / 2), card.price,
              price.style, 1);

    if (card.promotion) {
        const QRectF band(box.left(), box.bottom() - offerHeight, box.width(), offerHeight);
        painter->fillRect(band, QColor::fromRgba(LPalette::danger));
        paintText(*painter, band.adjusted(8, 3, -8, 0), card.promotion->longText,
                  {.size = 11, .weight = 700, .colour = Qt::white}, 1, Qt::AlignHCenter);
    }
    // Undoes the opacity, clip and render hint, which would otherwise carry over to the next card
    // painted with the same painter.
    painter->restore();
}

QSize CatalogueCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Adds no size of its own; the cell size is set through setGridSize in layOut.
    return option.rect.size();
}

CatalogueGrid::CatalogueGrid(CatalogueCardInputs inputs, int windowWidth,
                             std::function<void(const Product &)> onTap, QWidget *parent)
    : QListView(parent)
    , _model(new CatalogueGridModel(std::move(inputs), this))
    , _windowWidth(windowWidth)
    , _sidePadding(windowWidth > 500 ? 14 : 12)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("catalogo-rejilla"));
    setModel(_model);
    setItemDelegate(new CatalogueCardDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Half a gap is taken off the side margins because the outer cells already bring it: 14 - 3 +
    // 3 puts the first card 14 pixels in.
    setViewportMargins(_sidePadding - gap / 2, 0, _sidePadding - gap / 2, _sidePadding);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Disabled cards still emit clicked, so the enabled flag is tested here. The product is
        // passed by reference into the model's list, which the next setProducts replaces.
        if (_model->inputs().enabled && _onTap && index.isValid()) {
            _onTap(_model->products()[static_cast<size_t>(index.row())]);
        }
    });
}

void CatalogueGrid::setProducts(std::vector<Product> products)
{
    _model->setProducts(std::move(products));
    // A new list starts at its top instead of at the old list's scroll position.
    verticalScrollBar()->setValue(0);
}

void CatalogueGrid::setWindowWidth(int windowWidth)
{
    _windowWidth = windowWidth;
    _sidePadding = windowWidth > 500 ? 14 : 12;
    // Margins go first, since layOut reads the viewport width they leave.
    setViewportMargins(_sidePadding - gap / 2, 0, _sidePadding - gap / 2, _sidePadding);
    layOut();
}

void CatalogueGrid::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize before the cells are measured again.
    QListView::resizeEvent(event);
    layOut();
}

void CatalogueGrid::layOut()
{
    _geometry = catalogueGridGeometry(_windowWidth, width(), _sidePadding);
    // The view lays its items out as if the vertical scroll bar were already there, so that width is
    // kept out of the cells, and one pixel more: an item touching the last pixel wraps.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // For example, a viewport of 778 with a 16 pixel scroll bar and 4 columns gives 761 / 4 = 190.
    // The minimum of 1 keeps the cell valid while the viewport is still too narrow.
    const int cellWidth = std::max(1, (viewport()->width() - scrollBar - 1) / _geometry.columns);
    setGridSize(QSize(cellWidth, _geometry.rowHeight + gap));
}
