#pragma once

#include "data/cashiers/cashier_types.h"
#include "data/sync/pull_synchronizer.h"
#include "domain/business/cashier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Clock;

// What the shell gives the sign-in screen: the cashier store's operations as callbacks.
struct CashierLoginInputs
{
    std::function<std::vector<Cashier>()> candidates{};
    // Given only while some candidate has a person number.
    std::function<QCoro::Task<SignInResult>(qint64, QString)> signInByNumber{};
    std::function<QCoro::Task<PinLookup>(QString)> findByPin{};
    std::function<QCoro::Task<>(QString, QString)> changePin{};
    std::function<QCoro::Task<Cashier>(QString, QString, QString)> onCreateFirst{};
    std::function<void(const Cashier &)> onSignedIn{};
    std::function<QCoro::Task<>()> onSync{};
    std::function<void()> onPeopleChanged{};
    // The progress of the pulls, which the waiting card shows; none without a server.
    PullProgressWatch watchPull{};
    QString businessName{};
    QString placeLine{};
    std::optional<QString> shiftLine{};
    std::optional<QString> versionText{};
};

enum class LoginStage { number, pin, people };

// The decisions of the sign-in screen: what a key does, which stage shows, what the message says.
// It never decides who is signed in: an accepted person goes to the shell's onSignedIn.
class CashierLoginLogic final : public QObject
{
    Q_OBJECT

public:
    // `askNewPin` shows the new-PIN dialog for a person and answers whether a PIN was stored.
    CashierLoginLogic(CashierLoginInputs inputs, const Clock &clock,
                      std::function<QCoro::Task<bool>(Cashier)> askNewPin, QObject *parent = nullptr);

    // A key by name: "0" to "9", "Backspace", "Enter" or "Escape".
    void press(const QString &key);
    void pick(const Cashier &person);
    void showPeople();
    void backToNumber();
    void sync();
    void clearFlash();

    const CashierLoginInputs &inputs() const { return _inputs; }
    bool byNumber() const { return static_cast<bool>(_inputs.signInByNumber); }
    LoginStage stage() const { return _stage; }
    const QString &number() const { return _number; }
    const QString &pin() const { return _pin; }
    const std::optional<QString> &message() const { return _message; }
    bool isBusy() const { return _busy; }
    bool isEntering() const { return _entering; }
    bool isSyncing() const { return _syncing; }
    // What a press of the waiting card's sync said when there is nothing to sync with; none before.
    const std::optional<QString> &syncAnswer() const { return _syncAnswer; }
    // What the waiting card says of the pull under way; none while no pull runs.
    std::optional<QString> pullLine() const;
    const std::optional<PullProgress> &pullProgress() const { return _pullProgress; }
    const std::optional<QString> &flashed() const { return _flashed; }
    const std::optional<Cashier> &picked() const { return _picked; }
    // The candidate whose person number was typed, if any.
    std::optional<Cashier> numberedPerson() const;
    // The person who is entering, once accepted.
    const std::optional<Cashier> &entered() const { return _enteredAs; }

signals:
    void changed();
    // Only the pull's line changed: the card keeps its place and its focus.
    void pullProgressChanged();

private:
    void submitNumber();
    void submitPin();
    QCoro::Task<> checkByNumber(qint64 number, QString pin);
    QCoro::Task<> checkByPin(QString pin);
    QCoro::Task<> runSync();
    // A person whose PIN is temporary chooses their own first.
    QCoro::Task<> enterOrRenew(Cashier cashier);
    void showPullProgress(std::optional<PullProgress> progress);
    void fail(const QString &message, bool backToNumberStage = false);
    void enter(const Cashier &cashier);
    int minutesUntil(Timestamp end) const;

    CashierLoginInputs _inputs;
    const Clock &_clock;
    std::function<QCoro::Task<bool>(Cashier)> _askNewPin;
    LoginStage _stage;
    QString _number;
    QString _pin;
    std::optional<QString> _message;
    bool _busy = false;
    bool _entering = false;
    bool _syncing = false;
    std::optional<QString> _syncAnswer;
    std::optional<PullProgress> _pullProgress;
    std::optional<QString> _flashed;
    std::optional<Cashier> _picked;
    std::optional<Cashier> _enteredAs;
};

// "Descargando el catálogo… 12,500 productos": what has arrived, as no total is known beforehand;
// then "Preparando el catálogo… 40 %" while the catalogue's indexes are built again.
QString pullProgressText(const PullProgress &progress);
// Initials for a name's tile: "?" for none, the first two letters of one word, else the first
// letter of each of the first two words; in upper case.
QString initials(const QString &name);
// "9:05" for 09:05 and 21:05; hour 0 shows 12.
QString clockText(int hour, int minute);
QString ampm(int hour);
// "Lunes 3 de marzo", in Spanish whatever the register's language.
QString dateText(int weekday, int day, int month);
