#pragma once

class BackupScheduler;
class RegisterShell;
class QString;
class QWidget;

// The "Respaldos" page over the register's backup scheduler, with the data wipe of this data folder.
QWidget *backupsPage(RegisterShell &shell, BackupScheduler &scheduler);
// The "Respaldos" page when the backups could not start: why, so that the owner can call support.
QWidget *backupsProblemPage(const QString &problem);
