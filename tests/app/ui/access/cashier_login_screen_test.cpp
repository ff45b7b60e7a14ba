/*
 * Drives the cashier sign-in screen with real key presses and clicks, then reads the outcome from
 * its labels, its logic object and the people handed to onSignedIn. The fixture joins the screen's
 * callbacks to a real store, so people, numbers and flags are put there before the screen opens.
 * PIN checks answer later, so a test types, waits until someone has signed in or the screen is
 * idle again, and then asserts. Where timing matters, a test swaps in a callback that waits for a
 * signal, or scripts the pull's progress itself. The last tests check the text helpers without a
 * window, then the fit on a small screen.
 */
#include "ui/access/cashier_login_screen.h"

#include "access_fixture.h"
#include "support/window_reach.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A gate for coroutines: whatever awaits release() stays suspended until the test emits it, so a
// test can look at the screen while an operation is still running.
class HeldCheck : public QObject
{
    Q_OBJECT

signals:
    // Wakes only those already waiting. An emission before the coroutine reaches its co_await is
    // lost, so tests start the operation first and emit afterwards.
    void release();
};

// Stands in for the store's PIN lookup. It answers with a default PinLookup, which the screen
// reports as a wrong PIN. `held` must outlive the wait.
QCoro::Task<PinLookup> lookUpLater(HeldCheck *held)
{
    co_await qCoro(held, &HeldCheck::release);
    co_return PinLookup{};
}

// A sync that lasts until the test releases it.
QCoro::Task<> syncUntilReleased(HeldCheck *held, int *syncs)
{
    // Counted before the wait, so a test can see that the sync has begun while it is still held.
    ++*syncs;
    co_await qCoro(held, &HeldCheck::release);
}

// Holds the screen under test and everyone it has let in. Tests with ordinary callbacks use
// open(); those that need other callbacks change the result of inputsForStore() and build the
// screen themselves.
class LoginScreen : public AccessTest
{
protected:
    // The sign-in screen over the store, as the shell builds it.
    CashierLoginScreen *open(QSize size = {1000, 760})
    {
        // The window comes first because it is the screen's parent and owns it.
        QWidget *window = openWindow(size);
        // Read once, here: giving the first person number after this would leave the screen
        // without sign-in by number.
        CashierLoginInputs inputs = inputsForStore();
        _screen = new CashierLoginScreen(std::move(inputs), _data.clock, _timers.factory(), window);
        auto *layout = new QVBoxLayout(window);
        // Without margins the screen gets the full width asked for, which the tests of the wide
        // and narrow layouts count on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_screen);
        settle();
        return _screen;
    }

    // Every callback captures the fixture and reaches the store through store(), which creates it
    // on first use. onSync and watchPull stay unset, which is how the screen knows a register
    // without a server.
    CashierLoginInputs inputsForStore()
    {
        CashierLoginInputs inputs;
        // Asked again at each call, so people added after the screen opened turn up the next time
        // it looks.
        inputs.candidates = [this] {
            return store().signInCandidates(QStringLiteral("branch"), QStringLiteral("register"));
        };
        // Left unset while nobody has a number. The screen then starts at the PIN instead of the
        // number.
        if (store().usesPersonNumbers()) {
            inputs.signInByNumber = [this](qint64 number, QString pin) {
                return store().signIn(QStringLiteral("branch"), number, std::move(pin),
                                      QStringLiteral("register"));
            };
        }
        // lookUpPin answers with a PinLookup rather than a person, so the screen can tell a PIN
        // nobody has from one that several share.
        inputs.findByPin = [this](QString pin) { return store().lookUpPin(std::move(pin)); };
        inputs.changePin = [this](QString id, QString pin) {
            return store().changePin(std::move(id), std::move(pin));
        };
        // The screen passes given names, surnames, PIN; the store takes given names, PIN,
        // surnames. All three are QStrings, so a swapped pair would still compile and save the PIN
        // as a surname.
        inputs.onCreateFirst = [this](QString given, QString surnames, QString pin) {
            return store().create(std::move(given), std::move(pin), std::move(surnames));
        };
        // Keeps a copy of each person let in. Tests wait for this list to fill, and an empty list
        // proves that nobody got in.
        inputs.onSignedIn = [this](const Cashier &cashier) { _signedIn.push_back(cashier); };
        inputs.businessName = QStringLiteral("Abarrotes La Esperanza");
        inputs.placeLine = QStringLiteral("Centro · Caja 1");
        return inputs;
    }

