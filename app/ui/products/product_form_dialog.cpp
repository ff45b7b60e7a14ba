/*
 * Builds the product form's widgets over a ProductFormLogic and shows them in a dialog that a
 * coroutine waits on. A control passes its change to _logic, and for most of them refresh() then
 * reads _logic back into the text fields and rebuilds the tax row and the details. The view hands
 * out a main column, a price column and the action buttons, which the dialog builder lays out. The
 * form ends through _onDone, with a result after a save and nullopt otherwise; the builder puts
 * that in a holder shared with showProductForm() and closes the route.
 */
#include "ui/products/product_form_dialog.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

LTextStyle sectionLabelStyle()
{
    return {.size = 11.5, .weight = 700, .colour = QColor::fromRgba(LPalette::muted), .letterSpacing = 0.6};
}

LTextStyle noteStyle(QRgb colour = LPalette::muted)
{
    return {.size = 12.5, .colour = QColor::fromRgba(colour)};
}

// A tinted box with one line of text: the duplicate notice and the error.
class NoticeBox final : public QWidget
{
public:
    // The key names the box and, with "-texto" added, its label: "product-form-error" gives
    // "product-form-error-texto". A trailing widget is optional; once in the layout it belongs to
    // the box and is deleted with it.
    NoticeBox(const QString &key, const QString &text, LTone tone, QWidget *trailing = nullptr)
        : _tone(tone)
    {
        setObjectName(key);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto *label = new LTextLabel(
            text, LTextStyle{.size = 13, .weight = 500, .colour = QColor::fromRgba(toneColors(tone).ink)});
        label->setObjectName(key + QStringLiteral("-texto"));
        // The stretch gives the text all the spare width, so a trailing button keeps its own size
        // at the right edge.
        row->addWidget(label, 1);
        if (trailing) {
            row->addWidget(trailing);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tint is looked up from the tone at each paint, while the label's ink was fixed when
        // the box was made.
        painter.setBrush(QColor::fromRgba(toneColors(_tone).tint));
        painter.drawRoundedRect(QRectF(rect()), LRadius::control, LRadius::control);
    }

private:
    LTone _tone;
};

// Puts the widgets side by side with equal stretch and makes the holder their parent. The holder
// itself has no parent yet, so the caller has to place it in a layout.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 10)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets) {
        layout->addWidget(widget, 1);
    }
    return holder;
}

// Removes a widget that may still be running the callback that asked for its removal. A tapped
// pill, for instance, calls refresh(), which discards that same pill; deleting it at once would
// destroy it in the middle of its own handler. Hiding it first keeps it from showing beside its
// replacement until the event loop deletes it. Null is accepted because a layout item need not
// hold a widget.
void discard(QWidget *widget)
{
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

// Only digits and one decimal separator may be typed into an amount.
QString decimalOnly(const QString &before, const QString &after)
{
    // One character outside digits, dot, comma and space rejects the whole edit: going from "12"
    // to "12x" gives back "12". An empty text passes, so the amount can be cleared.
    for (const QChar c : after) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char(' ')) {
            return before;
        }
    }
    return after;
}

} // namespace

