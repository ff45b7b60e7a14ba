/*
 * Handles a scanned code that the catalogue lacks: it asks for the few facts needed to sell the
 * product, then returns either a one-time sale or a new product to register. Each text field
 * writes into _form as the user types, so _form is the single source of what was entered and
 * finish() reads nothing from the widgets. When the form refuses the data, its error is shown and
 * the dialog stays open; when it accepts, the result travels through the route as a QVariant and
 * show() unpacks it. With a base catalogue entry only the price is asked for, otherwise the name
 * and department as well.
 */
#include "ui/sale/dialogs/unknown_code_dialog.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const LTextStyle captionStyle{.size = 12, .weight = 700, .colour = QColor::fromRgba(LPalette::muted)};
const LTextStyle labelStyle{.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)};

// Stacks the widgets in a new container without margins. Adding them to the layout makes the
// container their parent, so children built without a parent, or with another one, end up owned by
// it.
QWidget *column(QWidget *parent, int spacing, const QList<QWidget *> &children)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children) {
        layout->addWidget(child);
    }
    return box;
}

} // namespace

QCoro::Task<std::optional<UnknownCodeResult>> UnknownCodeDialog::show(QWidget *context,
                                                                      UnknownCodeDialogInputs inputs)
{
    // The inputs are moved out of the coroutine's frame into the dialog, so the builder can do its
    // work only once; a second run would find them emptied.
    LDialogBuilder builder = [&inputs](LRoute &route) -> QWidget * {
        auto *dialog = new UnknownCodeDialog(std::move(inputs), route);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // The type is checked as well as the validity, because value() on a QVariant of another type
    // would give a default-constructed result that looks like an answer.
    if (!result.isValid() || !result.canConvert<UnknownCodeResult>()) {
        co_return std::nullopt;
    }
    co_return result.value<UnknownCodeResult>();
}

// The form is built from _inputs, not from the parameter, which has already been moved from by
// then. Members initialise in declaration order, so _inputs must be declared ahead of _form.
UnknownCodeDialog::UnknownCodeDialog(UnknownCodeDialogInputs inputs, LRoute &route)
    : QObject(&route)
    , _inputs(std::move(inputs))
    , _form(_inputs.entry, _inputs.wholesale, _inputs.inventory)
    , _route(&route)
{
}

// Links one text field to one member of the form. The pointer to member picks the target: with
// &UnknownCodeForm::price, typing "25" sets _form.price to "25". The start text is only put in the
// controller, not copied to the form, so the two agree at first only if the caller passes the
// member's own value.
LTextController *UnknownCodeDialog::fieldFor(QString UnknownCodeForm::*field, const QString &start)
{
    auto *controller = new LTextController(start, this);
    connect(controller, &LTextController::changed, this,
            [this, controller, field] { _form.*field = controller->text(); });
    return controller;
}

QWidget *UnknownCodeDialog::build(QWidget *parent)
{
    QList<QWidget *> body;
    // A known product needs no name or department field, as its card already shows both;
    // priceBlock() then takes the initial focus, which otherwise belongs to the name.
    if (_form.isKnown()) {
        body << knownCard(parent) << priceBlock(parent);
    } else {
        LTextFieldSpec nameSpec{.fieldKey = QStringLiteral("unknown-code-name"),
                                .controller = fieldFor(&UnknownCodeForm::name, _form.name),
                                .label = QStringLiteral("¿Qué es? (marca y presentación)"),
                                .autofocus = true};
        // Typing withdraws the last error, so a message about the old text does not stay beside a
        // corrected one.
        nameSpec.onChanged = [this](const QString &) {
            _form.clearError();
            showError();
        };
        // Enter moves on to the price and does not submit. The price field is looked up only when
        // the key is pressed, since it is created after this handler, and the name must match the
        // key used in priceBlock().
        nameSpec.onSubmitted = [parent](const QString &) {
            if (auto *next = parent->findChild<QWidget *>(QStringLiteral("unknown-code-price"))) {
                next->setFocus(Qt::TabFocusReason);
            }
        };
        body << new LTextField(std::move(nameSpec), parent) << priceBlock(parent) << departmentChoice(parent);
    }
    _error = new LTextLabel(
        QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)}, parent);
    _error->setObjectName(QStringLiteral("unknown-code-error"));
    // With the line limit set to zero, as for the note in priceBlock(), the label is meant for
    // texts of more than one line.
    _error->setMaxLines(0);
    _error->hide();
    body << _error;
    if (_form.offersExtras()) {
        body << extras(parent);
    }

    // Both buttons run the same checks through finish(); the flag alone decides whether the
    // product is only charged now or also registered.
    auto *once = new LSecondaryButton({.key = QStringLiteral("unknown-code-charge-once"),
                                       .label = QStringLiteral("Sólo en esta venta"),
                                       .onPressed = [this] { finish(false); }});
    auto *save = new LPrimaryButton({.key = QStringLiteral("unknown-code-save"),
                                     .label = QStringLiteral("Dar de alta y cobrar"),
                                     .onPressed = [this] { finish(true); },
                                     .tone = LButtonTone::charge});
    return new LDialog({.key = QStringLiteral("unknown-code-dialog"),
                        .title = QStringLiteral("Este producto no está en tu catálogo"),
                        .subtitle = _inputs.code,
                        .icon = LIcons::warning(),
                        .tone = LTone::amber,
                        .body = body,
                        .actions = {once, save},
                        .footerNote = QStringLiteral("Esc para cancelar."),
                        .maxWidth = 620});
}

