/*
 * Shows one product in a panel with tabs and lets the user edit, save or deactivate it. Typed
 * values live in the fields, apart from the product last handed in, and comparing the two decides
 * whether there is something to save. Changes of tab, stock, product or select rebuild the whole
 * content, while typing only refreshes the figures, the problem text and the Save button. The text
 * controllers belong to the drawer itself, so typed text outlives every rebuild. Slow work runs as
 * detached coroutines that check the drawer still exists before touching it after a wait.
 */
#include "ui/products/product_drawer.h"

#include "domain/catalog/unit_quantity.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/table/l_scroll_arrows.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"
#include "ui/products/product_drawer_parts.h"
#include "ui/products/product_photo_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb drawerBorder = 0xFFE2E7EF;

// The order is a contract with the array in fieldText and with the eight controllers made in the
// constructor. For example, priceField is 2, which picks both the price text and the third
// controller.
enum FieldIndex {
    nameField,
    codeField,
    priceField,
    costField,
    wholesaleField,
    fromField,
    minimumField,
    noteField
};

// Gives a pointer into the caller's fields, so writing through it edits them directly. An index
// outside 0 to 7 makes at() throw, and a negative one does too because it converts to a huge
// unsigned value.
QString *fieldText(DrawerFields &fields, int index)
{
    std::array<QString *, 8> texts{&fields.name,      &fields.code,          &fields.price,   &fields.cost,
                                   &fields.wholesale, &fields.wholesaleFrom, &fields.minimum, &fields.note};
    return texts.at(static_cast<size_t>(index));
}

// A "0" in an empty name, code or note would read as what is stored: only numbers get one.
QString drawerFieldHint(int index, bool money)
{
    // Money decides first, so the index matters only for the remaining fields: the wholesale start
    // and the minimum show "0", the others nothing.
    if (money) {
        return QStringLiteral("0.00");
    }
    return index == fromField || index == minimumField ? QStringLiteral("0") : QString();
}

// An empty string stands for a product without a rate of its own. It equals the value of the
// store's entry in the tax select, so that entry appears as the chosen one.
QVariant taxValue(const std::optional<TaxRate> &tax)
{
    return tax ? QVariant(tax->code) : QVariant(QString());
}

} // namespace