// Makes the parts that last as long as the form and leaves empty slots for the photo, the tax row
// and the details, which refresh() fills. The inputs and extras are moved in, so from here on they
// are read through _logic and _extras.
ProductFormView::ProductFormView(ProductFormInputs inputs, ProductFormExtras extras,
                                 std::function<void(std::optional<ProductFormResult>)> onDone)
    : _logic(std::move(inputs))
    , _extras(std::move(extras))
    , _onDone(std::move(onDone))
    , _general(new QWidget)
    , _prices(nullptr)
{
    const ProductFormLogic::Fields &fields = _logic.fields();
    // Decides which field starts with the focus. A new product without a code starts at the code,
    // a new one that came with a code starts at the description, and an existing product asks for
    // no focus in either.
    const bool codeFirst = _logic.isNew() && !_logic.inputs().initialCode;
    auto *column = new QVBoxLayout(_general);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *identity = new QWidget;
    auto *identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(14);
    _photoSlot = new QWidget;
    auto *photoColumn = new QVBoxLayout(_photoSlot);
    photoColumn->setContentsMargins(0, 0, 0, 0);
    // The slot is in the layout even without photos; hidden, it takes no room and the names use
    // the full width.
    _photoSlot->setVisible(_extras.photos.has_value());
    identityRow->addWidget(_photoSlot, 0, Qt::AlignTop);
    auto *names = new QWidget;
    auto *namesColumn = new QVBoxLayout(names);
    namesColumn->setContentsMargins(0, 0, 0, 0);
    namesColumn->setSpacing(10);
    namesColumn->addWidget(textField(
        QStringLiteral("product-form-code"), _code, fields.code, QStringLiteral("Código de barras"),
        std::nullopt, [this](const QString &text) { _logic.editCode(text); }, codeFirst));
    namesColumn->addWidget(textField(
        QStringLiteral("product-form-description"), _description, fields.description,
        QStringLiteral("Nombre, marca y presentación"), QStringLiteral("Coca Cola 600 ml"),
        [this](const QString &text) { _logic.editDescription(text); }, _logic.isNew() && !codeFirst));
    identityRow->addWidget(names, 1);
    column->addWidget(identity);

    // A lasting holder whose single child rebuildDetails() replaces, so the details keep their
    // place above the stretch.
    _details = new QWidget;
    _detailsColumn = new QVBoxLayout(_details);
    _detailsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_details);
    column->addStretch();

    // Must come before refresh(), because it creates _taxSlot and the cost, margin and price
    // controllers that refresh() uses.
    _prices = buildPriceColumn();

    // Cancelling reports nullopt straight away and does not touch _logic, so what was typed is
    // dropped without a question.
    _actions.append(new LSecondaryButton({.key = QStringLiteral("product-form-cancel"),
                                          .label = QStringLiteral("Cancelar"),
                                          .onPressed = [this] { _onDone(std::nullopt); },
                                          .keyHint = QStringLiteral("Esc")}));
    // Kept in a member because refresh() shows or hides it as offersContinue() changes. It stays
    // in the action list either way, so the list can be handed to the dialog once.
    _continue = new LPrimaryButton({.key = QStringLiteral("product-form-continue"),
                                    .label = QStringLiteral("Continuar"),
                                    .onPressed = [this] { finish(true); },
                                    .tone = LButtonTone::charge});
    _actions.append(_continue);
    _actions.append(new LPrimaryButton({.key = QStringLiteral("product-form-save"),
                                        .label = QStringLiteral("Guardar"),
                                        .onPressed = [this] { finish(false); },
                                        .keyHint = QStringLiteral("F12")}));
    // Needs every slot, controller and button made above: it fills _photoSlot, _taxSlot and
    // _detailsColumn and sets the visibility of _continue.
    refresh();
    // Goes with the form, after the controls that call it.
    setParent(_general);
}

QString ProductFormView::title() const
{
    return _logic.isNew() ? QStringLiteral("Nuevo producto") : QStringLiteral("Producto");
}

// Makes a labelled text field tied to one edit of _logic. The controller is an output: the
// caller's member is pointed at the new controller, which is how refresh() can later write into
// the field. The member does not own it; the field does.
QWidget *ProductFormView::textField(const QString &key, LTextController *&controller, const QString &text,
                                    std::optional<QString> label, std::optional<QString> hint,
                                    std::function<void(const QString &)> edit, bool autofocus)
{
    // Each field owns its text, so that no field outlives the text it shows.
    controller = new LTextController(text);
    auto *field = new LTextField({.fieldKey = key,
                                  .controller = controller,
                                  .label = std::move(label),
                                  .hint = std::move(hint),
                                  .autofocus = autofocus,
                                  .onChanged = [this, edit = std::move(edit)](const QString &typed) {
                                      // The edit has to come first. refresh() compares each field
                                      // with _logic, so with the old text still there it would
                                      // write that back over what was just typed.
                                      edit(typed);
                                      refresh();
                                  }});
    controller->setParent(field);
    return field;
}

