/*
 * Takes a four-digit PIN, with a four-digit person number before it when asked, and passes
 * complete entries to the caller's onSubmit. Edits go through fourDigitFilter(), then
 * numberChanged() or pinChanged() tells the caller and reacts to the fourth digit. submit() checks
 * the lengths again, since Enter can arrive early. The filter and showDialogMessage() also serve
 * dialogs that lay out their own fields.
 */
#include "ui/access/person_pin_fields.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_scope.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int pinCodeLength = 4;

bool isSpanish(const QWidget *place)
{
    // Any locale name other than exactly "es" gets the English texts.
    return l10n(place)->localeName() == QLatin1String("es");
}

} // namespace

LInputFilter fourDigitFilter()
{
    return [](const QString &before, const QString &after) {
        // An edit is refused whole rather than cut: pasting 12345 into an empty field leaves it
        // empty. Shorter text passes, since it may be on its way to four digits, so a complete
        // length has to be checked elsewhere.
        if (after.size() > pinCodeLength) {
            return before;
        }
        for (const QChar character : after) {
            if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
                return before;
            }
        }
        return after;
    };
}

void showDialogMessage(QWidget *line, const std::optional<QString> &message)
{
    auto *label = static_cast<LTextLabel *>(line);
    // An empty message that is present still shows the line; only none hides it.
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
    label->updateGeometry();
    for (QWidget *outer = line->parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
        if (qobject_cast<LDialog *>(outer) != nullptr) {
            // Posted, not sent, so the dialog lays itself out after the current event handling; Qt
            // takes ownership of the event.
            QCoreApplication::postEvent(outer, new QEvent(QEvent::LayoutRequest));
            return;
        }
    }
}

PersonPinFields::PersonPinFields(PersonPinFieldsSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _number(new LTextController({}, this))
    , _pin(new LTextController({}, this))
{
    const bool spanish = isSpanish(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Without a number _numberField stays null, so code that focuses it has to test askNumber
    // first.
    if (_spec.askNumber) {
        _numberField = new LMoneyField(
            {.fieldKey = QStringLiteral("authorization-number"),
             .controller = _number,
             .label = _spec.numberLabel.value_or(spanish ? QStringLiteral("Número de quien autoriza")
                                                         : QStringLiteral("Number of whoever authorizes")),
             .helpText = spanish ? QStringLiteral("Cuatro dígitos, con todo y los ceros")
                                 : QStringLiteral("Four digits, leading zeros included"),
             .hint = QStringLiteral("0000"),
             .autofocus = true,
             .onChanged = [this](const QString &) { numberChanged(); },
             .onSubmitted = [this](const QString &) { focusField(_pinField); },
             .keyboardType = LKeyboardType::number,
             .inputFilters = {fourDigitFilter()}},
            this);
        layout->addWidget(_numberField);
    }
    _pinField = new LMoneyField(
        {.fieldKey = QStringLiteral("authorization-pin"),
         .controller = _pin,
         .label = _spec.pinLabel.value_or(spanish ? QStringLiteral("PIN de quien autoriza")
                                                  : QStringLiteral("PIN of whoever authorizes")),
         .autofocus = !_spec.askNumber,
         .onChanged = [this](const QString &) { pinChanged(); },
         .onSubmitted = [this](const QString &) { submit(); },
         .keyboardType = LKeyboardType::number,
         .inputFilters = {fourDigitFilter()},
         .obscured = true},
        this);
    layout->addWidget(_pinField);
    _error = new LTextLabel(QString(),
                            {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)}, this);
    _error->setObjectName(QStringLiteral("authorization-error"));
    _error->setMaxLines(0);
    layout->addWidget(_error);
    // Needs _error, so it comes last; with no text it hides the line.
    setErrorText(_spec.errorText);
}

QString PersonPinFields::number() const
{
    return _number->text();
}

QString PersonPinFields::pin() const
{
    return _pin->text();
}

void PersonPinFields::setErrorText(const std::optional<QString> &errorText)
{
    _spec.errorText = errorText;
    showDialogMessage(_error, errorText);
}

void PersonPinFields::numberChanged()
{
    if (_spec.onChanged) {
        _spec.onChanged();
    }
    if (_number->text().size() == pinCodeLength) {
        focusField(_pinField);
    }
}

void PersonPinFields::pinChanged()
{
    // Comes before submit(), so a caller that clears its message on a change doesn't wipe one that
    // onSubmit has just set.
    if (_spec.onChanged) {
        _spec.onChanged();
    }
    if (_pin->text().size() == pinCodeLength) {
        submit();
    }
}

void PersonPinFields::focusField(LMoneyField *field)
{
    field->input()->setFocus(Qt::OtherFocusReason);
}

void PersonPinFields::submit()
{
    // With the PIN complete and the number still at 12, focus goes back to the number. Its fourth
    // digit moves on to the PIN, where Enter submits, as the PIN itself hasn't changed.
    if (_spec.askNumber && _number->text().size() != pinCodeLength) {
        focusField(_numberField);
        return;
    }
    if (_pin->text().size() != pinCodeLength) {
        focusField(_pinField);
        return;
    }
    if (_spec.onSubmit) {
        _spec.onSubmit(_spec.askNumber ? std::optional<qint64>(_number->text().toLongLong()) : std::nullopt,
                       _pin->text());
    }
}

void PersonPinFields::clearPin()
{
    // An empty PIN is short of four digits, so a change reported from here doesn't submit.
    _pin->setText(QString());
    focusField(_pinField);
}
