#pragma once

#include "data/backup/backup_types.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct DataWipeReport;

// The texts and rules of the backups screen, apart from its pixels.
namespace BackupScreenRules {

// "1.0 MB" from 1,048,576 bytes up, "1024 KB" below.
QString sizeText(qint64 bytes);
// dd/MM/yyyy HH:mm, 24-hour clock.
QString formatDate(const QDateTime &localTime);
// yyyyMMdd-HHmm: names the data export.
QString fileStamp(const QDateTime &localTime);
// A backup's row under its date: reason, size, sales and whether it has a password.
QString rowSubtitle(const BackupInfo &backup);
// The keep counts the screen offers; a count set by hand in the file shows as 10.
inline constexpr int keepChoices[] = {5, 10, 20, 30};
int shownKeep(int keep);
// Why the new password is refused, or none. The password is taken exactly as typed.
std::optional<QString> passwordError(const QString &password, const QString &repeated);
// The typed words of the two wipe confirmations, trimmed and in any case.
bool confirmWipeReady(bool understood, const QString &word);
bool lastWipeReady(const QString &word);
// The result dialog's title and text.
QString wipeResultTitle(const DataWipeReport &report);
QString wipeResultText(const DataWipeReport &report, const QString &authorisedBy);
// The notice after a listed backup was copied: one without a password opens only here.
QString copiedNotice(const QString &copy, bool hasPassword);

} // namespace BackupScreenRules

// What the screen shows besides its sections: the backups, the running step, the last notice.
struct BackupScreenState
{
    struct Notice
    {
        QString text;
        bool error = false;
    };

    std::vector<BackupInfo> backups;
    // The backups are being read from their folder; `backups` holds the last reading meanwhile.
    bool listing = false;
    std::optional<QString> busy;
    std::optional<Notice> notice;

    bool isBusy() const { return busy.has_value(); }
};
