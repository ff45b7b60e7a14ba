/*
 * Exercises what a person reads and can do when start-up fails, from the text made out of an
 * exception to the recoveries offered on the error screen. The first test calls the description
 * function directly; the others put a view over a start-up state, bring it to the error screen by
 * bootstrapping or enrolling, and work its buttons by key or click. Where a server takes part in a
 * rebuild, another register has pushed its sales there first, and its identity goes into the
 * credentials under test, so the history that comes down belongs to the register being recovered.
 */
#include "startup/startup_failure.h"

#include "data/backup/backup_device_key.h"
#include "data/backup/backup_service.h"
#include "data/database/database_error.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/sync/sync_client_http.h"
#include "domain/base/user_error.h"
#include "net/network_errors.h"
#include "session/register.h"
#include "startup/register_history_fetch.h"
#include "startup/startup_view.h"
#include "startup_fixture.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/screen_sheet.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "support/window_reach.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <SQLiteCpp/Exception.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

TEST(StartupFailure, tellsSupportTheErrorsOwnTextAndCodeNeverATypeName)
{
    struct Row
    {
        const char *name;
        std::exception_ptr error;
        QString message;
        // An empty list only skips the check of the detail; it does not say that the failure has
        // none.
        QStringList detailHas;
    };
    // The codes in the report are SQLite's own. SQLITE_NOTADB is 26 and SQLITE_FULL is 13.
    // SQLITE_IOERR_WRITE is an extended code, 10 + 3 × 256 = 778, whose low byte is the primary
    // code 10, so that row expects both numbers. The last row throws an int, which has no text to
    // show, and expects the generic message.
    const Row rows[] = {
        {"database that is not one",
         std::make_exception_ptr(DatabaseError(QStringLiteral("No se pudo abrir la base de datos local."),
                                               QStringLiteral("file is not a database"), SQLITE_NOTADB)),
         QStringLiteral("No se pudo abrir la base de datos local."),
         {QStringLiteral("file is not a database"), QStringLiteral("Código de SQLite: 26")}},
        {"extended code",
         std::make_exception_ptr(DatabaseError(QStringLiteral("No se pudo abrir la base de datos local."),
                                               QStringLiteral("disk I/O error"), SQLITE_IOERR_WRITE)),
         QStringLiteral("No se pudo abrir la base de datos local."),
         {QStringLiteral("disk I/O error"), QStringLiteral("Código de SQLite: 778 (primario 10)")}},
        {"raw storage error",
         std::make_exception_ptr(SQLite::Exception("database or disk is full", SQLITE_FULL)),
         QStringLiteral("Falló la base de datos local."),
         {QStringLiteral("database or disk is full"), QStringLiteral("Código de SQLite: 13")}},
        {"known error",
         std::make_exception_ptr(UserError(QStringLiteral("La credencial guardada está dañada."))),
         QStringLiteral("La credencial guardada está dañada."),
         {}},
        {"other error",
         std::make_exception_ptr(std::runtime_error("stream refused")),
         QStringLiteral("stream refused"),
         {}},
        {"thrown number", std::make_exception_ptr(42), QStringLiteral("Error desconocido."), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const StartupFailure failure =
            describeStartupFailure(QStringLiteral("abrir la base de datos local"), row.error);
        EXPECT_EQ(failure.message, row.message);
        for (const QString &part : row.detailHas) {
            EXPECT_TRUE(failure.detail.contains(part)) << failure.detail.toStdString();
        }
        const QString report = failure.report();
        // The stage given above opens the report, then comes a blank line and the message, so
        // support reads what was being done before what went wrong.
        EXPECT_TRUE(
            report.startsWith(QStringLiteral("Etapa: abrir la base de datos local\n\n") + row.message));
        EXPECT_FALSE(report.contains(QStringLiteral("DatabaseError")));
        EXPECT_FALSE(report.contains(QStringLiteral("Exception")));
        // This also covers the rows without a detail, whose report has to end in text and not in
        // an empty line.
        EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));
    }
}

