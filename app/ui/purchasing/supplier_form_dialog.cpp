/*
 * Builds the form that creates or edits a supplier and returns the saved one through a coroutine.
 * The fields write each change into _logic, and the refresh methods rebuild their part of the form
 * from it: name suggestions, errors, schedule and products. Those parts are layouts with a fixed
 * place in the column, emptied and refilled on each refresh. Submit asks _logic for a supplier;
 * with none it shows the errors and focuses a field, otherwise it stores the result and then
 * closes the route.
 */
#include "ui/purchasing/supplier_form_dialog.h"

#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/purchasing_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Narrower than this, contact and phone stand one above the other.
constexpr int supplierFormColumnsFrom = 600;

// Indexed by weekday - 1, so weekday 1 is L for lunes and 7 is D for domingo; X is miércoles,
// which keeps it apart from M for martes.
const char *const weekdayLetters[] = {"L", "M", "X", "J", "V", "S", "D"};

// Empties a layout but keeps the layout itself for refilling. Nested layouts are emptied first,
// because deleting a layout item does not delete the widgets it arranged.
void clearFormLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The refresh may have been started by a button inside this very layout, so the widget
            // is only hidden now and deleted once control is back in the event loop.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearFormLayout(inner);
        }
        delete item;
    }
}

LTextLabel *formText(const QString &text, qreal size, int weight, QRgb colour)
{
    return new LTextLabel(text,
                          LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
}

void showFormError(QVBoxLayout *slot, const std::optional<QString> &error, const QString &key)
{
    // Clears before looking at the error, so calling this without one removes the earlier message.
    clearFormLayout(slot);
    if (error) {
        LTextLabel *label = formText(*error, 12.5, 600, LPalette::danger);
        label->setObjectName(key);
        slot->addWidget(label);
    }
}

// Wraps content in a scroll area that is as tall as it needs up to maxHeight. Its height is read
// here once, so the content must be filled before the call.
QScrollArea *boundedList(QWidget *content, int maxHeight)
{
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // With a limit of 220, content 100 high gets 104 and content 500 high gets 220 and scrolls.
    scroll->setMaximumHeight(std::min(maxHeight, content->sizeHint().height() + 4));
    return scroll;
}

} // namespace