// Members are initialised in the order of their declaration, so the inputs must be declared before
// the fields, which are read from the product already moved into them.
ProductDrawer::ProductDrawer(ProductDrawerInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _fields(drawerFieldsOf(_inputs.product))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("product-drawer"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The controllers are made once, as children of the drawer and not of a tab. A rebuild can
    // therefore discard the visible inputs without losing what was typed in any tab.
    for (int index = 0; index < 8; ++index) {
        auto *controller = new LTextController(*fieldText(_fields, index), this);
        // Each keystroke is copied into the fields at once and followed by the light refresh. A
        // rebuild here would replace the input being typed in.
        connect(controller, &LTextController::changed, this, [this, controller, index] {
            *fieldText(_fields, index) = controller->text();
            refreshLive();
        });
        _controllers.at(static_cast<size_t>(index)) = controller;
    }
    // The link lets code outside the drawer ask about unsaved changes. The question captures this
    // drawer by raw pointer, so the owner is noted as well, for the destructor to know whether the
    // question is its own to remove.
    if (_inputs.link) {
        _inputs.link->hasUnsavedChanges = [this] { return hasUnsavedChanges(); };
        _inputs.link->queryOwner = this;
    }
    if (!_inputs.now) {
        _inputs.now = [] { return QDateTime::currentDateTime(); };
    }
    // The fallback copies the currency code, so it does not depend on the inputs. Cents are padded
    // to two digits: 1205 gives "$12.05" and then the code, not "$12.5".
    if (!_inputs.moneyText) {
        _inputs.moneyText = [code = _inputs.currencyCode](qint64 cents) {
            return QStringLiteral("$%1.%2 %3")
                .arg(cents / 100)
                .arg(std::abs(cents % 100), 2, 10, QLatin1Char('0'))
                .arg(code);
        };
    }
    // This comes last because building the tabs needs the controllers, and the refresh at its end
    // needs the money format.
    rebuild();
}

ProductDrawer::~ProductDrawer()
{
    // A newer drawer may already have put its own question in the link; that one stays.
    if (_inputs.link && _inputs.link->queryOwner == this) {
        // The question would otherwise call into a destroyed drawer.
        _inputs.link->hasUnsavedChanges = nullptr;
        _inputs.link->queryOwner = nullptr;
    }
}

void ProductDrawer::setProduct(const Product &product)
{
    // Only the stored side is replaced. Typed fields stay as they are and are compared with the
    // new product from now on.
    _inputs.product = product;
    rebuild();
}

void ProductDrawer::setStock(std::optional<double> stock)
{
    // Whether stock is known is one of the facts that decide the tabs, so a light refresh would
    // not be enough.
    _inputs.stock = stock;
    rebuild();
}

bool ProductDrawer::hasUnsavedChanges() const
{
    // The leading colons reach the free function. Without them the name would find this member,
    // which takes no arguments.
    return ::hasUnsavedChanges(_fields, _inputs.product);
}

QString ProductDrawer::selectedTab() const
{
    // The count must be worked out in the same way as in tabRow, or the selected tab could differ
    // from the tabs on show.
    const int promotions = _inputs.insights.promotionLabels
                               ? static_cast<int>(_inputs.insights.promotionLabels(_inputs.product).size())
                               : 0;
    const auto tabs = drawerTabs(_inputs.stock.has_value(), bool(_inputs.insights.suppliersOf), promotions);
    // The choice is remembered in the link, not in the drawer, so a later drawer with the same
    // link starts from the same tab. Without a link the wanted tab is "general".
    return selectedDrawerTab(tabs, _inputs.link ? _inputs.link->tab : QStringLiteral("general"));
}

void ProductDrawer::rebuild()
{
    clearDrawerLayout(_column);
    // These lists point at labels of the content just cleared. They must be emptied before the new
    // tiles register theirs, or refreshLive would still write to the old ones.
    _priceFigures.clear();
    _marginFigures.clear();
    _column->addWidget(header());
    _column->addWidget(tabRow());
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 12, 16, 16);
    bodyColumn->setSpacing(10);
    if (_inputs.insights.siCell) {
        const std::optional<SiProductCell> cell = _inputs.insights.siCell(_inputs.product);
        // A missing callback, an empty answer and a cell that asks for no action all leave the
        // recommendation out.
        if (cell && cell->actionable) {
            bodyColumn->addWidget(new SRecommendation(cell->label, true, LIcons::bolt()));
        }
    }
    bodyColumn->addWidget(summary());
    const QString tab = selectedTab();
    if (tab == QLatin1String("price")) {
        bodyColumn->addWidget(priceTab());
    } else if (tab == QLatin1String("stock")) {
        bodyColumn->addWidget(stockTab());
    } else if (tab == QLatin1String("suppliers")) {
        bodyColumn->addWidget(suppliersTab());
    } else if (tab == QLatin1String("promos")) {
        bodyColumn->addWidget(promotionsTab());
    } else {
        // Any id without a branch of its own lands here, so the body is never left without a tab.
        bodyColumn->addWidget(generalTab());
    }
    // Takes up the spare height, so a short tab stays at the top instead of spreading out.
    bodyColumn->addStretch(1);
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("drawer-cuerpo"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // Only the body takes the stretch and scrolls. The header, the tabs and the footer with Save
    // stay in view however long the tab is.
    _column->addWidget(scroll, 1);
    _column->addWidget(footer());
    // The price and margin tiles are created empty and Save without an action; this call fills
    // them from the current fields.
    refreshLive();
}

void ProductDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The compact form covers the full rectangle, with neither border nor rounded corners.
    if (_inputs.compact) {
        painter.fillRect(rect(), QColor::fromRgba(LPalette::surface));
        return;
    }
    QPainterPath frame;
    // The half pixel inset centres the one pixel border on whole pixels, which keeps it sharp and
    // inside the widget: at a width of 300 it runs from 0.5 to 299.5.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(frame, QColor::fromRgba(LPalette::surface));
    painter.setPen(QColor::fromRgba(drawerBorder));
    painter.drawPath(frame);
}

