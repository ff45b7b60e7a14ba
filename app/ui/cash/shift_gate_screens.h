#pragma once

#include "domain/cash/currency.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class LTextController;
class LTextLabel;

// Captures the day's rate of each additional currency still without one for the open shift. It
// cannot be left without a valid rate for every currency listed.
class ExchangeRatesScreen final : public QWidget
{
    Q_OBJECT

public:
    ExchangeRatesScreen(std::vector<Currency> currencies,
                        std::function<void(const std::map<QString, qint64> &)> onSave,
                        QWidget *parent = nullptr);

    void save();

private:
    std::vector<Currency> _currencies;
    std::function<void(const std::map<QString, qint64> &)> _onSave;
    std::vector<LTextController *> _fields;
    LTextLabel *_error;
};

struct PendingCutScreenInput
{
    QString businessName;
    QString cashierName;
    QString shiftCashierName;
    QDateTime openedAt; // local
    bool recovered = false;
    std::function<void()> onCut;
    std::function<void()> onContinue; // only for owners and administrators
    std::function<void()> onSignOut;
};

// "Hay un turno sin corte": a shift left open too long, or brought back by a recovery.
QString pendingCutExplanation(const PendingCutScreenInput &input);

class PendingCutScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit PendingCutScreen(const PendingCutScreenInput &input, QWidget *parent = nullptr);
};
