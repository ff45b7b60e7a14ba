/*
 * Runs the cloud recovery of a register from its first question to the closing dialog, and checks
 * what was asked, what was shown and what became of the database. CloudFlowScene scripts the
 * dialogs and lets the real rebuild run against a fake server. ShownCloudFlow does the opposite:
 * the real dialogs appear on a window while the rebuild is only a promise that the test ends when
 * it likes. BrokenFileScene goes through the start-up entry, where the register's own file is
 * damaged or absent. Scenes note each step in string lists or flags, which the tests read once the
 * flow has ended, and the result texts are also checked directly, without a flow.
 */
#include "ui/backups/cloud_recovery_flow.h"

#include "data/backup/backup_service.h"
#include "data/backup/broken_database_admins.h"
#include "data/backup/restore_types.h"
#include "data/cashiers/cashier_repository.h"
#include "data/sync/sync_client_http.h"
#include "register_core/data/backup/restore_fixture.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProgressBar>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

namespace {

// Starts with a blank line because it is appended to the reason of a failure: "x" becomes "x", an
// empty line and this sentence. The failure dialog shows the two paragraphs as separate labels,
// text-1 and text-2.
const QString untouched = QStringLiteral("\n\nNo se cambió nada en esta caja.");
// A server that is not there or that cut its answer: the shop's internet may well be fine.
const QString unreached = QStringLiteral(
    "No se pudo completar la comunicación con el servidor: se cortó o no contestó. Revisa que "
    "haya internet; si lo hay, el servidor no está respondiendo. Intenta de nuevo en unos minutos.");

// Answers a scripted dialog at once. There is no co_await in it, so the flow gets its answer
// without a turn of the event loop, and the by-value parameter lives in the coroutine's own frame.
template <typename T> QCoro::Task<T> replyWith(T value)
{
    co_return value;
}

// A result dialog that the user closes immediately.
QCoro::Task<> shownAndClosed()
{
    // Makes the function a coroutine; without it the body would be a plain function that returns
    // no task.
    co_return;
}

// Kept apart from CountedPause because the flow gets that object as a unique_ptr and may destroy
// it; the numbers have to be readable after the run.
struct CloudPauseCount
{
    int paused = 0;
    int resumed = 0;
};

// Takes the place of whatever stills the register's writers during a rebuild, and only counts the
// calls.
class CountedPause final : public RestorePause
{
public:
    explicit CountedPause(std::shared_ptr<CloudPauseCount> count)
        : _count(std::move(count))
    {
    }
    void pause() override { ++_count->paused; }
    void resume() override { ++_count->resumed; }

private:
    std::shared_ptr<CloudPauseCount> _count;
};

// Does the progress dialog's job without a window: runs the work and returns either its report or
// its exception as a value, from which the flow goes on to the done or the failed dialog. The work
// is held by value for as long as the task is awaited; phases is a plain pointer and has to
// outlive the run.
QCoro::Task<std::variant<CloudRecoveryReport, std::exception_ptr>> runScripted(CloudRecoveryWork work,
                                                                               QStringList *phases)
{
    const CloudRecoveryProgressCallback onProgress = [phases](const CloudRecoveryProgress &progress) {
        phases->append(progress.phase);
    };
    std::variant<CloudRecoveryReport, std::exception_ptr> outcome;
    try {
        // Called inside the try, so a throw from the call itself and one from the awaited task end
        // in the same catch. The empty second argument means there is no stop object, so a
        // scripted run cannot be cancelled from the dialog.
        QCoro::Task<CloudRecoveryReport> running = work(onProgress, {});
        outcome = co_await std::move(running);
    } catch (...) {
        outcome = std::current_exception();
    }
    co_return outcome;
}

// A running register whose two sales already went up to the fake server; every dialog is scripted
// and each question asked is written down.
struct CloudFlowScene
{
    // Leaves a register with two sales both here and on the server, plus one closed shift known
    // only here. That shift tells the two outcomes apart: a count of 1 means the old database is
    // still in place, 0 means it was rebuilt.
    CloudFlowScene()
    {
        server.addToken("token", "register");
        server.start();
        std::vector<Event> sent;
        for (const char *receipt : {"A-000001", "A-000002"}) {
            sent.push_back(shop.live.record(
                EventType::saleRecorded, salePayload(receipt, Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                     Json::array({salePayment("cash", 2500)}), 2500)));
        }
        SyncClientHttp client(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
        waitForTask(client.push(sent));
        // The client is given an address, a token and timers but no database, so the rows are
        // marked by hand. The rebuild test counts on it: the one row it expects with sent = 0 is
        // the payment it records itself.
        shop.live.db().exec("UPDATE events SET sent = 1");
        // Made here and not on the server: the rebuild must not keep it.
        shop.live.db().exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, closed_at,"
                            " opening_float, cash_total) VALUES ('viejo', 'c1', 'Ana',"
                            " '2026-03-01T08:00:00.000Z', '2026-03-01T09:00:00.000Z', 0, 0)");
    }