namespace {

// These bytes lack the header a SQLite file starts with, so SQLite answers SQLITE_NOTADB. An empty
// file would not do, since SQLite takes one for a new database. The same bytes are compared later
// to show that a cancelled recovery left the file as it was.
const QByteArray notADatabase(4096, 'x');

// A register with server credentials whose `caja.db` is no database (or, given none, is gone),
// started to its error screen.
struct BrokenStart
{
    // Bootstrap has been awaited when the constructor returns, so a test can check the screen at
    // once. `adjust` edits the credentials before they are written, `onceShown` runs between
    // showing the view and starting up, and a `database` of std::nullopt writes no `caja.db` at
    // all, which start-up tells apart from a damaged one.
    explicit BrokenStart(const std::function<void(StoredCredentials &)> &adjust = {},
                         QSize size = {1280, 800}, const std::function<void()> &onceShown = {},
                         const std::optional<QByteArray> &database = notADatabase)
    {
        StoredCredentials credentials = fixture.serverCredentials(QStringLiteral("token"));
        if (adjust) {
            adjust(credentials);
        }
        // The credentials and the database file have to be in the data folder before bootstrap
        // runs, because that is where start-up meets them.
        StoredCredentialsFile(fixture.dataFile(QStringLiteral("credencial.json"))).write(credentials);
        if (database) {
            fixture.writeDataFile(QStringLiteral("caja.db"), *database);
        }
        state = fixture.makeState();
        view = std::make_unique<StartupView>(*state, std::nullopt);
        view->resize(size);
        view->show();
        // The view is visible here but start-up has not run, so the hook can still change the
        // conditions in which the error screen gets built, such as which window is active.
        if (onceShown) {
            onceShown();
        }
        QCoro::waitFor(state->bootstrap());
    }

    // The order matters on destruction: the view goes first, then the state it refers to, and the
    // fixture with the data folder last.
    StartupFixture fixture;
    std::unique_ptr<StartupState> state;
    std::unique_ptr<StartupView> view;
};

QWidget *waitForKey(QWidget &view, const QString &key)
{
    // The search starts at the window and not at the view, so that it also finds the dialogs laid
    // over the screen. It is repeated on every turn, which keeps a widget rebuilt in the meantime
    // from being read through an old pointer.
    QWidget *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            found = view.window()->findChild<QWidget *>(key);
            return found != nullptr && found->isVisible();
        },
        10000);
    // After ten seconds `found` may still point to a widget that exists but is hidden, so the
    // result of the wait decides, and callers get null for both absent and hidden.
    return shown ? found : nullptr;
}

// Signs the owner in at the sign-in the recoveries ask for when no cashier can be read.
void signInAsTheOwner(QWidget &view)
{
    for (const auto &[key, text] :
         {std::pair{"owner-email", " duena@tienda.mx "}, std::pair{"owner-password", "secreta"}}) {
        auto *edit = view.window()->findChild<QLineEdit *>(QString::fromLatin1(key));
        // A fatal failure here leaves only this helper, not the test that called it; the test then
        // stops at its own next check for a dialog that did not come.
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    QTest::mouseClick(waitForKey(view, QStringLiteral("owner-authorize")), Qt::LeftButton);
}

// The error screen drawn at the sizes of a shop's screens, an old 800 × 600 one among them: every
// control a person needs stands inside the window at each.
void drawnAtEverySize(StartupView &view, const QString &sheet)
{
    // The view keeps the last size, 500 × 800, when this returns, so a test that wants to go on at
    // full size has to resize it again.
    for (const QSize size : {QSize(1280, 800), QSize(800, 800), QSize(800, 600), QSize(500, 800)}) {
        // The trace packs both sides into one number: 800 × 600 shows as 8000600.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        view.resize(size);
        // The layout has to settle at the new size before the controls are measured and drawn.
        QCoreApplication::processEvents();
        EXPECT_EQ(controlsOutOfReach(view), QStringList());
        // Two of the sizes are 800 wide. The height goes into the name when it is not 800, so they
        // give `-800` and `-800x600` and neither sheet overwrites the other.
        saveSheet(view, size.height() == 800
                            ? QStringLiteral("%1-%2").arg(sheet).arg(size.width())
                            : QStringLiteral("%1-%2x%3").arg(sheet).arg(size.width()).arg(size.height()));
    }
}

} // namespace

