/*
 * Builds the stock, supplier and promotion tabs of ProductDrawer and runs the steps their buttons
 * set going. Each tab is a fresh widget filled from _inputs, whose callbacks are mostly optional:
 * an absent one leaves out a control, leaves it without an action, or shows the text for an empty
 * list. A press hands a coroutine to start(), and those that change what a tab shows finish by
 * rebuilding the drawer. The drawer can be destroyed while a coroutine waits, so a QPointer has to
 * be checked after an await before any member is touched.
 */
#include "data/stock/stock_types.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"
#include "ui/products/product_drawer.h"
#include "ui/products/product_drawer_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb atMinimumAmber = 0xFF9A6614;
constexpr QRgb risingGreen = 0xFF04724D;
constexpr QRgb fallingRed = 0xFF9E2B2B;
constexpr QRgb promotionPurple = 0xFF5B3FD1;
// Marks a promotion label as a suggestion; itemRow recognises it only at the very start of the
// text, including the space.
const QString boltMark = QStringLiteral("⚡ ");

const QString arrowDownIcon = QStringLiteral("<path d=\"M12 4v11M7 10l5 5 5-5M5 20h14\"/>");
const QString sheetIcon = QStringLiteral("<path d=\"M6 3h12v18H6zM9 8h6M9 12h6M9 16h4\"/>");
const QString plusIcon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");

LTextLabel *greyText(const QString &text)
{
    auto *label = new LTextLabel(text, LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    label->setMaxLines(3);
    return label;
}

LTextLabel *heading(const QString &text)
{
    return new LTextLabel(text, LTextStyle{.size = 14, .weight = 700});
}

LTextLabel *oneLine(const QString &text, const LTextStyle &style)
{
    auto *label = new LTextLabel(text, style);
    label->setMaxLines(1);
    return label;
}

// A promotion or kit line: tag mark, the text (without the suggestion mark, which becomes a badge)
// and an optional grey detail.
QWidget *itemRow(QString text, const QString &detail)
{
    auto *box = new DrawerBox;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(new LineIcon(LIcons::tag(), 16, QColor::fromRgba(promotionPurple), 1.9));
    // The answer is kept before the text is cut, since the badge further down still needs it. A
    // label "⚡ 2x1" shows as "2x1" with the badge beside it.
    const bool suggested = text.startsWith(boltMark);
    if (suggested) {
        text = text.mid(boltMark.size());
    }
    // The stretch gives the text all the spare width, which pushes the badge and the detail to the
    // right edge.
    row->addWidget(oneLine(text, LTextStyle{.size = 13.5, .weight = 600}), 1);
    if (suggested) {
        auto *badge = new LTextLabel(
            QStringLiteral("⚡ Sales Intelligence"),
            LTextStyle{.size = 12, .weight = 700, .colour = QColor::fromRgba(LPalette::accent)});
        badge->setObjectName(QStringLiteral("insignia-si"));
        row->addWidget(badge);
    }
    if (!detail.isEmpty()) {
        row->addWidget(
            new LTextLabel(detail, LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)}));
    }
    return box;
}

} // namespace

