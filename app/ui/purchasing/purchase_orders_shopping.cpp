/*
 * Shows what should be bought as a strip of supplier cards above a table of products, and turns a
 * card's group into an order. rebuild loads the list from the store into _logic, and the cards and
 * the table are drawn from there. Stepping a quantity changes _logic and redraws only the table
 * and the totals, while creating an order reloads everything. _visitPhrases, _cards and
 * _cardTotals follow the order of the groups in _logic, so they are refilled together with them.
 */
#include "ui/purchasing/purchase_orders_shopping.h"

#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/purchase_orders_detail.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

constexpr int shoppingPhoneWidth = 500;
constexpr int cardGap = 8;
constexpr int cardMinWidth = 230;
constexpr int cardMaxWidth = 360;

// Marks goods without a supplier, on their card and in their table rows alike.
QRgb amberText()
{
    return sTagColours(STagTone::amber).text;
}

const QString &boltIcon()
{
    // Built on first use and kept for the rest of the run, so the returned reference stays valid.
    static const QString icon = QStringLiteral("<path d=\"M13 2 3 14h9l-1 8 10-12h-9l1-8z\"/>");
    return icon;
}

} // namespace

ShoppingListTab::ShoppingListTab(const PurchasingStores &stores, QWidget *parent)
    : QWidget(parent)
    , _stores(stores)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("por-pedir"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    auto *banner = new SRecommendation(
        QStringLiteral(
            "Sales Intelligence calcula lo que conviene pedir según lo que vendes en esta sucursal. "
            "Ajusta cantidades y crea un pedido por proveedor."),
        false, boltIcon());
    banner->setObjectName(QStringLiteral("por-pedir-recomendacion"));
    _column->addWidget(banner);
    rebuild();
}

void ShoppingListTab::rebuild()
{
    StockSqlite &stock = _stores.stock;
    _logic.reload(_stores.orders.shoppingList(),
                  [&stock](const QString &productId) { return stock.costFor(productId); });
    _visitPhrases.clear();
    // Keeps one phrase per group in the same order, empty when the group has no supplier or it is
    // not found. buildCards reads them by index, so they must be complete before it runs.
    for (const ShoppingListGroup &group : _logic.groups()) {
        const std::optional<Supplier> supplier =
            group.supplierId ? _stores.suppliers.findById(*group.supplierId) : std::nullopt;
        _visitPhrases.push_back(supplier ? supplier->schedule.describe() : QString());
    }
    buildCards();
    showTable();
}

// Shares the width evenly after taking off the gaps, then keeps it between the two bounds. With
// 1000 available, three groups get (1000 - 16) / 3 = 328 each; five would get 193 and are raised
// to 230; two would get 496 and are cut to 360. Zero groups return early, which avoids dividing by
// zero.
int ShoppingListTab::cardWidth() const
{
    const int count = int(_logic.groups().size());
    if (count == 0) {
        return cardMinWidth;
    }
    const int available = width() > 0 ? width() : window()->width();
    return std::clamp((available - cardGap * (count - 1)) / count, cardMinWidth, cardMaxWidth);
}

