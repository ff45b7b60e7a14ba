/*
 * Builds the widgets of the settings sections and carries what the user does in them back to the
 * settings. The builders read the working copy through _logic.copy(), and their callbacks write
 * through _logic.edit() and then, for the most part, call changed(). Rounding, the receipt print
 * mode and the list of departments take another path: they are read from their repository or the
 * printer, and the coroutines that store them wait for administratorAllows() first. After such a
 * wait the screen may be gone, so a QPointer is tested before any member is touched. Widgets show
 * the state at the moment they were built, and a builder returns its widget without a parent, so
 * the caller has to place it.
 */
#include "data/currencies/currency_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/app_locales.h"
#include "domain/cash/currency_catalog.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Null parts are skipped, so a caller may pass an optional widget without testing it first. Adding
// a part to the layout makes it a child of the box, which then owns it. The key becomes the object
// name of the box, not of a part.
QWidget *stack(const QList<QWidget *> &parts, const QString &key = {}, int spacing = 10)
{
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *part : parts) {
        if (part != nullptr) {
            layout->addWidget(part);
        }
    }
    return box;
}

// Unlike stack(), this does not test for null, so each part must be a real widget. It sets no
// object name either; callers that need one set it on the returned box.
QWidget *side(const QList<QWidget *> &parts, int spacing = 8)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *part : parts) {
        layout->addWidget(part);
    }
    // The stretch takes the spare width, which keeps the parts packed at the leading edge instead
    // of being spread over the row.
    layout->addStretch(1);
    return box;
}

// Capitals are made here, so callers pass ordinary sentence case and the translations stay
// readable in the code.
LTextLabel *heading(const QString &text)
{
    return new LTextLabel(text.toUpper(),
                          LTextStyle{.size = 12, .weight = 700, .colour = QColor::fromRgba(LPalette::muted)});
}

LTextLabel *help(const QString &text)
{
    auto *label = new LTextLabel(text, LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    // Help texts can be whole sentences, so the label is not held to a fixed number of lines.
    label->setMaxLines(0);
    return label;
}

QWidget *settingRow(const QString &title, QWidget *control,
                    const std::optional<QString> &description = std::nullopt)
{
    return new LSettingRow({.title = title, .description = description, .control = control});
}

// These names are both what the user sees and the value kept in the working copy, so they are not
// translated. Changing the spelling of one makes a stored country stop matching its entry;
// businessSection() then lists the stored name as an extra option.
const QStringList countries{QStringLiteral("México"),         QStringLiteral("Colombia"),
                            QStringLiteral("Perú"),           QStringLiteral("Guatemala"),
                            QStringLiteral("Estados Unidos"), QStringLiteral("Otro")};

} // namespace

// Makes the text input shared by the sections. The key names the inner QLineEdit, not the
// decorated wrapper that is returned. marginsSection() casts the result back to LDecoratedInput to
// reach that inner edit, so the returned type has to stay the same.
QWidget *SettingsScreen::textField(const QString &key, const QString &text, const QString &hint,
                                   std::function<void(const QString &)> onEdited, const QString &prefix)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(key);
    // textEdited fires for typing but not for setText(), so filling a field from code does not
    // count as a change by the user.
    connect(edit, &QLineEdit::textEdited, this, [this, onEdited = std::move(onEdited)](const QString &typed) {
        // The value is written before changed() runs, so whatever reacts to the change already
        // finds the new text. Typing passes false, while the pills, switches and selects of the
        // other sections use the default argument.
        onEdited(typed);
        changed(false);
    });
    LInputDecorationSpec look{.hint = hint};
    if (!prefix.isEmpty()) {
        look.prefixText = prefix;
    }
    return new LDecoratedInput(edit, lInputDecoration(look));
}

// Offers the built-in rates by code and two switches. A working copy without tax settings is shown
// with the defaults of TaxSettings.
QWidget *SettingsScreen::taxSection()
{
    const TaxSettings tax = _logic.copy().tax.value_or(TaxSettings{});
    QList<LSelectOption> rates;
    for (const TaxRate &rate : TaxRate::builtIn()) {
        rates.append({rate.code, taxRateLabel(rate, _logic.english())});
    }
    auto *rate = new LSelect({.key = QStringLiteral("tax-default-rate"),
                              .value = tax.defaultRate.code,
                              .options = rates,
                              .onChanged = [this](const QVariant &code) {
                                  // The select hands back only a code, which is looked up again to
                                  // get the full rate. A code that matches no rate leaves the
                                  // working copy alone and reports no change.
                                  if (const std::optional<TaxRate> found = TaxRate::byCode(code.toString())) {
                                      _logic.edit().tax->defaultRate = *found;
                                      changed();
                                  }
                              }});
    auto *include =
        new LSwitchRow({.key = QStringLiteral("tax-prices-include"),
                        .title = _logic.tr(QStringLiteral("Los precios ya incluyen IVA"),
                                           QStringLiteral("Prices already include VAT")),
                        .subtitle = _logic.tr(QStringLiteral("Apagado, el IVA se suma al cobrar."),
                                              QStringLiteral("When off, VAT is added at checkout.")),
                        .value = tax.pricesIncludeTax,
                        .onChanged = [this](bool on) {
                            _logic.edit().tax->pricesIncludeTax = on;
                            changed();
                        }});
    auto *breakdown =
        new LSwitchRow({.key = QStringLiteral("tax-breakdown"),
                        .title = _logic.tr(QStringLiteral("Imprimir el desglose de IVA en el ticket"),
                                           QStringLiteral("Print the VAT breakdown on the receipt")),
                        .value = tax.showBreakdownOnReceipt,
                        .onChanged = [this](bool on) {
                            _logic.edit().tax->showBreakdownOnReceipt = on;
                            changed();
                        }});
    return stack(
        {settingRow(_logic.tr(QStringLiteral("IVA por omisión"), QStringLiteral("Default VAT rate")), rate),
         include, breakdown});
}