// The figures are read once while the tab is built, so a later change shows only after a rebuild.
// moneyText and now are called without a test and must be set; the insight callbacks used here may
// be absent, and their figures then count as 0 or their lists as empty.
QWidget *ProductDrawer::stockTab()
{
    const Product &product = _inputs.product;
    const ProductInsights &insights = _inputs.insights;
    const double minimum = insights.minimumFor ? insights.minimumFor(product) : 0;
    const qint64 cost = insights.costFor ? insights.costFor(product) : 0;
    // A product missing from the rates counts as selling 0 a day, which coverageText shows as "+30
    // días" while there is stock.
    const double rate = insights.dailyRates ? insights.dailyRates().value(product.id, 0) : 0;

    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Stock equal to the minimum is already low, as the label of the field below promises: 5 left
    // with a minimum of 5 turns amber. Unknown stock is never low, and with a minimum of 0 only an
    // empty or negative stock is.
    const bool low = _inputs.stock && *_inputs.stock <= minimum;
    auto *inStore = new DrawerTile(
        QStringLiteral("En tienda"), _inputs.stock ? quantityText(*_inputs.stock) : QStringLiteral("—"),
        low ? std::optional<QColor>(QColor::fromRgba(atMinimumAmber)) : std::nullopt);
    inStore->value()->setObjectName(QStringLiteral("drawer-en-tienda"));
    tiles->addWidget(inStore, 1);
    tiles->addWidget(new DrawerTile(QStringLiteral("Mínimo"), quantityText(minimum)), 1);
    tiles->addWidget(new DrawerTile(QStringLiteral("Costo prom."),
                                    cost > 0 ? _inputs.moneyText(cost) : QStringLiteral("—")),
                     1);
    column->addLayout(tiles);
    auto *cover = new SLine(QStringLiteral("Alcanza"), coverageText(_inputs.stock, rate), true);
    cover->setObjectName(QStringLiteral("drawer-alcanza"));
    column->addWidget(cover);
    column->addWidget(new SLine(QStringLiteral("Venta al día"), dailyRateText(product, rate)));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const struct
    {
        ProductStockAction action;
        const char *label;
        const char *key;
        QString icon;
    } actions[] = {{ProductStockAction::adjust, "Ajustar", "drawer-ajustar", LIcons::pencil()},
                   {ProductStockAction::receive, "Recibir", "drawer-recibir", arrowDownIcon},
                   {ProductStockAction::count, "Contar", "drawer-contar", sheetIcon}};
    for (const auto &entry : actions) {
        // Copied out of the table because the press handler outlives both the loop and the table;
        // a captured reference to the entry would dangle.
        const ProductStockAction action = entry.action;
        // All three buttons are shown even without a stockAction callback, but then they get an
        // empty handler. runStockAction depends on this, as it calls the callback without testing
        // it.
        buttons->addWidget(new LBootButton(LBootButtonSpec{
                               .key = QString::fromLatin1(entry.key),
                               .label = QString::fromUtf8(entry.label),
                               .onPressed = insights.stockAction ? std::function<void()>(
                                                [this, action] { start(runStockAction(action)); })
                                                                 : std::function<void()>(),
                               .icon = entry.icon,
                               .height = 38}),
                           1);
    }
    column->addLayout(buttons);
    // Index 6 is the place of the minimum among the texts of DrawerFields, counting the name as 0.
    // The final false marks it as a quantity and not money.
    column->addWidget(field(QStringLiteral("Mínimo (avisa cuando quede esto o menos)"),
                            QStringLiteral("drawer-minimo"), 6, false));

    column->addWidget(heading(QStringLiteral("Lotes y caducidad")));
    const std::vector<StockLot> lots = insights.lotsOf ? insights.lotsOf(product) : std::vector<StockLot>();
    if (lots.empty()) {
        column->addWidget(greyText(QStringLiteral("Sin lotes con caducidad.")));
    }
    // The clock is read once, so lots and movements are all judged against the same moment even if
    // midnight passes during the build.
    const QDateTime now = _inputs.now();
    for (const StockLot &lot : lots) {
        auto *row = new QWidget;
        row->setFixedHeight(40);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new LCodeText(lot.lotCode.value_or(QStringLiteral("Sin lote")),
                                      QColor::fromRgba(LPalette::muted), 13, 500),
                        1);
        // The colour and the text measure differently: the text counts calendar dates, the colour
        // whole days of 24 hours. At 10:00 on the 1st, a lot for the 5th reads "en 4 días" but is
        // already red, with 3 days 14 hours left. A lot without expiry gets the dash in the
        // ordinary colour.
        const bool soon = lotExpiresSoon(lot.expiresAt, now);
        line->addWidget(oneLine(
            lotExpiryText(lot.expiresAt, now.date()),
            LTextStyle{.size = 13,
                       .weight = 700,
                       .colour = QColor::fromRgba(soon ? LPalette::danger : LPalette::secondaryText)}));
        auto *quantity =
            oneLine(quantityText(lot.remaining), LTextStyle{.size = 13, .figures = LFigures::tabular});
        quantity->setAlignment(Qt::AlignRight);
        quantity->setFixedWidth(50);
        line->addWidget(quantity);
        column->addWidget(row);
    }

    column->addWidget(heading(QStringLiteral("Últimos movimientos")));
    const std::vector<ProductMovementLine> movements =
        insights.kardex ? insights.kardex(product) : std::vector<ProductMovementLine>();
    // The history has to stay the last section, because this early return would skip anything
    // added after it.
    if (movements.empty()) {
        column->addWidget(greyText(QStringLiteral("Sin movimientos todavía.")));
        return tab;
    }
    auto *table = new DrawerBox;
    table->setObjectName(QStringLiteral("drawer-movimientos"));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(0);
    // The heading and the movements go through the same function so that their columns line up.
    // Both lists must hold four entries, one for each column. The layout pointer is captured by
    // value.
    auto addRow = [rows](const QStringList &cells, const std::vector<LTextStyle> &styles, int height) {
        auto *row = new QWidget;
        row->setFixedHeight(height);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // A width of 0 marks the column that takes the remaining space, here the description of
        // the movement.
        const int widths[] = {104, 0, 52, 56};
        for (int index = 0; index < 4; ++index) {
            auto *cell = oneLine(cells.at(index), styles.at(static_cast<size_t>(index)));
            if (widths[index] > 0) {
                cell->setFixedWidth(widths[index]);
            }
            if (index >= 2) {
                cell->setAlignment(Qt::AlignRight);
            }
            line->addWidget(cell, widths[index] > 0 ? 0 : 1);
        }
        rows->addWidget(row);
    };
    const LTextStyle head{.size = 12, .weight = 700, .colour = QColor::fromRgba(LPalette::muted)};
    addRow({QStringLiteral("Fecha"), QStringLiteral("Movimiento"), QStringLiteral("Cant."),
            QStringLiteral("Quedan")},
           {head, head, head, head}, 34);
    // At most five lines are shown, the first ones in the order kardex returns them; nothing is
    // sorted here, so the callback decides which movements count as the latest.
    for (size_t index = 0; index < std::min<size_t>(movements.size(), 5); ++index) {
        const ProductMovementLine &movement = movements.at(index);
        const LTextStyle grey{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)};
        const LTextStyle plain{.size = 13};
        // A delta of 0 takes the green colour, although movementDeltaText gives it no plus sign.
        const LTextStyle change{.size = 13,
                                .weight = 700,
                                .colour = QColor::fromRgba(movement.delta >= 0 ? risingGreen : fallingRed),
                                .figures = LFigures::tabular};
        addRow({movementTimeText(movement.at, now), movement.what, movementDeltaText(movement.delta),
                quantityText(movement.balance)},
               {grey, plain, change, LTextStyle{.size = 13, .figures = LFigures::tabular}}, 36);
    }
    column->addWidget(table);
    return tab;
}

