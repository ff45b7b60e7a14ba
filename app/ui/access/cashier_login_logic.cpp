/*
 * Holds the state of the cashier sign-in screen and decides what each key does to it. The screen
 * moves between typing a person number, picking from a list of people and typing a PIN; a full PIN
 * starts a check that runs detached. Checks finish in `fail`, which shows a message and waits for
 * another try, or pass through `enterOrRenew` to `enter`. `_busy` and `_entering` block input
 * during a check and after a sign-in, and listeners learn of new state through `changed`. The
 * class also runs the people sync and the catalogue download line, and the free functions at the
 * end format the screen's texts.
 */
#include "ui/access/cashier_login_logic.h"

#include "domain/base/clock.h"
#include "domain/base/user_error.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"

#include <QPointer>
#include <QRegularExpression>

#include <array>

namespace {

// Applies to the person number and to the PIN alike.
constexpr int codeLength = 4;

// Pads with zeros, so 7 gives "0007". The width is a minimum: a longer number is not cut.
QString fourDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, codeLength, 10, QLatin1Char('0'));
}

// Without a count the message leaves the attempts out. One attempt takes the singular and other
// counts the plural.
QString wrongPinMessage(const std::optional<int> &remaining)
{
    if (!remaining) {
        return QStringLiteral("PIN incorrecto.");
    }
    const QString left = *remaining == 1 ? QStringLiteral("queda 1 intento")
                                         : QStringLiteral("quedan %1 intentos").arg(*remaining);
    return QStringLiteral("PIN incorrecto. Te ") + left + QStringLiteral(".");
}

QString minutesText(int minutes)
{
    return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minuto") : QStringLiteral(" minutos"));
}

} // namespace

CashierLoginLogic::CashierLoginLogic(CashierLoginInputs inputs, const Clock &clock,
                                     std::function<QCoro::Task<bool>(Cashier)> askNewPin, QObject *parent)
    : QObject(parent)
    , _inputs(std::move(inputs))
    , _clock(clock)
    , _askNewPin(std::move(askNewPin))
    , _stage(_inputs.signInByNumber ? LoginStage::number : LoginStage::pin)
{
    if (_inputs.watchPull) {
        _inputs.watchPull(*this,
                          [this](std::optional<PullProgress> progress) { showPullProgress(progress); });
    }
}

// Needs the full four digits, so a half-typed "12" never matches person 12, who is typed as
// "0012". The candidates are asked for on each call, which lets people who have just arrived be
// found. A person without a number never matches.
std::optional<Cashier> CashierLoginLogic::numberedPerson() const
{
    if (_number.size() != codeLength) {
        return std::nullopt;
    }
    const qint64 wanted = _number.toLongLong();
    for (const Cashier &candidate : _inputs.candidates()) {
        if (candidate.personNumber == wanted) {
            return candidate;
        }
    }
    return std::nullopt;
}

void CashierLoginLogic::press(const QString &key)
{
    // With no candidates there is nobody to sign in, so keys are ignored until people arrive.
    if (_busy || _entering || _inputs.candidates().empty()) {
        return;
    }
    // The list of people takes no typing; Escape is the one key that leaves it.
    if (_stage == LoginStage::people) {
        if (key == QLatin1String("Escape")) {
            backToNumber();
        }
        return;
    }
    if (key != QLatin1String("Escape")) {
        _flashed = key;
    }
    // A reference, so the digit and Backspace branches below edit whichever entry the stage shows.
    QString &entry = _stage == LoginStage::pin ? _pin : _number;
    if (key.size() == 1 && key.front().isDigit()) {
        _message.reset();
        if (entry.size() < codeLength) {
            entry.append(key);
        }
        // Completing the entry submits it without Enter. A digit pressed on an already full entry
        // is not added, but submits the same four digits again.
        if (entry.size() == codeLength) {
            if (_stage == LoginStage::pin) {
                submitPin();
            } else {
                submitNumber();
            }
        }
    } else if (key == QLatin1String("Backspace")) {
        _message.reset();
        entry.chop(1);
    } else if (key == QLatin1String("Enter")) {
        if (_stage == LoginStage::number) {
            submitNumber();
        } else if (_pin.size() == codeLength) {
            // Enter on a short PIN does nothing, so an incomplete PIN does not reach a check.
            submitPin();
        }
    } else if (key == QLatin1String("Escape")) {
        // `backToNumber` has already cleared the entries and emitted `changed`, hence the early
        // return.
        if (_stage == LoginStage::pin && byNumber()) {
            backToNumber();
            return;
        }
        _number.clear();
        _pin.clear();
        _message.reset();
    }
    // `submitNumber` and the `_busy` set by `submitPin` send no signal of their own, so their new
    // state reaches the screen from here.
    emit changed();
}