// Shows the name typed so far, or the current business name when nothing has been typed yet.
// Typing sets typedName, and from then on that value wins, even when it is an empty text, because
// value_or() looks only at whether a value is present.
QWidget *SettingsScreen::nameSection()
{
    const SettingsWorkingCopy &copy = _logic.copy();
    const QString title = _logic.tr(QStringLiteral("Nombre del negocio"), QStringLiteral("Business name"));
    return stack({settingRow(
        title,
        textField(QStringLiteral("business-name-field"), copy.typedName.value_or(_logic.businessName()),
                  title, [this](const QString &text) { _logic.edit().typedName = text; }),
        _logic.tr(QStringLiteral("Sale en el ticket."), QStringLiteral("Printed on the receipt.")))});
}

// With a server the address is the branch's, edited in the panel; without one it is typed here,
// into whichever address the ticket prints.
QWidget *SettingsScreen::addressControl()
{
    // This is the address as the ticket prints it, trimmed, so an address made only of spaces is
    // treated below as missing.
    const QString address = _logic.copy().draft.profile.printedAddress().trimmed();
    if (!_inputs.withServer) {
        return textField(
            QStringLiteral("business-address"), address,
            _logic.tr(QStringLiteral("Calle, número y colonia"), QStringLiteral("Street and number")),
            [this](const QString &text) {
                // The target is chosen on the profile as it stands at each edit. With a branch
                // address of "Calle 5" the text replaces the branch address; with one that is
                // empty or only spaces it goes to the general address.
                BusinessProfile &edited = _logic.edit().draft.profile;
                (edited.branchAddress.trimmed().isEmpty() ? edited.address : edited.branchAddress) = text;
            });
    }
    // A plain label, not a disabled field, so there is no input and no path back to the working
    // copy when a server owns the address.
    auto *shown = new LTextLabel(address.isEmpty() ? QStringLiteral("Sin capturar") : address, LTextStyle{});
    shown->setObjectName(QStringLiteral("branch-address"));
    return shown;
}

QWidget *SettingsScreen::contactSection()
{
    // The store's own country is the field's home: its numbers are kept without the dialling code.
    // A change of country makes a new field with the new home.
    const QString country = _logic.copy().country;
    // The controller must exist before the field that uses it, so it is created without a parent
    // and handed to the field a few lines below.
    auto *phoneText = new LTextController(_logic.copy().phone);
    const QString phoneLabel = _logic.tr(QStringLiteral("Teléfono"), QStringLiteral("Phone"));
    auto *phone = new LPhoneField({.controller = phoneText,
                                   .label = phoneLabel,
                                   .fieldKey = QStringLiteral("business-phone"),
                                   .storeCountry = PhoneCountry::forStoreCountry(country)});
    // The country is part of the name, so the field for one country can be told from the field for
    // another: Perú gives "business-phone-Perú".
    phone->setObjectName(QStringLiteral("business-phone-") + country);
    // Ties the life of the controller to the field. Without a parent, one controller would be left
    // behind each time the section is built again.
    phoneText->setParent(phone);
    // The lambda holds a bare pointer to the controller, which is sound because the controller is
    // also the sender: once it is destroyed the connection goes with it.
    connect(phoneText, &LTextController::changed, this,
            [this, phoneText] { _logic.edit().phone = phoneText->text(); });
    return stack(
        {settingRow(phoneLabel, phone),
         settingRow(_logic.tr(QStringLiteral("Dirección"), QStringLiteral("Address")), addressControl(),
                    _inputs.withServer
                        ? QStringLiteral("La de esta sucursal. Se cambia en el panel web, en Sucursales.")
                        : _logic.tr(QStringLiteral("La que sale en el ticket."),
                                    QStringLiteral("The one printed on the receipt.")))});
}

