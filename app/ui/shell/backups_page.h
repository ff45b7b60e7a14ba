#pragma once

class BackupScheduler;
class RegisterShell;
class QWidget;

// The "Respaldos" page over the register's backup scheduler, with the data wipe of this data folder.
QWidget *backupsPage(RegisterShell &shell, BackupScheduler &scheduler);
