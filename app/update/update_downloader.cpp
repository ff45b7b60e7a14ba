/*
 * Downloads an installer to disk and vouches for its size and SHA-256 before giving it its final
 * name. The bytes are hashed as they arrive and written to a ".part" file, which a guard object
 * deletes unless the final rename succeeded. Hashing an existing file runs on a worker thread, and
 * its failure comes back as a value that is thrown after the wait.
 */
#include "update_downloader.h"

#include "net/http_exchange.h"
#include "net/network_errors.h"
#include "update/release_info.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace {

constexpr std::chrono::seconds openLimit{30};
constexpr std::chrono::seconds headLimit{30};
constexpr std::chrono::seconds pieceLimit{60};

// An absent digest prints as "-"; that happens when the download is stopped before all of it was
// hashed.
QString textForm(const QString &kind, const QString &expectedSha256, qint64 expectedBytes,
                 const std::optional<QString> &actualSha256, qint64 actualBytes)
{
    return QStringLiteral("IntegrityError(%1: esperado %2/%3 B, llegó %4/%5 B)")
        .arg(kind, expectedSha256)
        .arg(expectedBytes)
        .arg(actualSha256.value_or(QStringLiteral("-")))
        .arg(actualBytes);
}

[[noreturn]] void failToWrite(const QFile &file)
{
    throw UserError(QStringLiteral("No se pudo guardar la actualización en %1: %2")
                        .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

// Removes the partial file on every way out but success.
class PartialFile final
{
public:
    explicit PartialFile(const QString &path)
        : _file(path)
    {
    }
    // Runs on an exception and also when a suspended download() is destroyed, since the guard
    // lives in the coroutine's frame. The file is closed first because Windows does not remove an
    // open one.
    ~PartialFile()
    {
        if (!_kept) {
            _file.close();
            _file.remove();
        }
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    QFile &file() { return _file; }
    void keep() { _kept = true; }

private:
    QFile _file;
    bool _kept = false;
};

struct FileDigest
{
    QString digest;
    QString failure; // empty when the file was read whole
};

// Runs on a worker thread, so it reports a failure as a value: only the UI thread throws.
FileDigest hashFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashing through the device avoids loading the whole file into memory. The file's own error
    // is checked as well, so a read that broke off is not taken for the end of the file.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError) {
        return {
            {},
            QStringLiteral("No se pudo leer %1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    }
    return {QString::fromLatin1(hash.result().toHex()), {}};
}

} // namespace

// The base class is initialised first, so textForm() reads the arguments before the members move
// them away.
IntegrityError::IntegrityError(QString kind, QString expectedSha256, qint64 expectedBytes,
                               std::optional<QString> actualSha256, qint64 actualBytes)
    : UserError(textForm(kind, expectedSha256, expectedBytes, actualSha256, actualBytes))
    , _kind(std::move(kind))
    , _expectedSha256(std::move(expectedSha256))
    , _expectedBytes(expectedBytes)
    , _actualSha256(std::move(actualSha256))
    , _actualBytes(actualBytes)
{
}

UpdateDownloader::UpdateDownloader(TimerFactory &timers)
    : _timers(timers)
    , _network(std::make_unique<QNetworkAccessManager>())
{
}

UpdateDownloader::~UpdateDownloader() = default;

// The release and target are taken by value because the coroutine goes on using them after the
// caller's own objects may be gone. The address, folder and status are all checked before the
// partial file is opened.
QCoro::Task<QString> UpdateDownloader::download(ReleaseInfo release, QString target,
                                                std::function<void(double)> progress)
{
    const QUrl url = release.url;
    const QString expectedSha256 = release.sha256;
    const qint64 expectedBytes = release.sizeBytes;
    if (!ReleaseInfo::isAllowedUrl(url)) {
        throw NetworkError(NetworkError::Kind::tls, url,
                           QStringLiteral("el instalador debe servirse por https"));
    }

    // Kept beside the target, so the final step is a rename within one folder and the target name
    // never shows a half-written download.
    const QString partPath = target + QStringLiteral(".part");
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw UserError(QStringLiteral("No se pudo crear la carpeta %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    }
    QFile::remove(partPath);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
        *_network, request, "GET", {}, HttpLimits{openLimit, headLimit, pieceLimit}, _timers);
    const int status = co_await exchange->head();
    // Only 200 will do: another success status, such as 206, need not carry the whole file.
    if (status != 200) {
        co_await exchange->discard();
        throw HttpError(QStringLiteral("la descarga respondió %1").arg(status), status, url);
    }

    PartialFile part(partPath);
    if (!part.file().open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failToWrite(part.file());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    while (std::optional<QByteArray> piece = co_await exchange->nextPiece()) {
        received += piece->size();
        // Checked before the piece is written, so a server cannot fill the disk beyond the
        // promised size. With 1000 bytes expected and 990 received, a piece of 20 makes 1010 and
        // throws. The digest is left out, as the hash is incomplete.
        if (received > expectedBytes) {
            throw IntegrityError(QStringLiteral("size_mismatch"), expectedSha256, expectedBytes, std::nullopt,
                                 received);
        }
        hash.addData(*piece);
        if (part.file().write(*piece) != piece->size()) {
            failToWrite(part.file());
        }
        if (progress) {
            // Stays at or below 1.0, because an overrun has already thrown. Reaching 1.0 does not
            // yet mean success: the digest is checked after the loop. The division relies on the
            // positive size that fromJson() ensures.
            progress(static_cast<double>(received) / static_cast<double>(expectedBytes));
        }
    }
    const QString actualSha256 = QString::fromLatin1(hash.result().toHex());
    // Flushed explicitly because close() returns nothing, and a full disk may show only when
    // buffered bytes are written out.
    if (!part.file().flush()) {
        failToWrite(part.file());
    }
    part.file().close();

    // Too many bytes threw inside the loop, so a wrong size here means too few. A download cut at
    // 900 of 1000 bytes normally has another digest too and is reported as sha256_mismatch;
    // size_mismatch remains for a matching digest with a wrong size.
    if (received != expectedBytes || actualSha256 != expectedSha256) {
        const QString kind = actualSha256 == expectedSha256 ? QStringLiteral("size_mismatch")
                                                            : QStringLiteral("sha256_mismatch");
        throw IntegrityError(kind, expectedSha256, expectedBytes, actualSha256, received);
    }
    // QFile::rename() does not overwrite, so an earlier file has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw UserError(QStringLiteral("No se pudo reemplazar %1").arg(QDir::toNativeSeparators(target)));
    }
    if (!QFile::rename(partPath, target)) {
        throw UserError(QStringLiteral("No se pudo guardar %1").arg(QDir::toNativeSeparators(target)));
    }
    // Only after the rename: until then each exit must still delete the partial file.
    part.keep();
    co_return target;
}

QCoro::Task<QString> UpdateDownloader::sha256OfFile(QString path)
{
    // The future is a named value: a temporary inside the awaited expression is not safe with
    // this compiler's coroutines.
    QFuture<FileDigest> future = QtConcurrent::run(hashFile, path);
    const FileDigest result = co_await future;
    // Back in the coroutine, the worker's failure text becomes the exception callers expect.
    if (!result.failure.isEmpty()) {
        throw UserError(result.failure);
    }
    co_return result.digest;
}
