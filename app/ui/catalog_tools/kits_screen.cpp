/*
 * Shows the kits as cards and edits one of them in a dialog. KitsScreen starts the editor or a
 * removal as a detached coroutine and reads the list again once it succeeds. In the dialog,
 * KitEditorBody draws a shared KitEditorLogic: its controls write to the logic, and a change in
 * the form's structure rebuilds the body from it. Picks and buttons inside the form queue that
 * rebuild, while a refused save rebuilds directly. Guards on the route, the body and the screen
 * stop callbacks that arrive after these are gone.
 */
#include "ui/catalog_tools/kits_screen.h"

#include "data/database/failure_message.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "services/detached_task.h"
#include "ui/catalog_tools/catalog_card.h"
#include "ui/catalog_tools/catalog_tool_scaffold.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

const QString kitPlusIcon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
const QString kitUnlinkIcon = QStringLiteral("<path d=\"M9 15l-2 2a3 3 0 0 1-4-4l3-3a3 3 0 0 1 4 0M15 "
                                             "9l2-2a3 3 0 0 1 4 4l-3 3a3 3 0 0 1-4 0M4 4l16 16\"/>");

LTextLabel *kitSectionTitle(const QString &text)
{
    return new LTextLabel(text,
                          {.size = 13, .weight = 700, .colour = QColor::fromRgba(LPalette::secondaryText)});
}

// Empties a layout so that it can be filled again, going down into nested layouts. Widgets are
// hidden at once because deleteLater() frees them only back in the event loop; until then they
// would show beside the new ones. The delay also matters because one of them may be running the
// callback that led here.
void clearKitLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, so each one has to be deleted below.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearKitLayout(inner);
        }
        // A stretch has neither widget nor layout and is simply deleted. A nested layout is itself
        // the item, so it goes here, after its own contents were cleared.
        delete item;
    }
}

// The editor's body: built again after each change of what it shows; the quantity fields only
// refresh the cost line, so typing keeps its place.
class KitEditorBody final : public QWidget
{
public:
    KitEditorBody(KitsScreenInputs inputs, std::shared_ptr<KitEditorLogic> logic, std::function<void()> save)
        : _inputs(std::move(inputs))
        , _save(std::move(save))
        , _held(std::move(logic))
        , _logic(*_held)
        , _column(new QVBoxLayout(this))
        , _name(new LTextController(_logic.newName, this))
        , _price(new LTextController(_logic.newPrice, this))
    {
        setObjectName(QStringLiteral("kit-editor"));
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(10);
        connect(_name, &LTextController::changed, this, [this] { _logic.newName = _name->text(); });
        // Unlike the name, the price changes a figure on screen: the margin uses it while no
        // product is picked.
        connect(_price, &LTextController::changed, this, [this] {
            _logic.newPrice = _price->text();
            refreshCost();
        });
        rebuild();
    }