// Holds the business type, the country and the tax ID. The country chosen here also decides the
// home country of the phone field in contactSection().
QWidget *SettingsScreen::businessSection()
{
    // The position in this list must equal the numeric value of the BusinessType entry: the type
    // with value 2 reads "Pharmacy". Reordering the enum would mislabel types, and a new type
    // needs an entry here too, or the lookup runs past the end.
    static const QStringList english{QStringLiteral("Grocery"), QStringLiteral("Stationery"),
                                     QStringLiteral("Pharmacy"), QStringLiteral("Clothing and shoes"),
                                     QStringLiteral("Other")};
    QList<LSelectOption> types;
    for (BusinessType type : businessTypes) {
        types.append({businessTypeKey(type),
                      _logic.english() ? english[static_cast<int>(type)] : businessTypeLabel(type)});
    }
    auto *type = new LSelect({.key = QStringLiteral("business-type"),
                              .value = businessTypeKey(_logic.copy().draft.businessType),
                              .options = types,
                              .onChanged = [this](const QVariant &key) {
                                  // The select carries the key of the type rather than its label,
                                  // so the stored choice does not depend on the language shown.
                                  _logic.edit().draft.businessType = businessTypeFromKey(key.toString());
                                  changed();
                              }});
    // A copy, so that the addition below does not alter the shared list.
    QStringList offered = countries;
    // A stored country outside the list is added at the end. Without it the select would hold a
    // value that none of its options has.
    if (!offered.contains(_logic.copy().country)) {
        offered.append(_logic.copy().country);
    }
    QList<LSelectOption> countryOptions;
    for (const QString &name : offered) {
        countryOptions.append({name, name});
    }
    auto *country = new LSelect({.key = QStringLiteral("business-country"),
                                 .value = _logic.copy().country,
                                 .options = countryOptions,
                                 .onChanged = [this](const QVariant &name) {
                                     _logic.edit().country = name.toString();
                                     changed();
                                 }});
    return stack({settingRow(_logic.tr(QStringLiteral("Giro"), QStringLiteral("Business type")), type),
                  settingRow(_logic.tr(QStringLiteral("País"), QStringLiteral("Country")), country),
                  settingRow(QStringLiteral("RFC"),
                             textField(QStringLiteral("business-tax-id"), _logic.copy().taxId,
                                       _logic.tr(QStringLiteral("RFC"), QStringLiteral("Tax ID")),
                                       [this](const QString &text) { _logic.edit().taxId = text; }))});
}

// Shows the preview, a message line and the buttons. The logo lives in the working copy as PNG
// bytes, so choosing or removing one here changes only that copy.
QWidget *SettingsScreen::logoSection()
{
    const SettingsWorkingCopy &copy = _logic.copy();
    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("business-logo-preview"));
    preview->setFixedSize(64, 64);
    preview->setAlignment(Qt::AlignCenter);
    QPixmap picture;
    // The order matters: the bytes are read only if there are some. Naming the format makes Qt
    // decode them as PNG and nothing else. With no logo, or with bytes that fail to decode, the
    // dash stands in for the picture.
    if (copy.logoPng && picture.loadFromData(*copy.logoPng, "PNG")) {
        // The shape of the picture is kept, so a logo of 640 by 320 is drawn as 64 by 32, centred
        // in the square.
        preview->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        preview->setText(QStringLiteral("—"));
    }
    auto *title = new LTextLabel(_logic.tr(QStringLiteral("Logotipo"), QStringLiteral("Logo")),
                                 LTextStyle{.weight = 700});
    // One line serves two purposes: an error left by chooseLogo() takes the place of the usual
    // hint and turns it to the danger colour.
    auto *line = new LTextLabel(
        copy.logoError.value_or(_logic.tr(QStringLiteral("PNG. Sale en lo que exportas a Excel y PDF."),
                                          QStringLiteral("PNG. Goes on the Excel and PDF exports."))),
        LTextStyle{.size = 13,
                   .colour = QColor::fromRgba(copy.logoError ? LPalette::danger : LPalette::muted)});
    line->setObjectName(QStringLiteral("business-logo-message"));
    line->setMaxLines(0);
    QList<QWidget *> buttons;
    // The button to remove appears only while there is a logo, so the row has one button or two,
    // and the label of the other follows the same test.
    if (copy.logoPng) {
        buttons.append(
            new LSecondaryButton({.key = QStringLiteral("business-logo-remove"),
                                  .label = _logic.tr(QStringLiteral("Quitar"), QStringLiteral("Remove")),
                                  .onPressed =
                                      [this] {
                                          _logic.edit().logoPng.reset();
                                          changed();
                                      },
                                  .compact = true}));
    }
    buttons.append(new LSecondaryButton(
        {.key = QStringLiteral("business-logo-choose"),
         .label = copy.logoPng ? _logic.tr(QStringLiteral("Cambiar…"), QStringLiteral("Change…"))
                               : _logic.tr(QStringLiteral("Elegir…"), QStringLiteral("Choose…")),
         .onPressed =
             _inputs.pickLogo ? std::function<void()>([this] { chooseLogo(); }) : std::function<void()>(),
         .compact = true}));
    // The buttons stand under the message, which may take two lines.
    return side({preview, stack({title, line, side(buttons)}, {}, 6)}, 12);
}