    // Sends the keys to the screen's frame by name, wherever the focus is. Tests about the focus
    // send them to QApplication::focusWidget() instead.
    void keys(const QString &typed) { QTest::keyClicks(find(QStringLiteral("login")), typed); }
    void key(Qt::Key which) { QTest::keyClick(find(QStringLiteral("login")), which); }
    // Clicks the middle of the widget. The name must exist at the current stage, since a null
    // widget is not checked for here.
    void tap(const QString &objectName) { QTest::mouseClick(find(objectName), Qt::LeftButton); }

    QString message() const { return find<LTextLabel>(QStringLiteral("login-mensaje"))->text(); }
    LoginStage stage() const { return _screen->logic().stage(); }
    // The way to wait for an attempt that lets nobody in. The fourth PIN digit makes the screen
    // busy before keys() returns, so this cannot be true too early.
    bool settled() const { return !_screen->logic().isBusy(); }
    // Counts the dots drawn for typed digits: after "123" there are 3, after a refused PIN 0.
    // Hidden dots would count too, because findChildren does not look at visibility.
    int dots() const
    {
        return static_cast<int>(_window->findChildren<QWidget *>(QStringLiteral("punto-pin")).size());
    }

    // Sets the flag directly in the row, without an event. The tests call it before open(), so the
    // screen meets a person who must choose a new PIN.
    void temporaryPin(const Cashier &person)
    {
        SQLite::Statement update(_data.db(), "UPDATE cashiers SET must_change_pin = 1 WHERE id = ?");
        update.bind(1, person.id.toStdString());
        update.exec();
    }

    // Owned by its window. Tests that loop over sizes delete it at the end of a pass, and it
    // dangles until the next pass assigns a new one.
    CashierLoginScreen *_screen = nullptr;
    std::vector<Cashier> _signedIn;
};

// The pull as the screen sees it: the test reports what a pass has brought so far.
class ScriptedPull
{
public:
    // The returned function captures this object, so the pull must outlive the screens that watch
    // it. It keeps one watcher: a new screen takes the place of the one before.
    PullProgressWatch watch()
    {
        return [this](QObject &context, std::function<void(std::optional<PullProgress>)> show) {
            _context = &context;
            _show = std::move(show);
            // A new watcher is told the present state at once, so a screen opened during a pull
            // need not wait for the next report.
            _show(_now);
        };
    }

    void report(std::optional<PullProgress> progress)
    {
        // Stored even when nobody is watching, so that a screen which subscribes later starts from
        // it.
        _now = progress;
        // The context turns null when its object is destroyed. Calling the old callback after that
        // would reach into a deleted screen.
        if (_context) {
            _show(progress);
        }
    }

private:
    // Empty means that no pull is running, which is different from a pull that has brought nothing
    // yet, {0, 0}.
    std::optional<PullProgress> _now;
    QPointer<QObject> _context;
    std::function<void(std::optional<PullProgress>)> _show;
};

} // namespace

TEST_F(LoginScreen, signsInWithNumberAndPin)
{
    const Cashier ana = make("Ana López", "1234");
    giveNumber(ana, 42);
    open();
    EXPECT_EQ(stage(), LoginStage::number);
    // The fourth digit moves on to the PIN without Enter, and the leading zeros are dropped:
    // "0042" finds number 42.
    keys(QStringLiteral("0042"));
    ASSERT_EQ(stage(), LoginStage::pin);
    EXPECT_TRUE(find(QStringLiteral("login-persona")));
    EXPECT_TRUE(find(QStringLiteral("otra-persona")));
    keys(QStringLiteral("123"));
    EXPECT_EQ(dots(), 3);
    key(Qt::Key_Return);
    EXPECT_TRUE(_signedIn.empty()) << "Enter with three PIN digits does nothing";
    // The fourth digit starts the check by itself; no Enter follows.
    keys(QStringLiteral("4"));
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
    EXPECT_EQ(_signedIn.front().id, ana.id);
    keys(QStringLiteral("5"));
    EXPECT_EQ(_signedIn.size(), 1u) << "an entering screen takes no keys";
}