void CashierLoginLogic::clearFlash()
{
    if (_flashed) {
        _flashed.reset();
        emit changed();
    }
}

void CashierLoginLogic::submitNumber()
{
    if (_number.isEmpty()) {
        return;
    }
    // The hint pads what was typed: "42" is answered with "0042" as the form to type. The entry is
    // kept, so the person can correct it.
    if (_number.size() < codeLength) {
        _message = QStringLiteral("Son cuatro dígitos, con todo y los ceros: ")
                   + fourDigits(_number.toLongLong()) + QStringLiteral(".");
        return;
    }
    if (numberedPerson()) {
        _stage = LoginStage::pin;
        _pin.clear();
        _message.reset();
        // Forgets a person picked from the list, since `submitPin` would otherwise check by PIN
        // alone and skip the number.
        _picked.reset();
        return;
    }
    _message = QStringLiteral("No hay nadie con el número ") + _number + QStringLiteral(" en esta caja.");
}

void CashierLoginLogic::pick(const Cashier &person)
{
    if (_busy || _entering) {
        return;
    }
    _message.reset();
    _pin.clear();
    _stage = LoginStage::pin;
    // A person with a number continues as if it had been typed, so the PIN is checked against that
    // number. One without a number is remembered in `_picked`, and the PIN found must then be
    // theirs.
    if (person.personNumber) {
        _number = fourDigits(*person.personNumber);
        _picked.reset();
    } else {
        _number.clear();
        _picked = person;
    }
    emit changed();
}

void CashierLoginLogic::showPeople()
{
    if (_busy || _entering || !byNumber()) {
        return;
    }
    _stage = LoginStage::people;
    _message.reset();
    emit changed();
}

// Starts the sign-in over. Where sign-in by number is not in use, it lands on the PIN stage
// instead.
void CashierLoginLogic::backToNumber()
{
    _stage = byNumber() ? LoginStage::number : LoginStage::pin;
    _number.clear();
    _pin.clear();
    _picked.reset();
    _message.reset();
    emit changed();
}

// Chooses the kind of check: by number and PIN when numbers are in use and no numberless person
// was picked, otherwise by PIN alone.
void CashierLoginLogic::submitPin()
{
    const QString pin = _pin;
    if (!_picked && byNumber()) {
        // People with numbers arrived while the screen waited for a PIN alone: ask for the number.
        if (_number.size() != codeLength) {
            backToNumber();
            return;
        }
        // Set before the check is created, because a QCoro task runs at once up to its first wait.
        // A check that finished right away would clear the flag first, and setting it afterwards
        // would lock the screen.
        _busy = true;
        runDetached(checkByNumber(_number.toLongLong(), pin), QStringLiteral("sign-in"));
        return;
    }
    _busy = true;
    runDetached(checkByPin(pin), QStringLiteral("sign-in"));
}

QCoro::Task<> CashierLoginLogic::checkByNumber(qint64 number, QString pin)
{
    // The object may be deleted while the answer is awaited; past that point no member is used
    // before this has been tested.
    QPointer<CashierLoginLogic> alive{this};
    SignInResult result;
    std::optional<QString> failure;
    try {
        QCoro::Task<SignInResult> check = _inputs.signInByNumber(number, std::move(pin));
        result = co_await std::move(check);
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = QStringLiteral("No se pudo revisar el PIN. Vuelve a intentarlo.");
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        fail(*failure);
        co_return;
    }
    // The status tells which fields of the result are read: ok and notInBranch need a cashier,
    // locked needs its end time. `signInByNumber` must fill them accordingly.
    switch (result.status) {
    case SignInStatus::ok: {
        QCoro::Task<> entering = enterOrRenew(*result.cashier);
        co_await std::move(entering);
        break;
    }
    case SignInStatus::wrong:
        // The number stays, so only the PIN has to be typed again. The two cases below go back to
        // the number, because another PIN would not help there.
        fail(wrongPinMessage(result.remainingAttempts));
        break;
    case SignInStatus::locked:
        fail(QStringLiteral("Demasiados intentos con este número. Espera ")
                 + minutesText(minutesUntil(*result.lockedUntil))
                 + QStringLiteral(" o pide ayuda al encargado."),
             true);
        break;
    case SignInStatus::notInBranch:
        fail(result.cashier->name
                 + QStringLiteral(
                     ", tu usuario no tiene acceso a esta sucursal. Pídele al encargado que te la "
                     "asigne."),
             true);
        break;
    }
}