// The counterpart of textField() for amounts, with the same controller output and the same
// edit-then-refresh order. It adds decimalOnly as an input filter, so the edit callbacks work on
// text made of digits, separators and spaces.
QWidget *ProductFormView::moneyField(const QString &key, LTextController *&controller, const QString &text,
                                     const QString &label, std::optional<QString> prefix,
                                     std::optional<QString> suffix, std::optional<QString> hint,
                                     std::function<void(const QString &)> edit)
{
    controller = new LTextController(text);
    auto *field = new LMoneyField({.fieldKey = key,
                                   .controller = controller,
                                   .label = label,
                                   .prefix = std::move(prefix),
                                   .suffix = std::move(suffix),
                                   .hint = std::move(hint),
                                   .onChanged =
                                       [this, edit = std::move(edit)](const QString &typed) {
                                           // As in textField(), _logic must hold the typed amount
                                           // before refresh() compares the two.
                                           edit(typed);
                                           refresh();
                                       },
                                   .inputFilters = {decimalOnly},
                                   .figureSize = 18});
    controller->setParent(field);
    return field;
}

// Runs once, from the constructor. The amounts it creates stay in place for the life of the form,
// while the tax row below them is left to refresh().
QWidget *ProductFormView::buildPriceColumn()
{
    const ProductFormLogic::Fields &fields = _logic.fields();
    const ProductFormInputs &inputs = _logic.inputs();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new LTextLabel(QStringLiteral("PRECIO"), sectionLabelStyle()));
    const QString peso = QStringLiteral("$ ");
    // Cost, margin and price are edited separately, yet all three are in the list refresh() writes
    // back. If an edit to one makes _logic change another, the new figure appears in its field
    // without further wiring.
    layout->addWidget(row(
        {moneyField(QStringLiteral("product-form-cost"), _cost, fields.cost, QStringLiteral("Costo"), peso,
                    std::nullopt, std::nullopt, [this](const QString &text) { _logic.editCost(text); }),
         moneyField(QStringLiteral("product-form-margin"), _margin, fields.margin, QStringLiteral("Ganancia"),
                    std::nullopt, QStringLiteral("%"), std::nullopt,
                    [this](const QString &text) { _logic.editMargin(text); }),
         moneyField(QStringLiteral("product-form-price"), _price, fields.price, QStringLiteral("Precio"),
                    peso, std::nullopt, std::nullopt,
                    [this](const QString &text) { _logic.editPrice(text); })}));
    // Settled once, when the form is built: refresh() neither adds nor removes these two fields,
    // and it does not write their text back either.
    if (inputs.wholesaleOffered) {
        layout->addWidget(row(
            {moneyField(QStringLiteral("product-form-wholesale"), _wholesale, fields.wholesale,
                        QStringLiteral("Mayoreo"), peso, std::nullopt, std::nullopt,
                        [this](const QString &text) { _logic.editWholesale(text); }),
             moneyField(QStringLiteral("product-form-wholesale-from"), _wholesaleFrom, fields.wholesaleFrom,
                        QStringLiteral("Desde"), std::nullopt, std::nullopt, QStringLiteral("12"),
                        [this](const QString &text) { _logic.editWholesaleFrom(text); })}));
        layout->addWidget(new LTextLabel(
            QStringLiteral("El precio de mayoreo entra solo al llegar a esa cantidad."), noteStyle()));
    }
    // Placed before the stretch so that the row refresh() adds sits right under the prices instead
    // of at the bottom of the column.
    _taxSlot = new QVBoxLayout;
    _taxSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_taxSlot);
    layout->addStretch();
    return column;
}