    // Draws the whole form from the logic: the sold product in one of three forms, the component
    // lines, the search for more, the cost and the last error. Nothing typed is lost, since the
    // texts live in the logic and in the two lasting controllers.
    void rebuild()
    {
        // The control the keyboard worked on goes with the rebuild: the keyboard goes on to what
        // comes next, never back to the top of the form.
        const QString next = std::exchange(_next, QString());
        clearKitLayout(_column);
        // The old label has just been marked for deletion; null keeps refreshCost() away from it
        // until the new one exists.
        _cost = nullptr;
        _column->addWidget(kitSectionTitle(QStringLiteral("Lo que se vende")));
        // A sold product wins over new-product mode. When save() has created the product but the
        // kit itself failed, the next rebuild shows that product here instead of the name and
        // price fields.
        if (const std::optional<Product> &sold = _logic.sold()) {
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            auto *name = new LTextLabel(sold->description, {.size = 15, .weight = 700});
            name->setObjectName(QStringLiteral("kit-sold-name"));
            texts->addWidget(name);
            texts->addWidget(new LTextLabel(sold->code + QStringLiteral(" · ") + _inputs.money(sold->price),
                                            {.size = 13, .colour = QColor::fromRgba(LPalette::muted)}));
            row->addLayout(texts, 1);
            // An existing kit keeps its product, since the product's id is what the kit is removed
            // by.
            if (_logic.isNew()) {
                row->addWidget(new LSecondaryButton({.key = QStringLiteral("kit-change-product"),
                                                     .label = QStringLiteral("Cambiar"),
                                                     .onPressed =
                                                         [this] {
                                                             _logic.clearSold();
                                                             rebuildLater(soldSearchKey);
                                                         },
                                                     .compact = true}));
            }
            _column->addLayout(row);
        } else if (_logic.newProductMode()) {
            _column->addWidget(new LTextField({.fieldKey = QStringLiteral("kit-new-name"),
                                               .controller = _name,
                                               .label = QStringLiteral("Nombre del kit"),
                                               .hint = QStringLiteral("Despensa básica"),
                                               .onSubmitted = [this](const QString &) { _save(); }}));
            _column->addWidget(new LTextField({.fieldKey = QStringLiteral("kit-new-price"),
                                               .controller = _price,
                                               .label = QStringLiteral("Precio"),
                                               .hint = QStringLiteral("$65.00"),
                                               .onSubmitted = [this](const QString &) { _save(); },
                                               .keyboardType = LKeyboardType::decimal}));
            _column->addWidget(new LNote(QStringLiteral("Se le asigna un código interno para su etiqueta."),
                                         LTone::blue, LIcons::info()));
        } else {
            _column->addWidget(new KitSearchPicker(
                soldSearchKey, QStringLiteral("Busca el producto del kit"), _inputs.lookup, _inputs.money,
                [this](const Product &product) {
                    _logic.pickSold(product);
                    // With the product chosen, the keyboard moves on to the search for components.
                    rebuildLater(partSearchKey);
                },
                _save));
            _column->addWidget(new LLinkButton({.key = QStringLiteral("kit-new-product"),
                                                .label = QStringLiteral("Es nuevo: crearlo aquí"),
                                                .onPressed =
                                                    [this] {
                                                        _logic.startNewProduct();
                                                        rebuildLater(QStringLiteral("kit-new-name"));
                                                    },
                                                .icon = LIconRef{.markup = kitPlusIcon}}));
        }
        _column->addWidget(kitSectionTitle(QStringLiteral("Lo que lleva")));
        const std::vector<KitLine> &lines = _logic.lines();
        for (std::size_t index = 0; index < lines.size(); ++index) {
            // The row's handlers keep this index, so it holds only until a line is removed;
            // removal therefore asks for a rebuild.
            _column->addLayout(lineRow(lines[index], static_cast<int>(index)));
        }
        // After a pick the keyboard returns to this search, and Enter on its empty field runs
        // _save. A whole kit can so be put together and saved from the keyboard.
        _column->addWidget(new KitSearchPicker(
            partSearchKey, QStringLiteral("Agrega un producto: busca por nombre o código"), _inputs.lookup,
            _inputs.money,
            [this](const Product &product) {
                _logic.addComponent(product);
                rebuildLater(partSearchKey);
            },
            _save));
        _cost = new LTextLabel(QString(), {.size = 13});
        _cost->setObjectName(QStringLiteral("kit-cost"));
        _cost->setMaxLines(0);
        _column->addWidget(_cost);
        // The label was made empty, so it gets its text and colour here, once _cost points to it.
        refreshCost();
        // The message stays through rebuilds until the next save(), which clears it first.
        if (const std::optional<QString> &error = _logic.error()) {
            auto *note = new LNote(*error, LTone::red, LIcons::warning());
            note->setObjectName(QStringLiteral("kit-error"));
            _column->addWidget(note);
        }
        // This comes last because the control that takes the keyboard must already be in the form.
        // An empty key, as after a refused save, moves nothing.
        if (!next.isEmpty()) {
            focusNamed(next);
        }
    }

private:
    QHBoxLayout *lineRow(const KitLine &line, int index)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // The field starts from the text as typed, not from the number read, so "0,5" is still
        // "0,5" after a rebuild.
        auto *quantity = new LTextController(line.quantity, this);
        connect(quantity, &LTextController::changed, this, [this, quantity, index] {
            _logic.setQuantity(index, quantity->text());
            refreshCost();
        });
        auto *field = new LTextField({.fieldKey = QStringLiteral("kit-qty-%1").arg(index),
                                      .controller = quantity,
                                      .onSubmitted = [this](const QString &) { _save(); },
                                      .keyboardType = LKeyboardType::decimal});
        field->setFixedWidth(80);
        row->addWidget(field);
        auto *name = new LTextLabel(QStringLiteral("× ") + line.product.description, {.size = 14});
        name->setObjectName(QStringLiteral("kit-line-%1").arg(index));
        row->addWidget(name, 1);
        row->addWidget(new LIconButton({.key = QStringLiteral("kit-remove-%1").arg(index),
                                        .icon = LIconRef{.markup = LIcons::close()},
                                        .onPressed =
                                            [this, index] {
                                                _logic.removeLine(index);
                                                // The lines below have moved up by one, and their
                                                // handlers hold the old indexes until this rebuild
                                                // runs.
                                                rebuildLater(partSearchKey);
                                            },
                                        .tooltip = QStringLiteral("Quitar"),
                                        .size = 32}));
        return row;
    }

    void refreshCost()
    {
        if (_cost == nullptr) {
            return;
        }
        _cost->setText(_logic.costLine(_inputs.money));
        const std::optional<qint64> margin = _logic.margin();
        LTextStyle style = _cost->style();
        // Only a margin below 0 takes the danger colour; 0 and no margin at all stay muted.
        style.colour = QColor::fromRgba(margin && *margin < 0 ? LPalette::danger : LPalette::muted);
        _cost->setStyle(style);
    }

    // A pick comes from a control that the rebuild removes: the rebuild waits for its callback to
    // end, then the keyboard goes to the control of that key.
    void rebuildLater(const QString &next)
    {
        // The key serves one rebuild, which takes it and leaves it empty. If two are queued, the
        // first uses the last key set.
        _next = next;
        // With this widget as the context, Qt drops the queued call if the body is destroyed
        // first, for example when the dialog closes.
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

    void focusNamed(const QString &key)
    {
        // The name alone is not enough: after a rebuild the old control of the same key can still
        // be a child, hidden and waiting for deletion. The checks below pass over it and over
        // controls that cannot take the keyboard.
        for (QWidget *control : findChildren<QWidget *>(key)) {
            if (control->focusPolicy() != Qt::NoFocus && control->isEnabled()
                && lShowsOrWillShow(control, this)) {
                // Qt shows widgets newly added to a layout only on a later turn of the event loop,
                // and a widget that is not visible does not take the focus at once. Showing it
                // first lets setFocus() work now.
                lShowPendingUpTo(control, this);
                control->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }

    // These keys name the search fields and are also what rebuildLater() is given, so both uses
    // must stay the same text.
    inline static const QString soldSearchKey = QStringLiteral("kit-product-search");
    inline static const QString partSearchKey = QStringLiteral("kit-component-search");

    KitsScreenInputs _inputs;
    std::function<void()> _save;
    // The key of the control that gets the keyboard after the next rebuild; empty leaves the focus
    // alone.
    QString _next;
    // Keeps the logic alive for as long as the body. It must be declared before _logic, which is
    // bound to the object it holds when the members are initialised.
    std::shared_ptr<KitEditorLogic> _held;
    KitEditorLogic &_logic;
    QVBoxLayout *_column;
    // The name and price controllers belong to the body and not to its layout, so clearing the
    // layout leaves them and the new product's texts in place.
    LTextController *_name;
    LTextController *_price;
    // Null while the form is being built again, between clearing the old label and making the new
    // one.
    LTextLabel *_cost = nullptr;
};

} // namespace

// A search field with its results below. Each change of the text runs the lookup again, a tap on a
// result picks it, and Enter goes through submit(). The key names the field and starts the key of
// each result row, so two pickers in one form need different keys.
KitSearchPicker::KitSearchPicker(const QString &key, const QString &hint,
                                 std::function<std::vector<Product>(const QString &)> lookup,
                                 std::function<QString(qint64)> money,
                                 std::function<void(const Product &)> onPicked,
                                 std::function<void()> onEmptyEnter, QWidget *parent)
    : QWidget(parent)
    , _key(key)
    , _lookup(std::move(lookup))
    , _money(std::move(money))
    , _onPicked(std::move(onPicked))
    , _onEmptyEnter(std::move(onEmptyEnter))
    , _text(new LTextController(QString(), this))
    , _results(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LSearchField(
        {.fieldKey = key, .controller = _text, .hint = hint, .onSubmitted = [this](const QString &) {
             submit();
         }}));
    _results->setContentsMargins(0, 0, 0, 0);
    _results->setSpacing(0);
    column->addLayout(_results);
    connect(_text, &LTextController::changed, this, [this] { refresh(); });
}