// The rows share one screen, so each begins with Esc to clear what the row before left.
TEST_F(LoginScreen, explainsNumbersItCannotUse)
{
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 42);
    open();
    struct Row
    {
        const char *name;
        const char *typed;
        // Two digits do not submit themselves, so the short number needs Enter to be judged. Four
        // digits are judged as soon as they are typed.
        bool enter;
        const char *message;
    };
    const Row rows[] = {
        {"short number", "42", true, "Son cuatro dígitos, con todo y los ceros: 0042."},
        {"nobody has it", "9999", false, "No hay nadie con el número 9999 en esta caja."},
        {"a fifth digit keeps both", "99995", false, "No hay nadie con el número 9999 en esta caja."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        key(Qt::Key_Escape);
        keys(QString::fromLatin1(row.typed));
        if (row.enter) {
            key(Qt::Key_Return);
        }
        EXPECT_EQ(message(), QString::fromUtf8(row.message));
        EXPECT_EQ(stage(), LoginStage::number);
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(_screen->logic().number().isEmpty()) << "Esc empties the number";
    key(Qt::Key_Backspace);
    EXPECT_TRUE(message().isEmpty());
}

// Five wrong PINs lock the number. The loop covers the first four, whose messages count down from
// 4 to 1 and change to the singular at the end; the fifth try, after the loop, brings the lock.
TEST_F(LoginScreen, countsWrongPinsThenLocksTheNumber)
{
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 7);
    open();
    const char *expected[] = {"PIN incorrecto. Te quedan 4 intentos.",
                              "PIN incorrecto. Te quedan 3 intentos.",
                              "PIN incorrecto. Te quedan 2 intentos.", "PIN incorrecto. Te queda 1 intento."};
    for (const char *text : expected) {
        SCOPED_TRACE(text);
        // A refused PIN may leave the person in place or go back to the number. The number is
        // typed only in the second case, as otherwise its digits would be taken for a PIN.
        if (stage() == LoginStage::number) {
            keys(QStringLiteral("0007"));
        }
        keys(QStringLiteral("9999"));
        ASSERT_TRUE(eventually([&] { return settled(); }));
        EXPECT_EQ(message(), QString::fromUtf8(text));
        EXPECT_EQ(dots(), 0) << "the PIN is emptied";
    }
    keys(QStringLiteral("9999"));
    ASSERT_TRUE(eventually([&] { return settled(); }));
    EXPECT_EQ(message(),
              QStringLiteral("Demasiados intentos con este número. Espera 5 minutos o pide ayuda al "
                             "encargado."));
    EXPECT_EQ(stage(), LoginStage::number);
    EXPECT_TRUE(_signedIn.empty());
}

// Nobody has a number, so signInByNumber is unset: the screen opens on the PIN, and the widgets
// that name or change the person are not created at all.
TEST_F(LoginScreen, signsInByPinAloneWhileNobodyHasANumber)
{
    const Cashier ana = make("Ana", "1234");
    open();
    EXPECT_EQ(stage(), LoginStage::pin);
    EXPECT_FALSE(find(QStringLiteral("login-persona")));
    EXPECT_FALSE(find(QStringLiteral("otra-persona")));
    EXPECT_FALSE(find(QStringLiteral("no-se-mi-numero")));
    picture(QStringLiteral("login-pin-solo-1000"));
    keys(QStringLiteral("1234"));
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
    EXPECT_EQ(_signedIn.front().id, ana.id);
}

TEST_F(LoginScreen, leadsATemporaryPinToANewOneAlsoByPinAlone)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "1234");
    temporaryPin(ana);
    open();
    keys(QStringLiteral("1234"));
    ASSERT_TRUE(eventually([&] { return find(QStringLiteral("nuevo-pin")) != nullptr; }));
    EXPECT_TRUE(_signedIn.empty()) << "not in before the new PIN";
    picture(QStringLiteral("nuevo-pin-1000"));
    // Only the first field is focused by hand. The second type() goes to whatever has the focus,
    // so it relies on Return having moved on to the repeated PIN.
    field("nuevo-pin")->setFocus();
    type(QStringLiteral("5678"));
    QTest::keyClick(focused(), Qt::Key_Return);
    type(QStringLiteral("5678"));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
    EXPECT_FALSE(_signedIn.front().mustChangePin);
    // Both the person handed over and the stored row must have lost the flag. Otherwise the next
    // sign-in would ask for a new PIN again.
    EXPECT_FALSE(store().findById(ana.id)->mustChangePin);
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("5678")))->id, ana.id);
}