namespace {

// The blue camera badge that says the photo can be changed.
class PhotoBadge final : public QWidget
{
public:
    explicit PhotoBadge(QWidget *parent)
        : QWidget(parent)
    {
        // The badge lies over the photo, so it lets clicks through to the tap surface that holds
        // the action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::accent));
        painter.drawEllipse(QRectF(rect()));
        // At the badge's size of 16, an inset of 3.5 on each side leaves 9 pixels for the icon.
        paintLineIcon(painter, QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), LIcons::camera(), Qt::white,
                      2.2);
    }
};

} // namespace

QWidget *ProductDrawer::header()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 14, 12, 8);
    layout->setSpacing(10);
    auto *photo = new LTapSurface;
    photo->setObjectName(QStringLiteral("drawer-foto"));
    photo->setToolTip(QStringLiteral("Cambiar foto"));
    photo->setFixedSize(36, 36);
    auto *picture = new ProductPhoto(_inputs.product, _inputs.photos, 36, photo);
    // The picture covers most of the tap surface and would otherwise take the clicks meant for it.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(0, 0, 36, 36);
    auto *badge = new PhotoBadge(photo);
    badge->setGeometry(22, 22, 16, 16);
    // The badge starts at 22 and is 16 wide, so it ends at 38, two pixels past the picture. A
    // surface of 36 would cut it off.
    photo->setFixedSize(38, 38);
    // Without the photo store there is nowhere to keep a new photo: the tap does nothing.
    if (_inputs.photoPicker) {
        photo->setAction([this] { start(changePhoto()); });
    }
    layout->addWidget(photo, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // The title shows the stored description, not the typed name, so it follows setProduct and not
    // the keyboard.
    auto *name = new LTextLabel(_inputs.product.description, LTextStyle{.size = 16, .weight = 700});
    name->setMaxLines(2);
    titles->addWidget(name);
    QStringList details;
    // Department and stock are listed only when present, so the separator never stands next to a
    // gap. Both are the stored values, even while another department is picked below.
    if (!_inputs.product.department.value_or(QString()).isEmpty()) {
        details << *_inputs.product.department;
    }
    if (_inputs.stock) {
        details << quantityText(*_inputs.stock) + QLatin1Char(' ') + unitShortOf(_inputs.product.unit);
    }
    auto *detail = new LTextLabel(details.join(QStringLiteral(" · ")),
                                  LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)});
    detail->setMaxLines(1);
    titles->addWidget(detail);
    layout->addLayout(titles, 1);
    auto *close = new SBtn(
        SBtnSpec{.key = QStringLiteral("drawer-close"),
                 .icon = LIcons::close(),
                 .onPressed = _inputs.onClose ? std::function<void()>([this] { start(_inputs.onClose()); })
                                              : std::function<void()>(),
                 .tone = SBtnTone::quiet,
                 .height = 34,
                 .tooltip = QStringLiteral("Cerrar")});
    LFocusHold::markLeaving(close);
    layout->addWidget(close, 0, Qt::AlignTop);
    return row;
}

