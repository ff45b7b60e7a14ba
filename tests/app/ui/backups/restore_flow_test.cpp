/*
 * Checks the restore flow of a running register, its texts and two of its dialogs. FlowScene joins
 * a database and BackupService to scripted dialogs: a test takes a backup, may record later
 * events, sets the answers and calls run(), which builds a flow, waits for its end and leaves
 * questions, notices, exit code and restarts in the scene's fields. The dialog tests instead call
 * RestoreDialogs::system in a window and answer with clicks and keys. Leaving early must change
 * nothing and resume the paused writers, while a copied database ends in an exit or a restart.
 */
#include "ui/backups/restore_flow.h"

#include "data/backup/backup_service.h"
#include "register_core/data/backup/restore_fixture.h"
#include "support/local_zone.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "support/window_reach.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QFuture>
#include <QProgressBar>
#include <QPromise>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A backup made under one key without a password cannot be opened by a service that holds the
// other, which makes a file look as if it came from another computer. FlowScene's own service uses
// the first.
const QByteArray flowDeviceKey(32, '\x35');
const QByteArray otherDeviceKey(32, '\x36');

// Kept apart from SharedPause because the flow takes ownership of that object; the shared counts
// can still be read after the flow is gone.
struct PauseCount
{
    int paused = 0;
    int resumed = 0;
};

class SharedPause final : public RestorePause
{
public:
    explicit SharedPause(std::shared_ptr<PauseCount> count)
        : _count(std::move(count))
    {
    }
    void pause() override { ++_count->paused; }
    void resume() override { ++_count->resumed; }

private:
    std::shared_ptr<PauseCount> _count;
};

// Takes the value by copy into the coroutine frame, so the answer stays valid even if the task is
// awaited after the scripted dialog has returned.
template <typename T> QCoro::Task<T> given(T value)
{
    co_return value;
}

QCoro::Task<> closedAtOnce()
{
    co_return;
}

// A restore that says it walked 1,500 of 5,000 operations, then waits to be let go and ends with a
// report or with a failure after the copy.
QCoro::Task<RestoreReport> walkingThenWaiting(RestoreProgressCallback onProgress, QFuture<void> letGo,
                                              bool fails)
{
    onProgress(RestoreProgress{RestorePhase::walkingLog, 1500, 5000});
    // Holds the work open until the test finishes the promise, which makes the unfinished state
    // last as long as the checks need.
    co_await letGo;
    if (fails) {
        throw DatabaseChangedError(QStringLiteral("El respaldo ya se copió a la caja."));
    }
    RestoreReport report;
    report.receiptCounters = {{QStringLiteral("A"), 41}};
    co_return report;
}

// A register with ten events, a backup of them and three more events; the dialogs are scripted and
// every question they were asked is written down.
struct FlowScene
{
    // The counter stands at 80 when a backup is taken, so a later folio can show whether the
    // restore used the backup's number or the live one.
    FlowScene()
    {
        shop.recordPlain(10);
        RestoreShop::setCounter(shop.live.db(), "A", 80);
    }

    BackupInfo backupNow() { return waitForTask(backups.create(BackupReason::manual)); }

    // Makes the live register run ahead of the backup: an hour later, three more events make 13 in
    // all and the counter goes from 80 to 120. Call it after backupNow(), or the backup would
    // already hold these events.
    void recordLater()
    {
        shop.live.clock.advanceSeconds(3600);
        shop.recordPlain(3);
        RestoreShop::setCounter(shop.live.db(), "A", 120);
    }

    qint64 events() { return shop.scalarIn(shop.live.db(), "SELECT COUNT(*) FROM events"); }

    QStringList leftovers() const
    {
        return QDir(folder).entryList(QDir::Files).filter(QRegularExpression(QStringLiteral("\\.tmp")));
    }