TEST_F(LoginScreen, leavingTheNewPinDialogKeepsThePersonOut)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 1);
    temporaryPin(ana);
    open();
    // Number and PIN in one go: 0001 picks the person and the next four digits are the PIN, with
    // no key between them.
    keys(QStringLiteral("00011234"));
    ASSERT_TRUE(eventually([&] { return find(QStringLiteral("nuevo-pin")) != nullptr; }));
    // Goes to the focused widget because the dialog, not the screen's frame, has the keyboard now.
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return stage() == LoginStage::number; }));
    EXPECT_TRUE(_signedIn.empty());
    // The flag stays, so the temporary PIN leads to the same dialog the next time.
    EXPECT_TRUE(store().findById(ana.id)->mustChangePin);
}

// Two people end up with the PIN 1111. The PIN alone cannot tell them apart, so the screen must
// refuse both rather than pick one.
TEST_F(LoginScreen, aSharedPinSignsNobodyIn)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    // Starts from the person's present payload and replaces just the verifier, so the event
    // changes nothing else about them.
    Json payload = *store().payloadFor(ana.id);
    // A verifier made from the owner's PIN, in place of the one for 2222 that create() stored.
    payload["pinVerifier"] = waitForTask(_hasher.create(QStringLiteral("1111"))).toStdString();
    store().applyEvent(Event(_data.ids.next(), EventType::cashierSaved, _data.identity.organizationId,
                             _data.identity.branchId, QStringLiteral("register-2"), QStringLiteral("user-2"),
                             QStringLiteral("register"), 7, _data.clock.now().plusSeconds(5), payload));
    open();
    keys(QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return settled(); }));
    EXPECT_TRUE(_signedIn.empty());
    EXPECT_EQ(message(),
              QStringLiteral("Ese PIN lo tiene alguien más. Pide al encargado que te dé tu número de "
                             "persona."));
}

// One person with a number is enough for the screen to start at the number. The second has none
// and must come in through the list of people, where the PIN is checked against the person picked.
TEST_F(LoginScreen, aPickedPersonEntersOnlyWithTheirOwnPin)
{
    const Cashier owner = make("Dueña", "1111");
    giveNumber(owner, 1);
    const Cashier ana = make("Ana", "2222");
    open();
    tap(QStringLiteral("no-se-mi-numero"));
    ASSERT_EQ(stage(), LoginStage::people);
    picture(QStringLiteral("login-personas-1000"));
    tap(QStringLiteral("persona-") + ana.id);
    ASSERT_EQ(stage(), LoginStage::pin);
    // A PIN that exists in the store but belongs to someone else. If it were looked up among
    // everybody, the owner would be signed in here.
    keys(QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return settled(); }));
    EXPECT_EQ(message(), QStringLiteral("PIN incorrecto.")) << "the owner's PIN is not hers";
    // Typed without picking the person again: the refused PIN has been emptied and the choice
    // kept.
    keys(QStringLiteral("2222"));
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
    EXPECT_EQ(_signedIn.front().id, ana.id);
}

// The lock on tries without a number must not shut out someone who gives theirs. Both widths use
// the same store, and the clock does not move between them.
TEST_F(LoginScreen, whileAPinAloneIsLockedTheOwnerStillEntersWithTheirNumber)
{
    const Cashier owner = make("Dueña", "1111");
    giveNumber(owner, 1);
    const Cashier ana = make("Ana", "2222");
    const QString locked = QStringLiteral("Demasiados intentos con un PIN equivocado. Espera 5 minutos o "
                                          "entra con tu número de persona y tu PIN.");
    for (const int width : {1280, 500}) {
        SCOPED_TRACE(width);
        // The first pass left the owner in the list, which would end this pass's wait before
        // anyone had signed in.
        _signedIn.clear();
        open(QSize(width, 800));
        // Stops as soon as the lock is announced. Wrong tries from the first width may still count
        // at the second, so the number of tries needed is not fixed, just limited to five.
        for (int attempt = 0; attempt < 5 && message() != locked; ++attempt) {
            // A fresh screen is at the number, so the person is picked from the list. While the
            // PIN stage stays open after a refusal, the next try is typed straight away.
            if (stage() != LoginStage::pin) {
                tap(QStringLiteral("no-se-mi-numero"));
                tap(QStringLiteral("persona-") + ana.id);
            }
            keys(QStringLiteral("9999"));
            ASSERT_TRUE(eventually([&] { return settled(); }));
        }
        EXPECT_EQ(message(), locked);
        EXPECT_EQ(stage(), LoginStage::number) << "the screen goes back to the number";
        picture(QStringLiteral("login-bloqueo-%1").arg(width));
        keys(QStringLiteral("00011111"));
        ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
        EXPECT_EQ(_signedIn.back().id, owner.id);
        delete _screen;
    }
}