// Builds the tax select from the current choice and, when stock is tracked, the minimum stock
// field beside it. refresh() calls it each time, so the returned row starts from what _logic holds
// and nothing needs to be carried over from the old one.
QWidget *ProductFormView::buildTaxRow()
{
    const TaxRate &store = _logic.inputs().storeTax;
    // The first option carries an invalid QVariant, meaning that the product has no rate of its
    // own and follows the store. The store's label is shown in brackets so the user sees which
    // rate that is.
    QList<LSelectOption> options{
        {QVariant(), QStringLiteral("El de la tienda (") + store.label + QStringLiteral(")")}};
    // These names are matched to TaxRate::builtIn() by position, so the two lists must keep the
    // same order; a swap would put a name on another rate's code.
    const QStringList labels{QStringLiteral("IVA 16%"), QStringLiteral("IVA 8%"), QStringLiteral("Tasa 0%"),
                             QStringLiteral("Exento")};
    const std::vector<TaxRate> &builtIn = TaxRate::builtIn();
    // Stops at the shorter list. If builtIn() held five rates, the fifth would have no name here
    // and would not be offered.
    for (size_t index = 0; index < builtIn.size() && index < size_t(labels.size()); ++index) {
        options.append({builtIn[index].code, labels[int(index)]});
    }
    const std::optional<TaxRate> &choice = _logic.taxChoice();
    // A rate that is none of the four shows an empty select and is kept unless another is chosen.
    const QVariant value = choice ? QVariant(choice->code) : QVariant();
    auto *tax = new LSelect({.key = QStringLiteral("product-form-tax"),
                             .value = value,
                             .options = options,
                             .onChanged =
                                 [this](const QVariant &chosen) {
                                     // The reverse of the option values: an invalid value becomes
                                     // nullopt, the store's rate, and a code is turned back into
                                     // its TaxRate.
                                     _logic.chooseTax(chosen.isValid() ? TaxRate::byCode(chosen.toString())
                                                                       : std::nullopt);
                                     refresh();
                                 },
                             .label = QStringLiteral("IVA")});
    // Without stock tracking the select is alone in the row, no minimum field is made and
    // _minStock stays null as refresh() left it.
    if (!_logic.inputs().stockTracked) {
        return row({tax});
    }
    // The tax names are the longer texts of the row: the select takes the width its shown name
    // needs and the minimum the rest, so a narrow form cuts neither.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(tax, 0);
    layout->addWidget(moneyField(QStringLiteral("product-form-min-stock"), _minStock,
                                 _logic.fields().minStock, QStringLiteral("Mínimo"), std::nullopt,
                                 std::nullopt, QStringLiteral("6"),
                                 [this](const QString &text) { _logic.editMinStock(text); }),
                      1);
    return holder;
}

// Brings the widgets in line with _logic after a change. Texts are updated in place, the photo
// picker is replaced when the product id changes, and the tax row and details are built anew each
// time. Whatever those rebuilt parts must remember has to be in _logic or in a member of the view.
void ProductFormView::refresh()
{
    const ProductFormLogic::Fields &fields = _logic.fields();
    const std::pair<LTextController *, const QString *> synced[] = {{_code, &fields.code},
                                                                    {_description, &fields.description},
                                                                    {_cost, &fields.cost},
                                                                    {_margin, &fields.margin},
                                                                    {_price, &fields.price}};
    for (const auto &[controller, text] : synced) {
        // Writes just the fields that differ. When an edit to the cost changes the price, the
        // price field is written and the cost field, which already matches, is left as the user
        // has it, cursor included.
        if (controller && controller->text() != *text) {
            controller->setText(*text);
        }
    }
    // Compared by id so that ordinary edits leave the picker, and whatever it is showing, in
    // place.
    if (_extras.photos && _photoId != _logic.productId()) {
        // A new id (an unpriced product taken over) gets a fresh picker.
        _photoId = _logic.productId();
        auto *column = static_cast<QVBoxLayout *>(_photoSlot->layout());
        // takeAt() hands over the layout item but not its widget, so the two are released
        // separately: the widget through discard(), the item at once.
        while (QLayoutItem *item = column->takeAt(0)) {
            discard(item->widget());
            delete item;
        }
        // A partial product with just the fields set here. Code and description are copied as they
        // stand at this moment; later typing does not reach the picker until the id changes.
        Product shown;
        shown.id = _photoId;
        shown.code = fields.code.trimmed();
        shown.description = fields.description.trimmed();
        shown.imageSha256 = _logic.inputs().product ? _logic.inputs().product->imageSha256 : std::nullopt;
        column->addWidget(new ProductImagePicker(
            {.product = shown,
             .lookups = *_extras.photos,
             .files = _extras.files,
             .onPicked = [this](const EncodedProductImage &photo) { _logic.pickPhoto(photo); },
             .onRemoved = [this] { _logic.removePhoto(); },
             .size = 112}));
    }
    // The select that triggered this refresh may sit in the old row, hence discard() and not a
    // plain delete.
    discard(_taxRow);
    // The old controller goes away with the discarded row, so the pointer is cleared first.
    // buildTaxRow() sets it again when stock is tracked.
    _minStock = nullptr;
    _taxRow = buildTaxRow();
    // The old row is not taken out of the layout here. Being hidden it takes no room, and Qt drops
    // its layout item when the widget is deleted.
    _taxSlot->addWidget(_taxRow);
    _continue->setVisible(_logic.offersContinue());
    rebuildDetails();
}

