/*
 * Checks the backup page twice over: its pure rules are called directly, and the page itself is
 * driven in a shown window by key presses and typing on widgets found by object name. The page
 * tests build a BackupScreenFixture, which joins a real scheduler, backup service and wipe service
 * to folders of its own and replaces the outside world (folder picker, authorisation, closing the
 * database, ending the program) with lambdas that read and write its fields. A test therefore sets
 * fields such as picked or authoriser before the press that uses them, and reads asked,
 * databaseClosed, exitCode or the notice afterwards. File work ends on workers, so tests wait with
 * idle(), listed() or qWaitFor before looking at results.
 */
#include "ui/backups/backup_screen.h"

#include "data/backup/backup_service.h"
#include "data/backup/file_workers.h"
#include "data/recovery/cloud_recovery_source.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "services/data_wipe_service.h"
#include "support/busy_workers.h"
#include "support/fake_timers.h"
#include "support/fixed_platform_folders.h"
#include "support/interface_stalls.h"
#include "support/local_zone.h"
#include "support/screen_sheet.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/design/buttons/l_button_base.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLineEdit>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

// The device key handed to the fixture's backup service. The password backup test reads its file
// with a different key on purpose, so keep the two unequal.
const QByteArray screenDeviceKey(32, '\x21');

// Takes the future by value: the coroutine frame then holds its own copy, and the task stays valid
// after the lambda that started it has returned.
QCoro::Task<QVariant> awaitGate(QFuture<QVariant> gate)
{
    const QVariant value = co_await gate;
    co_return value;
}

// What the wipe saw and did, for a screen test that must never delete anything real.
class CountingWipeFiles final : public WipeFiles
{
public:
    // Notes the path first and decides afterwards, so removed also lists entries that were held
    // and stayed. An entry that is not held goes on to the real remover and does leave the disk,
    // which is why the fixture points the wipe at a data location below its own directory.
    std::optional<QString> remove(const QString &path) override
    {
        removed.append(path);
        // Matched by file name alone, so a held name stays in whatever subfolder it turns up.
        if (held.contains(QFileInfo(path).fileName())) {
            return QStringLiteral("El archivo está abierto en otro programa.");
        }
        return real.remove(path);
    }

    // The paths the wipe asked to remove, in the order asked; empty means the wipe never reached
    // its files.
    QStringList removed;
    // Names of entries another program holds open: they stay.
    QStringList held;
    SystemWipeFiles real;
};

// The page with its collaborators, ready for use once constructed. The member order matters: the
// page and the wipe service keep references to members declared above them, and C++ destroys
// members from last to first.
struct BackupScreenFixture
{
    // Settings are the raw JSON of ajustes.json; left empty, no file is written and the scheduler
    // starts without one. An empty recoverFromCloud makes a page with no cloud section.
    explicit BackupScreenFixture(
        const QString &settings = {},
        std::function<QCoro::Task<std::optional<CloudRecoveryReport>>(QPointer<QWidget>)> recoverFromCloud =
            {})
        : folder(data.dir.filePath(QStringLiteral("respaldos")))
    {
        QDir().mkpath(folder);
        QDir().mkpath(outside.path());
        if (!settings.isEmpty()) {
            // The file object lives only inside this block, so its text is flushed and closed
            // before the scheduler is given the same path.
            QFile file(folder + QStringLiteral("/ajustes.json"));
            file.open(QIODevice::WriteOnly);
            file.write(settings.toUtf8());
        }
        scheduler = std::make_unique<BackupScheduler>(
            std::make_unique<BackupService>(data.db(), folder, screenDeviceKey, data.clock),
            folder + QStringLiteral("/ajustes.json"), data.clock, timers);
        window.resize(1280, 800);
        screen = new BackupScreen(
            {.scheduler = *scheduler,
             .wipe = wipe,
             .clock = data.clock,
             .pickFolder = [this]() -> std::optional<QString> { return picked; },
             .authorize = [this](QWidget *, QString message) -> QCoro::Task<std::optional<QString>> {
                 // Noted before the answer is given, so a refused request counts in asked as well.
                 asked.append(message);
                 // The lambda is no coroutine itself: it hands a copy of the name to answer(), and
                 // no task depends on the lambda's captures.
                 return answer(authoriser);
             },
             .recoverFromCloud = std::move(recoverFromCloud),
             .closeDatabase =
                 [this] {
                     // Only notes that the page asked. The test database stays open unless a test
                     // closes it in onClose, so the order of events can be looked at from there.
                     databaseClosed = true;
                     if (onClose) {
                         onClose();
                     }
                     if (breakDataFolderOnClose) {
                         // A file where the data folder's parent should be: locating it fails.
                         QFile blocker(data.dir.filePath(QStringLiteral("support")));
                         // Opening for writing creates the empty file. That works only while no
                         // folder stands at that path, so a test that sets this flag must not ask
                         // for dataFolder() beforehand.
                         blocker.open(QIODevice::WriteOnly);
                     }
                 },
             .exitProgram = [this](int code) { exitCode = code; }},
            &window);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the page is as wide as the window, so a test that resizes the window to
        // 500 lays the page out at 500.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window.show();
        // Waits for the first listing, so a test starts from the page with its backups, or its
        // empty text, and not from the one that is still looking.
        listed();
    }

    // A static coroutine with its argument by value: the name lives in the task's own frame and
    // nothing refers back to the fixture.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> name) { co_return name; }

    // Searches the whole window by object name, hidden widgets included. A widget replaced but not
    // yet deleted is still found, which is why listed() flushes deferred deletes.
    template <typename T = QWidget> T *find(const QString &key) const { return window.findChild<T *>(key); }

    void press(const QString &key) { pressIn(window, key); }