TEST(StartupView, theErrorScreenShowsTheStageAndSQLitesWordsWithoutInertButtons)
{
    // A narrow window, 360 wide: the report and its absent buttons are checked where there is
    // least room.
    BrokenStart start({}, {360, 640});
    StartupView &view = *start.view;
    ASSERT_EQ(start.state->screen(), StartupScreenKind::error);

    auto *box = view.findChild<QLabel *>(QStringLiteral("arranque-error-detalle"));
    ASSERT_NE(box, nullptr);
    const QString text = box->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Etapa: abrir la base de datos local\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("file is not a database"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Código de SQLite: 26"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("DatabaseError")));
    // Selectable text lets a person copy the report and send it to support.
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // No widget may exist under these two names. The recoveries that do work stand under
    // `cloud-recover-broken` and `local-restore-broken`, which the tests below use.
    for (const char *button : {"recuperar-nube", "restaurar-respaldo"}) {
        EXPECT_EQ(view.findChild<QWidget *>(QString::fromLatin1(button)), nullptr) << button;
    }
}

TEST(StartupView, aDatabaseThatNoLongerOpensOffersALocalBackupAndLeavingThePickChangesNothing)
{
    BrokenStart start;
    StartupView &view = *start.view;
    ASSERT_EQ(start.state->screen(), StartupScreenKind::error);

    auto *button = view.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
    ASSERT_NE(button, nullptr);
    drawnAtEverySize(view, QStringLiteral("startup-local-restore"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QWidget *pick = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pick = view.window()->findChild<QWidget *>(QStringLiteral("pick-backup"));
        return pick != nullptr && pick->isVisible();
    }));
    // The fixture made no backup, so the list is empty and says so, yet `pick-other` must still be
    // there: having none on this computer does not end the recovery.
    auto *empty = view.window()->findChild<LTextLabel *>(QStringLiteral("pick-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No hay respaldos en este equipo."));
    EXPECT_NE(view.window()->findChild<QWidget *>(QStringLiteral("pick-other")), nullptr);
    saveSheet(*view.window(), QStringLiteral("startup-local-restore-pick"));
    // The pick holds the keyboard: Tab and Shift+Tab never reach the error screen behind it.
    ASSERT_GT(layersOver(*view.window()), 0);
    EXPECT_EQ(tabAroundTheTopLayer(*view.window()), QStringList());
    QTest::mouseClick(view.window()->findChild<QWidget *>(QStringLiteral("pick-cancel")), Qt::LeftButton);
    // The order of the two conditions matters. Once the dialog is destroyed `pick` dangles, so it
    // is read only while the search still finds a widget under that name.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view.window()->findChild<QWidget *>(QStringLiteral("pick-backup")) == nullptr
               || !pick->isVisible();
    }));
    // Opening the pick and leaving it must not rename, replace or truncate the damaged file, so
    // its whole content is compared with what was written.
    QFile database(start.fixture.dataFile(QStringLiteral("caja.db")));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    EXPECT_EQ(database.readAll(), notADatabase);
    EXPECT_EQ(start.state->screen(), StartupScreenKind::error);
}