// Replaces the whole lower part of the form, since which parts appear depends on the state: the
// credit, the duplicate notice, the extra options, the promotions and the error. Choices and the
// note survive because each new control is created from _logic.
void ProductFormView::rebuildDetails()
{
    while (QLayoutItem *item = _detailsColumn->takeAt(0)) {
        discard(item->widget());
        delete item;
    }
    auto *details = new QWidget;
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The credit that the open database licence asks for, shown while _logic reports the data as
    // filled in from that source.
    if (_logic.autoFilled()) {
        column->addWidget(new LTextLabel(QStringLiteral("Datos de Open Food Facts · ODbL 1.0"), noteStyle()));
    }
    if (const std::optional<Product> duplicate = _logic.duplicateProduct()) {
        // Stays null when the caller gave no editAnother, and the notice then shows its text
        // without a link.
        QWidget *edit = nullptr;
        if (_extras.editAnother) {
            edit = new LLinkButton({.key = QStringLiteral("editar-existente"),
                                    .label = QStringLiteral("Editar ése"),
                                    .onPressed = [this, product = *duplicate] {
                                        // Copied to a local before _onDone(), which closes the
                                        // form and may take this view and its _extras with it. The
                                        // form ends as cancelled first, and then the other product
                                        // is opened.
                                        const auto editAnother = _extras.editAnother;
                                        _onDone(std::nullopt);
                                        editAnother(product);
                                    }});
        }
        column->addWidget(new NoticeBox(QStringLiteral("codigo-ya-existe"),
                                        QStringLiteral("Ese código ya es de «") + duplicate->description
                                            + QStringLiteral("»."),
                                        LTone::amber, edit));
    }
    column->addWidget(new DepartmentPicker({.current = _logic.department(),
                                            .departments = _logic.inputs().departments,
                                            .onChanged =
                                                [this](const std::optional<QString> &department) {
                                                    _logic.chooseDepartment(department);
                                                    refresh();
                                                },
                                            .create = _extras.createDepartment,
                                            .key = QStringLiteral("product-form-department")}));
    column->addWidget(new LTextLabel(QStringLiteral("CÓMO SE VENDE"), sectionLabelStyle()));
    auto *units = new QWidget;
    // The pills go on a second line on a phone rather than widen the form.
    auto *unitRow = new LWrapLayout(8, 8, units);
    unitRow->setContentsMargins(0, 0, 0, 0);
    // The loop's key is gone by the time a pill is tapped, so each pill captures its own copy as
    // unit. The refresh after a tap rebuilds the pills, which moves the selected mark from the old
    // unit to the new one.
    for (const auto &[key, label] : _logic.units()) {
        unitRow->addWidget(new LFilterPill({.key = QStringLiteral("product-form-unit-") + key,
                                            .label = label,
                                            .selected = _logic.unit() == key,
                                            .onTap = [this, unit = key] {
                                                _logic.chooseUnit(unit);
                                                refresh();
                                            }}));
    }
    column->addWidget(units);
    column->addWidget(new LLinkButton({.key = QStringLiteral("product-form-more"),
                                       .label = _logic.moreOptionsOpen() ? QStringLiteral("MÁS OPCIONES ▴")
                                                                         : QStringLiteral("MÁS OPCIONES ▾"),
                                       .onPressed =
                                           [this] {
                                               // The arrow and the block below are chosen while
                                               // building, so the toggle shows nothing until
                                               // refresh() runs. Closing the block removes its
                                               // controls but leaves their values in _logic.
                                               _logic.toggleMoreOptions();
                                               refresh();
                                           },
                                       .colour = QColor::fromRgba(LPalette::muted)}));
    if (_logic.moreOptionsOpen()) {
        column->addWidget(
            new LSwitchRow({.key = QStringLiteral("form-identificacion"),
                            .title = QStringLiteral("Pide identificación · mayores de 18"),
                            .subtitle = QStringLiteral("Al venderlo, la caja pide confirmar la edad."),
                            .value = _logic.requiresId(),
                            .onChanged = [this](bool value) {
                                _logic.setRequiresId(value);
                                refresh();
                            }}));
        // Starts from the stored note, so the text comes back when the options are closed and
        // opened again or another control causes a rebuild.
        auto *note = new LTextController(_logic.fields().note);
        auto *noteField = new LTextField({.fieldKey = QStringLiteral("form-nota"),
                                          .controller = note,
                                          .label = QStringLiteral("Nota para quien cobra"),
                                          .hint = QStringLiteral("Ej. está en el refrigerador de atrás"),
                                          .onChanged = [this](const QString &text) { _logic.editNote(text); },
                                          .maxLength = 200});
        note->setParent(noteField);
        column->addWidget(noteField);
    }
    // Offered for an existing product, since the editor below is given inputs().product. That
    // dereference relies on a form that is not new having come with a product.
    if (!_logic.isNew() && _extras.promotionsEditor) {
        column->addWidget(
            new LSecondaryButton({.key = QStringLiteral("product-form-promotions"),
                                  .label = _promotionsShown ? QStringLiteral("Ocultar promociones")
                                                            : QStringLiteral("Promociones"),
                                  .onPressed =
                                      [this] {
                                          // Kept in the view rather than in _logic because it
                                          // affects just what is shown. While it is true, each
                                          // refresh() calls promotionsEditor again and gets a new
                                          // editor.
                                          _promotionsShown = !_promotionsShown;
                                          refresh();
                                      },
                                  .icon = LIconRef{.markup = LIcons::tag()}}));
        if (_promotionsShown) {
            column->addWidget(_extras.promotionsEditor(*_logic.inputs().product));
        }
    }
    // Added last, so the message from a refused save stands at the end of the details.
    if (const std::optional<QString> &error = _logic.error()) {
        column->addWidget(new NoticeBox(QStringLiteral("product-form-error"), *error, LTone::red));
    }
    _detailsColumn->addWidget(details);
}