SupplierFormDialog::SupplierFormDialog(SupplierFormInputs inputs, const CurrencyCatalog &currencies,
                                       LRoute &route, std::optional<Supplier> &result)
    : _logic(std::move(inputs))
    , _currencies(currencies)
    , _route(&route)
    , _result(result)
    , _name(new LTextController(_logic.name, this))
    , _every(new LTextController(_logic.everyDays, this))
    , _search(new LTextController({}, this))
    , _suggestions(new QVBoxLayout)
    , _nameError(new QVBoxLayout)
    , _emailError(new QVBoxLayout)
    , _schedule(new QVBoxLayout)
    , _products(new QVBoxLayout)
{
    setObjectName(QStringLiteral("supplier-form-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *name = new LTextField({.fieldKey = QStringLiteral("supplier-name"),
                                 .controller = _name,
                                 .label = QStringLiteral("Nombre"),
                                 .autofocus = true,
                                 .onChanged =
                                     [this](const QString &text) {
                                         // The suggestions are computed from _logic, so the new
                                         // text has to be there before they are refreshed.
                                         _logic.name = text;
                                         refreshSuggestions();
                                     },
                                 .onSubmitted = [this](const QString &) { submit(); }});
    // Kept so that submit and a picked suggestion can put the cursor back in the name.
    _nameInput = name->input();
    column->addWidget(name);
    // An empty slot that holds the error's place under the name until refreshErrors fills it.
    column->addLayout(_nameError);
    _suggestions->setSpacing(4);
    column->addLayout(_suggestions);

    auto *contact = new LTextField({.fieldKey = QStringLiteral("supplier-contact"),
                                    .controller = new LTextController(_logic.contact, this),
                                    .label = QStringLiteral("Contacto (quién viene)"),
                                    .onChanged = [this](const QString &text) { _logic.contact = text; }});
    auto *phoneText = new LTextController(_logic.phone, this);
    // The phone reaches _logic through its controller's signal, where the other contact fields use
    // an onChanged callback.
    connect(phoneText, &LTextController::changed, this,
            [this, phoneText] { _logic.phone = phoneText->text(); });
    auto *phone = new LPhoneField({.controller = phoneText,
                                   .label = QStringLiteral("Teléfono"),
                                   .fieldKey = QStringLiteral("supplier-phone")});
    // The width is measured once, while the form is built: 599 stacks the two fields and 600 puts
    // them side by side. Without an active window they also stand side by side, and later resizing
    // does not move them.
    const bool narrow = QApplication::activeWindow() != nullptr
                        && QApplication::activeWindow()->width() < supplierFormColumnsFrom;
    // The cast gives both branches a common type, which the conditional needs.
    QBoxLayout *pair = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
    pair->setSpacing(10);
    pair->addWidget(contact, 1);
    pair->addWidget(phone, 1);
    column->addLayout(pair);

    auto *email = new LEmailField({.controller = new LTextController(_logic.email, this),
                                   .label = QStringLiteral("Correo (opcional)"),
                                   .fieldKey = QStringLiteral("supplier-email"),
                                   .onChanged = [this](const QString &text) { _logic.email = text; }});
    _emailInput = email->input();
    column->addWidget(email);
    column->addWidget(
        formText(QStringLiteral("Para mandarle las órdenes de compra"), 12.5, 500, LPalette::muted));
    column->addLayout(_emailError);
    column->addWidget(new LTextField({.fieldKey = QStringLiteral("supplier-notes"),
                                      .controller = new LTextController(_logic.notes, this),
                                      .label = QStringLiteral("Notas"),
                                      .onChanged = [this](const QString &text) { _logic.notes = text; },
                                      .maxLines = 2,
                                      .minLines = 2}));

    column->addWidget(formText(QStringLiteral("¿CADA CUÁNDO PASA?"), 12, 800, LPalette::secondaryText));
    // Each segment carries its mode as an int, and the callback casts it back to the enum; the
    // schedule is then rebuilt because each mode shows different inputs.
    auto *modes = new LSegmented({{int(SupplierScheduleMode::weekdays), QStringLiteral("Días fijos")},
                                  {int(SupplierScheduleMode::everyDays), QStringLiteral("Cada N días")},
                                  {int(SupplierScheduleMode::none), QStringLiteral("Sin día fijo")}},
                                 int(_logic.mode), [this](const QVariant &value) {
                                     _logic.mode = SupplierScheduleMode(value.toInt());
                                     refreshSchedule();
                                 });
    modes->setObjectName(QStringLiteral("supplier-schedule-mode"));
    column->addWidget(modes);
    column->addLayout(_schedule);
    // Left empty here, since refreshProducts writes the text with the current count.
    _productsHeading = formText(QString(), 12, 800, LPalette::secondaryText);
    column->addWidget(_productsHeading);
    LTextLabel *help =
        formText(QStringLiteral("Busca en tu catálogo los productos que te trae y agrégalos. Con "
                                "eso la recepción y la lista de compras ya saben qué pedirle."),
                 12.5, 400, LPalette::muted);
    help->setMaxLines(3);
    column->addWidget(help);
    auto *search = new SField({.controller = _search,
                               .fieldKey = QStringLiteral("supplier-product-search"),
                               .hint = QStringLiteral("Escanea o busca un producto…"),
                               .icon = LIcons::search(),
                               .onChanged =
                                   [this](const QString &text) {
                                       _logic.setSearch(text);
                                       refreshProducts();
                                   },
                               .onSubmitted =
                                   [this](const QString &) {
                                       // Only a search that added something clears the field;
                                       // otherwise the text stays for the cashier to correct.
                                       if (_logic.addFromSearch()) {
                                           _search->setText(QString());
                                           refreshProducts();
                                       }
                                   }});
    // A code scanned or typed here adds its product; it does not save the form.
    LFormKeys::keepEnterIn(search);
    column->addWidget(search);
    _products->setSpacing(6);
    column->addLayout(_products);
    // The first filling comes last because refreshProducts writes to the heading and the other two
    // fill slots created above.
    refreshSuggestions();
    refreshSchedule();
    refreshProducts();
}