void KitSearchPicker::refresh()
{
    // The rows and _found are emptied together, before the check for empty text, so a cleared
    // field leaves no product behind for submit() to take.
    clearKitLayout(_results);
    _found.clear();
    const QString text = _text->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    _found = _lookup(text);
    // Six rows at most: a lookup that returns 20 products shows the first 6. The cut never leaves
    // a single product, so submit() still picks only when the search really found one.
    if (_found.size() > 6) {
        _found.resize(6);
    }
    for (std::size_t index = 0; index < _found.size(); ++index) {
        const Product &product = _found[index];
        auto *price = new LTextLabel(_money(product.price), {.size = 14, .weight = 600});
        // The tap handler keeps its own copy of the product, because _found is filled again while
        // the old row is still waiting to be deleted.
        _results->addWidget(new LRow({.key = QStringLiteral("%1-result-%2").arg(_key).arg(index),
                                      .title = product.description,
                                      .subtitle = product.code,
                                      .trailing = price,
                                      .onTap = [this, product] { pick(product); },
                                      .verticalInset = 8}));
    }
}

// By value: clearing the field clears the products found, which the product may come from.
void KitSearchPicker::pick(Product product)
{
    // The field is emptied first, so the picker is back in its starting state when the callback
    // runs.
    _text->setText(QString());
    _onPicked(product);
}