    // Each scripted dialog notes its name in asked before it answers, so that list is the order in
    // which the flow put its questions. The finished and the failed-after-change texts share
    // doneText, and asked tells which one came. The fields are read when a dialog is asked, so
    // answers must be set before calling.
    void run(const QString &file)
    {
        RestoreDialogs dialogs{.askPassword =
                                   [this](QWidget *) {
                                       asked.append(QStringLiteral("password"));
                                       return given(password);
                                   },
                               .confirm =
                                   [this](QWidget *, RestorePlan plan) {
                                       asked.append(QStringLiteral("confirm"));
                                       confirmedPlan = plan;
                                       return given(confirm);
                                   },
                               .authorize =
                                   [this](QWidget *, QString message) {
                                       asked.append(QStringLiteral("authorize"));
                                       EXPECT_EQ(message, RestoreFlow::authorizationMessage);
                                       return given(authoriser);
                                   },
                               .done =
                                   [this](QWidget *, QString text) {
                                       asked.append(QStringLiteral("done"));
                                       doneText = text;
                                       return closedAtOnce();
                                   },
                               .failedAfterChange =
                                   [this](QWidget *, QString text) {
                                       asked.append(QStringLiteral("changed"));
                                       doneText = text;
                                       return closedAtOnce();
                                   }};
        // The flow owns its pause object and dialogs but reports an exit or a restart through the
        // two lambdas, so the test process lives on and can look at the result.
        auto flow = std::make_shared<RestoreFlow>(
            backups, shop.live.clock, shop.tools(), std::make_unique<SharedPause>(pause), std::move(dialogs),
            [this](int code) { exitCode = code; }, [this] { ++restarts; }, finalCheck);
        RestoreScreenSide side{.fail = [this](const QString &text) { notices.append(text); },
                               .busy = [this](const QString &text) { busyTexts.append(text); },
                               .idle = [] {}};
        waitForTask(RestoreFlow::run(flow, QPointer<QWidget>(&screen), std::move(side), file));
    }

    LocalZone zone{"America/Mexico_City"};
    RestoreShop shop;
    // The order of these members matters: the folder comes from the shop, and the service needs
    // both the shop's database and the folder.
    QString folder = shop.live.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups{shop.live.db(), folder, flowDeviceKey, shop.live.clock};
    std::shared_ptr<PauseCount> pause = std::make_shared<PauseCount>();
    QWidget screen;

    // The scripted answers. An empty optional stands for a dialog that was cancelled; the defaults
    // confirm and name Ana, which carries a restore of the register's own backup through to its
    // end.
    std::optional<QString> password;
    bool confirm = true;
    std::optional<QString> authoriser = QStringLiteral("Ana");

    QStringList asked;
    QStringList notices;
    QStringList busyTexts;
    std::optional<RestorePlan> confirmedPlan;
    QString doneText;
    std::optional<int> exitCode;
    int restarts = 0;
    BackupRestore::FinalCheck finalCheck;
};

} // namespace