// Waits for the user to pick a picture, checks it and puts it in the working copy. A cancelled
// pick changes nothing, not even an earlier error message.
QCoro::Task<> SettingsScreen::chooseLogo()
{
    QPointer<SettingsScreen> alive{this};
    try {
        // The picker is copied into the coroutine, so the callable outlives the wait even if the
        // screen and its inputs are destroyed meanwhile.
        const auto pick = _inputs.pickLogo;
        const std::optional<QByteArray> bytes = co_await pick();
        // The screen is tested right after the wait, before any member is used, because the user
        // may have closed it while the picker was open.
        if (!alive || !bytes) {
            co_return;
        }
        const LogoCheck check = checkLogo(*bytes, _logic.english());
        // A picture that fails the check does not erase the one already chosen; only the message
        // changes.
        if (check.png) {
            _logic.edit().logoPng = check.png;
        }
        // Assigned in both outcomes, so a good picture also clears the error left by an earlier
        // bad one.
        _logic.edit().logoError = check.error;
        changed();
    } catch (const std::exception &error) {
        // An exception can arrive after the wait as well, so the handler needs its own test of the
        // screen before it writes the message.
        if (alive) {
            _logic.edit().logoError = QString::fromUtf8(error.what());
            changed();
        }
    }
}

// Offers one tile per language and writes the code of the tapped one to the draft.
QWidget *SettingsScreen::languageSection()
{
    // The stored locale is brought to its normal form first, since the tiles compare it with the
    // bare codes "es" and "en" and would otherwise both look unselected.
    const QString current = AppLocales::normalize(_logic.copy().draft.locale);
    const std::tuple<const char *, QString, QString> options[] = {
        {"es", QStringLiteral("Español"), QStringLiteral("ES · México")},
        {"en", QStringLiteral("English"), QStringLiteral("EN")}};
    QList<QWidget *> tiles;
    for (const auto &[code, name, caption] : options) {
        // The lambda below outlives the array of options, so it captures this string by value.
        const QString locale = QString::fromLatin1(code);
        tiles.append(new LBrandTile({.key = QStringLiteral("lang-") + locale,
                                     .title = name,
                                     .subtitle = caption,
                                     .selected = current == locale,
                                     .onTap = [this, locale] {
                                         _logic.edit().draft.locale = locale;
                                         changed();
                                     }}));
    }
    QWidget *box = side(tiles, 12);
    box->setObjectName(QStringLiteral("settings-language"));
    return box;
}

// Builds two rows from the same catalogue: one to choose the main currency, one to switch the
// others on and off. The working copy must already hold a currency setup, because the optional is
// read without a test; roundingSection() has a fallback for that case.
QWidget *SettingsScreen::currencySection()
{
    const CurrencySetup setup = *_logic.copy().currencies;
    QList<QWidget *> primaries;
    QList<QWidget *> extras;
    for (const Currency &currency : CurrencyCatalog::builtIn()) {
        const QString code = currency.code;
        primaries.append(new LFilterPill(
            {.key = QStringLiteral("currency-primary-") + code,
             .label = currencyLabel(currency, _logic.english()) + QStringLiteral(" · ") + currency.symbol,
             .selected = setup.primary.code == code,
             .onTap = [this, currency] {
                 // Both callbacks fetch the setup again at the moment of the tap. The local setup
                 // is a copy taken for drawing, and writing to it would be lost.
                 CurrencySetup &edited = *_logic.edit().currencies;
                 edited.primary = currency;
                 // The main currency must not also be listed as an extra one. With main A and
                 // extras B and C, tapping B gives main B and extras C; A is not moved to the
                 // extras, so the user has to accept it again if it is still wanted.
                 std::erase(edited.additional, currency);
                 changed();
             }}));
        // The main currency gets no pill in the second row, which keeps the user from adding it to
        // the extras.
        if (code == setup.primary.code) {
            continue;
        }
        const bool accepted =
            std::find(setup.additional.begin(), setup.additional.end(), currency) != setup.additional.end();
        extras.append(new LFilterPill({.key = QStringLiteral("currency-accept-") + code,
                                       .label = (accepted ? QStringLiteral("✓ ") : QString())
                                                + currencyLabel(currency, _logic.english()),
                                       .selected = accepted,
                                       .onTap = [this, currency, accepted] {
                                           CurrencySetup &edited = *_logic.edit().currencies;
                                           // The flag was captured when the pill was built, so a
                                           // tap reverses what the pill shows: a ticked currency
                                           // is removed, one without a tick is added at the end.
                                           if (accepted) {
                                               std::erase(edited.additional, currency);
                                           } else {
                                               edited.additional.push_back(currency);
                                           }
                                           changed();
                                       }}));
    }
    QWidget *primaryGroup = side(primaries);
    primaryGroup->setObjectName(QStringLiteral("currency-primary"));
    return stack({help(_logic.tr(QStringLiteral("Viaja a todas las cajas del negocio al guardar."),
                                 QStringLiteral("Sent to every register of the business when saved."))),
                  heading(_logic.tr(QStringLiteral("Moneda principal"), QStringLiteral("Main currency"))),
                  primaryGroup,
                  heading(_logic.tr(QStringLiteral("También se aceptan"), QStringLiteral("Also accepted"))),
                  side(extras)},
                 QStringLiteral("settings-taxes"));
}