    // Each callback first writes its name in asked, so the list shows which dialogs opened and in
    // what order; "authorize" is added by run(). Only progress does real work, the others answer
    // from the scene's fields. They capture this, so the scene has to outlive the flow.
    CloudRecoveryDialogs dialogs()
    {
        return CloudRecoveryDialogs{.confirm =
                                        [this](QWidget *, RecoveryReplaces replaced) {
                                            asked.append(QStringLiteral("confirm"));
                                            EXPECT_EQ(replaced, RecoveryReplaces::workingDatabase);
                                            return replyWith(confirm);
                                        },
                                    .progress =
                                        [this](QWidget *, CloudRecoveryWork work) {
                                            asked.append(QStringLiteral("progress"));
                                            return runScripted(std::move(work), &phases);
                                        },
                                    .done =
                                        [this](QWidget *, QString text) {
                                            asked.append(QStringLiteral("done"));
                                            shownText = std::move(text);
                                            return shownAndClosed();
                                        },
                                    .failed =
                                        [this](QWidget *, QString text) {
                                            asked.append(QStringLiteral("failed"));
                                            shownText = std::move(text);
                                            return shownAndClosed();
                                        }};
    }

    // Runs the whole flow and waits for its end. An empty result stands for a cancellation as well
    // as for a failure, so the tests tell them apart by asked and shownText. The answers and
    // apiBase are read here or later, so a test sets them before the call.
    std::optional<CloudRecoveryReport> run()
    {
        const CloudRecoveryAuthorize authorize = [this](QWidget *) {
            asked.append(QStringLiteral("authorize"));
            return replyWith(authoriser);
        };
        const CloudRecoveryWork work = workingDatabaseRebuild(WorkingDatabaseRecovery{
            .backups = backups,
            .target = CloudRecoveryTarget{apiBase.isEmpty() ? server.base() : apiBase, shop.live.identity,
                                          QStringLiteral("token")},
            .tools = shop.tools(),
            .timers = timers,
            .pause = [this]() -> std::unique_ptr<RestorePause> {
                // A new object for each request, but over the same counter, so pauses and resumes
                // add up across objects.
                return std::make_unique<CountedPause>(pause);
            }});
        return waitForTask(runCloudRecoveryFlow(QPointer<QWidget>(&screen), dialogs(), authorize, work,
                                                RecoveryReplaces::workingDatabase));
    }

    // Reads through the live connection, which after a successful rebuild shows the rebuilt
    // content.
    qint64 scalar(const std::string &sql) { return shop.scalarIn(shop.live.db(), sql); }

    // Members are built in this order and it matters: folder needs the shop's directory, and
    // backups needs the shop's database and clock as well as folder.
    RestoreShop shop;
    FakeSyncServer server;
    FakeTimerFactory timers;
    QString folder = shop.live.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups{shop.live.db(), folder, QByteArray(32, '\x44'), shop.live.clock};
    std::shared_ptr<CloudPauseCount> pause = std::make_shared<CloudPauseCount>();
    QWidget screen;
    // Empty means the fake server's own address; a row sets it to send the recovery somewhere
    // else.
    QString apiBase;

    bool confirm = true;
    // The name the PIN step gives back, later quoted in the success text. No value means the PIN
    // was cancelled.
    std::optional<QString> authoriser = QStringLiteral("Ana");
    QStringList asked;
    QStringList phases;
    QString shownText;
};

} // namespace