// suppliersOf is called without a test, so this tab may only be built when that callback is set;
// an empty std::function would throw. The other supplier callbacks are optional and each one
// brings its own buttons.
QWidget *ProductDrawer::suppliersTab()
{
    const ProductInsights &insights = _inputs.insights;
    const std::vector<SupplierOfProduct> linked = insights.suppliersOf(_inputs.product);
    std::vector<SupplierChoice> linkable;
    if (insights.suppliers) {
        for (const SupplierChoice &choice : insights.suppliers()) {
            // Suppliers already linked are left out of the menu by id: with A, B and C known and B
            // linked, the menu offers A and C.
            const bool already = std::any_of(linked.begin(), linked.end(), [&](const SupplierOfProduct &row) {
                return row.id == choice.id;
            });
            if (!already) {
                linkable.push_back(choice);
            }
        }
    }
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    if (linked.empty()) {
        auto *none = greyText(QStringLiteral("Ningún proveedor lo surte todavía."));
        none->setObjectName(QStringLiteral("drawer-sin-proveedores"));
        column->addWidget(none);
        column->addSpacing(4);
    }
    for (const SupplierOfProduct &supplier : linked) {
        auto *card = new DrawerBox;
        card->setObjectName(QStringLiteral("lo-surte-") + supplier.id);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(8);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        names->addWidget(oneLine(supplier.name, LTextStyle{.size = 13.5, .weight = 700}));
        if (!supplier.detail.isEmpty()) {
            names->addWidget(oneLine(supplier.detail,
                                     LTextStyle{.size = 12, .colour = QColor::fromRgba(LPalette::muted)}));
        }
        row->addLayout(names, 1);
        // The id is copied into the handler because the list of suppliers is gone by the time of a
        // press. The callback is reached through _inputs for the same reason, and gets a QPointer
        // so it can tell when the drawer has gone. Ordering does not rebuild the drawer
        // afterwards.
        if (insights.orderFrom) {
            row->addWidget(new LBootButton(LBootButtonSpec{.key = QStringLiteral("pedir-") + supplier.id,
                                                           .label = QStringLiteral("Pedir"),
                                                           .onPressed =
                                                               [this, id = supplier.id] {
                                                                   QPointer<QWidget> place(this);
                                                                   start(_inputs.insights.orderFrom(
                                                                       place, _inputs.product, id));
                                                               },
                                                           .height = 34}));
        }
        // The button does not unlink at once: link() with false first asks for confirmation and
        // then for permission.
        if (insights.linkSupplier) {
            row->addWidget(
                new SBtn(SBtnSpec{.key = QStringLiteral("quitar-proveedor-") + supplier.id,
                                  .icon = LIcons::close(),
                                  .onPressed = [this, id = supplier.id] { start(link(id, false)); },
                                  .tone = SBtnTone::quiet,
                                  .height = 34,
                                  .tooltip = QStringLiteral("Ya no lo surte")}));
        }
        column->addWidget(card);
    }
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // With every known supplier linked there is nothing to offer, so the button is left out.
    if (insights.linkSupplier && !linkable.empty()) {
        actions->addWidget(new LBootButton(LBootButtonSpec{.key = QStringLiteral("drawer-agregar-proveedor"),
                                                           .label = QStringLiteral("Agregar proveedor"),
                                                           .onPressed =
                                                               [this] {
                                                                   // The flag is a member because the rebuild replaces
                                                                   // all of the tab's widgets; the new tab reads it
                                                                   // further down to decide whether to list the
                                                                   // choices.
                                                                   _supplierMenuOpen = !_supplierMenuOpen;
                                                                   rebuild();
                                                               },
                                                           .icon = plusIcon,
                                                           .height = 36}));
    }
    if (insights.newSupplier) {
        actions->addWidget(new LBootButton(LBootButtonSpec{.key = QStringLiteral("drawer-nuevo-proveedor"),
                                                           .label = QStringLiteral("Nuevo"),
                                                           .onPressed = [this] { start(newSupplier()); },
                                                           .tone = LBootButtonTone::link,
                                                           .height = 36}));
    }
    actions->addStretch(1);
    column->addSpacing(4);
    column->addLayout(actions);
    // If a menu was left open and the last choice has since been linked, the loop simply draws
    // nothing.
    if (_supplierMenuOpen && insights.linkSupplier) {
        for (const SupplierChoice &choice : linkable) {
            column->addWidget(
                new LBootButton(LBootButtonSpec{.key = QStringLiteral("agregar-proveedor-") + choice.id,
                                                .label = choice.name,
                                                .onPressed =
                                                    [this, id = choice.id] {
                                                        // Cleared before the link starts, so that the
                                                        // rebuild at its end shows the menu closed. No
                                                        // rebuild happens here, and the choices stay visible
                                                        // until then.
                                                        _supplierMenuOpen = false;
                                                        start(link(id, true));
                                                    },
                                                .height = 34}));
        }
    }
    return tab;
}

