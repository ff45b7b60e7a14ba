/*
 * Draws the card-terminal settings as a column of cards built from the state of a
 * TerminalSettingsLogic. Taps and typed text go to the logic, and its changed() signal leads to
 * rebuild(), which drops the whole column and builds a new one, so no card is updated in place.
 * The six line edits are the exception: they are made once, pulled out of the old cards and put
 * into new ones, which keeps text and focus while the owner types. A button whose action is not
 * allowed at the moment is still drawn, but with an empty handler. Closing a charge by hand and
 * setting a damaged journal aside first pass through a dialog, which may still be open when the
 * screen is gone.
 */
#include "ui/terminal/terminal_settings_screen.h"

#include "l10n/money_format.h"
#include "services/card_terminal.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_setup.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>

namespace {

// The key becomes the object name, by which the note can be found in the widget tree after any
// rebuild.
LNote *terminalNote(const QString &key, const QString &text, LTone tone)
{
    auto *note = new LNote(text, tone);
    note->setObjectName(key);
    return note;
}

// The layout makes the row the parent of the buttons, so they go when the row goes. The stretch at
// the end takes the spare width, which keeps the buttons at their own size at the start of the
// row.
QWidget *buttonRow(const QList<QWidget *> &buttons)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *button : buttons) {
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

// A field kept across rebuilds is shown again only once it sits in its new card: shown while it has
// no parent it would open as a window of its own.
void showKept(std::initializer_list<QLineEdit *> fields)
{
    // Qt hides a widget whenever its parent changes, and rebuild() takes the parent from all the
    // kept fields. A card that places one must therefore call this after wrapping it, or the field
    // may stay invisible inside its card.
    for (QLineEdit *field : fields) {
        field->setVisible(true);
    }
}

QLineEdit *terminalField(const QString &key)
{
    auto *field = new QLineEdit;
    field->setObjectName(key);
    return field;
}

} // namespace

// Keeps a reference to the currencies, which must outlive the screen. The fields start without a
// parent and join a card only when a rebuild has a place for them.
TerminalSettingsScreen::TerminalSettingsScreen(TerminalSettingsInputs inputs,
                                               const CurrencyCatalog &currencies,
                                               std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , _logic(std::move(inputs))
    , _currencies(currencies)
    , _commission(terminalField(QStringLiteral("terminal-fee")))
    , _terminalId(terminalField(QStringLiteral("terminal-id")))
    , _testAmount(terminalField(QStringLiteral("terminal-test-amount")))
    , _ownerEmail(terminalField(QStringLiteral("owner-email")))
    , _ownerPassword(terminalField(QStringLiteral("owner-password")))
    , _accessToken(terminalField(QStringLiteral("mp-access-token")))
{
    setObjectName(QStringLiteral("terminal-settings"));
    // Has to come before the first rebuild(), which empties and fills this layout.
    _content = lScrollingScreen(this, QStringLiteral("Terminal bancaria"), std::move(onBack));

    _commission->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _testAmount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for the user's typing and not for setText(), so the texts written by
    // rebuild() do not come back here as edits. The setter only stores the text and signals
    // nothing, so a keystroke does not rebuild the screen under the cursor.
    connect(_commission, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setCommission(text); });
    connect(_terminalId, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setTerminalId(text); });
    connect(_testAmount, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setTestAmount(text); });
    // Secrets: never drawn in the clear, never offered to the input method's memory.
    for (QLineEdit *secret : {_ownerPassword, _accessToken}) {
        secret->setEchoMode(QLineEdit::Password);
        secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    _ownerEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(_ownerEmail, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setOwnerEmail(text); });
    connect(_ownerPassword, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setOwnerPassword(text); });
    connect(_accessToken, &QLineEdit::textEdited, this,
            [this](const QString &text) { _logic.setAccessToken(text); });
    // The order matters: connected before load(), so that whatever load() announces is drawn, and
    // rebuilt once by hand in between, so that the loading bar is there while isLoaded() is still
    // false.
    connect(&_logic, &TerminalSettingsLogic::changed, this, &TerminalSettingsScreen::rebuild);
    rebuild();
    _logic.load();
}