void ShoppingListTab::buildCards()
{
    // The old strip is hidden now and destroyed later, because the "Crear pedido" button whose
    // press led here may be inside it.
    if (_strip) {
        _strip->hide();
        _strip->deleteLater();
        _strip = nullptr;
    }
    // These pointers lead into the old strip. They are cleared even when no new cards follow, or
    // resizeEvent and showCardTotals would reach deleted widgets.
    _cards.clear();
    _cardTotals.clear();
    if (_logic.groups().empty()) {
        return;
    }
    auto *row = new QWidget;
    auto *cards = new QHBoxLayout(row);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(cardGap);
    const int width = cardWidth();
    for (std::size_t index = 0; index < _logic.groups().size(); ++index) {
        const ShoppingListGroup &group = _logic.groups()[index];
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(orderLabel(group.supplierName, 14, 700, LPalette::ink));
        auto *total = orderLabel(QString(), 20, 800, LPalette::ink);
        total->setObjectName(QStringLiteral("total-")
                             + group.supplierId.value_or(QStringLiteral("sin-proveedor")));
        column->addWidget(total);
        const std::size_t count = group.suggestions.size();
        // Gives "1 producto" or "3 productos", followed by the visit phrase after a dot when there
        // is one.
        QString products = QString::number(count)
                           + (count == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"));
        if (!_visitPhrases[index].isEmpty()) {
            products += QStringLiteral(" · ") + _visitPhrases[index];
        }
        column->addWidget(orderLabel(products, 12, 400, LPalette::muted));
        // No order can be made without a supplier, so this card explains what to do in a tooltip
        // instead of offering the button.
        if (!group.supplierId) {
            auto *none = orderLabel(QStringLiteral("Sin proveedor"), 13, 700, amberText());
            none->setToolTip(QStringLiteral("Asígnales proveedor desde su ficha para poder pedirlos."));
            column->addWidget(none);
        } else {
            // The button remembers its group by index. That holds because rebuild replaces the
            // cards each time it reloads the groups.
            column->addWidget(new SBtn({.key = QStringLiteral("order-from-") + *group.supplierId,
                                        .label = QStringLiteral("Crear pedido"),
                                        .onPressed = [this, index] { orderGroup(index); },
                                        .tone = SBtnTone::primary}),
                              0, Qt::AlignLeft);
        }
        auto *card = new LCard({.child = inside});
        card->setObjectName(QStringLiteral("tarjeta-")
                            + group.supplierId.value_or(QStringLiteral("sin-proveedor")));
        card->setFixedWidth(width);
        cards->addWidget(card);
        _cards.push_back(card);
        _cardTotals.push_back(total);
    }
    // Takes up the room left over when the cards have reached their greatest width, so they stay
    // together at the left.
    cards->addStretch(1);
    _strip = new LScrollArea;
    _strip->setObjectName(QStringLiteral("tarjetas-proveedores"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setWidgetResizable(true);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setWidget(row);
    // With the vertical bar off, the height follows the cards. Sideways they may still overflow:
    // five at the least width need 5 * 230 + 4 * 8 = 1182.
    _strip->setFixedHeight(row->sizeHint().height() + 12);
    // Index 1 is the place right below the banner, whether or not the table is already in the
    // column.
    _column->insertWidget(1, _strip);
    showCardTotals();
}

void ShoppingListTab::showCardTotals()
{
    for (std::size_t index = 0; index < _cardTotals.size(); ++index) {
        _cardTotals[index]->setText(formatMoney(_logic.groupTotal(index), _stores.currencies));
    }
}

void ShoppingListTab::showTable()
{
    const bool phone = window()->width() <= shoppingPhoneWidth;
    // Stored before the spec is handed over, because buildRow reads it to return as many cells as
    // there are columns: two on a phone, four otherwise. resizeEvent compares against it too.
    _widthClass = phone ? 0 : 1;
    QList<LDataColumn> columns{{.label = QStringLiteral("Producto")}};
    if (!phone) {
        columns.append({.label = QStringLiteral("Hay"), .width = 80, .flex = 0, .alignEnd = true});
    }
    columns.append({.label = QStringLiteral("Pedir"), .width = 130, .flex = 0});
    if (!phone) {
        columns.append({.label = QStringLiteral("Costo"), .width = 120, .flex = 0, .alignEnd = true});
    }
    LDataTableSpec spec{.columns = columns,
                        .rowCount = int(_logic.rows().size()),
                        .buildRow = [this](int row) { return buildRow(row); },
                        .emptyText = QStringLiteral("Todo está arriba de su mínimo.")};
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("tabla-lista-compras"));
        _column->addWidget(_table, 1);
    } else {
        _table->setSpec(std::move(spec));
    }
}

QList<QWidget *> ShoppingListTab::buildRow(int row)
{
    const SuggestedPurchase &item = _logic.suggestion(std::size_t(row));
    const ShoppingListGroup &group = _logic.groupOf(std::size_t(row));
    auto *product = new QWidget;
    auto *names = new QVBoxLayout(product);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(2);
    names->addWidget(orderLabel(item.description, 14, 600, LPalette::ink));
    names->addWidget(
        orderLabel(group.supplierName, 12, 400, group.supplierId ? LPalette::muted : amberText()));
    QList<QWidget *> cells{product};
    if (_widthClass == 1) {
        cells.append(LDataTable::cellText(formatQuantity(item.onHand), true));
    }
    // Copied because the stepper's callbacks outlive the reference to the suggestion. They name
    // the product and not the row, so they do not depend on its position.
    const QString productId = item.productId;
    auto *stepper = new SStepper({.text = QString::number(_logic.quantityOf(item)),
                                  .onMinus = [this, productId] { step(productId, -1); },
                                  .onPlus = [this, productId] { step(productId, 1); },
                                  .minusKey = QStringLiteral("menos-") + productId,
                                  .plusKey = QStringLiteral("mas-") + productId});
    stepper->setObjectName(QStringLiteral("pedir-") + productId);
    cells.append(stepper);
    if (_widthClass == 1) {
        cells.append(
            LDataTable::cellText(formatMoney(_logic.rowCost(std::size_t(row)), _stores.currencies), true));
    }
    return cells;
}

// Leaves the cards standing and does not read the store again; only the figures that a quantity
// can change are drawn anew.
void ShoppingListTab::step(const QString &productId, int delta)
{
    _logic.step(productId, delta);
    showTable();
    showCardTotals();
}

void ShoppingListTab::orderGroup(std::size_t group)
{
    if (group >= _logic.groups().size()) {
        return;
    }
    // A copy, because rebuild reloads _logic and its groups before the supplier's name is used in
    // the toast.
    const ShoppingListGroup chosen = _logic.groups()[group];
    try {
        // The order is made from the quantities as edited for this group. It comes before the
        // reload, which reads the shopping list again.
        const PurchaseOrder order = _stores.orders.orderFromGroup(chosen, _logic.editedIn(group));
        // Taken before rebuild, while the pressed button still exists, and restored once the new
        // cards stand.
        const LFocusKeep keep(this);
        rebuild();
        keep.restore();
        showLToast(this, QStringLiteral("Orden ") + order.number + QStringLiteral(" creada para ")
                             + chosen.supplierName);
    } catch (const UserError &error) {
        // UserError is caught ahead of std::exception, since handlers are tried in order and the
        // general one would hide its message.
        showLToast(this, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        showLToast(this, QStringLiteral("No se pudo crear la orden en esta caja."), LTone::red,
                   std::chrono::seconds(8));
    }
}

void ShoppingListTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int widthClass = window()->width() <= shoppingPhoneWidth ? 0 : 1;
    // The table is drawn again only when the window crosses 500, while the cards below take their
    // new width at each resize.
    if (widthClass != _widthClass) {
        showTable();
    }
    const int width = cardWidth();
    for (QWidget *card : _cards) {
        card->setFixedWidth(width);
    }
}
