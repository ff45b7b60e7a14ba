/*
 * Drives the recovery conversation a register offers when its database no longer opens, using the
 * button and the system dialogs in a window, a fake sync server and files in a temporary
 * directory. BrokenStart builds the scene in an order that matters: device key, backup, broken
 * database, then a snapshot of the broken bytes. A test then calls show(), works the controls by
 * object name, and reads the outcome from the dialog texts, the files and the recovered counter.
 * Comparing the database with the snapshot proves that a refusal or an abandoned conversation
 * touched nothing.
 */
#include "ui/backups/local_restore.h"

#include "data/backup/backup_device_key.h"
#include "data/backup/backup_service.h"
#include "data/cashiers/cashier_repository.h"
#include "data/pin/pin_hasher.h"
#include "register_core/data/backup/restore_fixture.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/local_zone.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Decides which business the backup belongs to, compared with the id "org" that show() gives the
// button: the same one, "otra", or none because the credentials rows are deleted before the backup
// is made.
enum class BackupOf { thisBusiness, anotherBusiness, noBusiness };

// A register whose database no longer opens, a backup in its folder made from another database
// with its own owner, and the start-up button over both with the design system's dialogs.
struct BrokenStart
{
    // Whatever the backup must contain has to be written before create() runs. damagedCashiersRead
    // chooses between a damaged file whose cashiers can still be read and one that is plain
    // filler, which decides whose PIN can authorise.
    BrokenStart(bool damagedCashiersRead, BackupOf backupOf)
    {
        server.answerSession(200, R"({"organizationId":"org","role":"owner"})");
        server.start();
        // The key is kept in the same file that show() later names as deviceKeyFile, so the button
        // can open this backup without asking for a password.
        const QByteArray key =
            BackupDeviceKey::loadOrCreate(data.filePath(QStringLiteral("respaldos.llave")));
        // The backup's owner, Beto (PIN 2468).
        RestoreShop made(backupOf == BackupOf::anotherBusiness ? "otra" : "org");
        if (backupOf == BackupOf::noBusiness) {
            made.live.db().exec("DELETE FROM credentials");
        } else {
            made.recordPlain(4);
        }
        addOwner(made, "Beto", "2468");
        BackupService backups(made.live.db(), data.filePath(QStringLiteral("respaldos")), key,
                              made.live.clock);
        // The returned file value is also the tail of the object name of its row in the list,
        // "pick-" plus backupFile, so tests use it to choose this backup.
        backupFile = waitForTask(backups.create(BackupReason::manual)).file;
        // Counted in the live database straight after the backup, with no recording in between; it
        // serves as the floor for the restored log.
        backupEvents = made.live.scalar("SELECT COUNT(*) FROM events");
        if (damagedCashiersRead) {
            // Readable, with its own owner Rosa (PIN 1357), yet not a database the register opens.
            RestoreShop damaged;
            addOwner(damaged, "Rosa", "1357");
            QFile::copy(damaged.copy(QStringLiteral("rota.db")), databasePath());
        } else {
            QFile broken(databasePath());
            // A hundred bytes of 0x5a lack the SQLite header, so no cashier can be read from this
            // file and authorisation has to come from elsewhere.
            broken.open(QIODevice::WriteOnly);
            broken.write(QByteArray(100, '\x5a'));
        }
        // Read after both branches, when the writer above has already been closed by the end of
        // its block, so the snapshot holds the complete file.
        QFile file(databasePath());
        file.open(QIODevice::ReadOnly);
        brokenBytes = file.readAll();
    }

    static void addOwner(RestoreShop &shop, const char *name, const char *pin)
    {
        CashierRepository cashiers(shop.live.database, shop.hasher, shop.live.clock, shop.live.ids);
        waitForTask(cashiers.create(QString::fromUtf8(name), QString::fromUtf8(pin), QString()));
    }

    QString databasePath() const { return data.filePath(QStringLiteral("caja.db")); }

    // The file picker is a lambda that reads otherFile when it is called, so a test may set it
    // before or after show(). An empty otherFile becomes nullopt, the same as choosing no file.
    // The lambdas hold this, so the fixture must stay in place while a conversation runs.
    void show()
    {
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(localRestoreButton(LocalRestoreInputs{
            .databasePath = databasePath(),
            .backupsFolder = data.filePath(QStringLiteral("respaldos")),
            .deviceKeyFile = data.filePath(QStringLiteral("respaldos.llave")),
            .organizationId = QStringLiteral("org"),
            .apiBase = server.base(),
            .clock = clock,
            .random = random,
            .timers = timers,
            .onRecovered = [this] { ++recovered; },
            .dialogs = LocalRestoreDialogs::system([this]() -> std::optional<QString> {
                return otherFile.isEmpty() ? std::nullopt : std::optional<QString>(otherFile);
            })}));
        window.show();
    }