QWidget *ProductDrawer::promotionsTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto sectionHead = [column](const QString &title, QWidget *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(heading(title), 1);
        row->addWidget(button);
        column->addLayout(row);
    };
    // The button is there even without an editor, with an empty handler. newPromotion relies on
    // that, since it uses promoEditor without testing it.
    sectionHead(QStringLiteral("Promociones"),
                new LBootButton(LBootButtonSpec{.key = QStringLiteral("drawer-promociones"),
                                                .label = QStringLiteral("+ Promoción"),
                                                .onPressed = _inputs.promoEditor ? std::function<void()>(
                                                                 [this] { start(newPromotion()); })
                                                                                 : std::function<void()>(),
                                                .tone = LBootButtonTone::link,
                                                .height = 30}));
    const QStringList labels =
        _inputs.insights.promotionLabels ? _inputs.insights.promotionLabels(_inputs.product) : QStringList();
    if (labels.isEmpty()) {
        column->addWidget(greyText(QStringLiteral("Sin promociones. Puede tener varias a la vez: por "
                                                  "cantidad, por fechas o de Sales Intelligence.")));
    }
    for (const QString &label : labels) {
        // The label goes in with its suggestion mark, which itemRow turns into the badge.
        column->addWidget(itemRow(label, QString()));
    }
    column->addSpacing(16);
    sectionHead(QStringLiteral("Paquetes"),
                new LBootButton(LBootButtonSpec{.key = QStringLiteral("drawer-paquetes"),
                                                .label = QStringLiteral("+ Paquete"),
                                                .onPressed = _inputs.newKit ? std::function<void()>([this] {
                                                    // The drawer is rebuilt once the kit step has
                                                    // finished, so that kitsOf is asked again and a new
                                                    // kit appears in the list.
                                                    start(awaitThenRebuild(_inputs.newKit()));
                                                })
                                                                            : std::function<void()>(),
                                                .tone = LBootButtonTone::link,
                                                .height = 30}));
    const std::vector<KitOfProduct> kits =
        _inputs.insights.kitsOf ? _inputs.insights.kitsOf(_inputs.product) : std::vector<KitOfProduct>();
    if (kits.empty()) {
        column->addWidget(greyText(QStringLiteral("Arma un paquete con otros productos a un precio; al "
                                                  "venderlo descuenta cada uno de su existencia.")));
    }
    for (const KitOfProduct &kit : kits) {
        auto *tap = new LTapSurface;
        tap->setObjectName(QStringLiteral("drawer-paquete-") + kit.kitProductId);
        tap->setCursor(Qt::PointingHandCursor);
        tap->setDisablesWithoutAction(false);
        tap->setFocusPolicy(Qt::StrongFocus);
        auto *inside = new QVBoxLayout(tap);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(itemRow(kit.label, QStringLiteral("abrir paquete ›")));
        // Without openKit the row still shows the kit but a tap has nothing to run. The id is
        // copied into the action, as the list of kits ends with this function.
        if (_inputs.openKit) {
            tap->setAction([this, id = kit.kitProductId] { start(awaitThenRebuild(_inputs.openKit(id))); });
        }
        column->addWidget(tap);
    }
    return tab;
}