    // Waits for the action to end and then for the list it refreshes. If the page stays busy for
    // 20 seconds the second wait is skipped and the answer is false.
    bool idle()
    {
        return QTest::qWaitFor([&] { return !screen->state().isBusy(); }, 20000) && listed();
    }

    // The backups read from the folder have arrived on the page.
    bool listed()
    {
        const bool arrived = QTest::qWaitFor([&] { return !screen->state().listing; }, 20000);
        // The page the list replaced goes at the next turn of the loop; until then its hidden
        // buttons would answer to their keys.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return arrived;
    }

    // The top dialog of that key, once it is shown.
    QWidget *dialog(const QString &key) const { return shownIn(window, key); }

    // Esc on the dialog of that key, as a keyboard gives it to the focused control inside.
    void escape(const QString &key)
    {
        QWidget *shown = dialog(key);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and meets
        // the failure again at its own next check.
        ASSERT_NE(shown, nullptr) << key.toStdString();
        QWidget *focused = QApplication::focusWidget();
        // The key goes to the dialog itself when the focus is nowhere or lies outside it, so a key
        // meant for this dialog never reaches a control behind it.
        QTest::keyClick(focused != nullptr && shown->isAncestorOf(focused) ? focused : shown, Qt::Key_Escape);
    }

    // The first confirmation answered with the switch on and the word typed.
    void confirmFirst()
    {
        ASSERT_NE(dialog(QStringLiteral("wipe-confirm")), nullptr);
        // Switch and word come before the press, because wipe-continue stays disabled until both
        // are right.
        press(QStringLiteral("wipe-understood"));
        type(QStringLiteral("wipe-word"), QStringLiteral("borrar"));
        press(QStringLiteral("wipe-continue"));
    }

    // Answers the second question, which opens only after the first one was confirmed and the
    // authorisation given; call confirmFirst() before it. There is no switch here, only the longer
    // phrase.
    void confirmLast()
    {
        ASSERT_NE(dialog(QStringLiteral("wipe-last")), nullptr);
        type(QStringLiteral("wipe-word-final"), QStringLiteral("borrar todo"));
        press(QStringLiteral("wipe-final"));
    }

    // The result dialog's text, its paragraphs joined by an empty line.
    QString doneText() const
    {
        QStringList parts;
        for (const QString &key : {QStringLiteral("wipe-done-text"), QStringLiteral("wipe-done-text-2")}) {
            // A missing paragraph is skipped, so a result with a single one comes back without a
            // trailing empty line.
            if (const auto *label = find<LTextLabel>(key)) {
                parts.append(label->text());
            }
        }
        return parts.join(QStringLiteral("\n\n"));
    }

    // The tests create files straight inside this folder without making it first, so they rely on
    // it existing once this returns.
    QString dataFolder() const { return location.base(); }

    QString notice() const
    {
        const auto *note = find<LNote>(QStringLiteral("backup-notice"));
        // Empty while no notice is on the page, so a test can wait for the first notice by waiting
        // for text.
        return note != nullptr ? note->text() : QString();
    }

    void type(const QString &key, const QString &text) { typeIn(window, key, text); }

    // Declared first, so it is built before the other members and goes last: the dates made in a
    // test read the same whatever zone the machine is in.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase data;
    FakeTimerFactory timers;
    QString folder;
    // Stands for a place away from the backup folder, such as an external drive: copies, password
    // backups and exports are sent here and looked for here.
    QTemporaryDir outside;
    std::unique_ptr<BackupScheduler> scheduler;
    FixedPlatformFolders platform{data.dir.filePath(QStringLiteral("support")),
                                  data.dir.filePath(QStringLiteral("Documents"))};
    DataLocation location{platform};
    CountingWipeFiles files;
    DataWipeService wipe{location, files};
    std::optional<QString> picked;
    // Approves by default. A test resets it to have the authorisation refused; the name also
    // appears in the text that closes a wipe.
    std::optional<QString> authoriser = QStringLiteral("Rosa");
    QStringList asked;
    bool databaseClosed = false;
    // Runs inside the page's request to close the database, the one moment when a test can see
    // what was still going on.
    std::function<void()> onClose;
    bool breakDataFolderOnClose = false;
    // No value until the page asks to end the program, which keeps "not ended" apart from "ended
    // with 0".
    std::optional<int> exitCode;
    // Declared after the scheduler and the wipe service, so it is destroyed before them and takes
    // the page, its child, along while the page's references are still valid.
    QWidget window;
    BackupScreen *screen = nullptr;
};

} // namespace