TEST_F(LoginScreen, ignoresKeysWhileAPinIsBeingChecked)
{
    make("Ana", "1234");
    HeldCheck held;
    QWidget *window = openWindow();
    CashierLoginInputs inputs = inputsForStore();
    // Replaces the store's lookup, so the check stays open until release() and the keys below
    // arrive in the middle of it.
    inputs.findByPin = [&held](const QString &) { return lookUpLater(&held); };
    _screen = new CashierLoginScreen(std::move(inputs), _data.clock, _timers.factory(), window);
    (new QVBoxLayout(window))->addWidget(_screen);
    settle();
    keys(QStringLiteral("1234"));
    ASSERT_TRUE(_screen->logic().isBusy());
    // One key of the pad, one typed digit and one Backspace, each of which would change "1234" if
    // it were accepted.
    tap(QStringLiteral("tecla-5"));
    keys(QStringLiteral("6"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(_screen->logic().pin(), QStringLiteral("1234"));
    // Resumes the lookup, which finds nobody. The screen must become idle again and report the
    // result as for any wrong PIN.
    emit held.release();
    ASSERT_TRUE(eventually([&] { return settled(); }));
    EXPECT_EQ(message(), QStringLiteral("PIN incorrecto."));
}

// An empty store brings up the waiting card instead of the number or the PIN. The person created
// from it is signed in directly, without typing the new PIN once more.
TEST_F(LoginScreen, letsTheFirstPersonBeCreatedWhenNobodyIsHere)
{
    open();
    EXPECT_TRUE(find(QStringLiteral("login-sincronizar")));
    picture(QStringLiteral("login-vacio-1000"));
    tap(QStringLiteral("login-alta-aqui"));
    settle();
    ASSERT_TRUE(field("alta-nombres"));
    picture(QStringLiteral("alta-1000"));
    field("alta-nombres")->setFocus();
    type(QStringLiteral("Rosa"));
    field("alta-apellidos")->setFocus();
    type(QStringLiteral("Pérez"));
    field("alta-pin")->setFocus();
    type(QStringLiteral("4321"));
    field("alta-pin-otra-vez")->setFocus();
    type(QStringLiteral("4321"));
    // Return in the last field sends the form.
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
    // The form's callback passes no role to the store; being the first one there is what makes the
    // person its owner.
    EXPECT_EQ(_signedIn.front().role, CashierRole::owner) << "the first person of an empty store owns it";
    EXPECT_EQ(_signedIn.front().name, QStringLiteral("Rosa Pérez"));
}

// A register without a server has no panel to bring its people from: the card opens on typing in
// the first person, and "Sincronizar ahora" says why it brings nobody instead of doing nothing.
TEST_F(LoginScreen, withoutAServerTheWaitingCardOpensOnTheFirstPersonAndItsSyncAnswers)
{
    // Lives through both passes. isShownOn() is static, so nothing else in the test refers to this
    // object.
    LFocusRing ring;
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        // open() leaves onSync unset, and that alone makes this a register without a server.
        open(size);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QStringLiteral("login-alta-aqui"));
        EXPECT_TRUE(LFocusRing::isShownOn(focus)) << "the screen shows what Enter does";
        const auto *heading = find<LTextLabel>(QStringLiteral("login-espera-titulo"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), QStringLiteral("Aún no hay nadie dado de alta"))
            << "nobody is being brought down to it";
        EXPECT_EQ(find<LTextLabel>(QStringLiteral("login-espera-texto"))->text(),
                  QStringLiteral("En esta caja las personas se dan de alta aquí. La primera es el dueño: "
                                 "escribe su nombre y escoge su PIN."))
            << "nobody has a number here: people sign in by their PIN alone";
        // There is nothing to call, so the button must answer with a message and never enter the
        // syncing state, which no sync would end.
        tap(QStringLiteral("login-sincronizar"));
        settle();
        EXPECT_EQ(message(),
                  QStringLiteral("Esta caja trabaja sin servidor: nadie baja del panel. Da de alta "
                                 "aquí a la primera persona."));
        EXPECT_TRUE(find<LTextLabel>(QStringLiteral("login-mensaje"))->isVisible());
        EXPECT_FALSE(_screen->logic().isSyncing());
        picture(QStringLiteral("login-sin-servidor-%1").arg(size.width()));
        delete _screen;
    }
}