void KitSearchPicker::submit()
{
    // An empty field passes Enter on to the owner, which in the editor means saving. With text
    // typed, Enter picks a lone result; with none or several it does nothing, so an unfinished
    // search neither guesses a product nor saves the kit.
    if (_text->text().trimmed().isEmpty()) {
        if (_onEmptyEnter) {
            _onEmptyEnter();
        }
    } else if (_found.size() == 1) {
        pick(_found.front());
    }
}

QCoro::Task<bool> showKitEditor(QWidget *context, KitsScreenInputs inputs, std::optional<Kit> kit,
                                std::optional<Product> withComponent)
{
    // Read before the next line moves the kit away.
    const bool editing = kit.has_value();
    auto logic = std::make_shared<KitEditorLogic>(inputs.editor, std::move(kit), std::move(withComponent));
    // The inputs are this coroutine's own parameter and stay in its frame until the dialog has
    // closed, so the builder can refer to them. The logic is shared because the body and the save
    // callback both hold it.
    LDialogBuilder builder = [&inputs, logic, editing](LRoute &route) -> QWidget * {
        const QPointer<LRoute> place(&route);
        // The save callback is needed to make the body, yet it also has to rebuild that body. It
        // therefore holds this slot, which is filled once the body exists and turns null when the
        // body is destroyed.
        auto shown = std::make_shared<QPointer<KitEditorBody>>();
        // Enter in any field of the editor saves, as its button does.
        const std::function<void()> save = [logic, place, shown] {
            // Enter and the button can both arrive before the dialog is gone; once the route is
            // closed the second one is dropped, so the kit is not saved twice.
            if (!place || place->isClosed()) {
                return;
            }
            // A refusal keeps the dialog open and rebuilds the body, which then shows the message
            // from error().
            if (logic->save()) {
                place->close(true);
            } else if (*shown) {
                (*shown)->rebuild();
            }
        };
        auto *body = new KitEditorBody(inputs, logic, save);
        *shown = body;
        return new LDialog(
            {.key = QStringLiteral("kit-dialog"),
             .title = editing ? QStringLiteral("Editar kit") : QStringLiteral("Nuevo kit"),
             .tone = LTone::blue,
             .body = {body},
             .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("kit-save"),
                                                   .confirmLabel = QStringLiteral("Guardar kit"),
                                                   .onConfirm = save,
                                                   .cancelKey = QStringLiteral("kit-cancel"),
                                                   .tone = LButtonTone::blue},
             .maxWidth = 620});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(showing);
    // The true given to close() arrives here as the QVariant. A dialog closed without a value
    // gives an invalid one, which counts as not saved.
    co_return closed.isValid() && closed.toBool();
}