// Returns true when the key has been dealt with, even if that means doing nothing, and false to
// leave it to the focused control. The order of the tests matters: F12 saves wherever the focus
// is, while Enter depends on the focused widget.
bool ProductFormView::answerKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter arrives with KeypadModifier, so that one is ignored; with Ctrl, Shift or
    // another modifier the key is not handled here.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    if (key == Qt::Key_F12) {
        finish(false);
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    // Enter never throws the typed form away: on the controls that leave it, it does nothing.
    QWidget *focus = QApplication::focusWidget();
    // The tests below need the focused widget itself to carry the field or button key as its
    // object name. With no focus the name is empty, no test matches, both casts give null and
    // Enter is left unhandled.
    const QString name = focus != nullptr ? focus->objectName() : QString();
    if (name == QStringLiteral("product-form-cancel") || name == QStringLiteral("dialog-close")) {
        return true;
    }
    // A scanner ends the code with Enter: the form is not saved half filled.
    if (name == QStringLiteral("product-form-code")) {
        return true;
    }
    // Any other control does what it says; in a field Enter saves, as F12 does.
    if (qobject_cast<QLineEdit *>(focus) == nullptr && qobject_cast<QPlainTextEdit *>(focus) == nullptr) {
        return false;
    }
    finish(false);
    return true;
}

