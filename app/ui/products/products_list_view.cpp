/*
 * Shows the products as a Qt widget with a search field, view pills and a table. Typing, tapping a
 * pill and asking for more rows each change the state in _logic and then call rebuild(), which
 * reads a new page into _page, remakes the pills and passes the rows to the table. The table and
 * the panel for an empty catalogue are made when first needed, then shown and hidden in turn. The
 * pills and the rows both read _page, so it has to be refreshed before either is drawn.
 */
#include "ui/products/products_list_view.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/products/product_table.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *emptyCatalogueInvitation(const std::function<void()> &onNewProduct)
{
    auto *empty = new QWidget;
    auto *column = new QVBoxLayout(empty);
    column->setAlignment(Qt::AlignCenter);
    auto *title =
        new LTextLabel(QStringLiteral("Todavía no tienes productos"), LTextStyle{.size = 17, .weight = 800});
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *hint =
        new LTextLabel(QStringLiteral("Dalos de alta aquí, o escanea un código y captúralo en la venta."),
                       LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    column->addWidget(new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("products-new-empty"),
                                                            .label = QStringLiteral("Producto"),
                                                            .onPressed = onNewProduct}),
                      0, Qt::AlignHCenter);
    return empty;
}

// Empties a layout so it can be filled again. takeAt hands over the item but does not free its
// widget, so both are released here. A nested layout is emptied by recursion and then freed by
// deleting its item, as a QLayout is itself a QLayoutItem.
void clearRows(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A pill's tap handler calls rebuild(), which lands here while that pill is still on
            // the call stack. Deleting it at once would destroy the object whose callback is
            // running.
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearRows(inner);
        }
        delete item;
    }
}

} // namespace

// _logic is declared before _sources in the class, so it is initialised from sources before the
// move takes its contents. Swapping the two fields would hand _logic a moved-from value.
ProductsListView::ProductsListView(ProductsListSources sources, Actions actions, QWidget *parent)
    : QWidget(parent)
    , _logic(sources)
    , _sources(std::move(sources))
    , _actions(std::move(actions))
    , _search(new LTextController(QString(), this))
    , _tools(new QVBoxLayout)
    , _rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("products-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *search =
        new LSearchField(LSearchFieldSpec{.fieldKey = QStringLiteral("tabla-buscar"),
                                          .controller = _search,
                                          .hint = QStringLiteral("Buscar producto"),
                                          .onChanged =
                                              [this](const QString &text) {
                                                  _logic.setSearch(text);
                                                  rebuild();
                                              },
                                          .onSubmitted = [this](const QString &) { openOnlyMatch(); }});
    // The filter goes on the inner line edit because key presses are delivered to the widget with
    // the focus, not to the field around it.
    search->input()->installEventFilter(this);
    column->addWidget(search);
    column->addLayout(_tools);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addLayout(_rows, 1);
    rebuild();
}

// Reads _page.total, so _page must be current. The order and expiring pills need both inventory
// and their source function; the markdown pill is there without either and counts 0 when
// markdownCount is not set.
QWidget *ProductsListView::viewSelector()
{
    struct Option
    {
        ProductsView view;
        QString label;
        qint64 count;
        QString key;
    };
    std::vector<Option> options{
        {ProductsView::all, QStringLiteral("Todo"), _page.total, QStringLiteral("vista-todo")}};
    if (_actions.inventoryEnabled && _sources.runningOut) {
        options.push_back({ProductsView::order, QStringLiteral("Pedir"),
                           static_cast<qint64>(_sources.runningOut(QString()).size()),
                           QStringLiteral("vista-pedir")});
    }
    options.push_back({ProductsView::markdown, QStringLiteral("Rebajar"),
                       _actions.insights.markdownCount ? _actions.insights.markdownCount() : 0,
                       QStringLiteral("vista-rebajar")});
    if (_actions.inventoryEnabled && _sources.expiring) {
        options.push_back({ProductsView::expiring, QStringLiteral("Por caducar"),
                           static_cast<qint64>(_sources.expiring(QString()).size()),
                           QStringLiteral("vista-caducar")});
    }
    auto *selector = new QWidget;
    selector->setObjectName(QStringLiteral("products-view"));
    auto *line = new QHBoxLayout(selector);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const Option &option : options) {
        // The handler copies option.view because options ends with this call while the pill lives
        // on.
        line->addWidget(new LFilterPill(
            LFilterPillSpec{.key = option.key,
                            .label = option.label + QStringLiteral(" · ") + withThousands(option.count),
                            .selected = _logic.view() == option.view,
                            .onTap =
                                [this, view = option.view] {
                                    _logic.setView(view);
                                    rebuild();
                                },
                            .height = 32}));
    }
    line->addStretch(1);
    return selector;
}

