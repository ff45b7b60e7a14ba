#pragma once

#include "checkout/payment_references.h"
#include "ui/payment/payment_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

// The decisions of the payment panel: the tenders taken, what remains, the change, what each key
// does and whether the sale can finish. It records nothing; all of it is dropped when the panel
// closes. It hands at most one result per sale, however many finishing keys arrive.
class PaymentPanelLogic final : public QObject
{
    Q_OBJECT

public:
    // The print question: yes, no, or none when it was dismissed.
    using PrintQuestion = std::function<QCoro::Task<std::optional<bool>>()>;

    explicit PaymentPanelLogic(PaymentPanelInputs inputs, QObject *parent = nullptr);

    // Loads the customer's credit; the panel calls it once it is shown.
    void open();
    // The panel is gone: late answers are dropped and no result is handed any more.
    void close();
    bool isOpen() const { return _open; }
    // The sale screen redrew the open panel: the tenders and state stay.
    void setInputs(PaymentPanelInputs inputs);
    void setPrintQuestion(PrintQuestion question) { _printQuestion = std::move(question); }
    // What the terminal is told the charge comes from.
    void setContext(QObject *context) { _context = context; }

    const PaymentPanelInputs &inputs() const { return _inputs; }
    const std::vector<Payment> &tenders() const { return _tenders; }
    const QString &method() const { return _method; }
    const std::optional<ForeignTender> &foreign() const { return _foreign; }
    const QString &amountText() const { return _amountText; }
    const QString &partialText() const { return _partialText; }
    QString referenceText(const QString &key) const { return _references.value(key); }
    bool manualCard() const { return _manualCard; }
    bool isBusy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<CreditInfo> &credit() const { return _credit; }
    bool hasCompleted() const { return _completed; }

    std::vector<QString> availableMethods() const;
    bool isAvailable(const QString &methodKey) const;
    qint64 covered() const;
    qint64 remaining() const;
    bool coversTotal() const { return covered() >= _inputs.total; }
    qint64 change() const;
    qint64 typedCents() const;
    qint64 typedPrimary() const;
    qint64 partialCents() const;
    // What remains in the selected foreign currency, rounded up; the remaining in pesos otherwise.
    qint64 remainingInTender() const;
    bool isCash() const;
    bool isPartial() const;
    bool usesTerminal() const;
    bool creditWithoutCustomer() const;
    bool cashBlocked() const;
    QStringList missing() const;
    bool canFinish() const;

    void setAmountText(const QString &text);
    void setPartialText(const QString &text);
    void setReferenceText(const QString &key, const QString &text);
    void setManualCard();
    void selectMethod(const QString &methodKey);
    void selectForeign(const QString &code);
    void selectPrimaryCurrency();
    void addCash(const QString &text);
    void addCaptured();
    QCoro::Task<bool> chargeCard(qint64 amount);
    void combine();
    void removePayment(int index);
    void exactPayment();
    void enterPressed();
    // A suggested amount or keypad key: writes the amount text, never takes the tender.
    void suggestAmount(qint64 cents);
    void pressKeypad(const QString &key);
    void finish(std::optional<bool> print = std::nullopt);
    void finishWithoutPrinting() { finish(false); }
    // Refused while a card the terminal charged is among the tenders: that money is already taken.
    void back();
    // "Elegir cliente": the customer choice, told of the tenders taken so far.
    void pickCustomer();
    // A key press from anywhere on the screen; true when the panel used it.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void changed();
    void focusAmountRequested();

private:
    QCoro::Task<> finishAsync(std::optional<bool> print);
    QCoro::Task<> loadCredit(bool keepNone);
    void reloadCredit();
    void clearCapture();
    void setError(const QString &text);

    PaymentPanelInputs _inputs;
    PrintQuestion _printQuestion;
    QPointer<QObject> _context;
    std::vector<Payment> _tenders;
    // The tenders the card terminal charged, still among `_tenders`.
    std::vector<Payment> _charged;
    QString _method;
    std::optional<ForeignTender> _foreign;
    QString _amountText;
    QString _partialText;
    ReferenceTexts _references;
    bool _manualCard = false;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<CreditInfo> _credit;
    bool _open = true;
    // A finish under way (terminal charge, print question) and a result already handed: both keep
    // a second finishing key from handing the same sale twice.
    bool _finishing = false;
    bool _completed = false;
    bool _asking = false;
};

// The amount a typed text stands for, in cents: 0 for a blank, unreadable, non-finite or non-positive
// text. Thousands commas are read as such; any other comma makes the text unreadable.
qint64 typedAmountCents(const QString &text);
// Cents of the primary currency for foreign cents at a rate, half a cent rounding up.
qint64 foreignToPrimary(qint64 foreignCents, qint64 rate);