// Without a window manager the window takes the keyboard only after the screen is built, and the
// toolkit hands it to the first recovery button as the window's activation. That button shows the
// ring, so a person knows what Enter does; Tab then walks the buttons, each ringed.
TEST(StartupView, theRecoveryButtonsShowWhichHasTheKeyboardOnceTheWindowTakesIt)
{
    LFocusRing ring;
    QWidget elsewhere;
    elsewhere.show();
    // The other window is activated after the view is shown and before bootstrap, so the error
    // screen is built in a window that does not have the keyboard.
    BrokenStart start({}, {1280, 800}, [&elsewhere] {
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(&elsewhere);
        QCoreApplication::processEvents();
    });
    StartupView &view = *start.view;
    ASSERT_EQ(start.state->screen(), StartupScreenKind::error);
    // A precondition: if the view were already active, the activation below would change nothing
    // and the test would not cover the late arrival of the keyboard.
    ASSERT_FALSE(view.isActiveWindow());

    QApplication::setActiveWindow(&view);
    QCoreApplication::processEvents();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QStringLiteral("cloud-recover-broken"));
    EXPECT_TRUE(LFocusRing::isShownOn(focus));
    // The key goes to the window and not to a widget, so the toolkit itself picks the receiver and
    // moves the focus, as with a real keyboard.
    QTest::keyClick(view.windowHandle(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QStringLiteral("local-restore-broken"));
    EXPECT_TRUE(LFocusRing::isShownOn(focus));
}