// Shared by the save and continue buttons, F12 and Enter; the flag tells _logic.save() which of
// the two endings was asked for.
void ProductFormView::finish(bool continueToStock)
{
    std::optional<ProductFormResult> result = _logic.save(continueToStock);
    // No result means the save was refused. The form stays open with its contents, and refresh()
    // shows the error that _logic holds.
    if (!result) {
        refresh();
        return;
    }
    // Kept as the last step, because the callback closes the dialog and the view may not outlive
    // it.
    _onDone(std::move(result));
}

namespace {

using SharedFormResult = std::shared_ptr<std::optional<ProductFormResult>>;

// Made outside the coroutine: a lambda that captures inside a coroutine is not safe to keep.
LDialogBuilder productFormBuilder(ProductFormInputs inputs, ProductFormExtras extras,
                                  const SharedFormResult &result)
{
    // Runs when the overlay builds the route. The captured inputs and extras are copied into the
    // view, not moved, so the builder still has them if it is called again.
    return [inputs = std::move(inputs), extras = std::move(extras), result](LRoute &route) -> QWidget * {
        // The callback lives as long as the view and could run after the route is gone; the
        // guarded pointer then reads as null and the close is skipped.
        QPointer<LRoute> target(&route);
        auto *view =
            new ProductFormView(inputs, extras, [target, result](std::optional<ProductFormResult> done) {
                *result = std::move(done);
                if (target) {
                    // The result is stored before this call because closing lets the waiting
                    // coroutine go on and read it. The route closes with true after a save and
                    // false after a cancel.
                    target->close(result->has_value());
                }
            });
        LDialogSpec spec;
        spec.key = QStringLiteral("product-form");
        spec.title = view->title();
        spec.icon = LIcons::box();
        spec.tone = LTone::blue;
        spec.maxWidth = 880;
        spec.scrollable = true;
        spec.sideBySide = true;
        // Handing over the main column also settles the view's lifetime, since the view is a child
        // of that widget.
        spec.body = {view->general()};
        spec.side = {view->prices()};
        spec.actions = view->actions();
        auto *dialog = new LDialog(spec);
        // Passes the dialog's keys to answerKey(). The view is held by a guarded pointer, and once
        // it is gone the handler answers false, leaving the key unhandled.
        new LDialogKeys(*dialog,
                        [view = QPointer<ProductFormView>(view)](int key, Qt::KeyboardModifiers modifiers) {
                            return view && view->answerKey(key, modifiers);
                        });
        return dialog;
    };
}

} // namespace

// Shows the form and gives back what was saved. The result is nullopt when the user cancels, goes
// off to edit the duplicate, or the dialog closes in some way that does not go through _onDone,
// since the holder starts empty.
QCoro::Task<std::optional<ProductFormResult>> showProductForm(QWidget *context, ProductFormInputs inputs,
                                                              ProductFormExtras extras)
{
    // Shared between this coroutine and the callback inside the dialog, so neither depends on the
    // other still being alive when the result is written or read.
    const SharedFormResult result = std::make_shared<std::optional<ProductFormResult>>();
    LDialogBuilder builder = productFormBuilder(std::move(inputs), std::move(extras), result);
    // Suspends until the dialog has closed; the holder must not be read before that.
    co_await showLDialogAsync(context, std::move(builder));
    co_return std::move(*result);
}