QWidget *ProductDrawer::tabRow()
{
    const int promotions = _inputs.insights.promotionLabels
                               ? static_cast<int>(_inputs.insights.promotionLabels(_inputs.product).size())
                               : 0;
    const auto tabs = drawerTabs(_inputs.stock.has_value(), bool(_inputs.insights.suppliersOf), promotions);
    const QString selected = selectedTab();
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(18);
    for (const DrawerTab &tab : tabs) {
        auto *button = new DrawerTabButton(drawerTabText(tab), tab.id == selected);
        button->setObjectName(QStringLiteral("drawer-tab-") + tab.id);
        // The id is copied because the loop variable refers to a list that ends with this
        // function. It goes into the link before the rebuild, which reads it back through
        // selectedTab.
        button->setAction([this, id = tab.id] {
            if (_inputs.link) {
                _inputs.link->tab = id;
            }
            rebuild();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return new LArrowScroll(strip, 220, QStringLiteral("drawer-pestanas"));
}

QWidget *ProductDrawer::summary()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *price = new DrawerTile(QStringLiteral("Precio"), QString());
    // Registering the label is what makes the tile live: refreshLive writes to each label in the
    // list. The stock tile is not registered, since a new stock comes through setStock, which
    // rebuilds.
    _priceFigures.push_back(price->value());
    layout->addWidget(price, 1);
    // Only a known stock below zero turns red. Zero keeps the normal colour, and an unknown stock
    // shows a dash.
    const bool negative = _inputs.stock && *_inputs.stock < 0;
    layout->addWidget(
        new DrawerTile(QStringLiteral("Existencia"),
                       _inputs.stock ? quantityText(*_inputs.stock) : QStringLiteral("—"),
                       negative ? std::optional<QColor>(QColor::fromRgba(LPalette::danger)) : std::nullopt),
        1);
    auto *margin = new DrawerTile(QStringLiteral("Margen"), QString());
    _marginFigures.push_back(margin->value());
    layout->addWidget(margin, 1);
    return row;
}

// The index picks the text and the money flag only the presentation: currency in the label, hint
// and keyboard. The input is new on each rebuild but attaches to the same controller, which is how
// the typed text returns.
QWidget *ProductDrawer::field(const QString &label, const QString &key, int index, bool money)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString shown =
        money ? label + QStringLiteral(" (") + _inputs.currencyCode + QLatin1Char(')') : label;
    column->addWidget(new LTextLabel(
        shown, LTextStyle{.size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::secondaryText)}));
    column->addWidget(
        new SField(SFieldSpec{.controller = _controllers.at(static_cast<size_t>(index)),
                              .fieldKey = key,
                              .hint = drawerFieldHint(index, money),
                              .height = 40,
                              .keyboardType = money ? LKeyboardType::decimal : LKeyboardType::text}));
    return box;
}