QCoro::Task<> ProductDrawer::runStockAction(ProductStockAction action)
{
    QPointer<QWidget> place(this);
    // A QCoro task starts running as soon as it is called, so the action is already under way
    // here; the next line waits for it and then has the tab built again from the data it left
    // behind.
    QCoro::Task<> running = _inputs.insights.stockAction(place, _inputs.product, action);
    co_await awaitThenRebuild(std::move(running));
}

// The id is taken by value so that it lives in the coroutine's own frame; a reference could dangle
// once the question suspends it. Linking goes straight to the change, while unlinking has to pass
// two checks before it.
QCoro::Task<> ProductDrawer::link(QString supplierId, bool linked)
{
    QPointer<ProductDrawer> alive(this);
    if (!linked) {
        // Unlinking changes what the shop orders from whom: it is asked, and it needs permission.
        LConfirmSpec question{.title = QStringLiteral("¿Ya no lo surte este proveedor?"),
                              .message = _inputs.product.description
                                         + QStringLiteral(" deja de estar en la lista de este proveedor."),
                              .confirmLabel = QStringLiteral("Quitar"),
                              .confirmKey = QStringLiteral("confirmar-quitar-proveedor")};
        const bool confirmed = co_await showLConfirmAsync(this, question);
        // A declined question and a vanished drawer end the same way, with nothing changed. The
        // drawer is checked before _inputs is read again, because it may have been destroyed while
        // the question was open.
        if (!confirmed || !alive) {
            co_return;
        }
        if (_inputs.allowUnlink) {
            QPointer<QWidget> place(this);
            const bool allowed = co_await _inputs.allowUnlink(place);
            // Asking for permission is a second wait, so the earlier check of the drawer no longer
            // holds and is repeated.
            if (!allowed || !alive) {
                co_return;
            }
        }
    }
    // _inputs can be read here on both paths: linking has not waited for anything yet, and
    // unlinking has just checked the drawer.
    QCoro::Task<> change = _inputs.insights.linkSupplier(_inputs.product, supplierId, linked);
    co_await awaitThenRebuild(std::move(change));
}