// Makes one switch per payment method. What is on comes from acceptedPaymentMethods(), but the
// edits go to two different places: credit has its own flag, and the other methods that can be
// switched are kept in a list.
QWidget *SettingsScreen::paymentsSection()
{
    const BusinessSettings &draft = _logic.copy().draft;
    const PaymentMethodSet accepted = draft.acceptedPaymentMethods();
    QList<QWidget *> tiles;
    for (PaymentMethod method : paymentMethods) {
        LSwitchRowSpec spec{.key = QStringLiteral("pay-") + paymentMethodKey(method),
                            .title = paymentMethodName(method, _logic.english()),
                            .value = containsPaymentMethod(accepted, method)};
        // Cash is given no onChanged, so its switch has no way to alter the draft.
        if (method == PaymentMethod::cash) {
            spec.subtitle = _logic.tr(QStringLiteral("Siempre"), QStringLiteral("Always"));
            spec.tooltip = _logic.tr(QStringLiteral("El efectivo no se puede apagar."),
                                     QStringLiteral("Cash cannot be turned off."));
        } else if (method == PaymentMethod::credit) {
            spec.subtitle = _logic.tr(QStringLiteral("Módulo"), QStringLiteral("Module"));
            spec.tooltip = _logic.tr(
                QStringLiteral(
                    "Es el módulo de fiado: apagarlo quita también Clientes y el crédito al cobrar."),
                QStringLiteral("This is the credit module: turning it off also hides Customers and "
                               "credit at checkout."));
            // Credit is a module of its own, so this sets creditEnabled and leaves the list of
            // payment methods untouched.
            spec.onChanged = [this](bool on) {
                _logic.edit().draft.creditEnabled = on;
                changed();
            };
        } else {
            // The method is captured by value because the loop variable is gone by the time the
            // switch is used.
            spec.onChanged = [this, method](bool on) {
                PaymentMethodSet &methods = _logic.edit().draft.paymentMethods;
                if (on) {
                    addPaymentMethod(methods, method);
                } else {
                    std::erase(methods, method);
                }
                changed();
            };
        }
        tiles.append(new LSwitchRow(spec));
    }
    return stack(tiles, QStringLiteral("settings-payments"), 4);
}