TEST(StartupView, aDatabaseThatNoLongerOpensIsRebuiltFromTheServerAndTheRegisterOpens)
{
    FakeSyncServer server;
    server.addToken("token", "register");
    server.answerSession(200, R"({"organizationId":"org","role":"owner"})");
    server.start();
    TestRegisterDatabase before;
    // `before` stands for the register in its healthy days. Its one sale, receipt A-000041, is
    // pushed to the server and is all that the rebuild can bring back.
    const Event sale = before.record(EventType::saleRecorded,
                                     salePayload("A-000041", Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                 Json::array({salePayment("cash", 2500)}), 2500));
    FakeTimerFactory timers;
    SyncClientHttp pusher(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
    waitForTask(pusher.push({sale}));

    // With the identity of `before`, the broken register asks the server for the history that was
    // pushed above.
    BrokenStart start([&](StoredCredentials &credentials) {
        credentials.serverUrl = server.base();
        credentials.identity = before.identity;
    });
    StartupView &view = *start.view;
    StartupState *state = start.state.get();
    ASSERT_EQ(state->screen(), StartupScreenKind::error);

    QWidget *button = view.findChild<QWidget *>(QStringLiteral("cloud-recover-broken"));
    ASSERT_NE(button, nullptr);
    drawnAtEverySize(view, QStringLiteral("startup-recovery"));
    // The drawing left the view at 500 × 800; the rest of the recovery runs at full size.
    view.resize(1280, 800);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_NE(waitForKey(view, QStringLiteral("cloud-confirm")), nullptr);
    ASSERT_GT(layersOver(*view.window()), 0);
    EXPECT_EQ(tabAroundTheTopLayer(*view.window()), QStringList()) << "the question holds the keyboard";
    QTest::mouseClick(waitForKey(view, QStringLiteral("cloud-confirm-recover")), Qt::LeftButton);
    ASSERT_NE(waitForKey(view, QStringLiteral("owner-login")), nullptr)
        << "the damaged file has no cashiers to ask";
    signInAsTheOwner(view);
    ASSERT_NE(waitForKey(view, QStringLiteral("cloud-done")), nullptr);
    auto *said = view.window()->findChild<LTextLabel *>(QStringLiteral("cloud-done-text-1"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(
        said->text().startsWith(QStringLiteral("Se bajaron 1 operaciones (autorizó duena@tienda.mx).")))
        << said->text().toStdString();
    // The button says what it does: the register opens on the rebuilt file, Lumaro does not close.
    auto *reopen = qobject_cast<LPrimaryButton *>(waitForKey(view, QStringLiteral("cloud-done-close")));
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(reopen->spec().label, QStringLiteral("Abrir la caja"));
    // The closing paragraphs are gathered by the prefix of their names, so the check that none of
    // them speaks of closing covers them all, however many there are.
    QStringList paragraphs;
    for (auto *label : view.window()->findChildren<LTextLabel *>()) {
        if (label->objectName().startsWith(QStringLiteral("cloud-done-text-"))) {
            paragraphs.append(label->text());
        }
    }
    EXPECT_FALSE(paragraphs.join(QLatin1Char('\n')).contains(QStringLiteral("se tiene que cerrar")))
        << paragraphs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(paragraphs.last(), QStringLiteral("La caja se abre con lo recuperado."));
    QTest::mouseClick(reopen, Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return state->screen() == StartupScreenKind::shell; }, 10000))
        << "start-up opens the register again on the rebuilt file";
    Register &reg = *state->handedOver();
    // The server's history is whole, so the numbering goes on right after A-000041 with no margin.
    // Compare the tests with a refused sale, where the next receipt jumps to A-000504.
    EXPECT_EQ(reg.receipts().next(), QStringLiteral("A-000042"));
    // The rebuild gives the damaged file another name beside the new one, and exactly one such
    // copy is expected.
    EXPECT_EQ(QFileInfo(start.fixture.dataFile(QStringLiteral("caja.db")))
                  .dir()
                  .entryList({QStringLiteral("caja.db.danada-*")})
                  .size(),
              1u)
        << "the damaged file is set aside";
}

namespace {

// A server that never answers the history fetch, counting the times it was asked.
QCoro::Task<> refuseHistory(int *asked)
{
    ++*asked;
    throw NetworkError(NetworkError::Kind::connection, QUrl(QStringLiteral("http://127.0.0.1:9")));
    // Never reached, but it makes the function a coroutine. The exception is therefore kept in the
    // task and thrown to whoever awaits it; without this line the call itself would throw.
    co_return;
}

} // namespace

// The enrolment's history fetch failed: the error screen says why and its retry has the keyboard,
// at every width.
TEST(StartupView, aFailedHistoryFetchShowsItsRetryWithTheKeyboardOnIt)
{
    StartupFixture fixture;
    StartupDependencies dependencies = fixture.dependencies();
    int asked = 0;
    // The lambda is not a coroutine: it passes a pointer to `asked` into one, so the running task
    // does not depend on the lambda's captures. `asked` is declared before the state and outlives
    // it.
    dependencies.bringRegisterHistory = [&asked](StoredCredentials, QString, qint64) {
        return refuseHistory(&asked);
    };
    StartupState state(std::move(dependencies));
    StartupView view(state, std::nullopt);
    view.resize(1280, 800);
    view.show();
    QCoro::waitFor(state.bootstrap());
    // Nothing was enrolled in this data folder, so it is the enrolment, not the bootstrap, that
    // asks for the history and fails.
    QCoro::waitFor(state.enrol(fixture.serverCredentials(QStringLiteral("token"))));
    ASSERT_EQ(state.screen(), StartupScreenKind::error);
    QWidget *retry = waitForKey(view, QStringLiteral("arranque-reintentar-historial"));
    ASSERT_NE(retry, nullptr);
    drawnAtEverySize(view, QStringLiteral("startup-history"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return retry->hasFocus(); }, 5000));
    QTest::keyClick(retry, Qt::Key_Return);
    // The enrolment asked once and the retry makes it two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 5000)) << "Enter asks the server again";
}

