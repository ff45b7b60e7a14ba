#pragma once

#include "data/backup/backup_types.h"
#include "ui/backups/backup_screen_logic.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class BackupScheduler;
struct CloudRecoveryReport;
class RestoreFlow;
class Clock;
class DataWipeService;
class QVBoxLayout;

// What the backups screen works with; the functions stand for the host and the shell.
struct BackupScreenInputs
{
    BackupScheduler &scheduler;
    DataWipeService &wipe;
    const Clock &clock;
    // The host's folder picker; none when cancelled.
    std::function<std::optional<QString>()> pickFolder{};
    // The host's picker of a backup file; none when cancelled.
    std::function<std::optional<QString>()> pickBackupFile{};
    // Brings a backup back over this register; without it no backup offers a restore.
    std::shared_ptr<RestoreFlow> restore{};
    // Asks an owner's or an administrator's PIN with the message; the authoriser's name, none
    // when refused or cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString message)> authorize{};
    // Rebuilds this register's database from the server, talking through its dialogs; the report,
    // or none when cancelled or failed. Without it the cloud section is absent.
    std::function<QCoro::Task<std::optional<CloudRecoveryReport>>(QPointer<QWidget> screen)>
        recoverFromCloud{};
    // Closes the register's database for the rest of the run: a wipe deletes its file next.
    std::function<void()> closeDatabase{};
    // Ends the program with the code, without the usual close of the register.
    std::function<void(int code)> exitProgram{};
    std::function<void()> onBack{};
};

// "Respaldos": the automatic backups' settings, a backup now or to a USB drive with a password,
// the backups on this computer, the rebuild from the server, the export of the business's data and the wipe.
// One action at a time: every button is disabled while one runs.
class BackupScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit BackupScreen(BackupScreenInputs inputs, QWidget *parent = nullptr);

    const BackupScreenState &state() const { return _state; }

    void backupNow();
    void backupToFolder();
    void copyBackup(const BackupInfo &backup);
    void restore(const QString &file);
    void restoreFromFile();
    void exportData();
    void wipeData();
    void recoverFromCloud();

private:
    // Shows the page as it stands and reads the backups again on a worker; the page shows them once
    // they arrive.
    void reload();
    QCoro::Task<> listAsync(int round);
    void rebuild();
    // Saves the folder the backups are also copied to; a failure is said on the page.
    void saveExternalFolder(const std::optional<QString> &folder);
    // Scrolls the page so that `shown` stands in view.
    void bringIntoView(QWidget *shown);
    // The control that had the keyboard when the page turned busy.
    QString _resumeKey;
    void say(const QString &text, bool error = false);
    void begin(const QString &busy);
    template <typename T> QCoro::Task<std::optional<T>> finish(QCoro::Task<T> running);
    QDateTime localNow() const;

    QCoro::Task<> backupNowAsync();
    QCoro::Task<> backupToFolderAsync();
    QCoro::Task<> copyBackupAsync(BackupInfo backup);
    QCoro::Task<> exportDataAsync();
    QCoro::Task<> wipeDataAsync();
    QCoro::Task<> recoverFromCloudAsync();

    QWidget *automaticSection();
    QWidget *backupSection();
    QWidget *listSection();
    QWidget *cloudSection();
    QWidget *exportSection();
    QWidget *wipeSection();
    // The action, or none while busy: a design button without one is disabled.
    std::function<void()> whenIdle(std::function<void()> action) const;

    BackupScreenInputs _inputs;
    BackupScreenState _state;
    // The latest listing asked for: an earlier one that answers late is dropped.
    int _listingRound = 0;
    QVBoxLayout *_content;
};
