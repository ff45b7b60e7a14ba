#pragma once

#include "domain/base/user_error.h"
#include "update/release_info.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class TimerFactory;

// A downloaded installer that is not the one the manifest announced.
class IntegrityError final : public UserError
{
public:
    IntegrityError(QString kind, QString expectedSha256, qint64 expectedBytes,
                   std::optional<QString> actualSha256, qint64 actualBytes);

    const QString &kind() const { return _kind; } // "size_mismatch" or "sha256_mismatch"
    const QString &expectedSha256() const { return _expectedSha256; }
    qint64 expectedBytes() const { return _expectedBytes; }
    // None when the download stopped early for its size.
    const std::optional<QString> &actualSha256() const { return _actualSha256; }
    qint64 actualBytes() const { return _actualBytes; }

private:
    QString _kind;
    QString _expectedSha256;
    qint64 _expectedBytes;
    std::optional<QString> _actualSha256;
    qint64 _actualBytes;
};

// Streams an installer into "<target>.part", hashing it as it arrives, and moves it over the
// target only when its size and digest are the manifest's.
class UpdateDownloader final
{
public:
    explicit UpdateDownloader(TimerFactory &timers);
    ~UpdateDownloader();

    // Gives the target. Throws NetworkError (also "la descarga respondió <status>"),
    // IntegrityError, or UserError for a file that cannot be written; nothing is left behind.
    QCoro::Task<QString> download(ReleaseInfo release, QString target, std::function<void(double)> progress);

    // The SHA-256 of a file in lower-case hexadecimal, read as a stream on a worker thread.
    // Throws UserError when the file cannot be read.
    static QCoro::Task<QString> sha256OfFile(QString path);

private:
    TimerFactory &_timers;
    std::unique_ptr<QNetworkAccessManager> _network;
};