KitsScreen::KitsScreen(KitsScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _body(new QVBoxLayout)
{
    setObjectName(QStringLiteral("kits-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setLayout(_body);
    _body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CatalogToolScaffold(
        {.title = QStringLiteral("Kits"),
         .subtitle = kitsSubtitle(0),
         .body = body,
         .primary = new LPrimaryButton(
             {.key = QStringLiteral("kit-new"),
              .label = QStringLiteral("Nuevo kit"),
              .onPressed = [this] { runDetached(edit(std::nullopt), QStringLiteral("kit nuevo")); },
              .icon = LIconRef{.markup = kitPlusIcon},
              .compact = true})}));
    // Last, because it looks for the subtitle inside the scaffold and puts the real count in place
    // of the 0 above.
    rebuild();
}

void KitsScreen::rebuild()
{
    clearKitLayout(_body);
    const std::vector<Kit> kits = _inputs.kits->list();
    // The label belongs to the scaffold, so it is found by its object name; if there is none, the
    // list is still drawn.
    if (auto *subtitle = findChild<LTextLabel *>(QStringLiteral("catalog-tool-subtitle"))) {
        subtitle->setText(kitsSubtitle(static_cast<int>(kits.size())));
    }
    if (kits.empty()) {
        auto *empty =
            new LTextLabel(QStringLiteral("Un kit se vende como un producto y descuenta lo que lleva:\n"
                                          "«Despensa básica» baja el arroz, el frijol y el aceite."),
                           {.size = 14, .colour = QColor::fromRgba(LPalette::muted)});
        empty->setObjectName(QStringLiteral("kit-empty"));
        empty->setMaxLines(0);
        empty->setAlignment(Qt::AlignHCenter);
        _body->addWidget(empty);
        // Takes up the space left over, so the text stays at the top.
        _body->addStretch(1);
        return;
    }
    auto *cards = new QWidget;
    auto *column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (std::size_t index = 0; index < kits.size(); ++index) {
        column->addWidget(card(kits[index], static_cast<int>(index)));
    }
    column->addStretch(1);
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("kit-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the cards follow the width of the visible area instead of keeping their own size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(cards);
    _body->addWidget(scroll, 1);
}

QWidget *KitsScreen::card(const Kit &kit, int index)
{
    // A product that is not found costs the card its price and margin and changes its name, but
    // the kit can still be edited and removed.
    const std::optional<Product> product = _inputs.editor.product(kit.productId);
    const qint64 cost = _inputs.editor.service->cost(kit);
    // The same rule as in the editor: no margin without a cost above 0.
    const std::optional<qint64> margin =
        product && cost > 0 ? marginPercentOf(cost, product->price) : std::optional<qint64>();
    std::optional<qint64> available;
    // Without stockOf the number stays none, which is not the same as 0: none leaves the part out,
    // while 0 is shown and turns the line amber.
    if (_inputs.stockOf) {
        available = kitsAvailable(kit, _inputs.stockOf);
    }
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new LTextLabel(product ? product->description : QStringLiteral("Producto dado de baja"),
                                {.size = 15, .weight = 700});
    name->setObjectName(QStringLiteral("kit-name-%1").arg(index));
    texts->addWidget(name);
    auto *holds = new LTextLabel(kitComponentsLine(kit, _inputs.editor.product), {.size = 13});
    holds->setObjectName(QStringLiteral("kit-holds-%1").arg(index));
    holds->setMaxLines(0);
    texts->addWidget(holds);
    auto *figures =
        new LTextLabel(kitFiguresLine(_inputs.money(cost), margin, available),
                       {.size = 13,
                        .colour = QColor::fromRgba(available && *available == 0 ? toneColors(LTone::amber).ink
                                                                                : LPalette::muted)});
    figures->setObjectName(QStringLiteral("kit-figures-%1").arg(index));
    texts->addWidget(figures);
    row->addLayout(texts, 1);
    if (product) {
        row->addWidget(new LTextLabel(_inputs.money(product->price), {.size = 15, .weight = 700}));
    }
    // The handlers copy the kit, since the list that rebuild() read is gone by the time a button
    // is pressed.
    row->addWidget(
        new LIconButton({.key = QStringLiteral("kit-edit-%1").arg(index),
                         .icon = LIconRef{.markup = LIcons::pencil()},
                         .onPressed = [this, kit] { runDetached(edit(kit), QStringLiteral("editar kit")); },
                         .tooltip = QStringLiteral("Editar"),
                         .size = 36}));
    // Falls back on the product's id so that the question before removal still names something.
    const QString shownName = product ? product->description : kit.productId;
    row->addWidget(new LIconButton(
        {.key = QStringLiteral("kit-remove-kit-%1").arg(index),
         .icon = LIconRef{.markup = kitUnlinkIcon},
         .onPressed = [this, kit,
                       shownName] { runDetached(removeKit(kit, shownName), QStringLiteral("quitar kit")); },
         .tooltip = QStringLiteral("Quitar kit"),
         .colour = QColor::fromRgba(LPalette::danger),
         .size = 36}));
    return new CatalogCard(content);
}

QCoro::Task<> KitsScreen::edit(std::optional<Kit> kit)
{
    // The screen can be destroyed while the dialog is open, so it is checked again before anything
    // of it is touched.
    const QPointer<KitsScreen> self(this);
    QCoro::Task<bool> editing = showKitEditor(this, _inputs, std::move(kit), std::nullopt);
    const bool saved = co_await std::move(editing);
    if (saved && self) {
        rebuild();
    }
}

QCoro::Task<> KitsScreen::removeKit(Kit kit, QString name)
{
    const QPointer<KitsScreen> self(this);
    QCoro::Task<bool> asking = showLConfirmAsync(
        this, {.title = QStringLiteral("¿Quitar el kit «%1»?").arg(name),
               .message = QStringLiteral("El producto se queda en el catálogo; sólo deja de descontar sus "
                                         "componentes al venderse."),
               .confirmLabel = QStringLiteral("Quitar kit"),
               .cancelKey = QStringLiteral("kit-remove-cancel"),
               .confirmKey = QStringLiteral("kit-remove-confirm"),
               .tone = LTone::red});
    const bool yes = co_await std::move(asking);
    // From here to the end nothing waits, so this one check of the screen holds for the removal,
    // the message and the rebuild.
    if (!yes || !self) {
        co_return;
    }
    try {
        _inputs.editor.service->remove(kit.productId);
    } catch (const std::exception &error) {
        // The kit stays as it was: the owner has to know it still takes its parts from stock.
        showLToast(this, QStringLiteral("No se pudo quitar el kit: ") + failureMessageOf(error), LTone::red);
        co_return;
    }
    // Reached only after the removal went through; on a failure the cards already show the right
    // list.
    rebuild();
}
