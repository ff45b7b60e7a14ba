#pragma once

#include "domain/base/user_error.h"
#include "ui/payment/payment_types.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <vector>

// Holds an answer back until the test lets it through.
class Gate final : public QObject
{
    Q_OBJECT

public:
    bool held = false;
    void release()
    {
        held = false;
        emit released();
    }

signals:
    void released();
};

// The card terminal as a test drives it: records what it was asked to charge and answers with the
// prepared result, a failure of the call, or later when held.
class FakeCardTerminal final
{
public:
    std::vector<qint64> charged;
    std::optional<QString> failure;
    std::optional<QString> declined;
    QString reference = QStringLiteral("Aut. 777");
    Gate gate;

    ChargeCard seam()
    {
        return [this](QObject *, qint64 amount) { return charge(this, amount); };
    }

private:
    static QCoro::Task<CardChargeResult> charge(FakeCardTerminal *terminal, qint64 amount)
    {
        terminal->charged.push_back(amount);
        if (terminal->gate.held) {
            co_await qCoro(&terminal->gate, &Gate::released);
        }
        if (terminal->failure) {
            throw UserError(*terminal->failure);
        }
        if (terminal->declined) {
            co_return CardChargeResult{std::nullopt, terminal->declined};
        }
        Payment payment;
        payment.method = QStringLiteral("card");
        payment.amount = amount;
        payment.reference = terminal->reference;
        co_return CardChargeResult{payment, std::nullopt};
    }
};

// Answers a customer's credit account at once (or none), counting the calls.
class FakeCreditAccounts final
{
public:
    std::optional<CreditInfo> answer;
    int lookups = 0;

    CreditLookup seam()
    {
        return [this](const QString &) {
            ++lookups;
            return lookup(answer);
        };
    }

private:
    static QCoro::Task<std::optional<CreditInfo>> lookup(std::optional<CreditInfo> info) { co_return info; }
};

// The print question answered by the test, at once or when the gate opens.
class FakePrintQuestion final
{
public:
    std::optional<bool> answer;
    int asked = 0;
    Gate gate;

    std::function<QCoro::Task<std::optional<bool>>()> seam()
    {
        return [this] {
            ++asked;
            return ask(this);
        };
    }

private:
    static QCoro::Task<std::optional<bool>> ask(FakePrintQuestion *question)
    {
        if (question->gate.held) {
            co_await qCoro(&question->gate, &Gate::released);
        }
        co_return question->answer;
    }
};