// Puts this widget into the dialog as its body and returns the dialog, which is what the route
// shows.
QWidget *SupplierFormDialog::frame()
{
    auto *dialog = new LDialog(
        {.key = QStringLiteral("supplier-form"),
         .title = _logic.isEditing() ? QStringLiteral("Editar proveedor") : QStringLiteral("Nuevo proveedor"),
         .tone = LTone::blue,
         .body = {this},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("save-supplier"),
                                               .confirmLabel = QStringLiteral("Guardar"),
                                               .onConfirm = [this] { submit(); },
                                               .cancelKey = QStringLiteral("cancel-supplier"),
                                               .cancelHint = QStringLiteral("Esc"),
                                               .confirmHint = QStringLiteral("F12"),
                                               .tone = LButtonTone::blue},
         .maxWidth = 560});
    // The form keys and the footer button share submit, so saving has one path and one check for a
    // closed route.
    new LFormKeys(*dialog, [this] { submit(); });
    return dialog;
}

// Draws one row per suggestion, of two kinds: a supplier already registered, offered for opening,
// or a known one, whose data can be used to fill the form.
void SupplierFormDialog::refreshSuggestions()
{
    clearFormLayout(_suggestions);
    for (const SupplierNameSuggestion &suggestion : _logic.nameSuggestions()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new SupplierAvatar(suggestion.name, supplierPaletteFor(suggestion.name)));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(formText(suggestion.name, 14, 700, LPalette::ink));
        // An existing supplier is written bold and in amber to stand out as a possible duplicate.
        texts->addWidget(formText(suggestion.detail, 12.5, suggestion.existing ? 700 : 400,
                                  suggestion.existing ? sTagColours(STagTone::amber).text : LPalette::muted));
        line->addLayout(texts, 1);
        std::function<void()> tap;
        QString key;
        if (suggestion.existing) {
            key = QStringLiteral("supplier-existing-") + suggestion.existing->id;
            // Opening is possible only when the caller gave a callback; without it tap stays
            // empty.
            if (const auto &open = _logic.inputs().onOpenExisting) {
                const Supplier existing = *suggestion.existing;
                QPointer<LRoute> route = _route;
                // Captures copies and not this, because closing the route may destroy the form
                // before the callback runs. The route is held by a QPointer, which turns null if
                // it has already gone.
                tap = [open, existing, route] {
                    if (route) {
                        route->close();
                    }
                    open(existing);
                };
            }
        } else {
            key = QStringLiteral("supplier-known-") + suggestion.name;
            // A suggestion without an existing supplier must carry a known one, as it is read here
            // without a check.
            const KnownSupplier known = *suggestion.known;
            tap = [this, known] {
                // The known data goes into _logic first, and the name field then copies the name
                // from there.
                _logic.applyKnown(known);
                _name->setText(_logic.name);
                // Equal start and end select nothing and leave the cursor after the last letter: a
                // name of 6 letters gives 6, 6.
                _name->setSelection(int(_logic.name.size()), int(_logic.name.size()));
                refreshErrors();
                // Replaces the row whose button is running this callback, which works because
                // clearFormLayout defers the deletion.
                refreshSuggestions();
                if (_nameInput) {
                    _nameInput->setFocus();
                }
            };
        }
        line->addWidget(
            new SBtn({.key = key,
                      .label = suggestion.existing ? QStringLiteral("Abrir") : QStringLiteral("Usar"),
                      .onPressed = tap,
                      .tone = SBtnTone::quiet}));
        // The row stays as a notice, but a button with nothing to do is hidden. It is the item
        // added last: avatar, texts and button make 3 items, so index 2.
        if (suggestion.existing && !tap) {
            line->itemAt(line->count() - 1)->widget()->hide();
        }
        row->setObjectName(key + QStringLiteral("-fila"));
        _suggestions->addWidget(row);
    }
}

// Name and e-mail have slots of their own. The error for the number of days lives inside the
// schedule, so the schedule is rebuilt to show or drop it.
void SupplierFormDialog::refreshErrors()
{
    showFormError(_nameError, _logic.error(SupplierFormField::name), QStringLiteral("supplier-name-error"));
    showFormError(_emailError, _logic.error(SupplierFormField::email),
                  QStringLiteral("supplier-email-error"));
    refreshSchedule();
}