void ProductsListView::rebuild()
{
    _page = _logic.build();
    clearRows(_tools);
    _tools->addWidget(viewSelector());
    rebuildRows();
}

void ProductsListView::rebuildRows()
{
    // A search or view without hits is not an empty catalogue: with 200 products and a search that
    // finds none, rows is empty but the search text is not, so the table stays, with no rows.
    const bool emptyCatalogue = _page.rows.empty() && _logic.view() == ProductsView::all
                                && _logic.search().isEmpty() && _page.total == 0;
    if (emptyCatalogue) {
        if (_table != nullptr) {
            _table->hide();
        }
        if (_empty == nullptr) {
            _empty = emptyCatalogueInvitation(_actions.onNewProduct);
            _rows->addWidget(_empty, 1);
        }
        _empty->show();
        return;
    }
    if (_empty != nullptr) {
        _empty->hide();
    }
    ProductTableInputs inputs;
    // Counting every match would cost a scan per keystroke; a list read to its end knows its size.
    if (!_page.hasMore) {
        // With 37 rows read and hasMore false, the total is 37. While hasMore is true, total keeps
        // its default and the table gets moreRows instead.
        inputs.total = static_cast<qint64>(_page.rows.size());
    }
    inputs.rows = _page.rows;
    inputs.selectedId = _selected;
    inputs.onRow = _actions.onRow;
    if (_actions.inventoryEnabled) {
        inputs.stock = _sources.stockOf;
    }
    inputs.insights = _actions.insights;
    inputs.onApprove = _actions.onApprove;
    if (_page.hasMore) {
        inputs.moreRows = [this] { askForMore(); };
    }
    inputs.photos = _actions.photos;
    inputs.primary = _actions.primary;
    inputs.moneyCode = _actions.formatPrice;
    if (_table == nullptr) {
        _table = new ProductTable(std::move(inputs));
        _rows->addWidget(_table, 1);
    } else {
        _table->setInputs(std::move(inputs));
        _table->show();
    }
}

bool ProductsListView::eventFilter(QObject *watched, QEvent *event)
{
    // Only Down without modifiers is taken. Returning true stops the event, so the line edit does
    // not act on it as well; with no row to focus, the key goes on as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (QWidget *row = firstRow()) {
            row->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The topmost row of the list on show that takes the keyboard; none while the list shows none.
QWidget *ProductsListView::firstRow() const
{
    if (_table == nullptr || !_table->isVisible()) {
        return nullptr;
    }
    QWidget *first = nullptr;
    int firstTop = 0;
    // findChildren follows the object tree, which need not match the order on screen, so tops are
    // compared in the table's coordinates: rows at 80, 0 and 40 give the one at 0.
    for (QWidget *row : _table->findChildren<QWidget *>()) {
        if (!row->objectName().startsWith(QLatin1String("producto-")) || !row->isVisible()
            || (row->focusPolicy() & Qt::TabFocus) == 0) {
            continue;
        }
        const int top = row->mapTo(_table, QPoint()).y();
        if (first == nullptr || top < firstTop) {
            first = row;
            firstTop = top;
        }
    }
    return first;
}

// Enter in the search opens the product when the search has narrowed the list to it.
void ProductsListView::openOnlyMatch()
{
    // A single row with hasMore set is not the only match, and a search of nothing but spaces does
    // not count as narrowing.
    if (!_logic.search().trimmed().isEmpty() && _page.rows.size() == 1 && !_page.hasMore && _actions.onRow) {
        _actions.onRow(_page.rows.front());
    }
}

// Redraws from the page already held, without reading the catalogue again or remaking the pills.
void ProductsListView::setSelected(std::optional<QString> productId)
{
    _selected = std::move(productId);
    rebuildRows();
}

void ProductsListView::askForMore()
{
    if (!_logic.requestMore()) {
        return;
    }
    // After the current frame: the scroll that asked finishes drawing first.
    QPointer<ProductsListView> alive(this);
    QTimer::singleShot(0, this, [alive] {
        if (alive) {
            // The limit has to grow before rebuild(), because rebuild() replaces _page whole with
            // a new read and does not append to it.
            alive->_logic.growLimit();
            alive->rebuild();
        }
    });
}