// The first person's data go up to the panel, which gives them their number, only where there is a
// server; without one they stay on this register and the person signs in by PIN alone.
TEST_F(LoginScreen, theFirstPersonIsToldOfThePanelOnlyWhereThereIsAServer)
{
    struct Row
    {
        const char *name;
        bool server;
        const char *subtitle;
    };
    const Row rows[] = {
        {"with a server", true, "Cuando haya internet, sus datos suben al panel y ahí le das su número."},
        {"without a server", false,
         "Esta caja trabaja sin servidor: sus datos se quedan aquí y entra con su PIN."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = openWindow({800, 600});
        CashierLoginInputs inputs = inputsForStore();
        // The one difference between the rows: the form's subtitle depends on whether a sync
        // callback was given. This one finishes at once, as the test never presses the button.
        if (row.server) {
            inputs.onSync = []() -> QCoro::Task<> { co_return; };
        }
        _screen = new CashierLoginScreen(std::move(inputs), _data.clock, _timers.factory(), window);
        (new QVBoxLayout(window))->addWidget(_screen);
        settle();
        tap(QStringLiteral("login-alta-aqui"));
        settle();
        const auto *subtitle = find<LTextLabel>(QStringLiteral("dialog-subtitle"));
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->text(), QString::fromUtf8(row.subtitle));
        picture(QStringLiteral("alta-%1-800").arg(row.server ? "con-servidor" : "sin-servidor"));
        // Closes the form before the screen beneath it is deleted.
        QTest::keyClick(focused(), Qt::Key_Escape);
        settle();
        delete _screen;
    }
}

