#pragma once

#include "ui/design/fields/l_input_binding.h"

#include <QWidget>

#include <functional>
#include <optional>

class LMoneyField;
class LTextController;
class LTextLabel;
class QWidget;

// Keeps only what a four-digit code may hold: digits, at most four of them.
LInputFilter fourDigitFilter();

// Shows or hides a dialog's message line and lets the dialog around it grow or shrink to fit: the
// dialog's scrolling body does not pass size changes on by itself.
void showDialogMessage(QWidget *line, const std::optional<QString> &message);

struct PersonPinFieldsSpec
{
    bool askNumber = false;
    // A complete entry: the person number (0042 gives 42) when asked, and the PIN as typed.
    std::function<void(std::optional<qint64>, QString)> onSubmit{};
    std::optional<QString> errorText{};
    std::function<void()> onChanged{};
    std::optional<QString> numberLabel{};
    std::optional<QString> pinLabel{};
};

// The person-number and PIN entry that the authorisation prompt and other confirmations share.
// The fourth PIN digit submits; the fourth number digit moves on to the PIN.
class PersonPinFields final : public QWidget
{
    Q_OBJECT

public:
    explicit PersonPinFields(PersonPinFieldsSpec spec, QWidget *parent = nullptr);

    // Hands a complete entry to onSubmit, or focuses the field that is not complete.
    void submit();
    // Empties the PIN and focuses it; the number stays.
    void clearPin();
    void setErrorText(const std::optional<QString> &errorText);

    QString number() const;
    QString pin() const;

private:
    void numberChanged();
    void pinChanged();
    void focusField(LMoneyField *field);

    PersonPinFieldsSpec _spec;
    LTextController *_number;
    LTextController *_pin;
    LMoneyField *_numberField = nullptr;
    LMoneyField *_pinField;
    LTextLabel *_error;
};