    // Searches again on each poll, because a dialog may be created after the wait begins. After
    // ten seconds it returns null without recording a failure, so the caller has to check the
    // result.
    QWidget *waitFor(const QString &key)
    {
        QWidget *found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                found = window.findChild<QWidget *>(key);
                return found != nullptr && found->isVisible();
            },
            10000);
        return shown ? found : nullptr;
    }

    // Clicks the control once it shows; false when it never does.
    bool press(const QString &key)
    {
        // Records the failure itself but cannot end the test, because a function that returns bool
        // cannot use ASSERT macros. Callers wrap it in ASSERT_TRUE to stop there.
        QWidget *control = waitFor(key);
        if (control == nullptr) {
            ADD_FAILURE() << "never shown: " << key.toStdString();
            return false;
        }
        QTest::mouseClick(control, Qt::LeftButton);
        return true;
    }

    // Does not wait for the field, so the dialog must already be up, which is why tests call
    // waitFor() first. A missing field ends this helper with a fatal failure, but the calling test
    // runs on.
    void type(const QString &key, const QString &text)
    {
        auto *edit = window.findChild<QLineEdit *>(key);
        ASSERT_NE(edit, nullptr) << key.toStdString();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    QString textOf(const QString &key)
    {
        auto *label = window.findChild<LTextLabel *>(key);
        return label != nullptr ? label->text() : QStringLiteral("(sin texto)");
    }

    // A file that cannot be opened gives an empty array, which differs from the snapshot, so a
    // vanished database also fails the comparison.
    QByteArray databaseBytes() const
    {
        QFile file(databasePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    LocalZone zone{"America/Mexico_City"};
    FakeSyncServer server;
    QTemporaryDir data;
    FakeClock clock;
    FakeRandom random;
    FakeTimerFactory timers;
    QWidget window;
    QString backupFile;
    // What "Otro archivo…" picks; none when empty.
    QString otherFile;
    qint64 backupEvents = 0;
    QByteArray brokenBytes;
    int recovered = 0;
};

} // namespace

// Each row builds its own BrokenStart, so session requests, folder and recovered start afresh. A
// null pin means the owner's sign-in is expected, and a null refusal means the restore should
// complete.
TEST(LocalRestoreButton, whoMayAuthoriseFollowsWhatCanBeReadAndWhoseBackupItIs)
{
    struct Row
    {
        const char *name;
        bool damagedCashiersRead;
        BackupOf backupOf;
        // A PIN typed at the administrators' prompt, or none when the owner signs in instead.
        const char *pin;
        const char *authoriser;
        // The failure's first paragraph, or none when the backup takes the database's place.
        const char *refusal;
    };
    // In the first row both owners exist, Rosa in the damaged file and Beto in the backup, and her
    // PIN 1357 is the one that must work. The second row has no readable cashiers, so Beto's 2468
    // from the backup takes over.
    const Row rows[] = {
        {"the damaged file's own owner", true, BackupOf::thisBusiness, "1357", "Rosa", nullptr},
        {"the backup's owner when it is of this business", false, BackupOf::thisBusiness, "2468", "Beto",
         nullptr},
        {"a backup naming no business: the owner signs in", false, BackupOf::noBusiness, nullptr,
         "duena@tienda.mx", nullptr},
        {"another business's backup: the owner signs in and it is still refused", false,
         BackupOf::anotherBusiness, nullptr, nullptr,
         "Ese respaldo es de otro negocio. Restaurarlo mezclaría sus ventas con las de éste."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BrokenStart start(row.damagedCashiersRead, row.backupOf);
        start.show();

        QWidget *button = start.window.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
        ASSERT_NE(button, nullptr);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        ASSERT_TRUE(start.press(QStringLiteral("pick-") + start.backupFile));
        ASSERT_TRUE(start.press(QStringLiteral("local-restore-continue")));
        if (row.pin != nullptr) {
            ASSERT_NE(start.waitFor(QStringLiteral("authorization-dialog")), nullptr);
            EXPECT_EQ(start.window.findChild<QWidget *>(QStringLiteral("owner-login")), nullptr);
            // The fourth digit submits the PIN.
            start.type(QStringLiteral("authorization-pin"), QString::fromLatin1(row.pin));
        } else {
            ASSERT_NE(start.waitFor(QStringLiteral("owner-login")), nullptr);
            // The surrounding spaces matter: the authoriser expected in the final text has none
            // between "autorizó " and the closing bracket, so the typed value has to be trimmed on
            // the way.
            start.type(QStringLiteral("owner-email"), QStringLiteral(" duena@tienda.mx "));
            start.type(QStringLiteral("owner-password"), QStringLiteral("secreta"));
            ASSERT_TRUE(start.press(QStringLiteral("owner-authorize")));
        }
        ASSERT_NE(start.waitFor(row.refusal != nullptr ? QStringLiteral("restore-notice")
                                                       : QStringLiteral("local-restore-done")),
                  nullptr);
        // Authorising by PIN makes no session request, while the sign-in makes exactly one, even
        // when the backup is then refused.
        EXPECT_EQ(start.server.sessionRequests().size(), row.pin == nullptr ? 1U : 0U);

        if (row.refusal != nullptr) {
            EXPECT_EQ(start.textOf(QStringLiteral("restore-notice-text-1")), QString::fromUtf8(row.refusal));
            EXPECT_EQ(start.textOf(QStringLiteral("restore-notice-text-2")),
                      QStringLiteral("No se cambió nada."));
            ASSERT_TRUE(start.press(QStringLiteral("restore-notice-ok")));
            EXPECT_EQ(start.databaseBytes(), start.brokenBytes);
            EXPECT_TRUE(QDir(start.data.path()).entryList({QStringLiteral("*.danada-*")}).isEmpty());
            EXPECT_EQ(start.recovered, 0);
            continue;
        }
        const QString said = start.textOf(QStringLiteral("local-restore-done-text-1"));
        EXPECT_TRUE(said.startsWith(QStringLiteral("Se restauró el respaldo del "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral(" (autorizó %1). ").arg(QString::fromUtf8(row.authoriser))))
            << said.toStdString();
        EXPECT_EQ(start.recovered, 0) << "start-up waits for the notice to close";
        ASSERT_TRUE(start.press(QStringLiteral("local-restore-done-ok")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return start.recovered == 1; }));
        SQLite::Database restored(start.databasePath().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement events(restored, "SELECT COUNT(*) FROM events");
        ASSERT_TRUE(events.executeStep());
        // The restored log may be longer than the backup's, so the count is a lower bound; fewer
        // events would mean that part of the backup was lost.
        EXPECT_GE(events.getColumn(0).getInt64(), start.backupEvents);
        EXPECT_EQ(QDir(start.data.path()).entryList({QStringLiteral("caja.db.danada-*")}).size(), 1);
    }
}

// A backup made on another computer with a password: a wrong password is said as soon as it is
// typed, before the confirmation and before anyone is asked to authorise (a register without a
// server could never give the owner's sign-in it fell to), and nothing changes; the right one goes on.
TEST(LocalRestoreButton, aWrongPasswordIsSaidBeforeAnyQuestionAndTheRightOneGoesOn)
{
    BrokenStart start(false, BackupOf::thisBusiness);
    RestoreShop elsewhere("org");
    elsewhere.recordPlain(2);
    // The other computer's key differs from this register's and its folder is not the one the list
    // shows, so the test reaches the file through pick-other and needs the password to open it.
    BackupService otherComputer(elsewhere.live.db(), start.data.filePath(QStringLiteral("usb")),
                                QByteArray(32, '\x42'), elsewhere.live.clock);
    start.otherFile =
        waitForTask(otherComputer.create(BackupReason::manual, QStringLiteral("Tienda2026!"))).file;
    start.show();
    QWidget *button = start.window.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
    ASSERT_NE(button, nullptr);

    // The wrong password goes first and the same button is then pressed again, which shows that a
    // refused attempt leaves it usable. The right password stops at the confirmation, so the
    // unchanged bytes checked after the loop hold for both rounds.
    for (const char *typed : {"equivocada", "Tienda2026!"}) {
        const bool right = QString::fromLatin1(typed) == QStringLiteral("Tienda2026!");
        SCOPED_TRACE(typed);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(start.press(QStringLiteral("pick-other")));
        ASSERT_NE(start.waitFor(QStringLiteral("restore-password-dialog")), nullptr);
        start.type(QStringLiteral("restore-password"), QString::fromLatin1(typed));
        ASSERT_TRUE(start.press(QStringLiteral("restore-password-open")));
        if (right) {
            EXPECT_NE(start.waitFor(QStringLiteral("local-restore-confirm")), nullptr);
            break;
        }
        ASSERT_NE(start.waitFor(QStringLiteral("restore-notice")), nullptr);
        EXPECT_EQ(start.textOf(QStringLiteral("restore-notice-text-1")),
                  QStringLiteral("La contraseña no es correcta."));
        EXPECT_EQ(start.textOf(QStringLiteral("restore-notice-text-2")),
                  QStringLiteral("No se cambió nada."));
        EXPECT_EQ(start.window.findChild<QWidget *>(QStringLiteral("local-restore-confirm")), nullptr);
        EXPECT_EQ(start.window.findChild<QWidget *>(QStringLiteral("owner-login")), nullptr);
        ASSERT_TRUE(start.press(QStringLiteral("restore-notice-ok")));
        // The notice has to be gone before the next round, because a press on the button while a
        // conversation still runs starts nothing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return start.window.findChild<QWidget *>(QStringLiteral("restore-notice")) == nullptr; },
            5000));
    }
    EXPECT_TRUE(start.server.sessionRequests().empty());
    EXPECT_EQ(start.databaseBytes(), start.brokenBytes);
    EXPECT_EQ(start.recovered, 0);
}

// The Enter that closes one of the conversation's dialogs can reach the button behind it: a second
// press while the first conversation runs starts nothing, and after it ends the button works again.
TEST(LocalRestoreButton, aSecondPressWhileTheFirstConversationRunsStartsNone)
{
    BrokenStart start(true, BackupOf::thisBusiness);
    start.show();
    QWidget *button = start.window.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(start.waitFor(QStringLiteral("pick-backup")), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Gives a second list time to appear; counting at once could pass before a wrongly started
    // conversation had shown anything.
    QTest::qWait(50);
    EXPECT_EQ(start.window.findChildren<QWidget *>(QStringLiteral("pick-backup")).size(), 1);

    ASSERT_TRUE(start.press(QStringLiteral("pick-cancel")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return start.window.findChild<QWidget *>(QStringLiteral("pick-backup")) == nullptr; }, 5000));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(start.waitFor(QStringLiteral("pick-backup")), nullptr) << "the first conversation ended";
}

// By keyboard from the start-up button: the list of backups opens on its first backup, written whole
// clear of the focus ring, and Tab goes on to the dialog's buttons, not to its close control; the
// question that follows opens on "Restaurar", so Enter answers it; Esc gives the keyboard back.
TEST(LocalRestoreButton, theConversationIsAnsweredByKeysFromItsFirstChoice)
{
    BrokenStart start(true, BackupOf::thisBusiness);
    start.show();
    QApplication::setActiveWindow(&start.window);
    QWidget *button = start.window.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    keyAtTheWindow(start.window, Qt::Key_Return);
    const QString row = QStringLiteral("pick-") + start.backupFile;
    ASSERT_NE(start.waitFor(row), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(focusedControl(), row) << "the list opens on its first backup";
    QWidget *title =
        start.window.findChild<QWidget *>(row)->findChild<QWidget *>(QStringLiteral("row-title"));
    ASSERT_NE(title, nullptr);
    // Maps the title's top left corner into the row's coordinates, so x is the gap from the row's
    // left edge, and at least 8 pixels must be left.
    EXPECT_GE(title->mapTo(start.window.findChild<QWidget *>(row), QPoint()).x(), 8)
        << "the focus ring stands clear of the date";
    keyAtTheWindow(start.window, Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), QStringLiteral("pick-other"));
    keyAtTheWindow(start.window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedControl(), row);

    keyAtTheWindow(start.window, Qt::Key_Return);
    ASSERT_NE(start.waitFor(QStringLiteral("local-restore-confirm")), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(focusedControl(), QStringLiteral("local-restore-continue"));
    keyAtTheWindow(start.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return start.window.findChild<QWidget *>(QStringLiteral("local-restore-confirm")) == nullptr; },
        5000));
    QTest::qWait(50);
    // Esc ended the conversation, so the focus returns to the button that began it, and the bytes
    // below show that no restore took place.
    EXPECT_EQ(focusedControl(), QStringLiteral("local-restore-broken"));
    EXPECT_EQ(start.databaseBytes(), start.brokenBytes);
}