TEST(RestoreFlow, leavingAtAnyStepChangesNothingAndLetsTheOtherWritersGo)
{
    struct Row
    {
        const char *name;
        bool confirm;
        std::optional<QString> authoriser;
        QStringList asked;
    };
    const Row rows[] = {
        {"no to the confirmation", false, QStringLiteral("Ana"), {QStringLiteral("confirm")}},
        {"nobody authorised", true, std::nullopt, {QStringLiteral("confirm"), QStringLiteral("authorize")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowScene scene;
        const BackupInfo backup = scene.backupNow();
        scene.recordLater();
        scene.confirm = row.confirm;
        scene.authoriser = row.authoriser;
        scene.run(backup.file);
        EXPECT_EQ(scene.asked, row.asked);
        ASSERT_TRUE(scene.confirmedPlan);
        // The plan counts what the live log has beyond the backup: 13 events now less the 10 saved
        // gives 3.
        EXPECT_EQ(scene.confirmedPlan->newerEvents, 3);
        EXPECT_EQ(scene.events(), 13);
        EXPECT_TRUE(scene.notices.isEmpty());
        EXPECT_FALSE(scene.exitCode);
        EXPECT_FALSE(QFile::exists(scene.confirmedPlan->tempPath));
        EXPECT_TRUE(scene.leftovers().isEmpty()) << scene.leftovers().join(u' ').toStdString();
        // Even the flow that ends at the confirmation has paused the other writers once, so each
        // way out has to resume them.
        EXPECT_EQ(scene.pause->paused, 1);
        EXPECT_EQ(scene.pause->resumed, 1);
    }
}

// Follows the file from the first check to the confirmation. Without a password in it there is
// nothing to ask, so the flow refuses at once; cancelling the password ends in silence; a wrong
// one gives a notice and no confirmation.
TEST(RestoreFlow, aBackupOfAnotherComputerAsksItsPasswordAndAWrongOneStopsBeforeAnyQuestion)
{
    struct Row
    {
        const char *name;
        bool withPassword;
        std::optional<QString> typed;
        QStringList notices;
        QStringList asked;
    };
    const Row rows[] = {
        {"no password to open it",
         false,
         std::nullopt,
         {QStringLiteral("Este respaldo sólo se puede abrir en el equipo donde se hizo.")},
         {}},
        {"the password dialog cancelled", true, std::nullopt, {}, {QStringLiteral("password")}},
        {"a wrong password",
         true,
         QStringLiteral("otra"),
         {QStringLiteral("La contraseña no es correcta.")},
         {QStringLiteral("password")}},
        {"the right password",
         true,
         QStringLiteral("clave"),
         {},
         {QStringLiteral("password"), QStringLiteral("confirm")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowScene scene;
        BackupService elsewhere{scene.shop.live.db(), scene.shop.live.dir.filePath(QStringLiteral("otro")),
                                otherDeviceKey, scene.shop.live.clock};
        const BackupInfo backup = waitForTask(
            elsewhere.create(BackupReason::manual, row.withPassword ? QStringLiteral("clave") : QString()));
        scene.password = row.typed;
        // Declining keeps the last row from restoring: a right password is proved by reaching the
        // confirmation, and authorisation is not asked for.
        scene.confirm = false;
        scene.run(backup.file);
        EXPECT_EQ(scene.notices, row.notices);
        EXPECT_EQ(scene.asked, row.asked);
        EXPECT_FALSE(scene.exitCode);
        EXPECT_TRUE(scene.leftovers().isEmpty());
        EXPECT_EQ(scene.pause->paused, scene.pause->resumed);
    }
}

TEST(RestoreFlow, notABackupAndAnOpenShiftAreRefusedOnTheScreenWithoutADialog)
{
    FlowScene scene;
    const QString junk = scene.shop.live.dir.filePath(QStringLiteral("basura.lbk"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    scene.run(junk);
    EXPECT_EQ(scene.notices, QStringList{QStringLiteral("Ese archivo no es un respaldo de Lumaro.")});

    FlowScene shift;
    const BackupInfo backup = shift.backupNow();
    // The shift is opened after the backup, so it exists in the live database and not in the file;
    // the live one is what the flow must examine.
    shift.shop.live.db().exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, "
                              "cash_total) VALUES ('s1', 'c', 'Ana', '2025-03-07T15:00:00Z', 100, 100)");
    shift.run(backup.file);
    EXPECT_EQ(shift.notices,
              QStringList{QStringLiteral(
                  "Hay un turno abierto. Haz el corte de caja y ciérralo antes de restaurar.")});
    EXPECT_TRUE(shift.asked.isEmpty());
    EXPECT_TRUE(shift.leftovers().isEmpty());
    EXPECT_EQ(shift.pause->paused, shift.pause->resumed);
    EXPECT_FALSE(shift.exitCode);
}

TEST(RestoreFlow, aRestoreNamesWhoAuthorisedAndTheNextReceiptThenEndsTheProgramWithZero)
{
    FlowScene scene;
    const BackupInfo backup = scene.backupNow();
    scene.recordLater();
    scene.run(backup.file);
    EXPECT_EQ(scene.asked,
              (QStringList{QStringLiteral("confirm"), QStringLiteral("authorize"), QStringLiteral("done")}));
    EXPECT_EQ(scene.busyTexts, (QStringList{QStringLiteral("Revisando el respaldo…"),
                                            QStringLiteral("Restaurando… no apagues el equipo.")}));
    EXPECT_TRUE(scene.notices.isEmpty());
    // The live counter was 120 and the backup's 80, so the next folio is 121; continuing from the
    // backup would give A-000081 and repeat numbers already used.
    EXPECT_TRUE(
        scene.doneText.contains(QStringLiteral(" (autorizó Ana).\n\nLos folios siguen desde el A-000121: "
                                               "no se repite ningún ticket.")))
        << scene.doneText.toStdString();
    EXPECT_TRUE(scene.doneText.endsWith(
        QStringLiteral("\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla.")));
    EXPECT_EQ(scene.exitCode, 0);
    // The backup holds ten events, so 13 shows that the three recorded later are still there after
    // the restore.
    EXPECT_EQ(scene.events(), 13);
    // The others stay still: the program ends next.
    EXPECT_EQ(scene.pause->resumed, 0);
}

// What a restore could not apply again is told with its count, one as one.
TEST(RestoreTexts, theOperationsNotAppliedAgainAreToldInTheirNumber)
{
    EXPECT_EQ(RestoreTexts::notReappliedText(0), QString());
    EXPECT_EQ(RestoreTexts::notReappliedText(1),
              QStringLiteral("1 operación no se pudo volver a aplicar; quedó anotada en el registro."));
    EXPECT_EQ(
        RestoreTexts::notReappliedText(3),
        QStringLiteral("3 operaciones no se pudieron volver a aplicar; quedaron anotadas en el registro."));
}

// After the copy reached the database the register in memory no longer matches it: the failure is
// said, synchronisation and the scheduler stay still, and the session starts again through
// start-up (the program does not go on as if nothing happened).
TEST(RestoreFlow, aFailureAfterTheCopyIsSaidThenTheSessionStartsAgain)
{
    FlowScene scene;
    const BackupInfo backup = scene.backupNow();
    scene.recordLater();
    // Runs on the database after the copy, so throwing here fails the restore at a point where it
    // can no longer be called off. Its message follows the flow's own sentence, and the two
    // together are what the text must start with.
    scene.finalCheck = [](SQLite::Database &) {
        throw BackupException(BackupFailure::damaged,
                              QStringLiteral("La base no pasó la revisión de integridad: fila 3"));
    };
    scene.run(backup.file);
    EXPECT_EQ(scene.asked, (QStringList{QStringLiteral("confirm"), QStringLiteral("authorize"),
                                        QStringLiteral("changed")}));
    EXPECT_TRUE(
        scene.doneText.startsWith(QStringLiteral("El respaldo ya se copió a la caja, pero la revisión "
                                                 "final falló: La base no pasó la revisión de "
                                                 "integridad: fila 3")))
        << scene.doneText.toStdString();
    // A restart takes the place of an exit code here, and the writers stay paused because the
    // session they belong to is being replaced.
    EXPECT_EQ(scene.restarts, 1);
    EXPECT_FALSE(scene.exitCode.has_value());
    EXPECT_EQ(scene.pause->resumed, 0);
    EXPECT_TRUE(scene.notices.isEmpty());
    EXPECT_EQ(scene.leftovers(), QStringList());
}

TEST(RestoreConfirmDialog, restoresOnlyOnceTheSwitchIsOnAndListsWhatThePlanHolds)
{
    struct Row
    {
        qint64 newerEvents;
        bool sameRegister;
        QStringList starts;
    };
    // The list depends on the plan: zero newer events leaves out the operations line, 7 adds it in
    // second place with its number, and a backup from another register adds a line at the end.
    const Row rows[] = {
        {0, true, {"La caja regresa", "Los folios", "Antes de restaurar"}},
        {7, true, {"La caja regresa", "Las 7 operaciones", "Los folios", "Antes de restaurar"}},
        {0, false, {"La caja regresa", "Los folios", "Antes de restaurar", "Este respaldo es de otra caja"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.newerEvents);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        RestorePlan plan;
        plan.newerEvents = row.newerEvents;
        plan.sameRegister = row.sameRegister;
        bool answered = false;
        bool yes = false;
        // The lambda is a coroutine, and its captures live in the lambda object rather than in the
        // coroutine frame, so it is kept in a named variable that is still there when the task
        // resumes.
        auto asking = [&]() -> QCoro::Task<> {
            QCoro::Task<bool> confirming = RestoreDialogs::system({}).confirm(&window, plan);
            yes = co_await std::move(confirming);
            answered = true;
        };
        QCoro::Task<> running = asking();
        QWidget *dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<QWidget *>(QStringLiteral("restore-confirm"));
            return dialog != nullptr && dialog->isVisible();
        }));
        QStringList shown;
        for (int i = 1;
             auto *label = window.findChild<LTextLabel *>(QStringLiteral("restore-bullet-%1").arg(i)); ++i) {
            shown.append(label->text());
        }
        ASSERT_EQ(shown.size(), row.starts.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown.at(i).startsWith(QStringLiteral("•  ") + row.starts.at(i)))
                << shown.at(i).toStdString();
        }
        QWidget *restore = window.findChild<QWidget *>(QStringLiteral("restore-continue"));
        ASSERT_NE(restore, nullptr);
        EXPECT_FALSE(restore->isEnabled());
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("restore-understood")), Qt::LeftButton);
        restore = window.findChild<QWidget *>(QStringLiteral("restore-continue"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return restore->isEnabled(); }, 2000));
        QTest::mouseClick(restore, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
        EXPECT_TRUE(yes);
    }
}