void SupplierFormDialog::refreshSchedule()
{
    clearFormLayout(_schedule);
    // The input it pointed to has just been given up for deletion. It stays null unless the mode
    // with a number of days is drawn, so submit cannot focus a dead widget.
    _everyInput = nullptr;
    if (_logic.mode == SupplierScheduleMode::weekdays) {
        auto *days = new QHBoxLayout;
        days->setSpacing(6);
        // Weekdays count from 1 in _logic while the letters count from 0.
        for (int weekday = 1; weekday <= 7; ++weekday) {
            days->addWidget(new LFilterPill({.key = QStringLiteral("weekday-%1").arg(weekday),
                                             .label = QString::fromLatin1(weekdayLetters[weekday - 1]),
                                             .selected = _logic.weekdays().count(weekday) > 0,
                                             .onTap = [this, weekday] {
                                                 _logic.toggleWeekday(weekday);
                                                 // The pill takes its selected state when it is
                                                 // built, so a toggle needs new pills.
                                                 refreshSchedule();
                                             }}));
        }
        days->addStretch(1);
        _schedule->addLayout(days);
    } else if (_logic.mode == SupplierScheduleMode::everyDays) {
        auto *every =
            new LMoneyField({.fieldKey = QStringLiteral("supplier-every-days"),
                             .controller = _every,
                             .label = QStringLiteral("Cada cuántos días"),
                             .suffix = QStringLiteral("días"),
                             .onChanged = [this](const QString &text) { _logic.everyDays = text; }});
        _everyInput = every->input();
        _schedule->addWidget(every);
        auto *error = new QVBoxLayout;
        _schedule->addLayout(error);
        showFormError(error, _logic.error(SupplierFormField::everyDays),
                      QStringLiteral("supplier-every-days-error"));
    }
}

// Rebuilds everything below the search field: first the matches, then the products already
// assigned, whose count also goes into the heading.
void SupplierFormDialog::refreshProducts()
{
    clearFormLayout(_products);
    const int count = int(_logic.productIds().size());
    // With 3 products the heading ends in " · 3"; with none it carries no number.
    _productsHeading->setText(QStringLiteral("¿QUÉ TE SURTE?")
                              + (count > 0 ? QStringLiteral(" · %1").arg(count) : QString()));
    const std::vector<Product> &results = _logic.results();
    // Says that nothing was found only when something was searched; a blank search shows neither
    // this line nor a list.
    if (!_logic.search().trimmed().isEmpty() && results.empty()) {
        LTextLabel *none =
            formText(QStringLiteral("No encontré ese producto en tu catálogo."), 13, 500, LPalette::muted);
        none->setObjectName(QStringLiteral("supplier-product-no-match"));
        _products->addWidget(none);
    }
    if (!results.empty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("supplier-matches"));
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        auto *head = new QHBoxLayout;
        const int found = int(results.size());
        head->addWidget(
            formText(QString::number(found)
                         + (found == 1 ? QStringLiteral(" encontrado") : QStringLiteral(" encontrados")),
                     12.5, 700, LPalette::secondaryText),
            1);
        // A copy, which the button captures in turn, so it adds the products offered when it was
        // drawn even if the results change later.
        const std::vector<Product> open = _logic.unsupplied();
        if (open.size() >= 2) {
            head->addWidget(new SBtn({.key = QStringLiteral("supplier-add-all"),
                                      .label = QStringLiteral("Agregar los %1").arg(open.size()),
                                      .onPressed = [this, open] { addProducts(open); },
                                      .tone = SBtnTone::quiet}));
        }
        lines->addLayout(head);
        for (const Product &product : results) {
            QWidget *end = nullptr;
            // A match that is already assigned gets a note in place of the button, so it cannot be
            // added again from its row.
            if (_logic.isSupplied(product.id)) {
                end = formText(QStringLiteral("Ya lo surte"), 12.5, 600, LPalette::muted);
            } else {
                end = new SBtn({.key = QStringLiteral("supplier-add-") + product.id,
                                .label = QStringLiteral("Agregar"),
                                .onPressed = [this, product] { addProducts({product}); },
                                .tone = SBtnTone::quiet});
            }
            lines->addWidget(productRow(product.id, product, end));
        }
        // Wrapped only now that the rows are in, because the height comes from the content's size
        // hint.
        _products->addWidget(boundedList(box, 220));
    }
    // With no products there is nothing to count or remove, so the hint ends the section.
    if (_logic.productIds().isEmpty()) {
        _products->addWidget(
            formText(QStringLiteral("Todavía no le agregas productos."), 13, 500, LPalette::muted));
        return;
    }
    auto *head = new QHBoxLayout;
    head->addWidget(formText(QStringLiteral("Te surte %1 ").arg(count)
                                 + (count == 1 ? QStringLiteral("producto") : QStringLiteral("productos")),
                             13, 700, LPalette::ink),
                    1);
    head->addWidget(new SBtn({.key = QStringLiteral("supplier-remove-all"),
                              .label = QStringLiteral("Quitar todos"),
                              .onPressed =
                                  [this] {
                                      _logic.removeAll();
                                      refreshProducts();
                                  },
                              .tone = SBtnTone::quiet}));
    _products->addLayout(head);
    auto *list = new QWidget;
    auto *lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    for (const QString &id : _logic.productIds()) {
        // The lookup is optional and may find nothing; the row then shows the bare id and can
        // still be removed.
        const std::optional<Product> product =
            _logic.inputs().productById ? _logic.inputs().productById(id) : std::nullopt;
        auto *remove = new SBtn({.key = QStringLiteral("supplier-remove-") + id,
                                 .icon = LIcons::close(),
                                 .onPressed =
                                     [this, id] {
                                         _logic.remove(id);
                                         refreshProducts();
                                     },
                                 .tone = SBtnTone::quiet,
                                 .tooltip = QStringLiteral("Quitar")});
        QWidget *row = productRow(id, product, remove);
        row->setObjectName(QStringLiteral("supplied-") + id);
        lines->addWidget(row);
    }
    _products->addWidget(boundedList(list, 260));
}