QCoro::Task<> CashierLoginLogic::checkByPin(QString pin)
{
    QPointer<CashierLoginLogic> alive{this};
    PinLookup lookup;
    std::optional<QString> failure;
    bool locked = false;
    try {
        QCoro::Task<PinLookup> check = _inputs.findByPin(std::move(pin));
        lookup = co_await std::move(check);
    } catch (const PinLockedError &error) {
        // A PIN alone stays locked for everyone, but each person number keeps its own count: the
        // lock says so, and goes back to the number.
        locked = true;
        failure = QStringLiteral("Demasiados intentos con un PIN equivocado. Espera ")
                  + minutesText(minutesUntil(error.lockedUntil()))
                  + (byNumber() ? QStringLiteral(" o entra con tu número de persona y tu PIN.")
                                : QStringLiteral(" o pide ayuda al encargado."));
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = QStringLiteral("No se pudo revisar el PIN. Vuelve a intentarlo.");
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        // Only a lock sends the person back to the number; other failures leave the stage as it
        // was and ask for the PIN again.
        fail(*failure, locked);
        co_return;
    }
    if (lookup.shared) {
        // Several people have this PIN: only their number tells who is who.
        fail(byNumber()
                 ? QStringLiteral("Ese PIN lo tiene alguien más. Entra con tu número de persona.")
                 : QStringLiteral("Ese PIN lo tiene alguien más. Pide al encargado que te dé tu número "
                                  "de persona."),
             true);
        co_return;
    }
    // When someone was picked from the list, a PIN that belongs to another person is answered like
    // a wrong one.
    if (lookup.cashier && (!_picked || _picked->id == lookup.cashier->id)) {
        QCoro::Task<> entering = enterOrRenew(*lookup.cashier);
        co_await std::move(entering);
        co_return;
    }
    fail(QStringLiteral("PIN incorrecto."));
}

// Lets the cashier in directly, or first has them choose a new PIN when theirs must change.
QCoro::Task<> CashierLoginLogic::enterOrRenew(Cashier cashier)
{
    if (!cashier.mustChangePin) {
        enter(cashier);
        co_return;
    }
    QPointer<CashierLoginLogic> alive{this};
    // The check is over, so the screen stops showing it as running before the wait for a new PIN
    // begins.
    _busy = false;
    emit changed();
    QCoro::Task<bool> asking = _askNewPin(cashier);
    const bool renewed = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    // Without a new PIN nobody enters, even though the old one was right.
    if (!renewed) {
        backToNumber();
        co_return;
    }
    Cashier renewedCashier = cashier.copyWith();
    // The cashier was read before the PIN was renewed, so the copy handed on has the demand for a
    // new one removed.
    renewedCashier.mustChangePin = false;
    enter(renewedCashier);
}

// Common end of the failed checks: lifts `_busy` and empties the PIN so that the next try starts
// at its first digit. Going back to the number also needs sign-in by number; without it the stage
// and the picked person stay.
void CashierLoginLogic::fail(const QString &message, bool backToNumberStage)
{
    _busy = false;
    _message = message;
    _pin.clear();
    if (backToNumberStage && byNumber()) {
        _stage = LoginStage::number;
        _number.clear();
        _picked.reset();
    }
    emit changed();
}

// `_entering` stays set, so `press`, `pick` and `showPeople` ignore input from here on. `changed`
// goes out before the callback, and no member is used after it, so the callback may take the
// screen away.
void CashierLoginLogic::enter(const Cashier &cashier)
{
    _busy = false;
    _entering = true;
    _enteredAs = cashier;
    emit changed();
    if (_inputs.onSignedIn) {
        _inputs.onSignedIn(cashier);
    }
}

