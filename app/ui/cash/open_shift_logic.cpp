/*
 * Turns the texts typed when a shift opens into a ShiftOpening, or into error messages kept for
 * the form to show. Typed floats, a known balance and a drawer count all end in submit(), the
 * latter two by first writing their amounts into the same text fields, so one set of checks covers
 * them all. Drawers are numbered with the primary currency as 0 and the additional ones from 1,
 * whereas texts and errors of additional currencies are indexed from 0. A separate function reads
 * a list of exchange rates on its own.
 */
#include "ui/cash/open_shift_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "ui/cash/cash_texts.h"

std::optional<qint64> readTypedCents(const QString &text)
{
    const TypedNumber typed = readTypedNumber(text);
    if (!typed.ok()) {
        return std::nullopt;
    }
    // Rounding is needed because 19.99 * 100 can land just below 1999 in floating point. Rates use
    // the same scale, so 17.25 becomes 1725.
    return roundToInt64(*typed.value * 100.0);
}

// The text lists take their size from additional, which is later moved from. Members initialise in
// declaration order, so both lists must be declared before _additional.
OpenShiftLogic::OpenShiftLogic(Currency primary, std::vector<Currency> additional,
                               std::optional<std::map<QString, qint64>> knownBalance)
    : floatTexts(additional.size())
    , rateTexts(additional.size())
    , _primary(std::move(primary))
    , _additional(std::move(additional))
    , _known(std::move(knownBalance))
{
    // Keeps the counts in drawer order, primary first, each created with its known amount.
    for (const Currency &currency : drawerCurrencies()) {
        _counts.emplace_back(currency, knownAmount(currency.code));
    }
}

qint64 OpenShiftLogic::knownAmount(const QString &code) const
{
    if (!_known) {
        return 0;
    }
    const auto found = _known->find(code);
    return found == _known->end() ? 0 : found->second;
}

std::vector<Currency> OpenShiftLogic::drawerCurrencies() const
{
    std::vector<Currency> currencies{_primary};
    currencies.insert(currencies.end(), _additional.begin(), _additional.end());
    return currencies;
}

QString OpenShiftLogic::primaryLabel() const
{
    return _primary.code == QStringLiteral("MXN") ? _primary.plural + QStringLiteral(" mexicanos")
                                                  : _primary.plural;
}

std::optional<QString> OpenShiftLogic::floatError(int index) const
{
    const auto found = _errors.find(index);
    // Each currency has at most one message, and _rateErrors tells whether it belongs to the rate
    // or to the float.
    if (found == _errors.end() || _rateErrors.count(index) > 0) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<QString> OpenShiftLogic::rateError(int index) const
{
    if (_rateErrors.count(index) == 0) {
        return std::nullopt;
    }
    // at() cannot miss here, because submit() records a message for each index it adds to
    // _rateErrors.
    return _errors.at(index);
}

void OpenShiftLogic::chooseQuickAmount(qint64 units)
{
    primaryText = QString::number(units);
    _primaryError.reset();
}

bool OpenShiftLogic::isQuickAmountSelected(qint64 units) const
{
    // Units are whole and typed amounts are in hundredths, so "500" matches 500 as 50000.
    // Unreadable text yields no value and equals no amount.
    return readTypedCents(primaryText) == units * 100;
}

std::optional<ShiftOpening> OpenShiftLogic::submit()
{
    const std::optional<qint64> primaryFloat = readTypedCents(primaryText);
    // Zero is an accepted float; unreadable or negative text stops here, before the additional
    // currencies are checked, and leaves their earlier errors in place.
    if (!primaryFloat || *primaryFloat < 0) {
        _primaryError = QStringLiteral("Captura el efectivo con el que abres el turno");
        return std::nullopt;
    }
    ShiftOpening opening{*primaryFloat, {}};
    std::map<int, QString> errors;
    std::set<int> rateErrors;
    for (int index = 0; index < static_cast<int>(_additional.size()); ++index) {
        const auto at = static_cast<std::size_t>(index);
        // A left-out or blank float counts as 0 without being read, yet the currency still needs a
        // rate above zero.
        std::optional<qint64> amount = 0;
        if (leftOut.count(index) == 0 && !floatTexts[at].trimmed().isEmpty()) {
            amount = readTypedCents(floatTexts[at]);
        }
        const std::optional<qint64> rate = readTypedCents(rateTexts[at]);
        // The float is checked first, so when both fields are wrong only its message appears.
        if (!amount || *amount < 0) {
            errors[index] = QStringLiteral("Fondo inválido");
        } else if (!rate || *rate <= 0) {
            errors[index] = QStringLiteral("Captura el tipo de cambio de hoy");
            rateErrors.insert(index);
        } else {
            opening.foreign.push_back(OpeningForeignCash{_additional[at], *amount, *rate});
        }
    }
    _primaryError.reset();
    // Both collections are replaced together after the loop, which clears errors corrected since
    // the last attempt and keeps the two in step.
    _errors = std::move(errors);
    _rateErrors = std::move(rateErrors);
    if (!_errors.empty()) {
        return std::nullopt;
    }
    return opening;
}

void OpenShiftLogic::writeFloats(const std::function<qint64(int)> &amountOfDrawer)
{
    primaryText = plainAmountText(amountOfDrawer(0));
    for (std::size_t index = 0; index < _additional.size(); ++index) {
        // Shifts by one because drawer 0 is the primary currency: floatTexts[0] takes the amount
        // of drawer 1.
        floatTexts[index] = plainAmountText(amountOfDrawer(static_cast<int>(index) + 1));
    }
}

std::optional<ShiftOpening> OpenShiftLogic::confirmKnown()
{
    const std::vector<Currency> currencies = drawerCurrencies();
    writeFloats(
        [&](int drawer) { return knownAmount(currencies.at(static_cast<std::size_t>(drawer)).code); });
    return submit();
}

std::optional<ShiftOpening> OpenShiftLogic::openWithCount()
{
    writeFloats([this](int drawer) { return countOf(drawer).counted(); });
    return submit();
}

RatesReading readExchangeRates(const std::vector<Currency> &currencies, const std::vector<QString> &texts)
{
    RatesReading reading;
    for (std::size_t index = 0; index < currencies.size(); ++index) {
        // A list of texts shorter than the currencies is read as having empty text for the rest.
        const std::optional<qint64> rate = readTypedCents(index < texts.size() ? texts[index] : QString());
        if (!rate || *rate <= 0) {
            // Stops at the first bad rate and drops those already read, so a reading with an error
            // never carries a partial list.
            reading.rates.clear();
            reading.error = QStringLiteral("Captura el tipo de cambio de ") + currencies[index].plural;
            return reading;
        }
        reading.rates.emplace_back(currencies[index].code, *rate);
    }
    return reading;
}