// A database that is gone is not a damaged one: each recovery says what becomes of the database it
// replaces, from its question to the restore's closing notice.
TEST(StartupView, theRecoveriesSayWhatBecomesOfADamagedOrAMissingDatabase)
{
    struct Row
    {
        // `cloud` is only the first part of its paragraph, which goes on the same for both rows;
        // `local` is a whole paragraph and `margin` the end of the closing notice.
        const char *name;
        std::optional<QByteArray> database;
        const char *cloud;
        const char *local;
        const char *margin;
    };
    const Row rows[] = {
        {"damaged", notADatabase, "La base dañada no se borra: se aparta con otro nombre. ",
         "La base dañada no se borra: se aparta con otro nombre. Los folios y la numeración siguen después "
         "de "
         "los últimos que se puedan leer, para no repetir ningún ticket.",
         " La base dañada no se pudo leer, así que la numeración se adelantó con margen."},
        {"missing", std::nullopt,
         "No se encontró la base de esta caja: se vuelve a hacer con lo que guarda la nube. ",
         "No se encontró la base de esta caja: el respaldo ocupa su lugar. Los folios y la numeración se "
         "adelantan con margen, para no repetir ningún ticket.",
         " No se encontró la base de esta caja, así que la numeración se adelantó con margen."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // `made` is a healthy register with the same identity as the broken one. It is the source
        // of the backup that gets restored.
        TestRegisterDatabase made;
        FakeSyncServer server;
        server.answerSession(200, R"({"organizationId":"org","role":"owner"})");
        server.start();
        BrokenStart start(
            [&](StoredCredentials &credentials) {
                credentials.serverUrl = server.base();
                credentials.identity = made.identity;
            },
            {1280, 800}, {}, row.database);
        StartupView &view = *start.view;
        ASSERT_EQ(start.state->screen(), StartupScreenKind::error);
        // The key and the backup go into the broken register's own data folder, where the restore
        // looks for them. Start-up has already failed by now, so the backup is found because the
        // folder is read when the pick opens.
        const QByteArray key =
            BackupDeviceKey::loadOrCreate(start.fixture.dataFile(QStringLiteral("respaldos.llave")));
        BackupService backups(made.db(), start.fixture.dataFile(QStringLiteral("respaldos")), key,
                              made.clock);
        const QString backup = waitForTask(backups.create(BackupReason::manual)).file;
        // A missing label gives its name in brackets instead of a null pointer, so the failed
        // comparison says which text was not there.
        const auto text = [&view](const QString &name) {
            auto *label = view.window()->findChild<LTextLabel *>(name);
            return label != nullptr ? label->text() : QStringLiteral("(sin %1)").arg(name);
        };

        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("cloud-recover-broken")), Qt::LeftButton);
        ASSERT_NE(waitForKey(view, QStringLiteral("cloud-confirm")), nullptr);
        EXPECT_EQ(text(QStringLiteral("cloud-confirm-text-2")),
                  QString::fromUtf8(row.cloud)
                      + QStringLiteral("Los cajeros y los datos del negocio también vuelven de la nube. "));
        // The cloud recovery is followed only as far as its question. That dialog has to be gone
        // before the other recovery opens, or the two would overlap.
        QTest::mouseClick(waitForKey(view, QStringLiteral("cloud-confirm-cancel")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.window()->findChild<QWidget *>(QStringLiteral("cloud-confirm")) == nullptr; }));

        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("local-restore-broken")), Qt::LeftButton);
        // Each backup in the pick is named after its file, so the name returned by the backup
        // service finds its button.
        QTest::mouseClick(waitForKey(view, QStringLiteral("pick-") + backup), Qt::LeftButton);
        ASSERT_NE(waitForKey(view, QStringLiteral("local-restore-confirm")), nullptr);
        EXPECT_EQ(text(QStringLiteral("local-restore-text-1")), QString::fromUtf8(row.local));
        QTest::mouseClick(waitForKey(view, QStringLiteral("local-restore-continue")), Qt::LeftButton);
        ASSERT_NE(waitForKey(view, QStringLiteral("owner-login")), nullptr);
        signInAsTheOwner(view);
        ASSERT_NE(waitForKey(view, QStringLiteral("local-restore-done")), nullptr);
        // In neither case can the last number used be read from the old database, so both notices
        // end with the margin, each giving its own reason.
        const QString done = text(QStringLiteral("local-restore-done-text-1"));
        EXPECT_TRUE(done.endsWith(QString::fromUtf8(row.margin))) << done.toStdString();
    }
}