QWidget *ProductDrawer::generalTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    column->addWidget(field(QStringLiteral("Nombre"), QStringLiteral("drawer-nombre"), nameField, false));
    column->addWidget(field(QStringLiteral("Código"), QStringLiteral("drawer-codigo"), codeField, false));

    QStringList names = _inputs.departments;
    // A department missing from the given list is added, so that the select has an option matching
    // its current value. With Vinos and Abarrotes given and Quesos chosen, the names end up as
    // Abarrotes, Quesos, Vinos.
    if (!_fields.department.value_or(QString()).isEmpty() && !names.contains(*_fields.department)) {
        names << *_fields.department;
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    // The entry for no department is placed before the sorted names are appended, so it stays
    // first. Its empty value is turned back into none when chosen.
    QList<LSelectOption> departments{{QString(), QStringLiteral("Sin departamento")}};
    for (const QString &name : names) {
        departments.append({name, name});
    }
    column->addWidget(new LSelect(LSelectSpec{.key = QStringLiteral("drawer-departamento"),
                                              .value = _fields.department.value_or(QString()),
                                              .options = departments,
                                              .onChanged =
                                                  [this](const QVariant &value) {
                                                      const QString name = value.toString();
                                                      _fields.department =
                                                          name.isEmpty() ? std::nullopt : std::optional(name);
                                                      // The rebuild ends in refreshLive, so the new choice
                                                      // also reaches the problem text and the Save button.
                                                      rebuild();
                                                  },
                                              .label = QStringLiteral("Departamento")}));

    auto *pair = new QHBoxLayout;
    pair->setSpacing(10);
    // A product that is already bulk keeps the kilo and litre options even where bulk is not
    // allowed, so its own unit does not drop out of the list.
    const bool bulk = _inputs.bulkAllowed || _inputs.product.isBulk();
    QList<LSelectOption> units{{QStringLiteral("unit"), QStringLiteral("Por pieza")}};
    if (bulk) {
        units.append({QStringLiteral("kg"), QStringLiteral("Por kilo")});
        units.append({QStringLiteral("liter"), QStringLiteral("Por litro")});
    }
    units.append({QStringLiteral("service"), QStringLiteral("Servicio")});
    pair->addWidget(new LSelect(LSelectSpec{.key = QStringLiteral("drawer-unidad"),
                                            .value = _fields.unit,
                                            .options = units,
                                            .onChanged =
                                                [this](const QVariant &value) {
                                                    _fields.unit = value.toString();
                                                    rebuild();
                                                },
                                            .label = QStringLiteral("Unidad")}),
                    1);
    // The first entry means the product follows the store, and its label shows the store's rate so
    // the user can see what that amounts to.
    QList<LSelectOption> rates{
        {QString(), QStringLiteral("Tienda (") + _inputs.storeTax.label + QLatin1Char(')')}};
    for (const TaxRate &rate : TaxRate::builtIn()) {
        rates.append({rate.code, rate.label});
    }
    pair->addWidget(new LSelect(LSelectSpec{.key = QStringLiteral("drawer-iva"),
                                            .value = taxValue(_fields.tax),
                                            .options = rates,
                                            .onChanged =
                                                [this](const QVariant &value) {
                                                    // The reverse of taxValue: the store entry's empty
                                                    // code becomes none before the lookup.
                                                    _fields.tax = TaxRate::byCode(
                                                        value.toString().isEmpty()
                                                            ? std::nullopt
                                                            : std::optional(value.toString()));
                                                    rebuild();
                                                },
                                            .label = QStringLiteral("IVA")}),
                    1);
    column->addLayout(pair);

    column->addWidget(new LSwitchRow(LSwitchRowSpec{
        .key = QStringLiteral("drawer-identificacion"),
        .title = QStringLiteral("Pide identificación · mayores de 18"),
        .subtitle = QStringLiteral(
            "Al agregarlo a la venta, la caja pide confirmar la edad. Para cerveza, cigarros y alcohol."),
        .value = _fields.requiresId,
        .onChanged = [this](bool value) {
            _fields.requiresId = value;
            rebuild();
        }}));
    column->addWidget(
        field(QStringLiteral("Nota para quien cobra"), QStringLiteral("drawer-nota"), noteField, false));
    column->addWidget(new LTextLabel(QStringLiteral("Ej. está en el refrigerador de atrás."),
                                     LTextStyle{.size = 12, .colour = QColor::fromRgba(LPalette::muted)}));
    // The row is lower in windows wider than 1100 pixels; at exactly 1100 it is still 48. The
    // width is read when the tab is built, so resizing alone does not change it.
    auto *deactivate = new DrawerDangerRow(QStringLiteral("Desactivar producto"),
                                           window() && window()->width() > 1100 ? 38 : 48);
    deactivate->setObjectName(QStringLiteral("drawer-desactivar"));
    // The explicit this is needed because the local button has the same name and would hide the
    // method.
    deactivate->setAction([this] { start(this->deactivate()); });
    column->addWidget(deactivate);
    return tab;
}

QWidget *ProductDrawer::priceTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    auto *prices = new QHBoxLayout;
    prices->setSpacing(10);
    prices->addWidget(field(QStringLiteral("Precio"), QStringLiteral("drawer-precio"), priceField, true), 1);
    prices->addWidget(field(QStringLiteral("Costo"), QStringLiteral("drawer-costo"), costField, true), 1);
    column->addLayout(prices);
    // This is a second margin figure beside the one in the summary. Both are in the list, so they
    // change together while price or cost is typed.
    auto *margin = new DrawerTile(QStringLiteral("Margen"), QString());
    _marginFigures.push_back(margin->value());
    column->addWidget(margin);
    // Hiding the wholesale inputs does not clear them: their texts stay in the fields and still
    // take part in the comparison and the draft.
    if (_inputs.wholesaleEnabled) {
        column->addWidget(new LTextLabel(QStringLiteral("Mayoreo"), LTextStyle{.size = 14, .weight = 700}));
        auto *wholesale = new QHBoxLayout;
        wholesale->setSpacing(10);
        wholesale->addWidget(field(QStringLiteral("Precio de mayoreo"), QStringLiteral("drawer-mayoreo"),
                                   wholesaleField, true),
                             1);
        // The starting quantity counts pieces, so it is not marked as money and gets no currency
        // in its label.
        wholesale->addWidget(
            field(QStringLiteral("Desde (piezas)"), QStringLiteral("drawer-mayoreo-desde"), fromField, false),
            1);
        column->addLayout(wholesale);
    }
    if (_inputs.openPromotions) {
        column->addWidget(
            new SBtn(SBtnSpec{.key = QStringLiteral("drawer-precio-promociones"),
                              .label = QStringLiteral("Promociones"),
                              .icon = LIcons::tag(),
                              .onPressed = [this] { start(awaitThenRebuild(_inputs.openPromotions())); },
                              .tone = SBtnTone::neutral}),
            0, Qt::AlignLeft);
    }
    return tab;
}