QCoro::Task<> ProductDrawer::newSupplier()
{
    QPointer<QWidget> place(this);
    QCoro::Task<> adding = _inputs.insights.newSupplier(place, _inputs.product);
    // The rebuild asks for both supplier lists again, so a supplier added and linked in this step
    // shows up in the tab.
    co_await awaitThenRebuild(std::move(adding));
}

QCoro::Task<> ProductDrawer::newPromotion()
{
    QPointer<ProductDrawer> alive(this);
    // The subtitle is put together before the dialog opens, so the title bar needs nothing from
    // the drawer while it is up.
    const QString subtitle =
        _inputs.product.description + QStringLiteral(" · precio ") + _inputs.moneyText(_inputs.product.price);
    // The builder holds its own copies of the editor function and the subtitle instead of the
    // drawer, so it does not depend on the drawer still existing when it runs.
    std::function<QWidget *()> editor = _inputs.promoEditor;
    LDialogBuilder builder = [editor, subtitle](LRoute &route) -> QWidget * {
        // The button refers to the route of the dialog it sits in, and so must not be used beyond
        // that dialog. It closes with an empty value because no result is expected.
        auto *done = new SBtn(SBtnSpec{.key = QStringLiteral("promocion-listo"),
                                       .label = QStringLiteral("Listo"),
                                       .onPressed = [&route] { route.close(QVariant()); },
                                       .keyHint = QStringLiteral("Esc")});
        // The editor widget is made at this point, anew for each dialog, and becomes the body.
        return new LDialog(LDialogSpec{.key = QStringLiteral("promocion-ventana"),
                                       .title = QStringLiteral("Nueva promoción"),
                                       .subtitle = subtitle,
                                       .icon = LIcons::tag(),
                                       .tone = LTone::blue,
                                       .body = {editor()},
                                       .actions = {done},
                                       .maxWidth = 520});
    };
    // The outcome is ignored: however the dialog was closed, promotions may have changed, so the
    // drawer is rebuilt if it still exists.
    co_await showLDialogAsync(this, builder);
    if (alive) {
        rebuild();
    }
}