// Dereferences the form's entry without a check, so it may be called only when _form.isKnown() is
// true, as build() does.
QWidget *UnknownCodeDialog::knownCard(QWidget *parent) const
{
    const BaseCatalogEntry &entry = *_form.entry();
    // A department of nothing but spaces counts as missing and gets the fallback text.
    const QString department =
        entry.department.trimmed().isEmpty() ? QStringLiteral("Sin departamento") : entry.department;
    auto *description = new LTextLabel(
        entry.description, {.size = 17, .weight = 700, .colour = QColor::fromRgba(LPalette::ink)});
    description->setObjectName(QStringLiteral("unknown-code-description"));
    auto *line =
        new LTextLabel(department + QStringLiteral(" · Datos de Open Food Facts · ODbL 1.0"), labelStyle);
    line->setObjectName(QStringLiteral("unknown-code-attribution"));
    QWidget *content =
        column(parent, 4,
               {new LTextLabel(QStringLiteral("LO ENCONTRAMOS EN EL CATÁLOGO BASE"), captionStyle),
                description, line});
    return new LInfoBox(std::nullopt, content, std::nullopt, parent);
}

// Serves both layouts. Only a known product gives this field the initial focus and adds the
// explanatory note. Enter here submits as "save and charge", the same as the primary button, so
// the one-time sale has to be chosen with its own button.
QWidget *UnknownCodeDialog::priceBlock(QWidget *parent)
{
    const bool known = _form.isKnown();
    LMoneyFieldSpec spec{.fieldKey = QStringLiteral("unknown-code-price"),
                         .controller = fieldFor(&UnknownCodeForm::price),
                         .prefix = QStringLiteral("$"),
                         .autofocus = known,
                         .figureSize = 34};
    spec.onChanged = [this](const QString &) {
        _form.clearError();
        showError();
    };
    spec.onSubmitted = [this](const QString &) { finish(true); };
    QList<QWidget *> parts{
        new LTextLabel(known ? QStringLiteral("¿En cuánto lo vendes?") : QStringLiteral("Precio"),
                       labelStyle),
        new LMoneyField(std::move(spec), parent)};
    if (known) {
        auto *note =
            new LTextLabel(QStringLiteral("Es lo único que necesitamos ahora. El costo y la existencia se "
                                          "pueden llenar después desde Productos."),
                           labelStyle);
        note->setMaxLines(0);
        parts << note;
    }
    return column(parent, 6, parts);
}

// The caller may supply its own department control through a factory; without one, a plain list is
// built from the given names. Both report through the same onChanged, so the form does not depend
// on which control is used.
QWidget *UnknownCodeDialog::departmentChoice(QWidget *parent)
{
    auto onChanged = [this](const std::optional<QString> &chosen) { _form.department = chosen; };
    QWidget *field = nullptr;
    if (_inputs.departmentField) {
        field = _inputs.departmentField(_form.department, onChanged);
    } else {
        // The first option uses an empty string to stand for no department, because a list value
        // cannot be an absent optional. The handler below turns it back into nullopt before it
        // reaches the form.
        QList<LSelectOption> options{{.value = QString(), .label = QStringLiteral("Sin departamento")}};
        for (const QString &name : _inputs.departments) {
            options.push_back({.value = name, .label = name});
        }
        field = new LSelect({.value = _form.department.value_or(QString()),
                             .options = options,
                             .onChanged =
                                 [onChanged](const QVariant &value) {
                                     const QString name = value.toString();
                                     onChanged(name.isEmpty() ? std::nullopt : std::optional(name));
                                 },
                             .label = QStringLiteral("Departamento")},
                            parent);
    }
    // The name is set on whichever control was built, so it can be found the same way in both
    // cases.
    field->setObjectName(QStringLiteral("unknown-code-department"));
    return field;
}