// The callbacks and the inputs refer to the terminal and its parts, so it must outlive the screen.
// The screen is returned without a parent: the caller has to place it somewhere or delete it.
TerminalSettingsScreen *TerminalSettingsScreen::forTerminal(CardTerminal &terminal,
                                                            const CurrencyCatalog &currencies,
                                                            std::function<void()> onBack)
{
    // The journal is passed as a function and not as a value because open(), run after a save,
    // replaces it; a journal fetched once here would be the old one from then on. A null account
    // is allowed and leaves the account card without its form.
    TerminalSettingsInputs inputs{
        .store = terminal.store(),
        .journal = [&terminal] { return terminal.sharedJournal(); },
        .makeTerminal =
            [&terminal](const TerminalSettings &settings) { return terminal.terminalFor(settings); },
        .clock = terminal.clock(),
        .timers = terminal.timers(),
        .random = terminal.random(),
        .account = terminal.account()};
    // The settings handed over are not used, since open() takes no argument; what matters here is
    // the moment, after the save.
    inputs.afterSave = [&terminal](const TerminalSettings &) { terminal.open(); };
    return new TerminalSettingsScreen(std::move(inputs), currencies, std::move(onBack));
}

// Works in a fixed order: note the focus, free the kept fields, discard the old cards, build the
// new ones, show them, give the focus back. The fields must be freed before the cards are
// discarded, because a card deletes its children and would take them along.
void TerminalSettingsScreen::rebuild()
{
    // Noted before the field loses its parent, since being detached hides the field and a hidden
    // field loses the focus.
    QWidget *typing = nullptr;
    for (QLineEdit *field :
         {_commission, _terminalId, _testAmount, _ownerEmail, _ownerPassword, _accessToken}) {
        if (field->hasFocus()) {
            typing = field;
        }
        field->setParent(nullptr); // kept with its text and cursor across rebuilds
    }
    // Later, not now: the tap that caused this rebuild may still be running in one of them.
    while (QLayoutItem *item = _content->takeAt(0)) {
        // takeAt() hands the item over, so it is deleted here along with the widget it held. The
        // closing stretch is an item without a widget, for which deleting the item is enough.
        if (QWidget *old = item->widget()) {
            // Hidden at once because deleteLater() leaves the widget alive until the event loop
            // runs again, and until then it would be drawn together with the new cards.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // Nothing can be edited yet, so the fields stay detached and hidden. The range 0 to 0 makes Qt
    // draw a busy bar without a percentage, as there is no progress to measure.
    if (!_logic.isLoaded()) {
        auto *loading = new QProgressBar;
        loading->setObjectName(QStringLiteral("terminal-loading"));
        loading->setRange(0, 0);
        loading->setTextVisible(false);
        _content->addWidget(loading);
        _content->addStretch();
        return;
    }
    // The logic's values win over what the fields hold, so a text changed by the logic itself
    // reaches the screen. Typed text was already stored there by the textEdited handlers and comes
    // back the same.
    _commission->setText(_logic.commission());
    _terminalId->setText(_logic.terminalId());
    _testAmount->setText(_logic.testAmount());
    _ownerEmail->setText(_logic.ownerEmail());
    _ownerPassword->setText(_logic.ownerPassword());
    _accessToken->setText(_logic.accessToken());
    // Placed above everything else, as open charges should be settled before the next one. Either
    // reason is enough: a damaged journal brings up the card even when no unresolved charge is
    // listed.
    if (!_logic.unresolved().empty() || _logic.damage()) {
        _content->addWidget(pendingCard());
    }
    _content->addWidget(providerCard());
    // Follows the edited provider and not the saved one, so both cards come and go as soon as
    // another provider is tapped, before anything is saved.
    if (_logic.edited().provider == TerminalProvider::mercadoPagoPoint) {
        _content->addWidget(accountCard());
        _content->addWidget(deviceCard());
    }
    if (_logic.showsCommission()) {
        _content->addWidget(commissionCard());
    }
    // Whether a button acts is decided while it is built. A change of isBusy() or isTestRunning()
    // therefore reaches the screen only when the logic signals changed() for it; without the
    // signal the button would keep its old handler, or keep lacking one.
    LPrimaryButtonSpec save{.key = QStringLiteral("terminal-save"), .label = QStringLiteral("Guardar")};
    if (!_logic.isBusy() && !_logic.isTestRunning()) {
        save.onPressed = [this] { _logic.save(); };
    }
    _content->addWidget(buttonRow({new LPrimaryButton(save)}));
    if (const std::optional<QString> &error = _logic.error()) {
        _content->addWidget(terminalNote(QStringLiteral("terminal-error"), *error, LTone::red));
    }
    if (const std::optional<QString> &notice = _logic.notice()) {
        _content->addWidget(terminalNote(QStringLiteral("terminal-notice"), *notice, LTone::green));
    }
    if (_logic.showsCommission()) {
        _content->addWidget(testCard());
    }
    _content->addStretch();
    // Shown now, not at the event loop's next turn as a layout shows what it is given: the fields kept
    // across rebuilds stay on the screen the whole time, and the focus goes back to a shown field.
    for (int i = 0; i < _content->count(); ++i) {
        // The stretch has no widget, so it is skipped.
        if (QWidget *card = _content->itemAt(i)->widget()) {
            card->show();
        }
    }
    // Has no effect when the field is disabled by now: if the owner was typing the test amount
    // when the test charge began, testCard() has just locked that field and it does not take the
    // focus again.
    if (typing != nullptr) {
        typing->setFocus();
    }
}

// Two independent parts, of which rebuild() ensures at least one: the damage with its way out, and
// the list of unresolved charges. Both can show at once.
QWidget *TerminalSettingsScreen::pendingCard()
{
    QList<QWidget *> children;
    if (const std::optional<QString> &damage = _logic.damage()) {
        children.append(terminalNote(
            QStringLiteral("terminal-journal-damaged"),
            QStringLiteral("La bitácora de cobros está dañada (") + *damage
                + QStringLiteral("): no se cobra con tarjeta hasta apartarla. Antes revisa sus cobros en el "
                                 "panel de tu proveedor."),
            LTone::red));
        LSecondaryButtonSpec aside{.key = QStringLiteral("terminal-journal-aside"),
                                   .label = QStringLiteral("Apartar la bitácora dañada")};
        if (!_logic.isBusy()) {
            aside.onPressed = [this] { askMoveAside(); };
        }
        children.append(buttonRow({new LSecondaryButton(aside)}));
    }
    if (!_logic.unresolved().empty()) {
        children.append(
            cardText(QStringLiteral("pending-help"),
                     QStringLiteral(
                         "Estos cobros se quedaron sin respuesta o se aprobaron sin quedar en una venta. "
                         "Consúltalos antes de volver a cobrar: así no se le cobra dos veces al cliente.")));
    }
    // Read once for all the entries, so the buttons of every charge are either all active or all
    // inert in one build.
    const bool idle = !_logic.isBusy();
    for (const ChargeJournalEntry &entry : _logic.unresolved()) {
        // The charge id keeps the names of the entries apart. A charge with id a1 gives the block
        // pending-a1, its amount line pending-a1-line and its buttons pending-a1-consultar,
        // pending-a1-reenviar and pending-a1-cerrar.
        const QString key = QStringLiteral("pending-") + entry.chargeId;
        auto *block = new QWidget;
        block->setObjectName(key);
        auto *layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(cardText(key + QStringLiteral("-line"),
                                   formatMoneyCode(entry.amount, _currencies) + QStringLiteral(" · ")
                                       + pendingStateText(entry),
                                   700));
        if (entry.note) {
            layout->addWidget(cardText(key + QStringLiteral("-note"), *entry.note));
        }
        // The handlers run long after this loop, when the logic may have replaced its list. They
        // hold copies for that reason: the id here, and the whole entry for the closing dialog,
        // which also needs its state.
        const QString id = entry.chargeId;
        QList<QWidget *> buttons;
        LSecondaryButtonSpec ask{.key = key + QStringLiteral("-consultar"),
                                 .label = QStringLiteral("Consultar")};
        LSecondaryButtonSpec resend{.key = key + QStringLiteral("-reenviar"),
                                    .label = QStringLiteral("Volver a mandar (no cobra doble)")};
        LSecondaryButtonSpec close{.key = key + QStringLiteral("-cerrar"),
                                   .label = QStringLiteral("Cerrar a mano")};
        if (idle) {
            // The second argument is allowResend: asking leaves it false, and only the resend
            // button, a separate and deliberate tap, sets it.
            ask.onPressed = [this, id] { _logic.reconcile(id, false); };
            resend.onPressed = [this, id] { _logic.reconcile(id, true); };
            close.onPressed = [this, entry] { askCloseManually(entry); };
        }
        buttons.append(new LSecondaryButton(ask));
        // Offered only when the entry carries a charge and that charge says it needs sending
        // again. An entry without a charge can be asked about or closed, but not sent again from
        // here.
        if (entry.charge && entry.charge->needsResend) {
            buttons.append(new LSecondaryButton(resend));
        }
        buttons.append(new LSecondaryButton(close));
        layout->addWidget(buttonRow(buttons));
        children.append(block);
    }
    return columnCard(QStringLiteral("Cobros por conciliar"), children);
}

// Lists the disabled providers too, so the owner sees that they exist. Such a card gets no tap
// handler and is disabled as a widget as well.
QWidget *TerminalSettingsScreen::providerCard()
{
    QList<QWidget *> children;
    for (const ProviderChoice &choice : _logic.providerChoices()) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        const QString key = QStringLiteral("terminal-provider-") + terminalProviderName(choice.provider);
        layout->addWidget(cardText(key + QStringLiteral("-title"), choice.title, 700));
        layout->addWidget(cardText(key + QStringLiteral("-subtitle"), choice.subtitle));
        std::function<void()> onTap;
        if (choice.enabled) {
            // Captures the provider by value, because the list of choices is a temporary that ends
            // with the loop while the handler lives as long as the card.
            onTap = [this, provider = choice.provider] { _logic.chooseProvider(provider); };
        }
        auto *card = new LChoiceCard(choice.provider == _logic.edited().provider, content, std::move(onTap));
        card->setObjectName(key);
        card->setEnabled(choice.enabled);
        // Its texts wrap to the width given rather than widening the screen.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        children.append(card);
    }
    return columnCard(QStringLiteral("Con qué terminal cobras"), children);
}

// The status line and the note are always there. The rest needs an account object: then it is
// either the form or the button that opens it, never both.
QWidget *TerminalSettingsScreen::accountCard()
{
    QList<QWidget *> children{
        cardText(QStringLiteral("terminal-account-status"), accountStatusText(_logic), 700),
        terminalNote(
            QStringLiteral("terminal-account-note"),
            QStringLiteral("El token de Mercado Pago se guarda cifrado en el servidor de Lumaro, nunca en "
                           "esta caja. Para cambiarlo se necesita el correo y la contraseña del dueño."),
            LTone::blue)};
    if (_logic.hasAccount()) {
        if (_logic.isAccountFormOpen()) {
            children.append(accountForm());
        } else {
            // Works while the logic is busy too, unlike the button that stores the account: it
            // only asks for the form to be opened.
            children.append(
                buttonRow({new LSecondaryButton({.key = QStringLiteral("terminal-account-open"),
                                                 .label = accountFormTitle(_logic),
                                                 .onPressed = [this] { _logic.openAccountForm(); }})}));
        }
    }
    return columnCard(QStringLiteral("Cuenta de Mercado Pago"), children);
}

// Takes the three kept fields of the owner's account into a new form, so it may be called only
// once per rebuild; a second form would pull them out of the first. While the form is closed the
// fields wait without a parent and their texts stay in the logic.
QWidget *TerminalSettingsScreen::accountForm()
{
    LSecondaryButtonSpec store{.key = QStringLiteral("terminal-account-save"),
                               .label = QStringLiteral("Guardar cuenta en el servidor")};
    if (!_logic.isBusy()) {
        store.onPressed = [this] { _logic.saveAccount(); };
    }
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("terminal-account-form"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(cardText(QStringLiteral("terminal-account-form-title"), accountFormTitle(_logic), 700));
    layout->addWidget(
        new LDecoratedInput(_ownerEmail, lInputDecoration({.label = QStringLiteral("Correo del dueño")})));
    layout->addWidget(new LDecoratedInput(
        _ownerPassword, lInputDecoration({.label = QStringLiteral("Contraseña del dueño")})));
    layout->addWidget(new LDecoratedInput(
        _accessToken, lInputDecoration({.label = QStringLiteral("Access token de Mercado Pago"),
                                        .helperText = QStringLiteral(
                                            "En el panel de desarrolladores de Mercado Pago: Tus "
                                            "integraciones → tu aplicación → Credenciales. Empieza "
                                            "con APP_USR-.")})));
    layout->addWidget(new LSwitchRow({.key = QStringLiteral("terminal-account-test"),
                                      .title = QStringLiteral("Son credenciales de prueba"),
                                      .value = _logic.isTestCredential(),
                                      .onChanged = [this](bool on) { _logic.setTestCredential(on); }}));
    layout->addWidget(buttonRow({new LSecondaryButton(store)}));
    showKept({_ownerEmail, _ownerPassword, _accessToken});
    return form;
}

// Offers two ways to the same id: typing it, or picking it from the devices found. The list comes
// from the logic and is empty until a search has filled it.
QWidget *TerminalSettingsScreen::deviceCard()
{
    QList<QWidget *> children{new LDecoratedInput(
        _terminalId,
        lInputDecoration({.label = QStringLiteral("Id de la terminal"),
                          .helperText = QStringLiteral(
                              "MODELO__SERIE. La virtual de pruebas es NEWLAND_N950__SBX0000001")}))};
    showKept({_terminalId});
    LSecondaryButtonSpec find{.key = QStringLiteral("terminal-find-devices"),
                              .label = QStringLiteral("Buscar mis terminales")};
    // Empty as long as no status is known, which counts here like an account not configured: the
    // search button is drawn but does nothing. The optional is tested before it is read.
    const std::optional<TerminalAccountStatus> &status = _logic.accountStatus();
    if (!_logic.isBusy() && status && status->configured) {
        find.onPressed = [this] { _logic.findDevices(); };
    }
    children.append(buttonRow({new LSecondaryButton(find)}));
    // Compared without the blanks around it, so an id pasted as " A__1 " still marks the device
    // A__1 as chosen. The comparison is otherwise exact, including upper and lower case.
    const QString chosen = _logic.terminalId().trimmed();
    for (const PointDevice &device : _logic.devices()) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        const QString key = QStringLiteral("terminal-device-") + device.id;
        layout->addWidget(cardText(key + QStringLiteral("-title"), device.id, 700));
        layout->addWidget(cardText(key + QStringLiteral("-subtitle"), deviceModeText(device)));
        // The handler keeps its own copy of the device, since the logic's list can be replaced
        // while the card is still alive.
        auto *card =
            new LChoiceCard(device.id == chosen, content, [this, device] { _logic.chooseDevice(device); });
        card->setObjectName(key);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        children.append(card);
    }
    return columnCard(QStringLiteral("Cuál terminal"), children);
}

// Also carries the printing switch, so that setting appears and disappears together with the
// commission.
QWidget *TerminalSettingsScreen::commissionCard()
{
    auto *print = new LSwitchRow({.key = QStringLiteral("terminal-print"),
                                  .title = QStringLiteral("Que la terminal imprima su comprobante"),
                                  .value = _logic.edited().printOnTerminal,
                                  .onChanged = [this](bool on) { _logic.setPrintOnTerminal(on); }});
    // The field expects the full percentage, tax included. In the helper's example 3.5 % with 16 %
    // IVA on top is 3.5 × 1.16 = 4.06, so 4.06 is what the owner types, not 3.5.
    auto *commission = new LDecoratedInput(
        _commission,
        lInputDecoration({.label = QStringLiteral("Comisión por cobro, % con IVA"),
                          .helperText = QStringLiteral(
                              "La que tienes contratada. Point al instante: 3.5 % + IVA = 4.06 %.")}));
    showKept({_commission});
    return columnCard(QStringLiteral("Comisión"), {commission, print});
}

// Has two forms. At rest it shows the start button and the result of the last test; during a test
// it shows the progress, the cancel button and, where the terminal can be simulated, the buttons
// that stand in for the customer's card.
QWidget *TerminalSettingsScreen::testCard()
{
    QList<QWidget *> children;
    const std::optional<TerminalAccountStatus> &status = _logic.accountStatus();
    // Depends on the edited provider, since a test charge uses the edits at once, even unsaved
    // ones.
    if (_logic.edited().provider == TerminalProvider::mercadoPagoPoint && status && !status->testMode()) {
        children.append(terminalNote(QStringLiteral("terminal-live-warning"),
                                     QStringLiteral("Con credenciales de producción esto COBRA de verdad. "
                                                    "Devuélvelo después desde tu panel de Mercado Pago."),
                                     LTone::red));
    }
    // Locked during a test so that the amount on the screen remains the one being charged. Set in
    // both directions on each build, because the field is kept across rebuilds and would otherwise
    // stay locked after the first test.
    _testAmount->setEnabled(!_logic.isTestRunning());
    children.append(new LDecoratedInput(_testAmount, lInputDecoration({.label = QStringLiteral("Monto"),
                                                                       .prefixText = QStringLiteral("$ ")})));
    showKept({_testAmount});
    if (!_logic.isTestRunning()) {
        LPrimaryButtonSpec start{.key = QStringLiteral("terminal-test-charge"),
                                 .label = QStringLiteral("Cobrar prueba en la terminal")};
        if (!_logic.isBusy()) {
            start.onPressed = [this] { _logic.startTestCharge(); };
        }
        children.append(buttonRow({new LPrimaryButton(start)}));
    } else {
        children.append(
            cardText(QStringLiteral("terminal-test-progress"), testProgressText(_logic.progress())));
        LSecondaryButtonSpec cancel{.key = QStringLiteral("terminal-test-cancel"),
                                    .label = QStringLiteral("Cancelar cobro")};
        // Once the cancellation is requested the button stays in view without a handler, so it
        // cannot be asked for twice while the charge is winding down.
        if (!_logic.isCancelRequested()) {
            cancel.onPressed = [this] { _logic.cancelTestCharge(); };
        }
        QList<QWidget *> buttons{new LSecondaryButton(cancel)};
        if (_logic.canSimulate()) {
            buttons.append(new LSecondaryButton(
                {.key = QStringLiteral("terminal-simulate-approved"),
                 .label = QStringLiteral("Simular aprobada"),
                 .onPressed = [this] { _logic.simulate(TerminalChargeStatus::approved); }}));
            buttons.append(new LSecondaryButton(
                {.key = QStringLiteral("terminal-simulate-declined"),
                 .label = QStringLiteral("Simular rechazada"),
                 .onPressed = [this] { _logic.simulate(TerminalChargeStatus::declined); }}));
        }
        children.append(buttonRow(buttons));
    }
    // The result of an earlier test is held back while a new one runs, so it cannot be taken for
    // the new one's. Only an approval is green; every other kind of end is red.
    if (const std::optional<TerminalOutcome> &outcome = _logic.outcome();
        outcome && !_logic.isTestRunning()) {
        children.append(
            terminalNote(QStringLiteral("terminal-test-result"), testOutcomeText(*outcome),
                         outcome->kind == TerminalOutcomeKind::approved ? LTone::green : LTone::red));
    }
    return columnCard(QStringLiteral("Cobro de prueba"), children);
}

// Closing by hand rests on the owner's word, so the question depends on the state: an approved
// charge took the money and must have been returned first, while for the others the owner confirms
// that no charge took place.
void TerminalSettingsScreen::askCloseManually(const ChargeJournalEntry &entry)
{
    const QString subtitle =
        entry.state == JournalState::approved
            ? QStringLiteral(
                "Este cobro SE APROBÓ. Ciérralo sólo si ya lo devolviste desde el panel de Mercado Pago.")
            : QStringLiteral("Ciérralo sólo si revisaste en el panel de Mercado Pago que no hubo cobro.");
    // Copied because the entry belongs to the handler of a button that a rebuild may delete while
    // the dialog is open.
    const QString chargeId = entry.chargeId;
    // Turns null when the screen is destroyed, so a late answer in the dialog does not reach a
    // dead screen.
    const QPointer<TerminalSettingsScreen> alive(this);
    showLDialog(this, [subtitle, chargeId, alive](LRoute &route) -> QWidget * {
        auto *reason = terminalField(QStringLiteral("terminal-close-reason"));
        auto *no = new LSecondaryButton({.key = QStringLiteral("terminal-close-no"),
                                         .label = QStringLiteral("No"),
                                         .onPressed = [&route] { route.close(); }});
        auto *yes = new LPrimaryButton({.key = QStringLiteral("terminal-close-yes"),
                                        .label = QStringLiteral("Cerrar"),
                                        .onPressed = [&route, reason, chargeId, alive] {
                                            // Read before the route closes, since the field is
                                            // part of the dialog and may go with it. The text is
                                            // passed on as typed, even when empty; it is not
                                            // checked here.
                                            const QString typed = reason->text();
                                            route.close();
                                            if (alive) {
                                                alive->_logic.closeManually(chargeId, typed);
                                            }
                                        }});
        return new LDialog(
            {.key = QStringLiteral("terminal-close-dialog"),
             .title = QStringLiteral("Cerrar a mano"),
             .subtitle = subtitle,
             .icon = QStringLiteral("warning"),
             .tone = LTone::amber,
             .body = {new LDecoratedInput(reason, lInputDecoration({.label = QStringLiteral("Motivo")}))},
             .actions = {no, yes},
             .maxWidth = 560});
    });
}

// Asks first because new charges start in an empty journal afterwards, and the old one's charges
// are no longer listed here to be settled.
void TerminalSettingsScreen::askMoveAside()
{
    const QPointer<TerminalSettingsScreen> alive(this);
    showLConfirm(
        this,
        {.title = QStringLiteral("Apartar la bitácora dañada"),
         .message = QStringLiteral("¿Ya revisaste en el panel de tu proveedor los cobros de esta bitácora? "
                                   "Se guarda con otro nombre y los cobros nuevos empiezan en una vacía."),
         .confirmLabel = QStringLiteral("Sí, ya los revisé"),
         .confirmKey = QStringLiteral("terminal-journal-aside-yes"),
         .key = QStringLiteral("terminal-journal-aside-dialog")},
        [alive](bool yes) {
            // A no changes nothing, and neither does a yes that arrives after the screen has been
            // destroyed.
            if (yes && alive) {
                alive->_logic.moveJournalAside();
            }
        });
}
