/*
 * Creates and checks stored PIN hashes, and makes the keyed index of a PIN and the random key for
 * it. A stored hash is four fields joined by "$": scheme, iteration count, salt and derived key,
 * the last two in Base64. Creating and verifying share one derivation, which runs on a worker
 * thread while the coroutine waits. Verifying takes the count and salt from the stored text, so
 * hashes made with another count still match.
 */
#include "pin_hasher.h"

#include "data/pin/pin_crypto.h"
#include "domain/base/random_source.h"

#include <QException>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString scheme = QStringLiteral("pbkdf2-sha256");

// A worker's exception reaches the awaiting side wrapped by Qt; hand on the original.
QCoro::Task<QByteArray> deriveOnWorker(QByteArray password, QByteArray salt, int iterations)
{
    // Checked before the work is queued, so an oversized input does not cost a worker's time.
    requirePbkdf2Inputs(password, salt);
    try {
        co_return co_await QtConcurrent::run(pbkdf2Sha256, password, salt, iterations);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
}

// Qt accepts Base64 without its padding, so the length is checked too: "YQ==" passes and "YQ" is
// refused. Characters outside Latin-1 turn into "?", which the decoder rejects.
std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

// Visits every byte whatever they hold, so the time taken says nothing about where they differ.
bool sameBytes(const QByteArray &left, const QByteArray &right)
{
    unsigned char difference = 0;
    // `right` is indexed by the length of `left`, so both must be equally long; verify refuses an
    // expected key of any other size than the derived one before coming here.
    for (qsizetype index = 0; index < left.size(); ++index) {
        difference |= static_cast<unsigned char>(left[index] ^ right[index]);
    }
    return difference == 0;
}

} // namespace

PinHasher::PinHasher(RandomSource &random, int iterations)
    : _random(random)
    , _iterations(iterations)
{
}

QCoro::Task<QString> PinHasher::create(QString pin) const
{
    const int iterations = _iterations; // the hasher is not touched after the wait
    QByteArray salt(saltBytes, Qt::Uninitialized);
    _random.fill(reinterpret_cast<unsigned char *>(salt.data()), static_cast<std::size_t>(salt.size()));
    const QByteArray derived = co_await deriveOnWorker(pin.toUtf8(), salt, iterations);
    co_return QStringList{scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                          QString::fromLatin1(derived.toBase64())}
        .join(QLatin1Char('$'));
}

QCoro::Task<bool> PinHasher::verify(QString pin, QString stored) const
{
    const QStringList fields = stored.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields[0] != scheme) {
        co_return false;
    }
    bool parsed = false;
    const qint64 count = fields[1].toLongLong(&parsed, 10);
    // The range is checked on the 64-bit number, before it is narrowed to int for the derivation;
    // a count above the limit is refused without any work.
    if (!parsed || count < 1 || count > maxIterations) {
        co_return false;
    }
    const std::optional<QByteArray> salt = strictBase64(fields[2]);
    const std::optional<QByteArray> expected = strictBase64(fields[3]);
    if (!salt || !expected || salt->size() > pbkdf2MaxSaltBytes || expected->size() != pbkdf2KeyBytes) {
        co_return false;
    }
    const QByteArray derived = co_await deriveOnWorker(pin.toUtf8(), *salt, static_cast<int>(count));
    co_return sameBytes(derived, *expected);
}

// No salt goes in, so the same key and PIN give the same text each time, unlike create, whose
// random salt changes its result. Under another key the index of a PIN differs.
QString PinHasher::index(const QByteArray &key, const QString &pin)
{
    return QString::fromLatin1(hmacSha256(key, pin.toUtf8()).toBase64());
}

QByteArray PinHasher::newLocalKey() const
{
    QByteArray key(localKeyBytes, Qt::Uninitialized);
    _random.fill(reinterpret_cast<unsigned char *>(key.data()), static_cast<std::size_t>(key.size()));
    return key;
}
