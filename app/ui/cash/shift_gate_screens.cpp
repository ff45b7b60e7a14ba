/*
 * Builds two screens that stand between the cashier and a working shift: one asks for the day's
 * exchange rates, the other reports a shift still open without its cut. Both lay out their widgets
 * once, in the constructor, and store nothing themselves: results and choices leave through
 * callbacks given by the caller. On the rates screen, the button and the fields' submit signal
 * meet in save(), which hands over the rates only when the reading carries no error. The second
 * screen takes its main text from pendingCutExplanation().
 */
#include "ui/cash/shift_gate_screens.h"

#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/cash/open_shift_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/frames/l_setup.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ExchangeRatesScreen::ExchangeRatesScreen(std::vector<Currency> currencies,
                                         std::function<void(const std::map<QString, qint64> &)> onSave,
                                         QWidget *parent)
    : QWidget(parent)
    , _currencies(std::move(currencies))
    , _onSave(std::move(onSave))
    , _error(cashLine(QString(), cashText(600, LPalette::danger, 13), QStringLiteral("tc-error")))
{
    // The object name and the key strings below act as identifiers, apart from the Spanish text
    // shown to the user.
    setObjectName(QStringLiteral("exchange-rates-screen"));
    auto *card = new CashBox(LPalette::surface, LPalette::line, 14);
    card->setMaximumWidth(460);
    card->column()->setContentsMargins(22, 20, 22, 20);
    card->column()->setSpacing(12);
    card->column()->addWidget(new LSetupTitle(LSetupTitleSpec{
        .title = QStringLiteral("Tipo de cambio de hoy"),
        .subtitle =
            QStringLiteral("Se guarda con el turno y sólo sirve para cobrar: lo que entra en cada moneda se "
                           "cuenta aparte.")}));
    // Just the first currency's field asks for focus, so typing can start there.
    bool first = true;
    for (const Currency &currency : _currencies) {
        // One controller per currency, pushed in the order of _currencies: save() depends on the
        // two lists matching by position. The screen is the controllers' QObject parent, so they
        // live as long as it does.
        _fields.push_back(new LTextController(QString(), this));
        // For code "USD" and plural "dólares" the key is "tc-USD" and the label "$ por 1 USD
        // (dólares)". Submitting from any field saves them all, which is why the callback ignores
        // the text it receives.
        card->column()->addWidget(new LMoneyField(
            LMoneyFieldSpec{.fieldKey = QStringLiteral("tc-") + currency.code,
                            .controller = _fields.back(),
                            .label = QStringLiteral("$ por 1 ") + currency.code + QStringLiteral(" (")
                                     + currency.plural + QStringLiteral(")"),
                            .prefix = QStringLiteral("$"),
                            .autofocus = first,
                            .onSubmitted = [this](const QString &) { save(); },
                            .figureSize = 24}));
        first = false;
    }
    // An explicit hide survives the parent being shown, so the line stays out of sight until
    // save() has an error to report.
    _error->hide();
    card->column()->addWidget(_error);
    card->column()->addWidget(
        new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("tc-guardar"),
                                              .label = QStringLiteral("Guardar tipo de cambio"),
                                              .onPressed = [this] { save(); },
                                              .keyHint = QStringLiteral("Enter"),
                                              .tone = LButtonTone::charge,
                                              .fullWidth = true}));
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->addWidget(card);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LSetupFrame(LSetupFrameSpec{.content = holder}));
}

// Reads every field afresh and passes on either the whole set of rates or none of it.
void ExchangeRatesScreen::save()
{
    std::vector<QString> texts;
    for (const LTextController *field : _fields) {
        texts.push_back(field->text());
    }
    // Texts and currencies go in as parallel lists, the first text belonging to the first
    // currency.
    const RatesReading reading = readExchangeRates(_currencies, texts);
    // An error ends the save here: the message appears, the typed texts stay in their fields and
    // _onSave is not called.
    if (reading.error) {
        _error->setText(*reading.error);
        _error->show();
        return;
    }
    if (_onSave) {
        // The map is keyed by QString and sorted by it, so the receiver must not count on the
        // on-screen order. This is the last step: no member is read once the callback returns.
        _onSave(std::map<QString, qint64>(reading.rates.begin(), reading.rates.end()));
    }
}

QString pendingCutExplanation(const PendingCutScreenInput &input)
{
    QString date = formatShiftDate(input.openedAt);
    // The sentence adds its own full stop after the date, so a date ending in "m." would otherwise
    // read "m..".
    if (date.endsWith(QLatin1Char('.'))) {
        date.chop(1);
    }
    // Inside a sentence Spanish writes the weekday in lowercase.
    date[0] = date[0].toLower();
    QString text = QStringLiteral("El turno de ") + input.shiftCashierName
                   + QStringLiteral(" está abierto desde el ") + date + QStringLiteral(". ");
    // A recovered shift gets one more sentence, placed between the opening date and the
    // instruction to count.
    if (input.recovered) {
        text +=
            QStringLiteral("Se trajo al recuperar esta caja: su cajón era el de la instalación anterior. ");
    }
    return text
           + QStringLiteral(
               "Cuenta el cajón y haz su corte para empezar limpio: el siguiente turno abre con lo "
               "que cuentes.");
}

PendingCutScreen::PendingCutScreen(const PendingCutScreenInput &input, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pending-cut-screen"));
    auto *content = new CashBox(LPalette::surface, LPalette::line, 14);
    content->column()->setContentsMargins(22, 20, 22, 20);
    content->column()->setSpacing(14);
    content->column()->addWidget(
        new LTextLabel(QStringLiteral("Hay un turno sin corte"), cashText(800, LPalette::ink, 24)));
    content->column()->addWidget(cashLine(pendingCutExplanation(input),
                                          cashText(500, LPalette::secondaryText, 14),
                                          QStringLiteral("pending-explanation")));
    content->column()->addWidget(
        new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("pending-cut"),
                                              .label = QStringLiteral("Contar y hacer el corte"),
                                              .onPressed = input.onCut,
                                              .tone = LButtonTone::charge,
                                              .fullWidth = true}));
    // The administrator's way on is optional: with an empty onContinue the button is never
    // created, leaving the cut and signing out.
    if (input.onContinue) {
        content->column()->addWidget(new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("pending-continue"),
                                 .label = QStringLiteral("Continuar este turno (administrador)"),
                                 .onPressed = input.onContinue,
                                 .fullWidth = true}));
    }
    auto *link = new QHBoxLayout;
    // The stretch takes the spare width and pushes the link to the end of the row.
    link->addStretch(1);
    link->addWidget(new LLinkButton(LLinkButtonSpec{.key = QStringLiteral("pending-sign-out"),
                                                    .label = QStringLiteral("No soy ") + input.cashierName
                                                             + QStringLiteral(" · cerrar sesión"),
                                                    .onPressed = input.onSignOut}));
    content->column()->addLayout(link);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LBootFrame(
        LBootFrameSpec{.content = content, .phoneTitle = input.businessName, .contentWidth = 560}));
}