// Combines three kinds of state: the general margin from the working copy, the department names
// from the repository, and the half-typed new department kept in two members of the screen. Those
// members let the typed text survive when the section is built again.
QWidget *SettingsScreen::marginsSection()
{
    // Accepts only a widget made by textField(), since both casts are unchecked. The filter works
    // while typing: the dot in "1.5" is refused, which leaves "15". Empty text stays valid, and
    // that matters for Enter, as QLineEdit sends returnPressed only when its validator accepts the
    // text.
    const auto digitsOnly = [](QWidget *decorated) {
        auto *edit = static_cast<QLineEdit *>(static_cast<LDecoratedInput *>(decorated)->input());
        // The edit is the parent of the validator, because setValidator() does not take ownership.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return decorated;
    };
    QWidget *general =
        digitsOnly(textField(QStringLiteral("settings-default-margin"), _logic.copy().margin, {},
                             [this](const QString &text) { _logic.edit().margin = text; }));
    auto *sign = new LTextLabel(QStringLiteral("%"), LTextStyle{.size = 18, .weight = 700});
    sign->setObjectName(QStringLiteral("settings-margin-example"));
    sign->setToolTip(_logic.marginExample());
    QList<QWidget *> parts{
        heading(_logic.tr(QStringLiteral("Ganancia general"), QStringLiteral("General margin"))),
        side({general, sign}),
        heading(_logic.tr(QStringLiteral("Por departamento"), QStringLiteral("By department")))};
    // Names come from the repository because addDepartment() stores a new one at once, without
    // waiting for the rest of the settings. The percentages shown beside them come from _logic, so
    // unsaved edits still appear.
    const DepartmentMarginChoices departments = _inputs.settings.readDepartments();
    QStringList listed;
    for (const auto &[name, stored] : departments) {
        // Collected so that the suggestions further down can leave out departments that already
        // have a row.
        listed.append(name);
        // The callbacks outlive the list they were built from, so they hold their own copy of the
        // name.
        const QString department = name;
        auto *label = new LTextLabel(name, LTextStyle{});
        label->setMinimumWidth(160);
        QWidget *box = digitsOnly(textField(
            QStringLiteral("settings-dept-") + name, _logic.departmentField(name), QStringLiteral("%"),
            [this, department](const QString &text) { _logic.setDepartmentPercent(department, text); }));
        box->setAccessibleName(_logic.tr(QStringLiteral("Ganancia en "), QStringLiteral("Markup in "))
                               + name);
        auto *remove =
            new LIconButton({.key = QStringLiteral("settings-remove-dept-") + name,
                             .icon = {.markup = LControlGlyphs::closeCross()},
                             .onPressed =
                                 [this, department] {
                                     _logic.removeDepartment(department);
                                     changed();
                                 },
                             .tooltip = _logic.tr(QStringLiteral("Quitar"), QStringLiteral("Remove")),
                             .size = 28});
        QWidget *line = side({label, remove, box});
        line->setObjectName(QStringLiteral("settings-dept-row-") + name);
        parts.append(line);
    }
    if (departments.empty()) {
        parts.append(help(
            _logic.tr(QStringLiteral("Ningún departamento tiene ganancia propia: todos usan la general."),
                      QStringLiteral("No department has its own margin: all use the general one."))));
    }
    // Typing goes only to the member; nothing is stored until the plus button or Enter starts
    // addDepartment().
    QWidget *name =
        textField(QStringLiteral("settings-new-dept"), _newDepartment,
                  QStringLiteral("+ ")
                      + _logic.tr(QStringLiteral("Agregar departamento"), QStringLiteral("Add department")),
                  [this](const QString &text) { _newDepartment = text; });
    QWidget *percent =
        digitsOnly(textField(QStringLiteral("settings-new-dept-percent"), _newDepartmentPercent,
                             _logic.tr(QStringLiteral("Porcentaje"), QStringLiteral("Percent")),
                             [this](const QString &text) { _newDepartmentPercent = text; }));
    // Both fields of the new row behave alike, so the user can finish with Enter from either the
    // name or the percentage.
    for (QWidget *field : {name, percent}) {
        // Enter here adds the department; it does not save the dialog around it.
        LFormKeys::keepEnterIn(field);
        connect(static_cast<QLineEdit *>(static_cast<LDecoratedInput *>(field)->input()),
                &QLineEdit::returnPressed, this, [this] { addDepartment(); });
    }
    auto *add = new LIconButton({.key = QStringLiteral("settings-add-dept"),
                                 .icon = {.markup = QStringLiteral(R"svg(<path d="M12 5v14M5 12h14"/>)svg")},
                                 .onPressed = [this] { addDepartment(); },
                                 .tooltip = _logic.tr(QStringLiteral("Agregar"), QStringLiteral("Add")),
                                 .size = 32});
    parts.append(side({name, add, percent}));
    QList<QWidget *> chips;
    for (const QString &suggestion : departmentSuggestions(_logic.copy().draft.businessType)) {
        // The comparison is exact, including case and accents, so a department typed as "lácteos"
        // does not hide a suggestion spelled "Lácteos".
        if (!listed.contains(suggestion)) {
            chips.append(new LFilterPill({.key = QStringLiteral("settings-suggest-dept-") + suggestion,
                                          .label = suggestion,
                                          .onTap = [this, suggestion] {
                                              // A suggestion only fills in the name. Calling
                                              // changed() lets the field show it, and the user can
                                              // still type a percentage before adding the
                                              // department.
                                              _newDepartment = suggestion;
                                              changed();
                                          }}));
        }
    }
    if (!chips.isEmpty()) {
        parts.append(side(chips, 6));
    }
    parts.append(help(
        _logic.tr(QStringLiteral("En cada producto puedes poner su propio porcentaje, o de plano fijar el "
                                 "precio a mano: lo que escribas ahí manda sobre esto."),
                  QStringLiteral("Each product can carry its own percentage, or a fixed price typed by "
                                 "hand: what you type there wins over this."))));
    return stack(parts, QStringLiteral("settings-margins"));
}