int CashierLoginLogic::minutesUntil(Timestamp end) const
{
    // Rounded up: a fresh five-minute lock reads "5 minutos", its last seconds "1 minuto".
    constexpr qint64 minute = 60 * Timestamp::microsPerSecond;
    // At least one microsecond, so a lock that has just ended still reads as one minute rather
    // than zero or less.
    const qint64 micros = std::max<qint64>(end.micros() - _clock.now().micros(), 1);
    // Adding a minute less one microsecond before dividing rounds up: 61 seconds left gives 2, and
    // exactly 60 gives 1.
    return static_cast<int>((micros + minute - 1) / minute);
}

void CashierLoginLogic::sync()
{
    if (_syncing) {
        return;
    }
    if (!_inputs.onSync) {
        // A register without a server: the press says why nobody comes, and where people are made.
        _syncAnswer = QStringLiteral(
            "Esta caja trabaja sin servidor: nadie baja del panel. Da de alta aquí a la primera persona.");
        emit changed();
        return;
    }
    // Set before the task is created for the same reason as `_busy` in `submitPin`, and it turns
    // away a second press while a sync runs.
    _syncing = true;
    emit changed();
    runDetached(runSync(), QStringLiteral("sign-in-sync"));
}

QCoro::Task<> CashierLoginLogic::runSync()
{
    QPointer<CashierLoginLogic> alive{this};
    try {
        QCoro::Task<> syncing = _inputs.onSync();
        co_await std::move(syncing);
    } catch (const std::exception &) {
        // A failed sync shows nothing: the card stays until people arrive.
    }
    if (!alive) {
        co_return;
    }
    _syncing = false;
    emit changed();
    // Looked at after a failed sync as well, since people may be there all the same.
    if (!_inputs.candidates().empty() && _inputs.onPeopleChanged) {
        _inputs.onPeopleChanged();
    }
}

void CashierLoginLogic::showPullProgress(std::optional<PullProgress> progress)
{
    // Repeated reports of the same progress send no signal. The download has a signal of its own,
    // apart from `changed`.
    if (progress == _pullProgress) {
        return;
    }
    _pullProgress = progress;
    emit pullProgressChanged();
}

std::optional<QString> CashierLoginLogic::pullLine() const
{
    if (!_pullProgress) {
        return std::nullopt;
    }
    return pullProgressText(*_pullProgress);
}

// The index percentage takes precedence over the product count. With 40 it reads "Preparando el
// catálogo… 40 %"; the lone percent sign is not a place marker, so `arg` leaves it.
QString pullProgressText(const PullProgress &progress)
{
    if (progress.catalogueIndexes) {
        return QStringLiteral("Preparando el catálogo… %1 %").arg(*progress.catalogueIndexes);
    }
    QString heading = QStringLiteral("Descargando el catálogo…");
    // A count of zero is left out, so the line starts with the heading alone.
    if (progress.products == 0) {
        return heading;
    }
    return heading + QLatin1Char(' ') + groupedCount(progress.products)
           + (progress.products == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"));
}

// Takes the first letters of the first two words, so "Ana María López" gives "AM". A single word
// gives its first two letters, and a blank name gives a question mark.
QString initials(const QString &name)
{
    const QStringList words =
        name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    if (words.size() == 1) {
        return words.front().left(2).toUpper();
    }
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

QString clockText(int hour, int minute)
{
    // Hours 0 and 12 both read 12, and 13 reads 1, so 13:05 becomes "1:05". The half of the day
    // comes from `ampm`, where noon already counts as "p. m."
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2").arg(twelve).arg(minute, 2, 10, QLatin1Char('0'));
}

QString ampm(int hour)
{
    return hour < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m.");
}

// Weekday and month count from 1, with Monday as the first day, as in QDate: 3, 5, 9 gives
// "Miércoles 5 de septiembre". A weekday or month out of range makes `at` throw instead of reading
// past the table.
QString dateText(int weekday, int day, int month)
{
    static const std::array<const char *, 7> weekdays{"Lunes",   "Martes", "Miércoles", "Jueves",
                                                      "Viernes", "Sábado", "Domingo"};
    static const std::array<const char *, 12> months{"enero",      "febrero", "marzo",     "abril",
                                                     "mayo",       "junio",   "julio",     "agosto",
                                                     "septiembre", "octubre", "noviembre", "diciembre"};
    return QString::fromUtf8(weekdays.at(static_cast<std::size_t>(weekday - 1))) + QLatin1Char(' ')
           + QString::number(day) + QStringLiteral(" de ")
           + QString::fromUtf8(months.at(static_cast<std::size_t>(month - 1)));
}