TEST(BackupScreenRules, sizesDatesAndStamps)
{
    EXPECT_EQ(BackupScreenRules::sizeText(1048576), QStringLiteral("1.0 MB"));
    // One byte below 1024 × 1024 still counts in KB: 1048575 / 1024 is 1023.999, which rounds up
    // to 1024 instead of moving on to 1.0 MB.
    EXPECT_EQ(BackupScreenRules::sizeText(1048575), QStringLiteral("1024 KB"));
    // 104858 is just over a tenth of 1048576, so the sum is 5.1 MB to one decimal.
    EXPECT_EQ(BackupScreenRules::sizeText(5 * 1048576 + 104858), QStringLiteral("5.1 MB"));
    EXPECT_EQ(BackupScreenRules::sizeText(0), QStringLiteral("0 KB"));
    // The 59 seconds are there to show that they are dropped, not rounded: both the date and the
    // file stamp stay at 07:04.
    const QDateTime morning(QDate(2026, 3, 5), QTime(7, 4, 59));
    EXPECT_EQ(BackupScreenRules::formatDate(morning), QStringLiteral("05/03/2026 07:04"));
    EXPECT_EQ(BackupScreenRules::formatDate(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
              QStringLiteral("31/12/2026 23:59"));
    EXPECT_EQ(BackupScreenRules::fileStamp(morning), QStringLiteral("20260305-0704"));
}

TEST(BackupScreenRules, aNewPasswordIsCheckedAsTyped)
{
    struct Row
    {
        const char *name, *first, *second;
        // No value means the pair is accepted.
        std::optional<QString> error;
    };
    const Row rows[] = {
        {"five characters", "12345", "12345", QStringLiteral("Usa al menos 6 caracteres.")},
        {"mismatch", "123456", "123457", QStringLiteral("Las contraseñas no coinciden.")},
        {"blanks count and are kept", " 12345", " 12345", std::nullopt},
        {"trailing blank differs", "123456 ", "123456", QStringLiteral("Las contraseñas no coinciden.")},
        {"six", "ñandú1", "ñandú1", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Decoded as UTF-8 so that letters are counted and not bytes: \"ñandú1\" has six
        // characters but takes eight bytes.
        EXPECT_EQ(
            BackupScreenRules::passwordError(QString::fromUtf8(row.first), QString::fromUtf8(row.second)),
            row.error);
    }
}

TEST(BackupScreenRules, theWipeWordsCountTrimmedInAnyCase)
{
    struct Row
    {
        bool understood;
        const char *word;
        bool ready;
    };
    // The last row keeps the two questions apart: the phrase of the second dialog does not answer
    // the first.
    const Row first[] = {{true, "borrar", true},
                         {true, "  BORRAR  ", true},
                         {false, "BORRAR", false},
                         {true, "BORRA", false},
                         {true, "BORRAR TODO", false}};
    for (const Row &row : first) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(BackupScreenRules::confirmWipeReady(row.understood, QString::fromUtf8(row.word)),
                  row.ready);
    }
    const std::pair<const char *, bool> last[] = {
        {"borrar todo", true}, {" BORRAR TODO ", true}, {"BORRAR  TODO", false}, {"BORRAR", false}};
    for (const auto &[word, ready] : last) {
        SCOPED_TRACE(word);
        EXPECT_EQ(BackupScreenRules::lastWipeReady(QString::fromUtf8(word)), ready);
    }
}

TEST(BackupScreen, aKeepCountSetByHandShowsAsTenAndStillRulesUntilOneIsChosen)
{
    BackupScreenFixture fixture(QStringLiteral("{\"keep\": 7}"));
    auto *keep = fixture.find<LSelect>(QStringLiteral("backup-keep"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->shownText(), QStringLiteral("10"));
    // Showing 10 must not write 10 back: opening the page leaves the 7 from the file in force,
    // both in the settings and in the service that prunes by it.
    EXPECT_EQ(fixture.scheduler->settings().keep, 7);
    EXPECT_EQ(fixture.scheduler->service().keep(), 7);
}

TEST(BackupScreen, aFolderChoiceThatCannotBeSavedIsSaidAndNotTaken)
{
    BackupScreenFixture fixture;
    fixture.picked = fixture.outside.path();
    fixture.press(QStringLiteral("backup-external-pick"));
    // The first choice has to be saved for real, so that there is a value to fall back on when the
    // later saves fail.
    ASSERT_EQ(fixture.scheduler->settings().externalFolder, fixture.outside.path());
    // A folder where the settings file goes: the system refuses to save it, as on a full disk.
    const QString settings = fixture.folder + QStringLiteral("/ajustes.json");
    ASSERT_TRUE(QFile::remove(settings));
    // The inner folder makes ajustes.json a folder with content, which a plain remove or rename
    // cannot clear out of the way.
    ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/dentro")));
    for (const char *key : {"backup-external-clear", "backup-external-pick"}) {
        SCOPED_TRACE(key);
        // Differs from the folder saved before, so a choice taken in spite of the failed save
        // would show in the settings below.
        fixture.picked = fixture.outside.filePath(QStringLiteral("otra"));
        fixture.press(QString::fromLatin1(key));
        EXPECT_EQ(fixture.notice(), QStringLiteral("No se pudieron guardar los ajustes de respaldos."));
        EXPECT_EQ(fixture.scheduler->settings().externalFolder, fixture.outside.path());
    }
}

TEST(BackupScreen, backingUpNowTwiceMakesTwoAutomaticBackupsAndTheSchedulerWaitsADay)
{
    BackupScreenFixture fixture;
    // The fixture has already waited for the listing, so the empty text means that the folder was
    // read and held no backups.
    EXPECT_NE(fixture.find(QStringLiteral("backup-empty")), nullptr);
    for (int i = 0; i < 2; ++i) {
        fixture.press(QStringLiteral("backup-now"));
        // Sends only the deferred deletes, without a full turn of the event loop: the replaced
        // buttons go, and the page is still looked at in the middle of its backup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every button is disabled while the backup is written.
        for (const char *key :
             {"backup-now", "backup-manual", "export-data", "wipe-data", "backup-external-pick"}) {
            auto *button = fixture.find(QString::fromLatin1(key));
            ASSERT_NE(button, nullptr) << key;
            EXPECT_FALSE(button->isEnabled()) << key;
        }
        ASSERT_TRUE(fixture.idle());
        // Sets the two backups a minute apart on the fixture's clock, and leaves the newer one a
        // minute old when the scheduler is asked below.
        fixture.data.clock.advanceSeconds(60);
    }
    const std::vector<BackupInfo> listed = fixture.scheduler->service().list();
    ASSERT_EQ(listed.size(), 2U);
    for (const BackupInfo &backup : listed) {
        EXPECT_EQ(backup.reason, BackupReason::automatic);
        QWidget *row = fixture.find(QStringLiteral("backup-") + backup.file);
        // The row's key is \"backup-\" followed by the file name the service reports, so list and
        // page are compared by the same name.
        ASSERT_NE(row, nullptr);
        // Drawn as the action ends, not one turn of the event loop later.
        EXPECT_TRUE(row->isVisible());
        EXPECT_GT(row->height(), 0);
    }
    EXPECT_TRUE(fixture.find(QStringLiteral("wipe-data"))->isVisible());
    EXPECT_TRUE(fixture.notice().startsWith(QStringLiteral("Respaldo guardado en este equipo (")));
    // The newest backup is one minute old on the fixture's clock, so a check for a due backup
    // makes none and returns no value. A backup made by hand from this button counts for the daily
    // one.
    EXPECT_FALSE(waitForTask(fixture.scheduler->runIfDue()).has_value());
    saveSheet(fixture.window, QStringLiteral("backups-1280"));
    for (const int width : {800, 500}) {
        fixture.window.resize(width, 800);
        QCoreApplication::processEvents();
        saveSheet(fixture.window, QStringLiteral("backups-%1").arg(width));
    }
}

// Backup files another program holds cost their reader half a second each: the page opens at once,
// says it is looking, and shows the backups once a worker has read them; an answer that comes after
// the page closed is dropped.
TEST(BackupScreen, theBackupsAreReadOnAWorkerAndShownWhenTheyArrive)
{
    BackupScreenFixture fixture;
    // Waited for here, so the one readable backup is complete before a page starts to look for it.
    const BackupInfo made = waitForTask(fixture.scheduler->service().create(BackupReason::manual));
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(
            makeUnreadableBackup(QDir(fixture.folder).filePath(QStringLiteral("bloqueado-%1.lbk").arg(n))));
    }
    // Opens a second page on the same folder, because the fixture's own page listed it while it
    // was still empty. The callbacks left out are not needed: nothing is pressed on it.
    const auto open = [&fixture] {
        return new BackupScreen(
            {.scheduler = *fixture.scheduler, .wipe = fixture.wipe, .clock = fixture.data.clock},
            &fixture.window);
    };

    // Starts before the page is built, so time spent in its constructor would count as a stall
    // too.
    const InterfaceStalls stalls;
    BackupScreen *screen = open();
    // Looked at before the event loop turns, so the worker's answer cannot have been delivered
    // yet, however quick it was.
    EXPECT_TRUE(screen->state().listing);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("backup-listing")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("backup-empty")), nullptr)
        << "no backups is not said before they were looked for";
    screen->show();
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        screen->resize(size);
        saveSheet(*screen, QStringLiteral("backups-listing-%1").arg(size.width()));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().listing; }, 20000));
    // Read on the interface thread, the four files alone held it over two seconds.
    EXPECT_LT(stalls.longestMs(), 1000);
    // The four files that cannot be read are left out of the list; only the backup made above
    // remains.
    ASSERT_EQ(screen->state().backups.size(), 1U);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("backup-") + made.file), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("backup-listing")), nullptr);
    delete screen;

    // Closed while its listing is still being read: the answer finds no page and nothing breaks.
    QPointer<BackupScreen> closing = open();
    // Deleted straight after it was built, with no turn of the event loop between, so its listing
    // is still on its way.
    delete closing.data();
    // Longer than the two seconds or so that the four held files cost, so the late answer arrives
    // while the test is still here to notice a crash.
    QTest::qWait(2500);
    EXPECT_TRUE(closing.isNull());
}