// Stores the typed department straight away, once an administrator allows it. A blank name ends it
// quietly before anyone is asked for permission.
QCoro::Task<> SettingsScreen::addDepartment()
{
    QPointer<SettingsScreen> alive{this};
    // The name and the percentage are read before the wait, so what is stored is what stood in the
    // fields when the user pressed, even if they are edited meanwhile.
    const QString name = _newDepartment.trimmed();
    if (name.isEmpty()) {
        co_return;
    }
    // A percentage that cannot be read does not stop the addition: the department is then stored
    // without one of its own.
    const std::optional<int> percent = SettingsLogic::readPercent(_newDepartmentPercent);
    const bool allowed = co_await administratorAllows();
    // Permission and the life of the screen are both settled here, and the code below uses members
    // freely because it does not wait again.
    if (!allowed || !alive) {
        co_return;
    }
    const bool stored = _logic.storeAtOnce([&] {
        _inputs.settings.addDepartment(name, percent ? std::optional<qint64>(*percent) : std::nullopt);
    });
    if (!stored) {
        // Returning here keeps both typed values in their members, so the user can try again
        // without entering them anew.
        showLToast(this, _logic.problem().value_or(QString()), LTone::red, std::chrono::seconds(6));
        co_return;
    }
    if (percent) {
        // The new row takes its text from _logic, so the percentage just stored is handed over as
        // well. This happens only after the store succeeded, or the working copy would hold a
        // percentage for a department that does not exist.
        _logic.setDepartmentPercent(name, QString::number(*percent));
    }
    // Cleared before changed(), so a section built in response shows an empty row for the next
    // department.
    _newDepartment.clear();
    _newDepartmentPercent.clear();
    changed();
}

// Shows the rounding that is stored, not a pending choice: a tap goes to saveRounding(), which
// writes it at once instead of leaving it in the working copy.
QWidget *SettingsScreen::roundingSection()
{
    const CashRounding current = _inputs.promotions.readRounding();
    const std::pair<CashRounding, QString> choices[] = {
        {CashRounding::none, _logic.tr(QStringLiteral("Sin redondeo"), QStringLiteral("No rounding"))},
        {CashRounding::fiftyCents, _logic.tr(QStringLiteral("A 50 centavos"), QStringLiteral("To 50 cents"))},
        {CashRounding::peso, _logic.tr(QStringLiteral("Al peso"), QStringLiteral("To the peso"))}};
    QList<QWidget *> pills;
    for (const auto &[rounding, label] : choices) {
        // saveRounding() takes an int, so the choice crosses as a number and is cast back there.
        // The two casts must stay a matching pair.
        const int value = static_cast<int>(rounding);
        pills.append(new LFilterPill({.key = QStringLiteral("rounding-") + toKey(rounding),
                                      .label = label,
                                      .selected = rounding == current,
                                      .onTap = [this, value] { saveRounding(value); }}));
    }
    // The explanation needs a currency even when the working copy has no currency setup; the
    // Mexican peso is used then.
    const Currency primary =
        _logic.copy().currencies ? _logic.copy().currencies->primary : CurrencyCatalog::mxn();
    LTextLabel *explanation = help(roundingExplanation(current, primary, _logic.english()));
    explanation->setObjectName(QStringLiteral("rounding-explanation"));
    return stack({heading(_logic.tr(QStringLiteral("Redondeo de centavos"), QStringLiteral("Cash rounding"))),
                  side(pills), explanation},
                 QStringLiteral("settings-rounding"), 8);
}

// Stores the chosen rounding after an administrator allows it. A refusal leaves the repository and
// the screen as they were.
QCoro::Task<> SettingsScreen::saveRounding(int rounding)
{
    QPointer<SettingsScreen> alive{this};
    const bool allowed = co_await administratorAllows();
    if (!allowed || !alive) {
        co_return;
    }
    if (!_logic.storeAtOnce([&] { _inputs.promotions.saveRounding(static_cast<CashRounding>(rounding)); })) {
        showLToast(this, _logic.problem().value_or(QString()), LTone::red, std::chrono::seconds(6));
    }
    // Reached after a failure too, unlike in addDepartment(). There is no typed text to keep here,
    // and the section takes its selection from the repository when built, so it shows what is
    // really stored.
    changed();
}

// One builder serves both limits of a code, held as a pair: the first text is the plain limit and
// the second the one for after the cut. For the code "MXN" the fields are named "cash-max-MXN" and
// "cash-max-cut-MXN".
QWidget *SettingsScreen::limitSection(const QString &code, bool afterCut)
{
    std::pair<QString, QString> &fields = _logic.limitFieldsFor(code);
    const QString text = afterCut ? fields.second : fields.first;
    return textField((afterCut ? QStringLiteral("cash-max-cut-") : QStringLiteral("cash-max-")) + code, text,
                     QStringLiteral("Sin tope"),
                     [this, code, afterCut](const QString &typed) {
                         // The pair is looked up again by code at each edit instead of keeping the
                         // reference from above, which might no longer be valid by the time the
                         // user types.
                         std::pair<QString, QString> &pair = _logic.limitFieldsFor(code);
                         (afterCut ? pair.second : pair.first) = typed;
                     },
                     QStringLiteral("$ "));
}

// The footer is only kept in the working copy while it is typed; nothing is stored from here.
QWidget *SettingsScreen::footerSection()
{
    const QString hint = _logic.tr(QStringLiteral("Pie del ticket"), QStringLiteral("Receipt footer"));
    return textField(QStringLiteral("business-footer"), _logic.copy().footer, hint,
                     [this](const QString &text) { _logic.edit().footer = text; });
}

