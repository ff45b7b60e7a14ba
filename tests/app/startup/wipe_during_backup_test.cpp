#include "data/backup/file_workers.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "services/data_wipe_service.h"
#include "services/json_file.h"
#include "session/register.h"
#include "startup/background_tasks.h"
#include "startup_fixture.h"
#include "support/backup_copy_watch.h"
#include "support/busy_workers.h"
#include "support/fake_timers.h"
#include "support/window_keys.h"
#include "ui/backups/backup_screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// A real start-up whose scheduled backup copies to a USB folder, and the backups screen over its
// scheduler, wired as the shell wires it: the wipe closes the register for good. The backup's file
// work is held on its workers from the start, so the test sets the step the backup is at.
struct WipeOverStartUp
{
    WipeOverStartUp()
    {
        writeJsonFile(DataLocation::join(location.archivo(BackupScheduler::folderName),
                                         BackupScheduler::settingsFileName),
                      Json{{"keep", 10}, {"externalFolder", usb.path().toStdString()}});
        StartupDependencies dependencies = fixture.dependencies();
        dependencies.optionalTasks = background.tasks();
        state = std::make_unique<StartupState>(std::move(dependencies));
        held = std::make_unique<BusyWorkers>(fileWorkers());
        QCoro::waitFor(state->bootstrap());
        QCoro::waitFor(state->enrolWithoutServer());
    }

    ~WipeOverStartUp()
    {
        held.reset();
        fileWorkers().waitForDone();
    }

    static BackgroundHooks hooksOf(std::unique_ptr<StartupState> &opened)
    {
        BackgroundHooks hooks;
        hooks.openRegister = [&opened]() -> Register * { return opened ? opened->handedOver() : nullptr; };
        return hooks;
    }

    static QCoro::Task<std::optional<QString>> owner(QWidget *, QString) { co_return QStringLiteral("Rosa"); }

    void showScreen()
    {
        window.resize(1280, 800);
        screen = new BackupScreen({.scheduler = *background.backups(),
                                   .wipe = wipe,
                                   .clock = fixture.clock,
                                   .authorize = owner,
                                   .closeDatabase = [this] { state->closeForGood(); },
                                   .exitProgram = [this](int code) { exitCode = code; }},
                                  &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window.show();
    }

    // The work the file workers took so far runs, then they are held again: whatever is handed to
    // them from now on waits.
    void letThroughWhatWaits()
    {
        letThroughUntil([] { return true; });
    }

    bool letThroughUntil(const std::function<bool()> &reached)
    {
        return ::letThroughUntil(held, fileWorkers(), reached);
    }

    QWidget *find(const QString &key) const { return window.findChild<QWidget *>(key); }
    QWidget *dialog(const QString &key) const { return shownIn(window, key); }
    void press(const QString &key) { pressIn(window, key); }
    void type(const QString &key, const QString &text) { typeIn(window, key, text); }

    // Both confirmations answered, up to the last button.
    void confirmUpToTheLastButton()
    {
        press(QStringLiteral("wipe-data"));
        ASSERT_NE(dialog(QStringLiteral("wipe-confirm")), nullptr);
        press(QStringLiteral("wipe-understood"));
        type(QStringLiteral("wipe-word"), QStringLiteral("borrar"));
        press(QStringLiteral("wipe-continue"));
        ASSERT_NE(dialog(QStringLiteral("wipe-last")), nullptr);
        type(QStringLiteral("wipe-word-final"), QStringLiteral("borrar todo"));
    }

    QString backupsFolder() const { return location.archivo(BackupScheduler::folderName); }

    bool holds(const QString &folder, const QString &pattern) const
    {
        return !QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden).isEmpty();
    }

    static QStringList entriesOf(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    StartupFixture fixture;
    FakeTimerFactory timers;
    DataLocation location{fixture.folders};
    QTemporaryDir usb;
    std::unique_ptr<StartupState> state;
    BackgroundServices background{BackgroundContext{location, nullptr, fixture.clock, timers},
                                  hooksOf(state)};
    std::unique_ptr<BusyWorkers> held;
    SystemWipeFiles files;
    DataWipeService wipe{location, files};
    std::optional<int> exitCode;
    QWidget window;
    BackupScreen *screen = nullptr;
};

} // namespace

// The wipe from the backups screen while start-up's backup is under way, at each of its steps: it
// stops the backup, and when the result shows neither the data folder nor the USB folder holds
// anything of it, nor does anything of it come later.
TEST(WipeDuringBackup, theWipeStopsStartUpsBackupAtEachStepAndNoFileOfItIsLeftAnywhere)
{
    enum class Step { readingTheFolder, copying, sealing, copyingToTheUsb };
    const std::pair<const char *, Step> rows[] = {{"reading the folder", Step::readingTheFolder},
                                                  {"copying", Step::copying},
                                                  {"sealing", Step::sealing},
                                                  {"copying to the USB", Step::copyingToTheUsb}};
    for (const auto &[name, step] : rows) {
        SCOPED_TRACE(name);
        WipeOverStartUp wipe;
        ASSERT_NE(wipe.background.backups(), nullptr);
        ASSERT_TRUE(wipe.background.backups()->settings().externalFolder.has_value());
        SQLite::Database &connection = wipe.state->handedOver()->database().connection();
        if (step == Step::copying) {
            // Enough to copy in many steps.
            connection.exec("CREATE TABLE filler (bytes BLOB)");
            connection.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                            "INSERT INTO filler SELECT randomblob(16384) FROM n");
        }
        wipe.showScreen();
        wipe.confirmUpToTheLastButton();
        const QString folder = wipe.backupsFolder();
        const auto sealingWaits = [&] { return wipe.holds(folder, QStringLiteral("*.part")); };
        if (step == Step::copying) {
            // The folder is read; the copy goes in steps on this thread.
            wipe.letThroughWhatWaits();
            ASSERT_TRUE(QTest::qWaitFor([&] { return copyingInto(folder); }, 20000));
        } else if (step != Step::readingTheFolder) {
            // The folder is read and the database copied; the sealing waits.
            ASSERT_TRUE(wipe.letThroughUntil(sealingWaits));
        }
        if (step == Step::copyingToTheUsb) {
            // The sealing runs; then the pruning; then the copy to the USB waits.
            ASSERT_TRUE(wipe.letThroughUntil([&] { return wipe.holds(folder, QStringLiteral("*.lbk")); }));
            ASSERT_TRUE(wipe.letThroughUntil([] { return true; }));
        }
        ASSERT_TRUE(wipe.background.backups()->isRunning() || step == Step::readingTheFolder);

        wipe.press(QStringLiteral("wipe-final"));
        // The last answer reaches the wipe a turn later: only once it shows its work (or, with nothing
        // to wait for, its result) has it stopped the backup, and only then may the held work go on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return wipe.screen->state().isBusy() || wipe.find(QStringLiteral("wipe-done")) != nullptr;
            },
            5000));
        wipe.held->release();
        ASSERT_NE(wipe.dialog(QStringLiteral("wipe-done")), nullptr);
        EXPECT_EQ(WipeOverStartUp::entriesOf(wipe.location.base()), QStringList());
        EXPECT_EQ(WipeOverStartUp::entriesOf(wipe.usb.path()), QStringList());
        // Nothing of the backup comes later either.
        fileWorkers().waitForDone();
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(WipeOverStartUp::entriesOf(wipe.location.base()), QStringList());
        EXPECT_EQ(WipeOverStartUp::entriesOf(wipe.usb.path()), QStringList());
        wipe.press(QStringLiteral("wipe-close"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return wipe.exitCode.has_value(); }, 5000));
    }
}