namespace {

// A register's three sales went up and the server refused the second for good: it holds the first
// and the third. `before` is the register as it was, its database now lost.
struct RefusedSaleServer
{
    RefusedSaleServer()
    {
        server.addToken("token", "register");
        server.answerSession(200, R"({"organizationId":"org","role":"owner"})");
        server.start();
        std::vector<Event> sales;
        for (const char *receipt : {"A-000001", "A-000002", "A-000003"}) {
            sales.push_back(before.record(
                EventType::saleRecorded, salePayload(receipt, Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                     Json::array({salePayment("cash", 2500)}), 2500)));
        }
        // The refusal is tied to the id of the second sale and has to be set before the push,
        // since the server decides on each event as it arrives.
        server.setRefusal(sales[1].id().toStdString(), "La venta no cuadra con el catálogo del negocio.");
        SyncClientHttp pusher(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
        const PushResult pushed = waitForTask(pusher.push(sales));
        // An ASSERT cannot be used in a constructor, so a push that went otherwise is reported
        // here without stopping the test.
        EXPECT_EQ(pushed.rejected.size(), 1u);
    }

    // The views and states under test talk to this server, so tests declare this object before
    // them and it is destroyed after them.
    FakeSyncServer server;
    FakeTimerFactory timers;
    TestRegisterDatabase before;
};

// The fallback text keeps a missing label from crashing the test and names it in the failure.
QString shownText(QWidget &view, const QString &key)
{
    auto *label = view.window()->findChild<LTextLabel *>(key);
    return label != nullptr ? label->text() : QStringLiteral("(sin %1)").arg(key);
}

} // namespace

// The database is gone and the server refused one sale for good: asking again cannot bring it. The
// owner hears how many operations are missing and why, rebuilds without them by keyboard, and the
// register opens with its receipts past a margin.
TEST(StartupView, aLostDatabaseWhoseServerRefusedASaleIsRebuiltWithoutItOnTheOwnersWord)
{
    RefusedSaleServer refused;
    // The std::nullopt leaves the data folder without `caja.db`, so nothing local can tell how far
    // the receipts had gone.
    BrokenStart start(
        [&](StoredCredentials &credentials) {
            credentials.serverUrl = refused.server.base();
            credentials.identity = refused.before.identity;
        },
        {1280, 800}, {}, std::nullopt);
    StartupView &view = *start.view;
    ASSERT_EQ(start.state->screen(), StartupScreenKind::error);
    QWidget *button = view.findChild<QWidget *>(QStringLiteral("cloud-recover-broken"));
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::mouseClick(waitForKey(view, QStringLiteral("cloud-confirm-recover")), Qt::LeftButton);
    ASSERT_NE(waitForKey(view, QStringLiteral("owner-login")), nullptr);
    signInAsTheOwner(view);

    // The first rebuild stops at this question: three sales were pushed and one was refused, hence
    // 1 missing of 3.
    QWidget *without = waitForKey(view, QStringLiteral("cloud-missing-recover"));
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(shownText(view, QStringLiteral("cloud-missing-text-1")),
              QStringLiteral("Al historial del servidor le falta 1 de las 3 operaciones de esta caja. Puede "
                             "ser una que el servidor rechazó cuando se subió: esa ya no va a llegar."));
    EXPECT_EQ(shownText(view, QStringLiteral("cloud-missing-text-2")),
              QStringLiteral("Puedes recuperar la caja sin lo que falta: lo demás vuelve de la nube y los "
                             "folios se adelantan con margen, para no repetir ningún ticket."));
    EXPECT_EQ(tabAroundTheTopLayer(*view.window()), QStringList()) << "the question holds the keyboard";
    drawnAtEverySize(view, QStringLiteral("startup-cloud-missing"));
    view.resize(1280, 800);
    // The dialog takes the focus on its own; Enter is pressed only once the button has it, which
    // shows that the keyboard alone is enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return without->hasFocus(); }, 5000));
    QTest::keyClick(without, Qt::Key_Return);

    ASSERT_NE(waitForKey(view, QStringLiteral("cloud-done")), nullptr);
    // The last receipt on the server is A-000003. Without the margin the next would be A-000004;
    // with it, the 500 numbers from 4 to 503 are skipped and the register goes on at A-000504.
    EXPECT_EQ(shownText(view, QStringLiteral("cloud-done-text-2")),
              QStringLiteral("Los folios siguen desde el A-000504: no se repite ningún ticket."));
    EXPECT_EQ(shownText(view, QStringLiteral("cloud-done-text-3")),
              QStringLiteral("La caja quedó sin 1 operación que el servidor no tenía; por eso los folios se "
                             "adelantaron con margen."));
    QTest::mouseClick(waitForKey(view, QStringLiteral("cloud-done-close")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.state->screen() == StartupScreenKind::shell; }, 10000));
    EXPECT_EQ(start.state->handedOver()->receipts().next(), QStringLiteral("A-000504"));
    // The first request found the sale missing; the second ran after the owner agreed to go
    // without it.
    EXPECT_EQ(refused.server.recoverRequests(), 2) << "the owner's word runs the rebuild once more";
}