// Lays out one product for both lists. The caller supplies the widget at the end (a button or a
// note), which becomes a child of the row; without a product the id stands in for its description.
QWidget *SupplierFormDialog::productRow(const QString &productId, const std::optional<Product> &product,
                                        QWidget *end)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    if (product) {
        texts->addWidget(formText(product->description, 13.5, 600, LPalette::ink));
        texts->addWidget(
            formText(product->code + QStringLiteral(" · ") + formatMoneyCode(product->price, _currencies), 12,
                     400, LPalette::muted));
    } else {
        texts->addWidget(formText(productId, 13.5, 500, LPalette::muted));
    }
    line->addLayout(texts, 1);
    line->addWidget(end);
    return row;
}

// Shared by the button of a single match and the one that adds several, so both leave the search
// field empty for the next product.
void SupplierFormDialog::addProducts(const std::vector<Product> &products)
{
    _logic.add(products);
    _search->setText(QString());
    refreshProducts();
}

void SupplierFormDialog::submit()
{
    // Several inputs can trigger a save, so a repeated one after the route has closed or gone is
    // ignored.
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<Supplier> made = _logic.submit();
    if (!made) {
        // Must run before the focus is chosen: it rebuilds the schedule and with it _everyInput,
        // so a pointer taken earlier would name a widget about to be deleted.
        refreshErrors();
        const std::optional<SupplierFormField> first = _logic.firstError();
        // Whatever is not the name or the e-mail falls to the input for the days, which is null
        // when that mode is not shown; hence the check below.
        QWidget *focus = first == SupplierFormField::name    ? _nameInput
                         : first == SupplierFormField::email ? _emailInput
                                                             : _everyInput;
        if (focus) {
            focus->setFocus();
        }
        return;
    }
    // Stored before closing, because the coroutine waiting on the route returns this value.
    _result = made;
    _route->close(true);
}

// The inputs are taken by value and live in the coroutine's frame while the dialog is open. The
// currencies are only referenced, so the caller must keep them until the task ends.
QCoro::Task<std::optional<Supplier>> showSupplierFormDialog(QWidget *context, SupplierFormInputs inputs,
                                                            const CurrencyCatalog &currencies)
{
    std::optional<Supplier> result;
    LDialogBuilder builder = [&inputs, &currencies, &result](LRoute &route) -> QWidget * {
        // Moves the inputs into the form, so this builder is good for a single call.
        auto *dialog = new SupplierFormDialog(std::move(inputs), currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Saving closes the route with true; a close without a value, as when an existing supplier is
    // opened instead, returns none.
    co_return closed.isValid() ? result : std::nullopt;
}