// A register enrolled again waits for its people. Its card shows where the keyboard is: on "Sincronizar
// ahora", ringed, so Enter syncs; the keyboard is back on the button once the sync ends. When the
// people arrive the keys go to the PIN again, not to a key of the pad that Enter would press.
TEST_F(LoginScreen, theWaitingCardShowsWhereTheKeyboardIsUntilThePeopleArrive)
{
    LFocusRing ring;
    HeldCheck held;
    int syncs = 0;
    QWidget *window = openWindow({1280, 800});
    CashierLoginInputs inputs = inputsForStore();
    inputs.onSync = [&held, &syncs] { return syncUntilReleased(&held, &syncs); };
    _screen = new CashierLoginScreen(std::move(inputs), _data.clock, _timers.factory(), window);
    (new QVBoxLayout(window))->addWidget(_screen);
    settle();
    // Answers with a name even when nothing has the focus, so a failed check prints "(none)"
    // instead of crashing on a null pointer.
    const auto focusKey = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
    };
    ASSERT_EQ(focusKey(), QStringLiteral("login-sincronizar"));
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget()));
    const auto *heading = find<LTextLabel>(QStringLiteral("login-espera-titulo"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Estamos trayendo a tu equipo"));
    EXPECT_TRUE(find<LTextLabel>(QStringLiteral("login-espera-texto"))
                    ->text()
                    .startsWith(QStringLiteral("Las personas se dan de alta en el panel")));
    picture(QStringLiteral("login-vacio-foco-1280"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // The count is already 1 while the sync is held. The state checked next could not tell one
    // sync from two.
    EXPECT_EQ(syncs, 1) << "Enter on the ringed button syncs";
    EXPECT_TRUE(_screen->logic().isSyncing());
    emit held.release();
    ASSERT_TRUE(eventually([&] { return !_screen->logic().isSyncing(); }));
    settle();
    ASSERT_EQ(focusKey(), QStringLiteral("login-sincronizar")) << "back on the button after the sync";
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget()));

    // Added directly to the store; nothing tells the screen, which has to find out by looking
    // again.
    make("Ana", "1234");
    // The timers are fake, so no time passes by itself. Firing the running three-second ones makes
    // the screen look for people now and leaves timers of other lengths alone.
    for (std::size_t timer = 0; timer < _timers.started(); ++timer) {
        if (_timers.duration(timer) == std::chrono::seconds(3) && _timers.isRunning(timer)) {
            _timers.fire(timer);
        }
    }
    settle();
    ASSERT_EQ(stage(), LoginStage::pin);
    EXPECT_EQ(focusKey(), QStringLiteral("login")) << "the keys go to the PIN";
    // Sent to the focused widget, not through keys(), so the test fails if the focus is on a pad
    // key.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // With the focus on a pad key, Enter would have pressed it and made a fourth digit, starting a
    // check.
    EXPECT_EQ(dots(), 3) << "Enter with three digits presses no key of the pad";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    ASSERT_TRUE(eventually([&] { return !_signedIn.empty(); }));
}

namespace {

// Counts the paint events a widget receives.
struct LoginLinePaintCount final : QObject
{
    // Qt drops the filter when this object is destroyed, so it may go before the widget or after
    // it.
    explicit LoginLinePaintCount(QWidget *widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // Lets the event through. Returning true would keep the widget from painting the very
        // thing being counted.
        return false;
    }

    int count = 0;
};

} // namespace

TEST_F(LoginScreen, theWaitingCardShowsWhatThePullHasBroughtUntilItEnds)
{
    // Shared by all the sizes. Each pass ends by reporting nothing, so the next screen starts with
    // no pull running.
    ScriptedPull pull;
    bool syncing = false;
    for (const QSize size : {QSize(1280, 800), QSize(800, 700), QSize(500, 740)}) {
        SCOPED_TRACE(size.width());
        QWidget *window = openWindow(size);
        CashierLoginInputs inputs = inputsForStore();
        inputs.watchPull = pull.watch();
        inputs.onSync = [&syncing]() -> QCoro::Task<> {
            syncing = true;
            co_return;
        };
        _screen = new CashierLoginScreen(std::move(inputs), _data.clock, _timers.factory(), window);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_screen);
        settle();
        // Looks the label up again on each use, because a rebuilt card has a new one and a kept
        // pointer could refer to a deleted label.
        const auto line = [this] { return find<LTextLabel>(QStringLiteral("login-descarga")); };
        EXPECT_FALSE(line()->isVisible()) << "no pull runs yet";

        pull.report(PullProgress{0, 0});
        EXPECT_TRUE(line()->isVisible());
        EXPECT_EQ(line()->text(), QStringLiteral("Descargando el catálogo…"));
        // The second figure is the one shown: of {12600, 12500} the line says 12,500 products.
        pull.report(PullProgress{12600, 12500});
        settle();
        EXPECT_EQ(line()->text(), QStringLiteral("Descargando el catálogo… 12,500 productos"));
        // The card grows for its new line: no text above it loses a line.
        for (LTextLabel *text : line()->parentWidget()->findChildren<LTextLabel *>()) {
            SCOPED_TRACE(text->text().toStdString());
            // A wrapped label lower than its height for this width would cut off its last line.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
        picture(QStringLiteral("login-descarga-%1").arg(size.width()));

        // A card rebuilt during the pull (the sync button's own state) keeps the line, in the window.
        const qsizetype windows = QApplication::topLevelWidgets().size();
        tap(QStringLiteral("login-sincronizar"));
        // Both halves are needed: isSyncing() is also false before the click takes effect, and
        // `syncing` alone would not show that the sync has ended.
        ASSERT_TRUE(eventually([&] { return syncing && !_screen->logic().isSyncing(); }));
        pull.report(PullProgress{12700, 12600});
        settle();
        EXPECT_EQ(line()->text(), QStringLiteral("Descargando el catálogo… 12,600 productos"));
        EXPECT_TRUE(line()->isVisible());
        // A label that loses its parent becomes a window of its own, so one left over from the old
        // card would raise this count.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no line of an old card shows alone";

        // The indexes a first pull set aside are built again while the thread is held: each step is
        // on the screen as soon as it is told, without a turn of the event loop.
        LoginLinePaintCount paints(line());
        // The third figure is the percentage prepared. Once it is given, the line speaks of
        // preparing and leaves out the product count.
        pull.report(PullProgress{12700, 12600, 40});
        EXPECT_EQ(line()->text(), QStringLiteral("Preparando el catálogo… 40 %"));
        EXPECT_TRUE(line()->isVisible());
        // There is no settle() between the report and this check, so a repaint merely queued for
        // the event loop would leave the count at 0.
        EXPECT_GT(paints.count, 0) << "painted while the build holds the thread";
        picture(QStringLiteral("login-catalogo-%1").arg(size.width()));

        pull.report(std::nullopt);
        EXPECT_FALSE(line()->isVisible()) << "the line goes with the pull";
        EXPECT_TRUE(find(QStringLiteral("login-sincronizar")));
        delete _screen;
        // Otherwise the next size would take this pass's sync for its own and stop waiting too
        // soon.
        syncing = false;
    }
}

// Takes each width through the number, an error and a half-typed PIN. Without a folder for
// pictures picture() does nothing, and the check of the wide layout is what remains.
TEST_F(LoginScreen, drawsEveryStageAtEveryWidth)
{
    const Cashier ana = make("Ana López", "1234");
    giveNumber(ana, 42);
    for (const QSize size : {QSize(360, 740), QSize(800, 700), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        open(size);
        picture(QStringLiteral("login-numero-%1").arg(size.width()));
        // One digit and Enter give the short-number error without needing anyone in the store.
        keys(QStringLiteral("4"));
        key(Qt::Key_Return);
        picture(QStringLiteral("login-error-%1").arg(size.width()));
        key(Qt::Key_Escape);
        // 0042 picks the person and 12 is half a PIN, so two dots show and no check starts.
        keys(QStringLiteral("004212"));
        picture(QStringLiteral("login-pin-%1").arg(size.width()));
        // The wide layout begins at 1000: of these widths, 1280 has it and 360 and 800 do not.
        EXPECT_EQ(find<LBootFrame>(QStringLiteral("login"))->isWide(), size.width() >= 1000);
        delete _screen;
    }
}

TEST(LoginTexts, namesInitialsClockAndDate)
{
    struct Row
    {
        const char *name, *expected;
    };
    // One word gives its first two letters, or one if it has no more. Several words give the
    // initials of the first two, so the third is left out and the doubled space does not count as
    // a word. Blank names give "?".
    const Row rows[] = {{"", "?"}, {"  ", "?"}, {"ana", "AN"}, {"é", "É"}, {"Ana  López Ruiz", "AL"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.expected));
    }
    // Twelve-hour clock: hour 0 reads as 12 and hour 13 as 1.
    EXPECT_EQ(clockText(0, 5), QStringLiteral("12:05"));
    EXPECT_EQ(clockText(13, 30), QStringLiteral("1:30"));
    EXPECT_EQ(ampm(11), QStringLiteral("a. m."));
    EXPECT_EQ(ampm(12), QStringLiteral("p. m."));
    // Weekday 3 is Wednesday, so the week is counted from Monday as 1.
    EXPECT_EQ(dateText(3, 1, 1), QStringLiteral("Miércoles 1 de enero"));
}

TEST(LoginTexts, tellsHowManyProductsHaveArrivedThenHowFarTheCatalogueIsPrepared)
{
    struct Row
    {
        PullProgress progress;
        const char *expected;
    };
    // No count is shown until a product has arrived, even if other things have: {5, 0} reads like
    // {0, 0}. One product takes the singular, and commas group the thousands. A third figure of 0
    // already means preparing, so it is its presence that decides, not its value.
    const Row rows[] = {{{0, 0}, "Descargando el catálogo…"},
                        {{5, 0}, "Descargando el catálogo…"},
                        {{2, 1}, "Descargando el catálogo… 1 producto"},
                        {{999, 999}, "Descargando el catálogo… 999 productos"},
                        {{1300000, 1234567}, "Descargando el catálogo… 1,234,567 productos"},
                        {{20, 20, 0}, "Preparando el catálogo… 0 %"},
                        {{20, 20, 100}, "Preparando el catálogo… 100 %"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(pullProgressText(row.progress), QString::fromUtf8(row.expected));
    }
}

#include "cashier_login_screen_test.moc"

// On a small screen the number, the PIN and its pad stay within the window.
TEST_F(LoginScreen, theNumberAndThePinFitASmallScreen)
{
    const Cashier ana = make("Ana López", "1234");
    giveNumber(ana, 42);
    open(QSize(800, 600));
    QWidget *window = _screen->window();
    // Lists the controls that cannot be reached within the window; an empty list means that they
    // all can.
    EXPECT_EQ(controlsOutOfReach(*window), QStringList());
    picture(QStringLiteral("ingreso-800x600-numero"));
    keys(QStringLiteral("0042"));
    ASSERT_EQ(stage(), LoginStage::pin);
    // A layout that needs more room can make its window grow. The size is checked first, so the
    // controls are known to fit in 800 by 600 and not in a larger window.
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(controlsOutOfReach(*window), QStringList());
    picture(QStringLiteral("ingreso-800x600-pin"));
}