// Enrolled again on a new computer, the register's history on the server lacks the refused sale:
// the error screen does not offer to ask again, only to open without it, with the keyboard on it.
TEST(StartupView, aHistoryMissingARefusedSaleOpensOnlyOnTheOwnersWordAndNeverOffersATryAgain)
{
    RefusedSaleServer refused;
    StartupFixture fixture;
    StartupDependencies dependencies = fixture.dependencies();
    // The real fetch runs here against the fake server. The number of missing operations accepted
    // comes from the state and goes through unchanged; a fixed number would settle the owner's
    // answer in advance.
    dependencies.bringRegisterHistory = [&](StoredCredentials credentials, QString databasePath,
                                            qint64 acceptedMissing) {
        return bringRegisterHistoryFromServer(std::move(credentials), std::move(databasePath),
                                              acceptedMissing, refused.timers, fixture.clock, fixture.random);
    };
    StartupState state(std::move(dependencies));
    StartupView view(state, std::nullopt);
    view.resize(1280, 800);
    view.show();
    QCoro::waitFor(state.bootstrap());
    StoredCredentials credentials = fixture.serverCredentials(QStringLiteral("token"));
    credentials.serverUrl = refused.server.base();
    credentials.identity = refused.before.identity;
    QCoro::waitFor(state.enrol(credentials));

    ASSERT_EQ(state.screen(), StartupScreenKind::error);
    // The state keeps the count, one refused sale, and the screen offers to open without it
    // instead of a retry.
    EXPECT_EQ(state.historyMissing(), 1);
    QWidget *open = waitForKey(view, QStringLiteral("arranque-historial-sin-faltantes"));
    ASSERT_NE(open, nullptr);
    // The button to open is already visible, so the screen is built and the absence of the retry
    // is not a matter of timing.
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("arranque-reintentar-historial")), nullptr);
    const QString report = view.findChild<QLabel *>(QStringLiteral("arranque-error-detalle"))->text();
    EXPECT_TRUE(report.contains(QStringLiteral("le falta 1 de las 3 operaciones"))) << report.toStdString();
    // Searching for part of the word also catches "reintentar", so the report may not suggest
    // trying again in either form.
    EXPECT_FALSE(report.contains(QStringLiteral("intenta"))) << report.toStdString();
    drawnAtEverySize(view, QStringLiteral("startup-history-missing"));
    view.resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->hasFocus(); }, 5000));
    QTest::keyClick(open, Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([&] { return state.screen() == StartupScreenKind::shell; }, 20000));
    // Opening without the sale settles the history for good: the state no longer counts it as
    // still to be fetched.
    EXPECT_FALSE(state.historyPending());
    EXPECT_EQ(state.handedOver()->receipts().next(), QStringLiteral("A-000504"))
        << "the receipts move ahead by the margin: the refused sale's number may have been printed";
}