// Builds the optional fields behind a toggle. The cost is always among them, wholesale adds two
// fields and inventory one, giving between one and four. Hiding them affects only the display:
// text typed before folding stays in the form.
QWidget *UnknownCodeDialog::extras(QWidget *parent)
{
    auto *fields = new QWidget(parent);
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Builds a caption with its field beneath. The field has no change or submit handler of its
    // own; its text reaches the form through fieldFor() alone, so Enter here does not finish the
    // dialog.
    auto small = [this, fields](const QString &key, const QString &label, QString UnknownCodeForm::*field,
                                std::optional<QString> prefix, std::optional<QString> hint) {
        LMoneyFieldSpec spec{.fieldKey = key,
                             .controller = fieldFor(field),
                             .prefix = std::move(prefix),
                             .hint = std::move(hint),
                             .figureSize = 18};
        return column(fields, 6,
                      {new LTextLabel(label, labelStyle), new LMoneyField(std::move(spec), fields)});
    };
    row->addWidget(small(QStringLiteral("unknown-code-cost"), QStringLiteral("Costo"), &UnknownCodeForm::cost,
                         QStringLiteral("$ "), std::nullopt));
    if (_form.wholesale()) {
        row->addWidget(small(QStringLiteral("unknown-code-wholesale"), QStringLiteral("Mayoreo"),
                             &UnknownCodeForm::wholesalePrice, QStringLiteral("$ "), std::nullopt));
        row->addWidget(small(QStringLiteral("unknown-code-from"), QStringLiteral("Desde"),
                             &UnknownCodeForm::wholesaleFrom, std::nullopt, QStringLiteral("12")));
    }
    if (_form.inventory()) {
        row->addWidget(small(QStringLiteral("unknown-code-min"), QStringLiteral("Mínimo"),
                             &UnknownCodeForm::minStock, std::nullopt, std::nullopt));
    }
    // Hidden to begin with, in step with the closed arrow that the toggle is first given.
    fields->hide();

    auto *toggle = new LSecondaryButton({.key = QStringLiteral("unknown-code-more"),
                                         .label = QStringLiteral("▸ ") + _form.extrasLabel(),
                                         .compact = true});
    // The handler needs the button's own pointer, so the button is created first and receives its
    // handler in this second step.
    toggle->setSpec({.key = QStringLiteral("unknown-code-more"),
                     .label = QStringLiteral("▸ ") + _form.extrasLabel(),
                     .onPressed =
                         [this, toggle, fields] {
                             _form.extrasOpen = !_form.extrasOpen;
                             fields->setVisible(_form.extrasOpen);
                             // setSpec() takes a whole spec, so the current handler is passed
                             // along again; leaving it out would drop it after the first press.
                             // The label is recomputed so that the arrow follows the new state.
                             toggle->setSpec(
                                 {.key = QStringLiteral("unknown-code-more"),
                                  .label = (_form.extrasOpen ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
                                           + _form.extrasLabel(),
                                  .onPressed = toggle->spec().onPressed,
                                  .compact = true});
                         },
                     .compact = true});
    auto *box = column(parent, 10, {toggle, fields});
    // Left alignment keeps the button at its natural width; without it the column would stretch it
    // across the dialog.
    box->layout()->setAlignment(toggle, Qt::AlignLeft);
    return box;
}

// Mirrors the form's error in the label, hiding the label when there is none. The null check
// covers calls that arrive before build() has created it, since the fields are made first.
void UnknownCodeDialog::showError()
{
    if (_error == nullptr) {
        return;
    }
    _error->setText(_form.error().value_or(QString()));
    _error->setVisible(_form.error().has_value());
}

// The form decides whether the data will do. The error display is refreshed on success and failure
// alike, so an old message disappears, and the route closes only when there is a result; otherwise
// the user can correct the fields and try again.
void UnknownCodeDialog::finish(bool save)
{
    if (!_route || _route->isClosed()) {
        return;
    }
    std::optional<UnknownCodeResult> result = _form.finish(save);
    showError();
    if (result) {
        _route->close(QVariant::fromValue(*result));
    }
}

// Translates a request into the dialog's inputs and passes the answer on unchanged. The request is
// taken by value, so it lives in this coroutine's frame and the caller need not keep it while the
// dialog is open.
QCoro::Task<std::optional<UnknownCodeResult>>
showUnknownCodeRequest(QWidget *context, UnknownCodeRequest request, DepartmentFieldFactory departmentField)
{
    UnknownCodeDialogInputs inputs{.code = request.code,
                                   .entry = request.found,
                                   .departments = request.departments,
                                   .departmentField = std::move(departmentField),
                                   .wholesale = request.wholesaleOn,
                                   .inventory = request.inventoryOn};
    QCoro::Task<std::optional<UnknownCodeResult>> shown = UnknownCodeDialog::show(context, std::move(inputs));
    co_return co_await std::move(shown);
}