QWidget *ProductDrawer::footer()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 14);
    layout->setSpacing(8);
    // The label and the Save button are made anew with each footer, and these members always move
    // on to the latest pair for refreshLive to use.
    _problem = new LTextLabel(
        QString(), LTextStyle{.size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _problem->setObjectName(QStringLiteral("drawer-problema"));
    _problem->setMaxLines(2);
    layout->addWidget(_problem, 1);
    layout->addWidget(new SBtn(SBtnSpec{
        .key = QStringLiteral("drawer-etiqueta"),
        .icon = LIcons::printer(),
        .onPressed = _inputs.insights.printLabel ? std::function<void()>([this] { start(printLabel()); })
                                                 : std::function<void()>(),
        .tone = SBtnTone::neutral,
        .tooltip = QStringLiteral("Imprimir etiqueta")}));
    // Save is created without an action. Only refreshLive decides whether it gets one, which keeps
    // the conditions in a single place.
    _saveButton = new SBtn(SBtnSpec{.key = QStringLiteral("drawer-guardar"),
                                    .label = QStringLiteral("Guardar"),
                                    .tone = SBtnTone::primary});
    layout->addWidget(_saveButton);
    return row;
}

void ProductDrawer::refreshLive()
{
    // The figures are worked out from the typed texts, so they show the effect of an edit before
    // it is saved.
    const qint64 price = readDrawerMoney(_fields.price);
    for (LTextLabel *figure : _priceFigures) {
        // A price of zero or less is shown as missing instead of as an amount.
        figure->setText(price > 0 ? _inputs.moneyText(price) : QStringLiteral("Sin precio"));
    }
    for (LTextLabel *figure : _marginFigures) {
        figure->setText(drawerMarginText(_fields));
    }
    // The figures can be refreshed without a footer, but the rest needs both of its widgets.
    if (!_problem || !_saveButton) {
        return;
    }
    const std::optional<QString> problem = drawerProblem(_fields, _inputs.product);
    _problem->setText(problem.value_or(QString()));
    SBtnSpec spec = _saveButton->spec();
    // Save needs a real change, no problem in the fields and no save under way. The last condition
    // keeps a second click from sending the same draft again during the wait.
    const bool enabled = hasUnsavedChanges() && !problem && !_saving;
    spec.onPressed = enabled ? std::function<void()>([this] { start(save()); }) : std::function<void()>();
    _saveButton->setSpec(spec);
}

QCoro::Task<> ProductDrawer::save()
{
    // The fields are checked again here, so the method does not depend on the button's state being
    // up to date.
    if (!hasUnsavedChanges() || drawerProblem(_fields, _inputs.product)) {
        co_return;
    }
    QPointer<ProductDrawer> alive(this);
    // The flag must be set before the refresh, which reads it to take the action off the button.
    _saving = true;
    refreshLive();
    // Draft and name are fixed before the wait. The user may go on typing meanwhile, and the
    // message must name what was sent.
    const ProductDraft draft = drawerDraft(_fields, _inputs.product);
    const QString name = _fields.name.trimmed();
    bool saved = false;
    try {
        saved = co_await _inputs.onSave(draft);
    } catch (...) {
        // The flag has to be reset on failure too, or Save would stay off for as long as the
        // drawer lives. The error then travels on to start, which shows it.
        if (alive) {
            _saving = false;
            refreshLive();
        }
        throw;
    }
    if (!alive) {
        co_return;
    }
    _saving = false;
    refreshLive();
    // A false result shows no message here and leaves the typed fields alone. This method does not
    // replace the stored product either; that is done through setProduct.
    if (saved) {
        toast(QStringLiteral("Cambios guardados: ") + name, false);
    }
}

QCoro::Task<> ProductDrawer::deactivate()
{
    QPointer<ProductDrawer> alive(this);
    LConfirmSpec question{
        .title = QStringLiteral("¿Desactivar el producto?"),
        .message = _inputs.product.description
                   + QStringLiteral(" deja de salir en la venta y en el catálogo. Su historia se conserva."),
        .confirmLabel = QStringLiteral("Desactivar"),
        .confirmKey = QStringLiteral("confirmar-desactivar")};
    const bool confirmed = co_await showLConfirmAsync(this, question);
    // The drawer can disappear while the question is open, and everything below reads its members.
    if (!confirmed || !alive) {
        co_return;
    }
    // The draft is made from the stored product and not from the fields, so edits that were never
    // saved do not slip in with the deactivation.
    const ProductDraft draft = deactivationDraft(_inputs.product);
    co_await _inputs.onSave(draft);
    // Closing waits until onSave has finished. If that throws, this step is skipped and the drawer
    // stays open with the error shown by start.
    if (alive && _inputs.onClose) {
        co_await _inputs.onClose();
    }
}

// The picker is dereferenced without a check, so this must be started only when there is one, as
// the header does before it sets the tap action.
QCoro::Task<> ProductDrawer::changePhoto()
{
    QPointer<ProductDrawer> alive(this);
    Product shown = _inputs.product;
    // A photo picked earlier but not yet saved takes the place of the stored one in this copy, so
    // the dialog opens on what the user last chose.
    if (_fields.newPhotoDigest) {
        shown.imageSha256 = *_fields.newPhotoDigest;
    }
    QCoro::Task<std::optional<ProductPhotoChoice>> asking =
        showProductPhotoDialog(this, std::move(shown), *_inputs.photoPicker, _inputs.files);
    std::optional<ProductPhotoChoice> choice = co_await std::move(asking);
    if (!alive || !choice) {
        co_return;
    }
    // The digest joins the unsaved fields and the image is kept beside it. The rebuild then brings
    // the Save button up to date with the change.
    _fields.newPhotoDigest = choice->digest;
    _pickedPhoto = std::move(choice->photo);
    rebuild();
}

QCoro::Task<> ProductDrawer::printLabel()
{
    QPointer<ProductDrawer> alive(this);
    const std::pair<QString, bool> outcome = co_await _inputs.insights.printLabel(_inputs.product);
    if (alive) {
        // The second value of the outcome is the error flag: true makes the message red, false
        // green.
        toast(outcome.first, outcome.second);
    }
}

// The task is taken by value and so lives in this coroutine's frame until it finishes, whatever
// happens to the button that started it.
QCoro::Task<> ProductDrawer::awaitThenRebuild(QCoro::Task<> task)
{
    QPointer<ProductDrawer> alive(this);
    co_await std::move(task);
    if (alive) {
        rebuild();
    }
}

// The single way from a click to a coroutine. An exception that leaves the task arrives in the
// callback and becomes a red message, unless the drawer is gone by then, in which case this
// callback shows nothing.
void ProductDrawer::start(QCoro::Task<> task)
{
    QPointer<ProductDrawer> alive(this);
    runDetached(std::move(task), QStringLiteral("ficha del producto"),
                [alive](const QString &, const std::exception_ptr &error) {
                    if (alive) {
                        alive->toast(detachedFailureMessage(error), true);
                    }
                });
}

void ProductDrawer::toast(const QString &message, bool error)
{
    showLToast(this, message, error ? LTone::red : LTone::green);
}
