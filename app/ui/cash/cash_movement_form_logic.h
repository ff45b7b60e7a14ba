#pragma once

#include "data/cash/cash_movement_book.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// Where the movement form starts.
struct CashMovementFormInput
{
    bool showResulting = true;
    std::optional<qint64> amount;
    std::optional<CashMovementReason> reason;
    std::optional<QString> currency;
    std::map<QString, qint64> balances;
    QStringList currencies; // the primary first
    QString cashierName;
    CashMovementType type = CashMovementType::withdrawal;
};

// The decisions of the movement form: the amount as typed, the reason offered for the type, the
// three checks and the texts that follow them.
class CashMovementFormLogic final
{
public:
    explicit CashMovementFormLogic(const CashMovementFormInput &input);

    QString amountText;
    QString supplierText;

    CashMovementType type() const { return _type; }
    const QString &currency() const { return _currency; }
    std::optional<CashMovementReason> reason() const { return _reason; }
    const std::optional<QString> &error() const { return _error; }
    bool isBusy() const { return _busy; }
    const CashMovementFormInput &input() const { return _input; }

    // Cents of a typed amount of at least one cent; none otherwise.
    std::optional<qint64> capturedAmount() const;
    qint64 balance() const;
    qint64 resulting() const;

    void selectType(CashMovementType type);
    void selectCurrency(const QString &code);
    void selectReason(CashMovementReason reason);
    void clearError() { _error.reset(); }

    QString title() const;
    QString subtitle() const;
    QString amountLabel() const;
    QString confirmLabel() const;
    // The "Quedarían …" line, none when it is not shown.
    std::optional<QString> resultingText() const;

    // The request when the form is complete; otherwise none, with the message set. Marks the form
    // busy until `finish`.
    std::optional<CashMovementRequest> confirm();
    // After the recording answered: a recorded movement empties the form.
    void finish(bool recorded);

private:
    CashMovementFormInput _input;
    CashMovementType _type;
    QString _currency;
    std::optional<CashMovementReason> _reason;
    std::optional<QString> _error;
    bool _busy = false;
};