// The restore runs in a dialog that shows how far it got and that nothing closes while it works;
// it ends with the restore's report, or with its failure for the flow to say.
TEST(RestoreProgressDialog, showsHowFarTheRestoreGotAndOnlyItsEndClosesIt)
{
    for (const bool fails : {false, true}) {
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            SCOPED_TRACE(QStringLiteral("%1×%2%3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(fails ? QStringLiteral(", failing") : QString())
                             .toStdString());
            QWidget window;
            window.resize(size);
            window.show();
            // The promise is the test's hold on the restore: while it is unfinished the dialog has
            // to stay up, and finishing it below lets the fake work go on to its report or its
            // exception.
            auto letGo = std::make_shared<QPromise<void>>();
            letGo->start();
            const RestoreWork work = [future = letGo->future(), fails](RestoreProgressCallback onProgress) {
                return walkingThenWaiting(std::move(onProgress), future, fails);
            };
            std::optional<RestoreOutcome> outcome;
            auto running = [&]() -> QCoro::Task<> {
                QCoro::Task<RestoreOutcome> working = RestoreDialogs::system({}).progress(&window, work);
                outcome = co_await std::move(working);
            };
            QCoro::Task<> started = running();
            QWidget *dialog = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                dialog = window.findChild<QWidget *>(QStringLiteral("restore-progress"));
                return dialog != nullptr && dialog->isVisible();
            }));
            EXPECT_EQ(window.findChild<LTextLabel *>(QStringLiteral("restore-progress-phase"))->text(),
                      QStringLiteral("Revisando las operaciones de la caja…"));
            EXPECT_EQ(window.findChild<LTextLabel *>(QStringLiteral("restore-progress-count"))->text(),
                      QStringLiteral("1500 de 5000 operaciones revisadas"));
            // The bar counts in thousandths: 1500 of 5000 is 0.3, which gives 300.
            EXPECT_EQ(window.findChild<QProgressBar *>(QStringLiteral("restore-progress-bar"))->value(), 300);
            EXPECT_EQ(cutTexts(window), QStringList());
            saveSheet(window, QStringLiteral("restore-progress-%1").arg(size.width()));
            // Esc goes to the focused widget, or to the dialog when nothing has focus, so the key
            // press is delivered in either case; the short wait then gives a wrong close time to
            // show.
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog,
                            Qt::Key_Escape);
            QTest::qWait(50);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(outcome.has_value());

            letGo->finish();
            ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 3000));
            EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("restore-progress")), nullptr);
            if (fails) {
                // The failure comes back as a value in the outcome, not as an exception thrown
                // through co_await, so it has to be rethrown here to check its type.
                const auto *failure = std::get_if<std::exception_ptr>(&*outcome);
                ASSERT_NE(failure, nullptr);
                EXPECT_THROW(std::rethrow_exception(*failure), DatabaseChangedError);
            } else {
                ASSERT_TRUE(std::holds_alternative<RestoreReport>(*outcome));
                // The report's counter of 41 gives folio A-000042, one past it, just as 120 gave
                // A-000121 in the flow's final text.
                EXPECT_EQ(BackupFiles::lastFolio(std::get<RestoreReport>(*outcome).receiptCounters),
                          QStringLiteral("A-000042"));
            }
        }
    }
}
