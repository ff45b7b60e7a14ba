/*
 * Builds the rows of the settings screen, one method for each group, out of the working copy in
 * `_logic` and the values in `_inputs`. A row's text is taken when the row is built, so a later
 * change shows only after the group is built again or the label is set anew. Buttons that open a
 * dialog call `edit` with a function that makes the dialog's section, so no section is built along
 * with the rows. Switches don't write to the draft here: they pass a changed copy to `toggle`, or
 * the new value to `toggleBlindCut`.
 */
#include "data/currencies/currency_repository.h"
#include "data/settings/business_settings_repository.h"
#include "domain/cash/currency_catalog.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/settings/settings_screen.h"

namespace {

// One module switch as data: an id, its texts and the setting it turns. The pointer to member lets
// a single loop in `moduleRows` read and write a different bool for each entry: the one with id
// "shifts" reads and sets `shiftsEnabled`.
struct ModuleEntry
{
    const char *id;
    const char *spanish;
    const char *english;
    // Shown as it stands in both languages; only the title has an English text.
    const char *subtitle;
    bool BusinessSettings::*flag;
};

// The order here is the order on screen. The ids become widget keys, so "credit" gives
// module-credit for the row and module-switch-credit for its switch, and two entries with the same
// id would share their keys. `creditEnabled` is also turned by the switch in `paymentRows`.
const ModuleEntry moduleEntries[] = {
    {"inventory", "Inventario", "Inventory", "Existencias y alertas", &BusinessSettings::inventoryEnabled},
    {"credit", "Crédito y clientes que fían", "Credit and store accounts", "Vender a crédito a tus clientes",
     &BusinessSettings::creditEnabled},
    {"customers", "Clientes", "Customers", "Quita Clientes del menú si lo apagas",
     &BusinessSettings::customersEnabled},
    {"suppliers", "Compras y proveedores", "Compras y proveedores", "Quita Compras del menú si lo apagas",
     &BusinessSettings::suppliersEnabled},
    {"shifts", "Turnos y corte", "Shifts and cash count", "Cada persona abre y cierra su turno",
     &BusinessSettings::shiftsEnabled},
    {"wholesale", "Mayoreo", "Wholesale", "Precio de mayoreo a partir de cierta cantidad",
     &BusinessSettings::wholesaleEnabled},
};

// Equipment the register can have before its screen exists: shown, and said to be on its way.
const std::pair<const char *, const char *> equipmentSubtitles[] = {
    {"terminal", "Cobro con tarjeta en la terminal bancaria"},
    {"scale", "Lee el peso de los productos a granel"},
    {"backups", "Copias de seguridad de esta caja"},
    {"kiosk", "Convierte este equipo en consulta de precios"},
    {"telemetry", "Datos de uso, sin datos del negocio"},
};

// Looks for an exact match of the id. An unknown id gives nullopt rather than an empty text, so
// that the caller can fall back to a text of its own.
std::optional<QString> equipmentSubtitle(const QString &id)
{
    for (const auto &[known, subtitle] : equipmentSubtitles) {
        // The ids are plain ASCII, so a Latin-1 view compares them without building a QString; the
        // subtitles have accented letters and need the UTF-8 conversion.
        if (id == QLatin1String(known)) {
            return QString::fromUtf8(subtitle);
        }
    }
    return std::nullopt;
}

// For the table literals: an "é" is two bytes in UTF-8, and reading it as Latin-1 would show two
// wrong characters.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Three rows depend on the state: the name has an edit button only without a server, the branch
// row needs a label in the inputs, and the tax row needs tax in the working copy. The others are
// built in every case.
QList<QWidget *> SettingsScreen::businessRows()
{
    // Used only while the rows are built. The callbacks capture `this` instead, so they go through
    // the screen again when a button is pressed.
    const SettingsWorkingCopy &copy = _logic.copy();
    QList<QWidget *> rows;
    const QString nameTitle =
        _logic.tr(QStringLiteral("Nombre del negocio"), QStringLiteral("Business name"));
    if (_inputs.withServer) {
        rows.append(row({}, nameTitle, _logic.businessName() + QStringLiteral(" · Se edita en el panel"),
                        readOnlyTag(), {}, QStringLiteral("business-name")));
    } else {
        // No panel to edit it in: the register's own name, printed on its tickets.
        rows.append(row({}, nameTitle, _logic.businessName(),
                        editButton(QStringLiteral("editar-nombre"),
                                   [this, nameTitle] {
                                       edit({QStringLiteral("settings-name-dialog"), nameTitle, std::nullopt,
                                             [this] { return nameSection(); }});
                                   }),
                        {}, QStringLiteral("business-name")));
    }
    if (_inputs.branchRegisterLabel) {
        rows.append(row({}, QStringLiteral("Sucursal y caja"), *_inputs.branchRegisterLabel, readOnlyTag()));
    }
    if (copy.tax) {
        rows.append(row({}, QStringLiteral("Impuesto"), _logic.taxLine(),
                        editButton(QStringLiteral("editar-impuesto"), [this] {
                            edit({QStringLiteral("settings-tax-dialog"), QStringLiteral("Impuesto"),
                                  std::nullopt, [this] { return taxSection(); }});
                        })));
    }
    rows.append(row({}, QStringLiteral("Teléfono y dirección"), _logic.contactLine(),
                    editButton(QStringLiteral("editar-contacto"), [this] {
                        edit({QStringLiteral("settings-contact-dialog"),
                              QStringLiteral("Teléfono y dirección"), std::nullopt,
                              [this] { return contactSection(); }});
                    })));
    rows.append(row({}, QStringLiteral("Giro, país y RFC"), _logic.businessLine(),
                    editButton(QStringLiteral("editar-negocio"), [this] {
                        edit({QStringLiteral("settings-business-dialog"), QStringLiteral("Giro, país y RFC"),
                              std::nullopt, [this] { return businessSection(); }});
                    })));
    rows.append(row({}, _logic.tr(QStringLiteral("Logotipo"), QStringLiteral("Logo")),
                    copy.logoPng ? QStringLiteral("Sale en lo que exportas a Excel y PDF")
                                 : _logic.tr(QStringLiteral("PNG. Sale en lo que exportas a Excel y PDF."),
                                             QStringLiteral("PNG. Goes on the Excel and PDF exports.")),
                    editButton(QStringLiteral("editar-logo"), [this] {
                        edit({QStringLiteral("settings-logo-dialog"),
                              _logic.tr(QStringLiteral("Logotipo"), QStringLiteral("Logo")), std::nullopt,
                              [this] { return logoSection(); }});
                    })));
    rows.append(
        row({}, _logic.tr(QStringLiteral("Idioma"), QStringLiteral("Language")), _logic.languageLine(),
            editButton(QStringLiteral("editar-idioma"), [this] {
                // These texts are chosen when the button is pressed, not when the row is built, so
                // the dialog follows a language changed in between.
                edit({QStringLiteral("settings-language-dialog"),
                      _logic.tr(QStringLiteral("Idioma"), QStringLiteral("Language")),
                      _logic.tr(QStringLiteral("De la caja y del ticket. Cada cajero puede tener el suyo."),
                                QStringLiteral(
                                    "For the register and the receipt. Each cashier can have their own.")),
                      [this] { return languageSection(); }});
            })));
    return rows;
}

QList<QWidget *> SettingsScreen::paymentRows()
{
    const SettingsWorkingCopy &copy = _logic.copy();
    QList<QWidget *> rows;
    // A working copy without currencies leaves out both currency rows. The exchange-rate row also
    // needs an additional currency, since the primary one alone has nothing to be converted from.
    if (copy.currencies) {
        rows.append(row({}, QStringLiteral("Divisas"), _logic.moneyNames(),
                        editButton(QStringLiteral("editar-divisas"), [this] {
                            edit({QStringLiteral("settings-currency-dialog"), QStringLiteral("Divisas"),
                                  std::nullopt, [this] { return currencySection(); }});
                        })));
        if (!copy.currencies->additional.empty()) {
            rows.append(row({}, QStringLiteral("Tipo de cambio"),
                            QStringLiteral("Se captura al abrir cada turno"),
                            new LTag(QStringLiteral("Por turno"), LTone::neutral)));
        }
    }
    const QString payTitle =
        _logic.tr(QStringLiteral("Cómo te pueden pagar"), QStringLiteral("How customers can pay"));
    rows.append(
        row({}, payTitle, _logic.paymentsLine(), editButton(QStringLiteral("editar-pagos"), [this, payTitle] {
                edit({QStringLiteral("settings-payments-dialog"), payTitle,
                      _logic.tr(
                          QStringLiteral("Lo que apagues no aparece al cobrar. Efectivo no se puede apagar."),
                          QStringLiteral("What you switch off doesn't show up at checkout. Cash can't be "
                                         "switched off.")),
                      [this] { return paymentsSection(); }});
            })));
    // Starts from the draft as it is when the switch is turned, not when the row was built, so
    // changes made to it in between are kept. Only `creditEnabled` differs in the copy; what
    // becomes of it is up to `toggle`.
    const auto credit = [this](bool on) {
        BusinessSettings changedSettings = _logic.copy().draft;
        changedSettings.creditEnabled = on;
        toggle(changedSettings);
    };
    rows.append(row(QStringLiteral("fiar-clientes"), QStringLiteral("Fiar a clientes"),
                    QStringLiteral("Pide cliente al cobrar a crédito"),
                    new LToggle({.key = QStringLiteral("fiar-clientes-switch"),
                                 .value = copy.draft.creditEnabled,
                                 .onChanged = credit})));
    const QString marginTitle = _logic.tr(QStringLiteral("Cuánto le ganas"), QStringLiteral("Your markup"));
    rows.append(row(
        {}, marginTitle, _logic.marginLine(),
        editButton(QStringLiteral("editar-ganancia"), [this, marginTitle] {
            edit({QStringLiteral("settings-margins-dialog"), marginTitle,
                  _logic.tr(QStringLiteral("Cuando des de alta un producto y escribas su costo, el precio se "
                                           "propone solo con este porcentaje. Siempre lo puedes cambiar."),
                            QStringLiteral("When you add a product and type its cost, the price is suggested "
                                           "with this percentage. You can always change it.")),
                  [this] { return marginsSection(); }, false, true});
        })));
    const QString roundingTitle =
        _logic.tr(QStringLiteral("Redondeo de centavos"), QStringLiteral("Cash rounding"));
    rows.append(
        row({}, roundingTitle, QStringLiteral("Al cobrar en efectivo"),
            editButton(QStringLiteral("editar-redondeo"), [this, roundingTitle] {
                edit({QStringLiteral("settings-rounding-dialog"), roundingTitle,
                      _logic.tr(QStringLiteral("Cómo se redondea el total cuando se cobra en efectivo."),
                                QStringLiteral("How the total is rounded when paid in cash.")),
                      [this] { return roundingSection(); }, true});
            })));
    return rows;
}

// The blind-cut switch comes first, then two rows for each currency: the most the drawer may hold
// and the most that may stay after the cut. Two currencies give 1 + 2 × 2 = 5 rows.
QList<QWidget *> SettingsScreen::cashRows()
{
    const SettingsWorkingCopy &copy = _logic.copy();
    QList<QWidget *> rows;
    // Blind cut belongs to the cash rules and not to the settings draft, so it has its own toggle
    // method instead of the changed copy that the other switches pass.
    rows.append(row(QStringLiteral("settings-cash-rules"), QStringLiteral("Corte a ciegas"),
                    QStringLiteral("Quien cuenta no ve cuánto debería haber."),
                    new LToggle({.key = QStringLiteral("cash-blind-cut"),
                                 .value = copy.cashRules.blindCut,
                                 .onChanged = [this](bool on) { toggleBlindCut(on); }})));
    // When the working copy holds no currencies they are read from the repository, so the limit
    // rows appear even where `paymentRows` leaves its currency rows out.
    const CurrencySetup setup = copy.currencies ? *copy.currencies : _inputs.currencies.readCurrencies();
    // Read once for the whole loop; `limitFor` then picks out the rule of each currency.
    const CashRules rules = _logic.cashRulesFromFields();
    for (const Currency &currency : setup.all()) {
        // Copied because the callbacks run after the loop has ended, when its variable no longer
        // exists.
        const QString code = currency.code;
        const CashLimitRule rule = rules.limitFor(code);
        // A limit of 200000 cents, typed as "$ 2,000", shows the amount with its code and then the
        // notice of a compulsory withdrawal. Without a limit the text stays "Sin tope", as there
        // is nothing to go over.
        QString inDrawer = _logic.limitText(code, rule.maxInDrawer);
        if (rule.maxInDrawer) {
            inDrawer += QStringLiteral(". Al pasarlo, hay retiro obligatorio.");
        }
        rows.append(row(
            {}, QStringLiteral("Máximo en caja · ") + code, inDrawer,
            editButton(QStringLiteral("editar-max-") + code, [this, code] {
                edit({QStringLiteral("settings-limit-dialog"), QStringLiteral("Máximo en caja · ") + code,
                      QStringLiteral(
                          "Rebasado, la caja pide el retiro antes de seguir cobrando. Vacío es sin tope."),
                      [this, code] { return limitSection(code, false); }});
            })));
        // The second argument of `limitSection` tells the two limits apart: false for the drawer,
        // true for what stays after the cut. Both dialogs have the same object name and differ in
        // their title.
        rows.append(row(
            {}, QStringLiteral("Máximo al cerrar · ") + code, _logic.limitText(code, rule.maxAfterCut),
            editButton(QStringLiteral("editar-max-cut-") + code, [this, code] {
                edit({QStringLiteral("settings-limit-dialog"), QStringLiteral("Máximo al cerrar · ") + code,
                      QStringLiteral("En el corte, lo que pase de esto se retira. Vacío es sin tope."),
                      [this, code] { return limitSection(code, true); }});
            })));
    }
    return rows;
}

// Only the print-mode row needs a printer service; the template, footer and legend rows are built
// without one too.
QList<QWidget *> SettingsScreen::receiptRows()
{
    QList<QWidget *> rows;
    // Runs the callback from the inputs directly: this opens a page handed in from outside, not a
    // dialog made by `edit`.
    rows.append(row({}, _logic.tr(QStringLiteral("Ticket"), QStringLiteral("Receipt")),
                    QStringLiteral("Logo, leyendas y pie"),
                    editButton(QStringLiteral("settings-receipt-template"), _inputs.openReceiptTemplate)));
    if (_inputs.printer != nullptr) {
        // Comes from the printer service, not from the working copy. Every mode other than `ask`
        // is shown as "Siempre", so a further mode would need its own text here.
        const bool ask = _inputs.printer->settings().receiptPrintMode == ReceiptPrintMode::ask;
        rows.append(row(
            QStringLiteral("settings-receipt-print-mode"), QStringLiteral("Imprimir ticket"),
            ask ? QStringLiteral("Preguntar en cada venta") : QStringLiteral("Siempre"),
            editButton(QStringLiteral("editar-impresion"), [this] {
                edit({QStringLiteral("settings-print-mode-dialog"), QStringLiteral("Imprimir ticket"),
                      _logic.tr(
                          QStringLiteral("F12 cobra e imprime, o pregunta. F11 siempre cobra sin imprimir."),
                          QStringLiteral(
                              "F12 charges and prints, or asks. F11 always charges without printing.")),
                      [this] { return printModeSection(); }, true});
            })));
    }
    // Trimmed for display only: a footer of nothing but spaces shows "Sin pie", while the working
    // copy keeps what it holds.
    const QString footer = _logic.copy().footer.trimmed();
    const QString footerTitle = _logic.tr(QStringLiteral("Pie del ticket"), QStringLiteral("Receipt footer"));
    rows.append(row({}, footerTitle, footer.isEmpty() ? QStringLiteral("Sin pie") : footer,
                    editButton(QStringLiteral("editar-pie"), [this, footerTitle] {
                        edit({QStringLiteral("settings-footer-dialog"), footerTitle, std::nullopt,
                              [this] { return footerSection(); }});
                    })));
    // A missing legend and a blank one both end up empty here, and so both show "Sin leyenda".
    const QString legend = _inputs.ticketLegend.value_or(QString()).trimmed();
    // The legend comes down from the panel; a register without a server has no panel to name.
    rows.append(row({}, QStringLiteral("Leyenda de factura"),
                    (legend.isEmpty() ? QStringLiteral("Sin leyenda") : legend)
                        + (_inputs.withServer ? QStringLiteral(" · Se edita en el panel") : QString()),
                    readOnlyTag()));
    return rows;
}

// Makes one row for each table entry. The switch and the row itself both go through `set`, so the
// two ways of turning a module cannot drift apart.
QList<QWidget *> SettingsScreen::moduleRows()
{
    QList<QWidget *> rows;
    for (const ModuleEntry &entry : moduleEntries) {
        bool BusinessSettings::*flag = entry.flag;
        const bool on = _logic.copy().draft.*flag;
        // Captures the pointer to member by value and takes the draft at the time of the call.
        // Switching off wholesale passes on a copy with `wholesaleEnabled` false and every other
        // field as in the draft.
        const auto set = [this, flag](bool value) {
            BusinessSettings changedSettings = _logic.copy().draft;
            changedSettings.*flag = value;
            toggle(changedSettings);
        };
        // The callback given to the row sends the opposite of the value the row was built with:
        // built at on, it sends false each time. Only a row built again with the new value can
        // turn the module back.
        rows.append(row(
            QStringLiteral("module-") + utf8(entry.id), _logic.tr(utf8(entry.spanish), utf8(entry.english)),
            utf8(entry.subtitle),
            new LToggle(
                {.key = QStringLiteral("module-switch-") + utf8(entry.id), .value = on, .onChanged = set}),
            [set, on] { set(!on); }));
    }
    return rows;
}

// Shows a tag in place of a switch because the value is only displayed here: it comes with the
// inputs and is not part of the working copy.
QList<QWidget *> SettingsScreen::intelligenceRows()
{
    return {
        row(QStringLiteral("settings-si"), QStringLiteral("Aprobar automático"),
            QStringLiteral(
                "Aplica las recomendaciones sin esperar aprobación · Se cambia en Sales Intelligence o en "
                "el panel"),
            _inputs.siAutoApprove ? new LTag(QStringLiteral("Encendido"), LTone::green)
                                  : new LTag(QStringLiteral("Apagado"), LTone::neutral))};
}

// Goes from the least known case to the most: no printer service, no link, a link without a
// configured device, and last a configured device, whose name leads the text. The printer's
// settings are read on each call, so calling it again gives the current text.
QString SettingsScreen::printerDetail() const
{
    if (_inputs.printer == nullptr) {
        return _logic.tr(QStringLiteral("Papel del ticket, cajón y etiquetas"),
                         QStringLiteral("Receipt paper, cash drawer and labels"));
    }
    const PrinterSettings &settings = _inputs.printer->settings();
    if (settings.link == PrinterLinkKind::none) {
        // No ticket comes out on paper: a paper width would say otherwise.
        return _logic.tr(QStringLiteral("Sin impresora · el ticket no sale en papel"),
                         QStringLiteral("No printer · receipts are not printed"));
    }
    const QString drawer =
        settings.openDrawer
            ? _logic.tr(QStringLiteral("abre el cajón"), QStringLiteral("opens the drawer"))
            : _logic.tr(QStringLiteral("sin cajón conectado"), QStringLiteral("no drawer connected"));
    QString paper = _logic.english() ? paperLabel(settings.paper) + QStringLiteral(" receipt · ") + drawer
                                     : QStringLiteral("Ticket de ") + paperLabel(settings.paper)
                                           + QStringLiteral(" · ") + drawer;
    // The printer chosen, whatever its link: a USB name, a paired device, an address on the network.
    if (!settings.configured()) {
        return paper;
    }
    // The id stands in when the device has no name. In English, a device named Caja1 that opens
    // the drawer gives "Caja1 · ", the paper label and " receipt · opens the drawer".
    return (settings.deviceName.isEmpty() ? settings.deviceId : settings.deviceName) + QStringLiteral(" · ")
           + paper;
}

// The printer comes first, then a row for each equipment action handed in, and last a placeholder
// for each expected device that no action covers. `given` joins the last two steps, so the actions
// must be gone through before the pending list.
QList<QWidget *> SettingsScreen::equipmentRows()
{
    // Puts the administrator check in front of an action. The check is asynchronous: the press
    // only starts it, and the action runs later if the answer is yes. On a no, nothing more
    // happens here.
    const auto gated = [this](const std::function<void()> &action) -> std::function<void()> {
        // An empty action has to stay empty. Wrapped, it would look like a real one, and an
        // allowed press would call an empty function and throw.
        if (!action) {
            return {};
        }
        return [this, action] {
            // `this` is the context object: if the screen is destroyed while the check is still
            // waiting, the callback is dropped. The action is captured by value, so it doesn't
            // depend on the row that started it.
            QCoro::connect(administratorAllows(), this, [action](bool allowed) {
                if (allowed) {
                    action();
                }
            });
        };
    };
    QList<QWidget *> rows;
    QWidget *printer = row(
        {},
        _logic.tr(QStringLiteral("Impresora y cajón de dinero"), QStringLiteral("Printer and cash drawer")),
        printerDetail(),
        editButton(QStringLiteral("settings-printer"), gated(_inputs.openPrinterSettings),
                   QStringLiteral("Abrir")));
    // Found by type and object name inside the finished row, so `row` must go on naming its
    // subtitle "row-subtitle"; otherwise this is null. Each call points the member at the label of
    // the newest printer row.
    _printerDetail = printer->findChild<LTextLabel *>(QStringLiteral("row-subtitle"));
    rows.append(printer);
    QStringList given;
    for (const EquipmentAction &action : _inputs.equipmentActions) {
        given.append(action.id);
        // The subtitle falls back in steps: the known text for the id, then the action's key
        // label, then an empty string.
        rows.append(row(
            {}, action.label, equipmentSubtitle(action.id).value_or(action.keyLabel.value_or(QString())),
            editButton(QStringLiteral("equipo-") + action.id, gated(action.run), QStringLiteral("Abrir"))));
    }
    // An id must be spelled as in the equipment actions, or the placeholder would stay beside the
    // real row. It also needs an entry in `equipmentSubtitles`, because the result of that lookup
    // is dereferenced below.
    const std::pair<const char *, const char *> pending[] = {
        {"terminal", "Terminal bancaria"}, {"scale", "Báscula"}, {"backups", "Respaldos"}};
    for (const auto &[id, label] : pending) {
        // With actions for "scale" and "kiosk", placeholders remain for "terminal" and "backups".
        // "kiosk" is not in the pending list, so without an action it has no row at all.
        if (!given.contains(QLatin1String(id))) {
            auto *tag = new LTag(QStringLiteral("Aún no disponible"), LTone::neutral);
            tag->setObjectName(QStringLiteral("equipo-pendiente-") + QLatin1String(id));
            rows.append(row({}, utf8(label),
                            *equipmentSubtitle(QLatin1String(id))
                                + QStringLiteral(" · Todavía no está disponible en esta caja."),
                            tag));
        }
    }
    return rows;
}

// The staff row and the cashier-permissions row share the `openStaff` callback, so both lead to
// the same place.
QList<QWidget *> SettingsScreen::deviceRows()
{
    QList<QWidget *> rows;
    rows.append(row(
        {}, _logic.tr(QStringLiteral("Quién puede usar la caja"), QStringLiteral("Who can use the register")),
        _logic.tr(QStringLiteral("Administradores, cajeros y qué puede hacer cada quien"),
                  QStringLiteral("Administrators, cashiers and what each one can do")),
        editButton(QStringLiteral("settings-staff"), _inputs.openStaff, QStringLiteral("Abrir"))));
    rows.append(row({}, QStringLiteral("Permisos de cajero"),
                    QStringLiteral("Descuentos, cancelaciones, fiar y cambio de precio"),
                    editButton(QStringLiteral("editar-permisos"), _inputs.openStaff)));
    // Captured by value in the callback, so the row and its dialog carry the same title even if
    // the language changes before the press.
    const QString about = _logic.tr(QStringLiteral("Acerca de"), QStringLiteral("About"));
    rows.append(row({}, about,
                    _logic.tr(QStringLiteral("Versión y créditos del catálogo base"),
                              QStringLiteral("Version and base catalog credits")),
                    editButton(
                        QStringLiteral("settings-open-about-detail"),
                        [this, about] {
                            edit({QStringLiteral("settings-about-dialog"), about, std::nullopt,
                                  [this] { return aboutSection(); }, true, true});
                        },
                        QStringLiteral("Abrir"))));
    return rows;
}