// The selected pill reflects the settings the printer is using now. A tap goes to savePrintMode()
// and does not pass through the working copy.
QWidget *SettingsScreen::printModeSection()
{
    const ReceiptPrintMode current = _inputs.printer->settings().receiptPrintMode;
    QList<QWidget *> pills;
    const std::pair<ReceiptPrintMode, QString> modes[] = {
        {ReceiptPrintMode::always, QStringLiteral("Siempre")},
        {ReceiptPrintMode::ask, QStringLiteral("Preguntar en cada venta")}};
    for (const auto &[mode, label] : modes) {
        const int value = static_cast<int>(mode);
        pills.append(new LFilterPill({.key = QStringLiteral("print-mode-") + toKey(mode),
                                      .label = label,
                                      .selected = mode == current,
                                      .onTap = [this, value] { savePrintMode(value); }}));
    }
    return side(pills);
}

// Applies the print mode after an administrator allows it, first to the settings file and then to
// the printer in use.
QCoro::Task<> SettingsScreen::savePrintMode(int mode)
{
    QPointer<SettingsScreen> alive{this};
    const bool allowed = co_await administratorAllows();
    if (!allowed || !alive || _inputs.printer == nullptr) {
        co_return;
    }
    // The whole set of settings is fetched after the wait and only one field is changed, so the
    // other printer settings are written back as they stand at that moment.
    PrinterSettings settings = _inputs.printer->settings();
    settings.receiptPrintMode = static_cast<ReceiptPrintMode>(mode);
    try {
        // Without a path there is no file to write, and the mode is changed only in the running
        // printer.
        if (!_inputs.printerSettingsPath.isEmpty()) {
            PrinterSettingsStore(_inputs.printerSettingsPath).save(settings);
        }
        // This has to follow the save. If writing the file throws, this line is skipped and the
        // printer keeps the mode that is still on disk.
        _inputs.printer->setSettings(settings);
    } catch (const UserError &error) {
        showLToast(this, error.userMessage(), LTone::red, std::chrono::seconds(6));
    }
    // Runs after a failed save as well, so the pills can go back to the mode the printer really
    // has.
    changed();
}

// Credits the sources of the catalogue data and pictures and names their licences. Those licences
// ask for attribution, so the credits, licence names and addresses must survive any rewording, and
// the Spanish and English texts must go on saying the same.
QWidget *SettingsScreen::aboutSection()
{
    const bool english = _logic.english();
    const auto plain = [](const QString &text, bool selectable) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        if (selectable) {
            // Selection by mouse lets the user copy an address; the labels show it as text and do
            // not open it.
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        return label;
    };
    const auto bold = [](const QString &text) { return new LTextLabel(text, LTextStyle{.weight = 700}); };
    QWidget *box = stack(
        {bold(english ? QStringLiteral("Lumaro · register") : QStringLiteral("Lumaro · caja")),
         bold(english ? QStringLiteral("Base catalog \"Abarrotes México\"")
                      : QStringLiteral("Catálogo base «Abarrotes México»")),
         plain(english ? QStringLiteral("Base catalog with data from Open Food Facts (ODbL 1.0).")
                       : QStringLiteral("Catálogo base con datos de Open Food Facts (ODbL 1.0)."),
               true),
         plain(QStringLiteral("https://world.openfoodfacts.org"), true),
         plain(english
                   ? QStringLiteral(
                       "It also includes data from its sister projects: Open Beauty Facts, Open Products "
                       "Facts and Open Pet Food Facts.")
                   : QStringLiteral(
                       "Incluye también datos de sus proyectos hermanos: Open Beauty Facts, Open Products "
                       "Facts y Open Pet Food Facts."),
               true),
         plain(
             english
                 ? QStringLiteral(
                     "Database under the Open Database License (ODbL) 1.0. This derived database is "
                     "distributed under the same license. Product photographs come from Open Food Facts "
                     "under Creative Commons Attribution-ShareAlike 3.0 (CC-BY-SA) and are redistributed "
                     "under that same license, with credit to Open Food Facts for each image.")
                 : QStringLiteral(
                     "Base de datos bajo Open Database License (ODbL) 1.0. Esta base derivada se distribuye "
                     "bajo la misma licencia. Las fotografías de producto son de Open Food Facts bajo "
                     "Creative Commons Atribución-CompartirIgual 3.0 (CC-BY-SA) y se redistribuyen bajo "
                     "esa misma licencia, con crédito a Open Food Facts por cada imagen."),
             true),
         plain(QStringLiteral("https://opendatacommons.org/licenses/odbl/1-0/"), true),
         plain(QStringLiteral("https://lumaro.mx/datos/abarrotes-mx.tsv.gz"), true),
         help(english ? QStringLiteral(
                  "Brands mentioned in the descriptions belong to their owners and are used to identify "
                  "the product.")
                      : QStringLiteral(
                          "Las marcas mencionadas en las descripciones son de sus titulares y se usan para "
                          "identificar el producto."))},
        QStringLiteral("settings-about"), 8);
    return box;
}