// Buttons side by side while they fit, the next one under on a narrow window: no label is cut.
TEST(BackupScreen, theBackupButtonsShowTheirWholeLabelsAtEveryWidth)
{
    // The recovery is given only so that its button is on the page and gets measured with the
    // others; it is not pressed. The lambda captures nothing, so its coroutine has no captures to
    // outlive.
    BackupScreenFixture fixture({}, [](QPointer<QWidget>) -> QCoro::Task<std::optional<CloudRecoveryReport>> {
        co_return std::nullopt;
    });
    // 540: wider than a phone, where the module's own inset grows.
    for (const int width : {1280, 800, 540, 500}) {
        SCOPED_TRACE(width);
        fixture.window.resize(width, 800);
        // Lets the layout settle at the new width; the sizes read below would otherwise belong to
        // the previous one.
        QCoreApplication::processEvents();
        saveSheet(fixture.window, QStringLiteral("backups-buttons-%1").arg(width));
        for (const char *key : {"backup-external-pick", "backup-now", "backup-manual", "cloud-recover",
                                "export-data", "wipe-data"}) {
            SCOPED_TRACE(key);
            QWidget *button = fixture.find(QString::fromLatin1(key));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            // The size hint is the width the button asks for to show its whole label, so anything
            // narrower would cut it.
            EXPECT_GE(button->width(), button->sizeHint().width());
            // Within the card's width: a button next to another never hangs past the screen's edge.
            EXPECT_LE(button->mapTo(&fixture.window, QPoint(button->width(), 0)).x(), width);
        }
        // The end of the page, where the longest label is.
        auto *scroll = fixture.window.findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        scroll->ensureWidgetVisible(fixture.find(QStringLiteral("wipe-data")));
        saveSheet(fixture.window, QStringLiteral("backups-buttons-end-%1").arg(width));
        // Back to the top, so the first sheet of the next width shows the start of the page again.
        scroll->verticalScrollBar()->setValue(0);
    }
}