// Each row changes one thing and expects the flow to stop at a certain point of confirm,
// authorize, progress, failed. Whatever that point is, the same checks on the database, the
// backups and the pause follow, since none of these endings may leave a trace.
TEST(CloudRecoveryFlow, endsAtEachStepAndChangesNothingUnlessTheRebuildSucceeds)
{
    struct Row
    {
        const char *name;
        // Runs on a finished scene, after the sales went up and before the flow starts.
        std::function<void(CloudFlowScene &)> prepare;
        QStringList asked;
        // Empty for a success.
        QString failure;
        // Whether the fake server got any recover request. It separates failures found before the
        // download, such as the open shift, from those found in what the server sent. The refused
        // connection is false because it goes to another address.
        bool downloads;
    };
    const Row rows[] = {
        {"cancelled at the confirmation",
         [](CloudFlowScene &scene) { scene.confirm = false; },
         {QStringLiteral("confirm")},
         {},
         false},
        {"cancelled at the PIN",
         [](CloudFlowScene &scene) { scene.authoriser.reset(); },
         {QStringLiteral("confirm"), QStringLiteral("authorize")},
         {},
         false},
        {"a server that refuses the connection",
         [](CloudFlowScene &scene) { scene.apiBase = QStringLiteral("http://127.0.0.1:1"); },
         {QStringLiteral("confirm"), QStringLiteral("authorize"), QStringLiteral("progress"),
          QStringLiteral("failed")},
         unreached + untouched,
         false},
        {"a server that cuts its answer half way",
         [](CloudFlowScene &scene) {
             // The request does arrive, so downloads is true here, yet the user reads the same
             // text as when nobody answers.
             scene.server.misbehave(FakeSyncServer::Stage::recover, FakeSyncServer::Misbehaviour::cut);
         },
         {QStringLiteral("confirm"), QStringLiteral("authorize"), QStringLiteral("progress"),
          QStringLiteral("failed")},
         unreached + untouched,
         true},
        {"another business's data",
         [](CloudFlowScene &scene) {
             // A copy of a real event, so its content is well formed. The new id keeps it from
             // being a duplicate of the original, and the organization is what makes the whole
             // download unacceptable, even with two good events beside it.
             Json foreign = scene.server.events().front();
             foreign["id"] = "01foreign00000000000000000";
             foreign["organizationId"] = "otro";
             scene.server.addEvent(foreign);
         },
         {QStringLiteral("confirm"), QStringLiteral("authorize"), QStringLiteral("progress"),
          QStringLiteral("failed")},
         QStringLiteral("El servidor entregó datos de otro negocio. No se recupera nada.") + untouched,
         true},
        {"an open shift",
         [](CloudFlowScene &scene) { scene.shop.live.db().exec("UPDATE shifts SET closed_at = NULL"); },
         {QStringLiteral("confirm"), QStringLiteral("authorize"), QStringLiteral("progress"),
          QStringLiteral("failed")},
         QStringLiteral("Hay un turno abierto. Ciérralo (corte de caja) antes de recuperar.") + untouched,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row, because prepare changes the server, the database or the
        // answers for good.
        CloudFlowScene scene;
        row.prepare(scene);

        EXPECT_FALSE(scene.run().has_value());

        EXPECT_EQ(scene.asked, row.asked);
        // A cancelled row opens no result dialog, so its text stays empty as well.
        EXPECT_EQ(scene.shownText, row.failure);
        EXPECT_EQ(scene.server.recoverRequests() > 0, row.downloads);
        // The shift exists only in this database, so one row left proves that no rebuilt copy took
        // its place.
        EXPECT_EQ(scene.scalar("SELECT COUNT(*) FROM shifts"), 1) << "the working database is as it was";
        EXPECT_EQ(scene.scalar("SELECT COUNT(*) FROM events"), 2);
        EXPECT_TRUE(scene.backups.list().empty()) << "no safety backup before a download that failed";
        // Compared with each other and not with a number: a row cancelled before the work starts
        // may have 0 and 0, while one that fails later must have undone each pause.
        EXPECT_EQ(scene.pause->paused, scene.pause->resumed) << "the register's writers go on";
    }
}

// Follows the three kinds of data through a success: events the server has come back, an event
// that never went up is carried over, and a shift the server never knew disappears.
TEST(CloudRecoveryFlow, aRebuildReplacesTheWorkingDatabaseAndTellsWhoAuthorised)
{
    CloudFlowScene scene;
    // Recorded after the constructor marked the sales as sent, so it is the only event still
    // waiting to go up.
    scene.shop.live.record(EventType::creditPayment, Json{{"customerId", "c1"}, {"amount", 500}});
    // Matches the last receipt, A-000002, so the text has to promise A-000003 as the next one.
    RestoreShop::setCounter(scene.shop.live.db(), "A", 2);

    const std::optional<CloudRecoveryReport> report = scene.run();

    // Stops here when there is no report, since the lines below dereference it, and prints the
    // failure text the flow showed.
    ASSERT_TRUE(report.has_value()) << scene.shownText.toStdString();
    EXPECT_EQ(scene.asked, (QStringList{QStringLiteral("confirm"), QStringLiteral("authorize"),
                                        QStringLiteral("progress"), QStringLiteral("done")}));
    EXPECT_EQ(report->events, 2);
    EXPECT_EQ(report->kept, 1);
    EXPECT_EQ(
        scene.shownText,
        QStringLiteral("Se bajaron 2 operaciones (autorizó Ana). Existencias, saldos de clientes y turnos "
                       "quedaron como los tiene el panel.\n\nLos folios siguen desde el A-000003: no se "
                       "repite ningún ticket.\n\n1 operación que no había subido se conservó y "
                       "subirá sola.\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla."));
    EXPECT_EQ(scene.scalar("SELECT COUNT(*) FROM shifts"), 0) << "the ledgers are the rebuilt ones";
    // Two events downloaded plus the payment that was kept.
    EXPECT_EQ(scene.scalar("SELECT COUNT(*) FROM events"), 3);
    EXPECT_EQ(scene.scalar("SELECT COUNT(*) FROM events WHERE sent = 0"), 1);
    EXPECT_EQ(scene.backups.list().size(), 1u) << "the state before the copy is kept";
    // Only that some phase was reported; the wording and number of phases are left free.
    EXPECT_FALSE(scene.phases.isEmpty());
    EXPECT_EQ(scene.pause->paused, 1);
    EXPECT_EQ(scene.pause->resumed, 0) << "the program ends next; its writers stay still";
}

// Checks the texts alone, from hand-made reports. The success text is built of paragraphs in a
// fixed order: the total, the next receipt, what was kept, what the server refused, what could not
// be read, and the closing. A paragraph whose count is zero is left out altogether.
TEST(CloudRecoveryTexts, theResultAndFailureTexts)
{
    const QString closing = QStringLiteral("\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla.");
    // Ends just before the receipt number, the first place where the rows differ. The 40 comes
    // from the report built in the loop.
    const QString head = QStringLiteral("Se bajaron 40 operaciones (autorizó Ana). Existencias, saldos de "
                                        "clientes y turnos quedaron como los tiene el panel.\n\nLos folios "
                                        "siguen desde el ");
    struct Row
    {
        // Operations that had not gone up. One and several are worded differently, so the rows try
        // 0, 1 and 3.
        qint64 kept;
        // Last number used per series; the text tells the following one. With A at 124 and B at 9
        // only A-000125 is named. Numbers are padded to six digits and grow beyond that, so
        // 1234567 gives A-1234568, and with no counters the text says "primero".
        std::vector<std::pair<QString, qint64>> counters;
        // Only how many there are reaches the text; the reasons themselves do not.
        QStringList skipped;
        QString text;
    };
    const Row rows[] = {
        {0,
         {{QStringLiteral("A"), 124}, {QStringLiteral("B"), 9}},
         {},
         head + QStringLiteral("A-000125: no se repite ningún ticket.") + closing},
        {3,
         {{QStringLiteral("A"), 1234567}},
         {},
         head
             + QStringLiteral(
                 "A-1234568: no se repite ningún ticket.\n\n3 operaciones que no habían subido se "
                 "conservaron y subirán solas.")
             + closing},
        {0,
         {},
         {QStringLiteral("e1: tipo desconocido"), QStringLiteral("e2: sin fecha")},
         head
             + QStringLiteral("primero: no se repite ningún ticket.\n\n2 operaciones no se pudieron leer ni "
                              "aplicar; quedaron anotadas en el registro.")
             + closing},
        // One of each is told as one.
        {1,
         {{QStringLiteral("A"), 7}},
         {QStringLiteral("e1: tipo desconocido")},
         head
             + QStringLiteral("A-000008: no se repite ningún ticket.\n\n1 operación que no había subido se "
                              "conservó y subirá sola.\n\n1 operación no se pudo leer ni aplicar; quedó "
                              "anotada en el registro.")
             + closing},
    };
    for (const Row &row : rows) {
        // Leaves keptRefused out, so none of these rows expects the paragraph about refused
        // operations.
        CloudRecoveryReport report{
            .events = 40, .kept = row.kept, .receiptCounters = row.counters, .skipped = row.skipped};
        EXPECT_EQ(CloudRecoveryTexts::doneText(report, QStringLiteral("Ana")), row.text);
    }
    // What the server refused for good is kept, but never told to go up by itself.
    const CloudRecoveryReport refused{.events = 40,
                                      .kept = 2,
                                      .keptRefused = 1,
                                      .receiptCounters = {{QStringLiteral("A"), 7}},
                                      .skipped = {}};
    // The refused one is part of kept: of 2 kept, 1 was refused, so 2 - 1 = 1 is told to go up by
    // itself, in the singular, and the other gets its own paragraph.
    EXPECT_EQ(
        CloudRecoveryTexts::doneText(refused, QStringLiteral("Ana")),
        head
            + QStringLiteral("A-000008: no se repite ningún ticket.\n\n1 operación que no había subido se "
                             "conservó y subirá sola.\n\n1 operación que el servidor rechazó se conservó "
                             "en esta caja; el servidor no la va a recibir.")
            + closing);

    // Wraps the error as the flow receives it, in an exception_ptr, which keeps the type of the
    // object passed in.
    const auto failed = [](auto error) {
        return CloudRecoveryTexts::failedText(std::make_exception_ptr(error));
    };
    EXPECT_EQ(failed(CloudRecoveryException(QStringLiteral("x"))), QStringLiteral("x") + untouched);
    // An error raised after the copy already carries its full text, so failedText returns it as it
    // is. An ordinary one, as above, gets the sentence that nothing changed.
    const QString changed = CloudRecoveryMessages::changedAfterCopy(QStringLiteral("falló."));
    EXPECT_EQ(failed(CloudRecoveryException::afterChange(changed)), changed)
        << "a register that was changed is not said to be untouched";
}

namespace {

// The design system's dialogs on a window, with a rebuild held until the test lets it end.
struct ShownCloudFlow
{
    // Sets up a real, visible window so that clicks land on laid-out widgets. The flow is given
    // the inner screen, while lookups start from the window and so find the dialogs wherever below
    // it they are placed.
    ShownCloudFlow()
    {
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new QWidget;
        layout->addWidget(screen);
        window.show();
        // Puts the future in the running state; it stays unfinished, and the rebuild with it,
        // until a test calls finish().
        release->start();
    }

    // Starts the flow and returns while the confirmation is still open; nothing here waits for the
    // end. The work does no rebuild: it hands its progress callback and stop object to the test,
    // which then plays the part of the worker.
    void start(RecoveryReplaces replaced)
    {
        QFuture<CloudRecoveryReport> gate = release->future();
        const CloudRecoveryWork work = [this, gate](CloudRecoveryProgressCallback onProgress,
                                                    CloudRecoveryStop asked) {
            reportProgress = std::move(onProgress);
            stop = std::move(asked);
            // The future is passed to a function of its own, whose coroutine frame keeps a copy. A
            // coroutine lambda would reach it through the closure, which has to stay alive for as
            // long as the wait lasts.
            return awaitReport(gate);
        };
        const CloudRecoveryAuthorize authorize = [](QWidget *) {
            return replyWith(std::optional<QString>(QStringLiteral("Ana")));
        };
        // The callback is tied to screen and runs once the flow has ended.
        QCoro::connect(runCloudRecoveryFlow(QPointer<QWidget>(screen), CloudRecoveryDialogs::system(),
                                            authorize, work, replaced),
                       screen, [this](const std::optional<CloudRecoveryReport> &report) {
                           // A flag apart from the result, because an empty result is also how a
                           // failed or cancelled flow ends.
                           ended = true;
                           result = report;
                       });
        // Lets the dialog be laid out before the test looks for it.
        QCoreApplication::processEvents();
    }

    // Waits for the test to finish the promise. An exception set on it comes out of the co_await
    // as a throw, and so reaches the flow like the failure of a real rebuild.
    static QCoro::Task<CloudRecoveryReport> awaitReport(QFuture<CloudRecoveryReport> gate)
    {
        const CloudRecoveryReport report = co_await gate;
        co_return report;
    }

    // Null when no dialog with that object name exists, which is how the tests ask whether one is
    // open.
    LDialog *dialog(const QString &key) const { return window.findChild<LDialog *>(key); }
    // A label that is not there gives a text naming its key, for example "<sin dialog-title>", so
    // the comparison fails with a readable message instead of a null pointer.
    QString text(const QString &key) const
    {
        auto *label = window.findChild<LTextLabel *>(key);
        return label != nullptr ? label->text() : QStringLiteral("<sin %1>").arg(key);
    }

    // The ASSERT leaves only this method, not the test that called it; it marks the test as failed
    // and the caller goes on.
    void press(const QString &key)
    {
        QWidget *button = window.findChild<QWidget *>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Saves the window at three widths, as in cloud-confirm-1280, cloud-confirm-800 and
    // cloud-confirm-500, then returns to the full size so that later clicks meet the same layout
    // as before.
    void sheets(const QString &name)
    {
        for (const int width : {1280, 800, 500}) {
            window.resize(width, 800);
            QCoreApplication::processEvents();
            saveSheet(window, QStringLiteral("%1-%2").arg(name).arg(width));
        }
        window.resize(1280, 800);
        QCoreApplication::processEvents();
    }

    QWidget window;
    // Owned by the window once it is added to the layout.
    QWidget *screen = nullptr;
    std::shared_ptr<QPromise<CloudRecoveryReport>> release =
        std::make_shared<QPromise<CloudRecoveryReport>>();
    // Empty until the work starts, that is, until the confirmation was accepted. The tests assert
    // it before calling it; the same goes for stop.
    CloudRecoveryProgressCallback reportProgress;
    CloudRecoveryStop stop;
    bool ended = false;
    std::optional<CloudRecoveryReport> result;
};

} // namespace

// Goes through a success dialog by dialog, trying at the progress and done steps to get out in
// ways that must not work.
TEST(CloudRecoveryDialogs, confirmFollowUnclosedAndCloseTheProgram)
{
    ShownCloudFlow shown;
    shown.start(RecoveryReplaces::workingDatabase);
    ASSERT_NE(shown.dialog(QStringLiteral("cloud-confirm")), nullptr);
    EXPECT_EQ(shown.text(QStringLiteral("dialog-title")),
              QStringLiteral("¿Recuperar la caja desde la nube?"));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-confirm-text-2")),
              QStringLiteral("Antes se guarda una copia de cómo está todo ahora. Los cajeros y los datos del "
                             "negocio también vuelven de la nube. "));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-confirm-text-3")),
              QStringLiteral("Necesita internet y puede tardar unos minutos."));
    shown.sheets(QStringLiteral("cloud-confirm"));
    shown.press(QStringLiteral("cloud-confirm-recover"));

    LDialog *progress = shown.dialog(QStringLiteral("cloud-progress"));
    ASSERT_NE(progress, nullptr);
    // The texts before the first report: a phase is already shown, but no count.
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-phase")), QStringLiteral("Conectando…"));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-count")), QString());
    ASSERT_TRUE(shown.reportProgress);
    // The 4000 is the count shown. With no total given, the label speaks of operations downloaded;
    // the rebuild test below passes a total and gets the other wording.
    shown.reportProgress(CloudRecoveryProgress{QStringLiteral("Descargando…"), 2, 4000});
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-phase")), QStringLiteral("Descargando…"));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-count")), QStringLiteral("4000 operaciones bajadas"));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-warning")), QStringLiteral("No apagues el equipo."));
    // Three ways out are tried in turn: the title's close button, which must not exist, then
    // Escape, then a click near the corner of the overlay, outside the dialog.
    EXPECT_EQ(progress->findChild<QWidget *>(QStringLiteral("dialog-close")), nullptr);
    QTest::keyClick(progress, Qt::Key_Escape);
    QTest::mouseClick(LOverlay::of(shown.screen)->topmost(), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    EXPECT_NE(shown.dialog(QStringLiteral("cloud-progress")), nullptr) << "nothing closes a running recovery";
    shown.sheets(QStringLiteral("cloud-progress"));

    // Adding the result does not end the work; the waiting coroutine goes on only after finish().
    shown.release->addResult(
        CloudRecoveryReport{.events = 4000, .kept = 3, .receiptCounters = {{"A", 124}}, .skipped = {}});
    shown.release->finish();
    // The flow resumes through the event loop, so the test keeps it turning for up to five seconds
    // until the next dialog appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.dialog(QStringLiteral("cloud-done")) != nullptr; }, 5000));
    EXPECT_EQ(shown.text(QStringLiteral("dialog-title")), QStringLiteral("Caja recuperada desde la nube"));
    // Each paragraph of the success text has its own numbered label. The total and the next
    // receipt take the first two, so the kept operations are the third.
    EXPECT_EQ(shown.text(QStringLiteral("cloud-done-text-3")),
              QStringLiteral("3 operaciones que no habían subido se conservaron y subirán solas."));
    shown.sheets(QStringLiteral("cloud-done"));
    QTest::mouseClick(LOverlay::of(shown.screen)->topmost(), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.ended) << "a tap outside does not close the success dialog";
    // The only step that ends the flow; before it, ended is still false although the rebuild has
    // finished.
    shown.press(QStringLiteral("cloud-done-close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.ended; }, 5000));
    ASSERT_TRUE(shown.result.has_value());
    EXPECT_EQ(shown.result->events, 4000);
}

// Cancelling is a request: the button sets the stop object and the dialog stays open, until the
// work itself ends with an exception.
TEST(CloudRecoveryDialogs, theRebuildShowsEventsDoneOfTheTotalAndTheOwnerCanCancelIt)
{
    ShownCloudFlow shown;
    shown.start(RecoveryReplaces::workingDatabase);
    shown.press(QStringLiteral("cloud-confirm-recover"));
    ASSERT_TRUE(shown.reportProgress);
    shown.reportProgress(CloudRecoveryProgress{QStringLiteral("Reconstruyendo…"), 100, 50000, 200000});
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-count")),
              QStringLiteral("50000 de 200000 operaciones rehechas"));
    // The bar counts in thousandths: 50000 * 1000 / 200000 = 250.
    EXPECT_EQ(shown.window.findChild<QProgressBar *>(QStringLiteral("cloud-progress-bar"))->value(), 250);
    shown.sheets(QStringLiteral("cloud-progress-rebuilding"));

    ASSERT_TRUE(shown.stop);
    EXPECT_FALSE(shown.stop->isRequested());
    shown.press(QStringLiteral("cloud-progress-cancel"));
    EXPECT_TRUE(shown.stop->isRequested()) << "the work is told to stop";
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-phase")), QStringLiteral("Cancelando…"));
    // Work already under way can still report after the button was pressed; the phase must stay on
    // the cancellation.
    shown.reportProgress(CloudRecoveryProgress{QStringLiteral("Reconstruyendo…"), 100, 60000, 200000});
    EXPECT_EQ(shown.text(QStringLiteral("cloud-progress-phase")), QStringLiteral("Cancelando…"))
        << "a late report does not hide the cancellation";

    // Plays a worker that noticed the request. A cancellation travels as an ordinary recovery
    // error, so it ends in the failed dialog with the sentence that nothing changed.
    shown.release->setException(
        std::make_exception_ptr(CloudRecoveryException(CloudRecoveryMessages::cancelled())));
    shown.release->finish();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown.dialog(QStringLiteral("cloud-failed")) != nullptr; }, 5000));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-failed-text-1")),
              QStringLiteral("Se canceló la recuperación."));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-failed-text-2")),
              QStringLiteral("No se cambió nada en esta caja."));
}

