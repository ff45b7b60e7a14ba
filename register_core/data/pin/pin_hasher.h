#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class RandomSource;

// Turns four-digit PINs into what the cashier store keeps: a slow salted verifier that may travel
// to other registers, and a fast keyed index that never leaves this one. The slow work runs on a
// worker thread; the hasher holds nothing mutable, so any number of checks may run at once.
class PinHasher final
{
public:
    static constexpr int defaultIterations = 30000;
    static constexpr int maxIterations = 10000000;
    static constexpr qsizetype saltBytes = 16;
    static constexpr qsizetype localKeyBytes = 32;

    // Every verifier the register keeps is made with the default count; tests of code above the
    // hasher pass a small one to stay quick.
    explicit PinHasher(RandomSource &random, int iterations = defaultIterations);

    // "pbkdf2-sha256$30000$" + base64 salt + "$" + base64 key.
    QCoro::Task<QString> create(QString pin) const;
    // False for any malformed verifier; only a failure of the worker itself is thrown.
    QCoro::Task<bool> verify(QString pin, QString stored) const;

    // Base64 of the HMAC-SHA-256 of the PIN under the register's own key: 44 characters.
    static QString index(const QByteArray &key, const QString &pin);
    QByteArray newLocalKey() const;

private:
    RandomSource &_random;
    int _iterations;
};
