#include "ui/products/products_list_view.h"

#include "ui/design/l_buttons.h"
#include "ui/design/l_choice_chips.h"
#include "ui/design/l_money_field.h"
#include "ui/design/l_row.h"
#include "ui/design/l_text_controller.h"
#include "ui/design/l_text_label.h"
#include "ui/design/l_tokens.h"
#include "ui/products/stock_adjust_logic.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void clearRows(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearRows(inner);
        }
        delete item;
    }
}

} // namespace

ProductsListView::ProductsListView(ProductsListSources sources, Actions actions, QWidget *parent)
    : QWidget(parent)
    , _logic(sources)
    , _sources(std::move(sources))
    , _actions(std::move(actions))
    , _search(new LTextController(QString(), this))
    , _tools(new QVBoxLayout)
    , _rows(new QVBoxLayout)
    , _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("products-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *search = new LSearchField(LSearchFieldSpec{.fieldKey = QStringLiteral("tabla-buscar"),
                                                     .controller = _search,
                                                     .hint = QStringLiteral("Buscar producto"),
                                                     .onChanged =
                                                         [this](const QString &text) {
                                                             _logic.setSearch(text);
                                                             rebuild();
                                                         }});
    column->addWidget(search);
    column->addLayout(_tools);
    auto *rowsHost = new QWidget;
    rowsHost->setLayout(_rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _scroll->setWidget(rowsHost);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(_scroll, 1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() && _page.hasMore) {
            askForMore();
        }
    });
    rebuild();
}

QWidget *ProductsListView::viewSelector()
{
    struct Option
    {
        ProductsView view;
        QString label;
        qint64 count;
        QString key;
    };
    std::vector<Option> options{{ProductsView::all, QStringLiteral("Todo"), _page.total, QStringLiteral("vista-todo")}};
    if (_actions.inventoryEnabled && _sources.runningOut) {
        options.push_back({ProductsView::order, QStringLiteral("Pedir"),
                           static_cast<qint64>(_sources.runningOut(QString()).size()), QStringLiteral("vista-pedir")});
    }
    options.push_back({ProductsView::markdown, QStringLiteral("Rebajar"), 0, QStringLiteral("vista-rebajar")});
    if (_actions.inventoryEnabled && _sources.expiring) {
        options.push_back({ProductsView::expiring, QStringLiteral("Por caducar"),
                           static_cast<qint64>(_sources.expiring(QString()).size()), QStringLiteral("vista-caducar")});
    }
    auto *selector = new QWidget;
    selector->setObjectName(QStringLiteral("products-view"));
    auto *line = new QHBoxLayout(selector);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const Option &option : options) {
        line->addWidget(new LFilterPill(LFilterPillSpec{.key = option.key,
                                                        .label = option.label + QStringLiteral(" · ")
                                                                 + withThousands(option.count),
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
    clearRows(_rows);
    if (_page.rows.empty() && _logic.view() == ProductsView::all && _logic.search().isEmpty() && _page.total == 0) {
        auto *empty = new QWidget;
        auto *column = new QVBoxLayout(empty);
        column->setAlignment(Qt::AlignCenter);
        auto *title = new LTextLabel(QStringLiteral("Todavía no tienes productos"), LTextStyle{.size = 17, .weight = 800});
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        auto *hint = new LTextLabel(QStringLiteral("Dalos de alta aquí, o escanea un código y captúralo en la venta."),
                                    LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        column->addWidget(new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("products-new-empty"),
                                                                .label = QStringLiteral("Producto"),
                                                                .onPressed = _actions.onNewProduct}),
                          0, Qt::AlignHCenter);
        _rows->addWidget(empty, 1);
        return;
    }
    if (_page.rows.empty()) {
        auto *none = new LTextLabel(QStringLiteral("Ningún producto coincide."),
                                    LTextStyle{.size = 14, .colour = QColor::fromRgba(LPalette::muted)});
        none->setObjectName(QStringLiteral("products-none"));
        _rows->addWidget(none);
    }
    for (const Product &product : _page.rows) {
        QStringList details{product.code};
        if (product.department) {
            details << *product.department;
        }
        if (_sources.stockOf && _actions.inventoryEnabled) {
            details << formatQuantity(product.unit, _sources.stockOf(product));
        }
        const QString price = product.price <= 0 ? QStringLiteral("Sin precio")
                              : _actions.formatPrice ? _actions.formatPrice(product.price)
                                                     : QString::number(static_cast<double>(product.price) / 100.0, 'f', 2);
        auto *trailing = new LTextLabel(price, LTextStyle{.size = 14, .weight = 700, .figures = LFigures::tabular});
        _rows->addWidget(new LRow(LRowSpec{.key = QStringLiteral("producto-") + product.id,
                                           .title = product.description,
                                           .subtitle = details.join(QStringLiteral(" · ")),
                                           .trailing = trailing,
                                           .onTap = [this, product] {
                                               if (_actions.onRow) {
                                                   _actions.onRow(product);
                                               }
                                           }}));
    }
    _rows->addStretch(1);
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
            alive->_logic.growLimit();
            alive->rebuild();
        }
    });
}