TEST(BackupScreen, aPasswordBackupGoesToTheChosenFolder)
{
    BackupScreenFixture fixture;
    // The picker answers at once with this folder, so it is set before the press that leads to it.
    fixture.picked = fixture.outside.path();
    fixture.press(QStringLiteral("backup-manual"));
    ASSERT_NE(fixture.find(QStringLiteral("backup-password")), nullptr);
    saveSheet(fixture.window, QStringLiteral("backup-password-1280"));
    for (const char *key : {"backup-password", "backup-password-confirm"}) {
        // Measures the parent of the named widget, the box drawn around the edit, because that is
        // what a dialog too low would squeeze.
        const QWidget *field = fixture.find(QString::fromLatin1(key))->parentWidget();
        EXPECT_GE(field->height(), field->sizeHint().height()) << key << ": the dialog squeezed it";
    }
    // Both entries are equal, so only the length can be wrong: five characters where six are
    // needed. The dialog has to stay open with its error for the second try.
    fixture.type(QStringLiteral("backup-password"), QStringLiteral("12345"));
    fixture.type(QStringLiteral("backup-password-confirm"), QStringLiteral("12345"));
    fixture.press(QStringLiteral("backup-password-ok"));
    auto *error = fixture.find<QWidget>(QStringLiteral("backup-password-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    // The blanks at both ends belong to the password and must not be in the way of accepting it.
    fixture.type(QStringLiteral("backup-password"), QStringLiteral(" clave segura "));
    fixture.type(QStringLiteral("backup-password-confirm"), QStringLiteral(" clave segura "));
    // Return in the second field confirms the dialog, as its button does.
    QTest::keyClick(fixture.find(QStringLiteral("backup-password-confirm")), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fixture.notice().startsWith(QStringLiteral("Respaldo guardado en ")); }, 20000));
    const QStringList copies = QDir(fixture.outside.path()).entryList({QStringLiteral("*.lbk")});
    // Exactly one file: the refused first try wrote nothing to the folder.
    ASSERT_EQ(copies.size(), 1);
    // Read with a key other than the service's own, as another computer would: the details of a
    // password backup must not depend on the device key.
    const std::optional<BackupInfo> copy =
        BackupService::readInfo(fixture.outside.filePath(copies[0]), QByteArray(32, '\x01'));
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(copy->hasPassword);
    EXPECT_EQ(fixture.notice(), QStringLiteral("Respaldo guardado en ") + fixture.outside.filePath(copies[0])
                                    + QStringLiteral(". Guarda la contraseña en un lugar seguro."));
}

TEST(BackupScreen, copyingABackupWithoutPasswordWarnsItOpensOnlyHere)
{
    BackupScreenFixture fixture;
    fixture.press(QStringLiteral("backup-now"));
    ASSERT_TRUE(fixture.idle());
    const BackupInfo made = fixture.scheduler->service().list().front();
    fixture.picked = fixture.outside.path();
    fixture.press(QStringLiteral("backup-copy-") + made.file);
    ASSERT_TRUE(fixture.idle());
    // Only the name is kept, because the copy goes straight into the chosen folder whatever path
    // the listed file has.
    const QString copy = fixture.outside.filePath(QFileInfo(made.file).fileName());
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(fixture.notice(), BackupScreenRules::copiedNotice(copy, false));
    // Checks the wording itself; comparing with copiedNotice() alone would accept whatever text
    // that function returns.
    EXPECT_TRUE(fixture.notice().contains(QStringLiteral("sólo se abre en este equipo")));
}