// The same flow with damagedFile changes the second paragraph of the confirmation: no copy is
// promised, only that the damaged file is set aside under another name.
TEST(CloudRecoveryDialogs, aFailureIsToldAndTheStartUpConfirmationSaysTheDamagedFileStays)
{
    ShownCloudFlow shown;
    shown.start(RecoveryReplaces::damagedFile);
    EXPECT_EQ(shown.text(QStringLiteral("cloud-confirm-text-2")),
              QStringLiteral("La base dañada no se borra: se aparta con otro nombre. Los cajeros y los datos "
                             "del negocio también vuelven de la nube. "));
    shown.press(QStringLiteral("cloud-confirm-recover"));
    shown.release->setException(std::make_exception_ptr(CloudRecoveryException(QStringLiteral("Se cayó."))));
    shown.release->finish();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown.dialog(QStringLiteral("cloud-failed")) != nullptr; }, 5000));
    EXPECT_EQ(shown.text(QStringLiteral("dialog-title")), QStringLiteral("No se pudo recuperar"));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-failed-text-1")), QStringLiteral("Se cayó."));
    EXPECT_EQ(shown.text(QStringLiteral("cloud-failed-text-2")),
              QStringLiteral("No se cambió nada en esta caja."));
    shown.sheets(QStringLiteral("cloud-failed"));
    shown.press(QStringLiteral("cloud-failed-ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.ended; }, 5000));
    // The failure was told to the user in the dialog; the caller only learns that there is no
    // report.
    EXPECT_FALSE(shown.result.has_value());
}

namespace {

// A register whose database no longer opens, whose sales are on the fake server.
struct BrokenFileScene
{
    // Puts one sale, A-000007, on the server. The shop's own database stays healthy and serves
    // only to produce events; the damaged register is the separate file at path, which each test
    // creates or leaves out.
    BrokenFileScene()
    {
        server.addToken("token", "register");
        server.start();
        const Event sale = shop.live.record(
            EventType::saleRecorded, salePayload("A-000007", Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                 Json::array({salePayment("cash", 2500)}), 2500));
        SyncClientHttp client(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
        waitForTask(client.push({sale}));
    }

    // Builds the inputs anew on each call because they are moved into the recovery, so one scene
    // can run twice with other answers. The progress dialog is the real one, the rest are
    // scripted.
    std::optional<CloudRecoveryReport> run()
    {
        CloudRecoveryButtonInputs inputs{
            .databasePath = [this] { return path; },
            .target = CloudRecoveryTarget{server.base(), shop.live.identity, QStringLiteral("token")},
            .clock = shop.live.clock,
            .random = shop.live.random,
            .timers = timers,
            .onRecovered = [this] { ++recovered; },
            .dialogs =
                CloudRecoveryDialogs{.confirm =
                                         [](QWidget *, RecoveryReplaces replaced) {
                                             // Says yes only to the start-up kinds of recovery. If
                                             // the flow announced a working database, this would
                                             // count as a cancellation and the tests would find no
                                             // report.
                                             return replyWith(replaced != RecoveryReplaces::workingDatabase);
                                         },
                                     .progress = CloudRecoveryDialogs::system().progress,
                                     .done = [](QWidget *, const QString &) { return shownAndClosed(); },
                                     .failed =
                                         [this](QWidget *, const QString &text) {
                                             failure = text;
                                             return shownAndClosed();
                                         },
                                     .acceptMissing = acceptMissing},
            .prompts =
                BrokenDatabasePrompts{.adminPin =
                                          [this](QWidget *, std::shared_ptr<BrokenDatabaseAdmins> admins,
                                                 const QString &message) {
                                              asked.append(QStringLiteral("pin"));
                                              EXPECT_EQ(message, CloudRecoveryTexts::authorizationMessage);
                                              return admin(std::move(admins));
                                          },
                                      .ownerSignIn =
                                          [this](QWidget *, const std::shared_ptr<PanelOwnerCheck> &) {
                                              asked.append(QStringLiteral("owner"));
                                              return replyWith(owner);
                                          }}};
        return waitForTask(recoverBrokenDatabaseFromCloud(QPointer<QWidget>(&screen), std::move(inputs)));
    }

    // The PIN typed at the prompt, checked against the damaged file's cashiers.
    QCoro::Task<std::optional<QString>> admin(std::shared_ptr<BrokenDatabaseAdmins> admins)
    {
        // Null for a wrong PIN, which ends the flow as unauthorised; otherwise the cashier's name
        // is passed on as the one who authorised.
        const std::optional<Cashier> allowed = co_await admins->authorize(std::nullopt, pin);
        co_return allowed ? std::optional<QString>(allowed->name) : std::nullopt;
    }

    RestoreShop shop;
    FakeSyncServer server;
    FakeTimerFactory timers;
    QWidget screen;
    // Nothing exists here until a test puts a file in place.
    QString path = shop.live.dir.filePath(QStringLiteral("rota.db"));
    QString pin = QStringLiteral("1234");
    // What the owner's sign-in gives back; no value means the owner closed it.
    std::optional<QString> owner = QStringLiteral("duena@tienda.mx");
    QStringList asked;
    // Stays empty unless the failed dialog was shown, so a quiet cancellation differs from a
    // failure.
    std::optional<QString> failure;
    int recovered = 0;
    // None: the start-up screen without the question.
    std::function<QCoro::Task<bool>(QWidget *, QString)> acceptMissing;
};

} // namespace

// The same scene is run twice: first with the sign-in cancelled, then accepted. The second run
// also shows that the first left the damaged file where it was.
TEST(CloudRecoveryButton, aFileWithoutReadableCashiersAsksTheOwnerAndIsRebuiltBesideTheDamagedOne)
{
    BrokenFileScene scene;
    {
        // Bytes that are no SQLite database, so no cashier can be read from them. The inner scope
        // closes the file, and so writes it out, before the recovery opens it.
        QFile file(scene.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    scene.owner.reset();
    EXPECT_FALSE(scene.run().has_value());
    EXPECT_EQ(scene.server.recoverRequests(), 0) << "a cancelled sign-in downloads nothing";
    EXPECT_EQ(scene.recovered, 0);

    scene.owner = QStringLiteral("duena@tienda.mx");
    const std::optional<CloudRecoveryReport> report = scene.run();

    ASSERT_TRUE(report.has_value()) << scene.failure.value_or(QString()).toStdString();
    // The owner both times and never a PIN, as there are no cashiers to check one against.
    EXPECT_EQ(scene.asked, (QStringList{QStringLiteral("owner"), QStringLiteral("owner")}));
    EXPECT_EQ(report->events, 1);
    EXPECT_EQ(scene.recovered, 1) << "start-up opens the register again";
    // Opened anew from the same path, to prove that the rebuilt file is a complete database and
    // took the damaged one's place.
    AppDatabase rebuilt = AppDatabase::open(scene.path);
    EXPECT_EQ(scene.shop.scalarIn(rebuilt.connection(), "SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(QDir(scene.shop.live.dir.path()).entryList({QStringLiteral("rota.db.danada-*")}).size(), 1u)
        << "the damaged file is set aside, not deleted";
}

// Here the file can be read, so authority comes from its own cashiers and the owner is not asked
// at all.
TEST(CloudRecoveryButton, aFileWithReadableAdministratorsAsksTheirPin)
{
    BrokenFileScene scene;
    CashierRepository cashiers{scene.shop.live.database, scene.shop.hasher, scene.shop.live.clock,
                               scene.shop.live.ids};
    // Has to come before the copy below, since the recovery reads the cashiers from the copied
    // file and not from the shop's live database.
    waitForTask(cashiers.create(QStringLiteral("Dueña"), QStringLiteral("1234"), QString()));
    QFile::copy(scene.shop.copy(QStringLiteral("copia.db")), scene.path);

    scene.pin = QStringLiteral("9999");
    EXPECT_FALSE(scene.run().has_value()) << "a wrong PIN authorises nothing";
    EXPECT_EQ(scene.server.recoverRequests(), 0);

    scene.pin = QStringLiteral("1234");
    ASSERT_TRUE(scene.run().has_value()) << scene.failure.value_or(QString()).toStdString();
    EXPECT_EQ(scene.asked, (QStringList{QStringLiteral("pin"), QStringLiteral("pin")}));
    EXPECT_EQ(scene.recovered, 1);
}

// The server refused one of the register's sales for good and its database is gone: the owner is
// asked, and only a yes rebuilds without it; a no, or a screen without the question, changes nothing.
TEST(CloudRecoveryButton, aHoleTheServerCannotFillIsPutToTheOwnerAndOnlyAYesRebuilds)
{
    // One of three: the constructor's A-000007 and A-000009 go up, while A-000008 between them is
    // refused.
    const QString holes = CloudRecoveryMessages::holesInHistory(1, 3);
    struct Row
    {
        const char *name;
        // Three cases: no value leaves acceptMissing unset, as on a screen without the question;
        // otherwise it is the owner's answer.
        std::optional<bool> answer;
        bool rebuilt;
    };
    const Row rows[] = {{"no question on this screen", std::nullopt, false},
                        {"the owner says no", false, false},
                        {"the owner says yes", true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BrokenFileScene scene;
        for (const char *receipt : {"A-000008", "A-000009"}) {
            const Event sale = scene.shop.live.record(
                EventType::saleRecorded, salePayload(receipt, Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                     Json::array({salePayment("cash", 2500)}), 2500));
            if (QString::fromLatin1(receipt) == QStringLiteral("A-000008")) {
                // Set before the push, because the server has to know the id when the sale
                // arrives.
                scene.server.setRefusal(sale.id().toStdString(), "Rechazada para siempre.");
            }
            SyncClientHttp client(SyncServerAddress::parse(scene.server.base()), QStringLiteral("token"),
                                  scene.timers);
            waitForTask(client.push({sale}));
        }
        QStringList questions;
        if (row.answer) {
            scene.acceptMissing = [&questions, answer = *row.answer](QWidget *, QString text) {
                questions.append(text);
                return replyWith(answer);
            };
        }

        const std::optional<CloudRecoveryReport> report = scene.run();

        EXPECT_EQ(report.has_value(), row.rebuilt);
        EXPECT_EQ(scene.recovered, row.rebuilt ? 1 : 0);
        if (row.answer) {
            // Asked once, whether the answer is yes or no, with the same reason that a screen
            // without the question shows as a failure.
            EXPECT_EQ(questions, QStringList{CloudRecoveryTexts::missingText(holes)});
            EXPECT_FALSE(scene.failure.has_value()) << "a question, not a failure";
        } else {
            EXPECT_EQ(scene.failure, holes + untouched);
        }
        // No file was put at this path, so one that exists now can only come from the rebuild.
        EXPECT_EQ(QFileInfo::exists(scene.path), row.rebuilt);
        // The first request is the one that finds the hole; after a yes the server is asked again,
        // which makes two.
        EXPECT_EQ(scene.server.recoverRequests(), row.rebuilt ? 2 : 1);
        if (report) {
            EXPECT_EQ(report->missing, 1);
            // The counter ends at 509, 500 above A-000009, the last receipt the server has, and
            // not at 9 as the downloaded sales alone would give.
            EXPECT_EQ(report->receiptCounters.front(), std::make_pair(QStringLiteral("A"), qint64{509}));
        }
    }
}