TEST(BackupScreen, theExportAsksForAnAdministratorFirstAndWritesNothingWhenRefused)
{
    BackupScreenFixture fixture;
    fixture.picked = fixture.outside.path();
    // Refused although a folder is ready, so an empty folder afterwards is due to the refusal and
    // not to a missing choice.
    fixture.authoriser.reset();
    fixture.press(QStringLiteral("export-data"));
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.asked.size(), 1);
    EXPECT_TRUE(QDir(fixture.outside.path()).isEmpty());
    EXPECT_FALSE(fixture.screen->state().isBusy());

    fixture.authoriser = QStringLiteral("Rosa");
    // Fixes the minute that goes into the file name: 15 March 2026 at 09:30 gives 20260315-0930.
    fixture.data.clock.set(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 15), QTime(9, 30))));
    fixture.press(QStringLiteral("export-data"));
    // The refused attempt left no notice, so the first text to appear belongs to this export.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.notice().isEmpty(); }, 20000));
    ASSERT_TRUE(fixture.notice().startsWith(QStringLiteral("Datos exportados a ")))
        << fixture.notice().toStdString();
    const QString zip = fixture.outside.filePath(QStringLiteral("lumaro-datos-20260315-0930.zip"));
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_EQ(fixture.notice(), QStringLiteral("Datos exportados a ") + zip + QStringLiteral("."));
    // The plain copy it read, and SQLite's journal files beside it, are gone.
    EXPECT_EQ(QDir(fixture.folder).entryList({QStringLiteral(".exportar-*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(BackupScreen, aFailedExportShowsItsErrorAndTheScreenStaysUsable)
{
    BackupScreenFixture fixture;
    // A path inside the temporary folder that nobody created: the authorisation passes and the
    // export then fails on its destination.
    fixture.picked = fixture.outside.filePath(QStringLiteral("no-existe"));
    fixture.press(QStringLiteral("export-data"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.notice().isEmpty(); }, 20000));
    EXPECT_TRUE(fixture.notice().startsWith(QStringLiteral("No se pudo completar: ")))
        << fixture.notice().toStdString();
    EXPECT_TRUE(fixture.find(QStringLiteral("backup-now"))->isEnabled());
}

TEST(BackupScreen, theWorkingDialogCannotBeClosedWhileItsTaskRuns)
{
    BackupScreenFixture fixture;
    // Holds the task open: the future stays unfinished until the test calls finish(), so the
    // dialog can be tried for as long as needed without timing.
    auto release = std::make_shared<QPromise<QVariant>>();
    release->start();
    QFuture<QVariant> gate = release->future();
    std::optional<QVariant> result;
    // The lambda passes its copy of the future to awaitGate() instead of awaiting it itself, so
    // the task does not depend on the lambda's lifetime.
    QCoro::connect(BackupDialogs::runWorking(fixture.screen,
                                             [gate]() -> QCoro::Task<QVariant> { return awaitGate(gate); }),
                   fixture.screen, [&](const QVariant &value) { result = value; });
    auto *dialog = fixture.find<LDialog>(QStringLiteral("working-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("dialog-close")), nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A click at the corner of the topmost overlay entry, the usual way to dismiss a dialog from
    // outside.
    QTest::mouseClick(LOverlay::of(fixture.screen)->topmost(), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    // No result yet means the awaiting caller is still suspended: neither Esc nor the click ended
    // the dialog early.
    EXPECT_FALSE(result.has_value());
    EXPECT_NE(fixture.find<LDialog>(QStringLiteral("working-dialog")), nullptr);

    // The result goes in before finish(), since a finished future takes no more results. The 42
    // then shows that the task's own value passes through the dialog to its caller.
    release->addResult(QVariant(42));
    release->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(result->toInt(), 42);
}

TEST(BackupScreenWipe, theTypedWordsAndTheSwitchArmTheConfirmingButtons)
{
    BackupScreenFixture fixture;
    fixture.press(QStringLiteral("wipe-data"));
    ASSERT_NE(fixture.dialog(QStringLiteral("wipe-confirm")), nullptr);
    const auto armed = [&](const char *key) { return fixture.find(QString::fromLatin1(key))->isEnabled(); };
    // The word is right from the start, so the button can be held back only by the switch.
    fixture.type(QStringLiteral("wipe-word"), QStringLiteral("BORRAR"));
    EXPECT_FALSE(armed("wipe-continue")) << "the switch is still off";
    fixture.press(QStringLiteral("wipe-understood"));
    for (const char *word : {"borrar", "  BORRAR  "}) {
        fixture.type(QStringLiteral("wipe-word"), QString::fromUtf8(word));
        EXPECT_TRUE(armed("wipe-continue")) << word;
    }
    // The button follows each edit in both directions: one letter less disarms it again after it
    // was armed.
    fixture.type(QStringLiteral("wipe-word"), QStringLiteral("BORRA"));
    EXPECT_FALSE(armed("wipe-continue"));
    fixture.type(QStringLiteral("wipe-word"), QStringLiteral("borrar"));
    fixture.press(QStringLiteral("wipe-continue"));

    ASSERT_NE(fixture.dialog(QStringLiteral("wipe-last")), nullptr);
    const std::pair<const char *, bool> last[] = {
        {"BORRAR  TODO", false}, {"BORRAR", false}, {" borrar todo ", true}};
    for (const auto &[word, ready] : last) {
        fixture.type(QStringLiteral("wipe-word-final"), QString::fromUtf8(word));
        EXPECT_EQ(armed("wipe-final"), ready) << word;
    }
    fixture.press(QStringLiteral("wipe-last-cancel"));
    QCoreApplication::processEvents();
    // One request, although the last dialog was cancelled: the authorisation sits between the two
    // questions.
    EXPECT_EQ(fixture.asked.size(), 1);
    EXPECT_TRUE(fixture.files.removed.isEmpty());
}

// The last chance stands alone: the first question is gone from the window before it opens, and
// it opens on the field where the words are typed.
TEST(BackupScreenWipe, theLastChanceIsTheOnlyDialogOnViewAndOpensOnItsWords)
{
    BackupScreenFixture fixture;
    fixture.press(QStringLiteral("wipe-data"));
    fixture.confirmFirst();
    ASSERT_NE(fixture.dialog(QStringLiteral("wipe-last")), nullptr);
    // Gives the first dialog time to go and the focus time to settle before the overlay is
    // counted.
    QTest::qWait(50);
    const LOverlay *overlay = LOverlay::of(&fixture.window);
    ASSERT_NE(overlay, nullptr);
    // Checks the overlay's own list and not just what is visible, so a first dialog left hidden
    // underneath would be caught.
    ASSERT_EQ(overlay->routes().size(), 1);
    EXPECT_TRUE(overlay->topmost()->isAncestorOf(fixture.find(QStringLiteral("wipe-last"))));
    const QWidget *first = fixture.find(QStringLiteral("wipe-confirm"));
    // The widget may be deleted already or merely hidden and waiting for it; both count as gone
    // from view.
    EXPECT_TRUE(first == nullptr || !first->isVisible());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("wipe-word-final"));
}

TEST(BackupScreenWipe, leavingAnyStepBeforeTheWorkDeletesNothingAndTheRegisterGoesOn)
{
    enum class Step { firstEsc, firstCancel, pinRefused, lastCancel, lastEsc };
    const std::pair<const char *, Step> rows[] = {{"Esc on the first dialog", Step::firstEsc},
                                                  {"Cancelar on the first dialog", Step::firstCancel},
                                                  {"authorisation refused", Step::pinRefused},
                                                  {"Cancelar on the last dialog", Step::lastCancel},
                                                  {"Esc on the last dialog", Step::lastEsc}};
    for (const auto &[name, step] : rows) {
        SCOPED_TRACE(name);
        // A new fixture for each way out, so requests and removals of one row cannot be counted in
        // the next.
        BackupScreenFixture fixture;
        const QString kept = DataLocation::join(fixture.dataFolder(), QStringLiteral("caja.db"));
        // Opening the temporary QFile creates an empty file, closed again at the end of the
        // statement. It is the witness that nothing in the data folder was deleted.
        QFile(kept).open(QIODevice::WriteOnly);
        if (step == Step::pinRefused) {
            fixture.authoriser.reset();
        }
        fixture.press(QStringLiteral("wipe-data"));
        if (step == Step::firstEsc || step == Step::firstCancel) {
            ASSERT_NE(fixture.dialog(QStringLiteral("wipe-confirm")), nullptr);
            step == Step::firstEsc ? fixture.escape(QStringLiteral("wipe-confirm"))
                                   : fixture.press(QStringLiteral("wipe-cancel"));
        } else {
            // With the authorisation refused this is the whole path: the first dialog is confirmed
            // and no last one follows.
            fixture.confirmFirst();
        }
        if (step == Step::lastCancel || step == Step::lastEsc) {
            ASSERT_NE(fixture.dialog(QStringLiteral("wipe-last")), nullptr);
            step == Step::lastEsc ? fixture.escape(QStringLiteral("wipe-last"))
                                  : fixture.press(QStringLiteral("wipe-last-cancel"));
        }
        QCoreApplication::processEvents();
        for (const char *key : {"wipe-confirm", "wipe-last"}) {
            const QWidget *left = fixture.find(QString::fromLatin1(key));
            EXPECT_TRUE(left == nullptr || !left->isVisible()) << key;
        }
        // Leaving at the first dialog asks nobody. The other three ways out pass the authorisation
        // once, including the one where it is refused.
        EXPECT_EQ(fixture.asked.size(), step == Step::firstEsc || step == Step::firstCancel ? 0 : 1);
        EXPECT_TRUE(fixture.files.removed.isEmpty());
        EXPECT_TRUE(QFile::exists(kept));
        EXPECT_FALSE(fixture.databaseClosed);
        EXPECT_FALSE(fixture.exitCode.has_value());
        // The page is usable again afterwards, not left busy or locked by the abandoned wipe.
        EXPECT_TRUE(fixture.find(QStringLiteral("wipe-data"))->isEnabled());
    }
}

TEST(BackupScreenWipe, theWipeEmptiesTheFolderShowsItsResultAndEndsWithZeroOnceClosed)
{
    enum class Close { button, escape };
    for (const Close close : {Close::button, Close::escape}) {
        SCOPED_TRACE(close == Close::button ? "Cerrar Lumaro" : "Esc");
        BackupScreenFixture fixture;
        const QString base = fixture.dataFolder();
        // A file two folders down shows that the wipe clears the tree and not just the entries at
        // the top.
        QDir(base).mkpath(QStringLiteral("fotos/productos"));
        QFile(DataLocation::join(base, QStringLiteral("fotos/productos/p1.jpg"))).open(QIODevice::WriteOnly);
        QFile(DataLocation::join(base, QStringLiteral("caja.db"))).open(QIODevice::WriteOnly);
        fixture.press(QStringLiteral("wipe-data"));
        fixture.confirmFirst();
        fixture.confirmLast();
        QWidget *done = fixture.dialog(QStringLiteral("wipe-done"));
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(fixture.databaseClosed);
        // The database is closed by now, but the program must wait for the dialog to be closed, or
        // nobody could read the result.
        EXPECT_FALSE(fixture.exitCode.has_value()) << "the result is read first";
        EXPECT_TRUE(QDir(base).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // Rosa is the name the fixture's authorisation returned, carried through to the final
        // text.
        EXPECT_EQ(fixture.doneText(),
                  QStringLiteral("Se borraron las ventas, el catálogo, los cajeros, los ajustes, "
                                 "los respaldos de este equipo (autorizó Rosa).\n\n"
                                 "Lumaro se tiene que cerrar para terminar."));
        EXPECT_EQ(done->findChild<LTextLabel *>(QStringLiteral("dialog-title"))->text(),
                  QStringLiteral("La caja quedó vacía"));
        saveSheet(fixture.window, QStringLiteral("wipe-done-1280"));
        // Both ways of closing the result have to end the program, since the page cannot go on
        // with its database closed.
        close == Close::button ? fixture.press(QStringLiteral("wipe-close"))
                               : fixture.escape(QStringLiteral("wipe-done"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.exitCode.has_value(); }, 5000));
        EXPECT_EQ(*fixture.exitCode, 0);
    }
}

TEST(BackupScreenWipe, whatStaysIsListedByNameAndTheProgramStillEnds)
{
    BackupScreenFixture fixture;
    const QString base = fixture.dataFolder();
    QFile(DataLocation::join(base, QStringLiteral("caja.db"))).open(QIODevice::WriteOnly);
    QFile(DataLocation::join(base, QStringLiteral("ajustes.json"))).open(QIODevice::WriteOnly);
    // One entry that cannot be deleted, next to one that can: the first must be named in the
    // result and must not stop the second from going.
    fixture.files.held = {QStringLiteral("caja.db")};
    fixture.press(QStringLiteral("wipe-data"));
    fixture.confirmFirst();
    fixture.confirmLast();
    QWidget *done = fixture.dialog(QStringLiteral("wipe-done"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->findChild<LTextLabel *>(QStringLiteral("dialog-title"))->text(),
              QStringLiteral("Quedó algo sin borrar"));
    EXPECT_EQ(fixture.doneText(),
              QStringLiteral("No se pudo borrar todo: caja.db.\n\n"
                             "Cierra Lumaro y vuelve a intentarlo; si sigue igual, reinicia el equipo."));
    EXPECT_FALSE(QFile::exists(DataLocation::join(base, QStringLiteral("ajustes.json"))));
    fixture.press(QStringLiteral("wipe-close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.exitCode.has_value(); }, 5000));
    // Ends with 0 even though something stayed: the dialog has told the user, and the exit code
    // does not repeat it.
    EXPECT_EQ(*fixture.exitCode, 0);
}

// Once the database is closed nothing may use it again: a failure after that still ends the
// program, after saying what happened.
TEST(BackupScreenWipe, aFailureAfterTheDatabaseClosedIsShownThenTheProgramEnds)
{
    BackupScreenFixture fixture;
    fixture.breakDataFolderOnClose = true;
    fixture.press(QStringLiteral("wipe-data"));
    fixture.confirmFirst();
    fixture.confirmLast();
    ASSERT_NE(fixture.dialog(QStringLiteral("wipe-done")), nullptr);
    EXPECT_TRUE(fixture.databaseClosed);
    // Only the start is compared; the words before the colon are the page's, and what follows
    // begins the error raised while locating the folder.
    EXPECT_TRUE(fixture.doneText().startsWith(
        QStringLiteral("No se pudo completar: No se pudo crear la carpeta de datos")));
    EXPECT_FALSE(fixture.exitCode.has_value());
    fixture.escape(QStringLiteral("wipe-done"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.exitCode.has_value(); }, 5000));
    EXPECT_EQ(*fixture.exitCode, 0);
}

namespace {

QStringList plainCopiesIn(const QString &folder)
{
    // The names begin with a dot, so QDir::Hidden is needed: without it the list would be empty on
    // Unix even with copies left behind.
    return QDir(folder).entryList({QStringLiteral(".respaldo-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The scheduled backup copies the database in steps and seals it on a file worker: the wipe stops it,
// lets it end before it closes the database under it, and nothing of it is left, not even its plain
// copy.
TEST(BackupScreenWipe, aWipeStartedWhileABackupCopiesClosesTheDatabaseOnlyAfterTheBackup)
{
    BackupScreenFixture fixture;
    // No value until the close callback runs, so the check below tells \"closed with no backup
    // running\" from \"never closed\".
    std::optional<bool> backingUpAtClose;
    QStringList plainAtClose;
    fixture.onClose = [&] {
        backingUpAtClose = fixture.scheduler->isRunning();
        plainAtClose = plainCopiesIn(fixture.folder);
        // Closes the database for real here, so a backup still reading it would have it taken
        // away.
        fixture.data.database.close();
    };
    // No backup yet: the start's check begins one once it read the folder, and a small database is
    // copied in one step, straight on; the work is held from before the start, and let through until
    // the sealing waits for a worker.
    auto held = std::make_unique<BusyWorkers>(fileWorkers());
    fixture.scheduler->start();
    // A .part file shows that the copy has got as far as sealing. The workers are then held again,
    // which keeps the backup under way while the wipe is confirmed.
    ASSERT_TRUE(letThroughUntil(held, fileWorkers(), [&] {
        return !QDir(fixture.folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
    }));
    ASSERT_TRUE(fixture.scheduler->isRunning());
    fixture.press(QStringLiteral("wipe-data"));
    fixture.confirmFirst();
    fixture.confirmLast();
    // Waits for either outcome, so a database closed too early reaches the check below at once
    // instead of running into the time limit.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fixture.screen->state().isBusy() || fixture.databaseClosed; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.databaseClosed) << "the backup under way has not let go yet";
    // Frees the workers, and only now can the backup end and the wipe go on to close the database
    // and delete.
    held->release();
    ASSERT_NE(fixture.dialog(QStringLiteral("wipe-done")), nullptr);
    EXPECT_EQ(backingUpAtClose, std::optional<bool>(false));
    EXPECT_EQ(plainAtClose, QStringList());
    EXPECT_EQ(plainCopiesIn(fixture.folder), QStringList());
    EXPECT_EQ(
        QDir(fixture.folder).entryList({QStringLiteral("*.lbk"), QStringLiteral("*.part")}, QDir::Files),
        QStringList())
        << "the backup under way was broken off and left nothing";
    fixture.press(QStringLiteral("wipe-close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.exitCode.has_value(); }, 5000));
    EXPECT_EQ(*fixture.exitCode, 0);
}

namespace {

// Keeps the report in its own frame, so the test's lambda, which captures by reference, need not
// be a coroutine.
QCoro::Task<std::optional<CloudRecoveryReport>> recoveryEnding(std::optional<CloudRecoveryReport> report)
{
    co_return report;
}

} // namespace

TEST(BackupScreenCloud, theSectionIsThereOnlyWithARecoveryAndARebuildEndsTheProgram)
{
    {
        BackupScreenFixture without;
        EXPECT_EQ(without.find(QStringLiteral("cloud-recover")), nullptr);
        EXPECT_EQ(without.find(QStringLiteral("cloud-text")), nullptr);
    }
    // No value stands for a recovery that rebuilt nothing, an empty report for one that did; only
    // the second may end the program.
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt);
        int runs = 0;
        // The lambda names the fixture inside its own initialiser. That holds because it runs only
        // at the press further down, when the fixture is complete and its screen is set.
        BackupScreenFixture fixture({}, [&](const QPointer<QWidget> &screen) {
            EXPECT_EQ(screen.data(), fixture.screen);
            ++runs;
            return recoveryEnding(rebuilt ? std::optional<CloudRecoveryReport>(CloudRecoveryReport{})
                                          : std::nullopt);
        });
        EXPECT_EQ(
            fixture.find<LTextLabel>(QStringLiteral("cloud-text"))->text(),
            QStringLiteral("Si esta caja perdió datos y no hay un respaldo que sirva, se puede rehacer "
                           "completa con lo que ya está en la nube: ventas, fiado, inventario y turnos, "
                           "igual que en el panel."));
        if (rebuilt) {
            saveSheet(fixture.window, QStringLiteral("backups-cloud-1280"));
            for (const int width : {800, 500}) {
                fixture.window.resize(width, 800);
                QCoreApplication::processEvents();
                saveSheet(fixture.window, QStringLiteral("backups-cloud-%1").arg(width));
            }
        }
        fixture.press(QStringLiteral("cloud-recover"));
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(fixture.exitCode, rebuilt ? std::optional<int>(0) : std::nullopt)
            << "only a rebuilt database ends the program";
    }
}
