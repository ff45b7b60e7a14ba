#include "data/pin/pin_hasher.h"

#include "domain/base/errors.h"
#include "openssl_reference.h"
#include "support/fake_random.h"
#include "support/wait_for_task.h"

#include <QTimer>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

// A verifier made by OpenSSL, so the reading side is checked against an outside writer.
QString verifierOf(const QString &pin, const QByteArray &salt, int iterations, const QString &countField = {})
{
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(countField.isEmpty() ? QString::number(iterations) : countField,
             QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(opensslPbkdf2(pin.toUtf8(), salt, iterations).toBase64()));
}

// Whether the calling thread's event loop got to run while the verification was under way.
QCoro::Task<bool> loopRanDuringVerification(const PinHasher *hasher, QString verifier, const bool *timerFired)
{
    co_await hasher->verify(QStringLiteral("1234"), verifier);
    co_return *timerFired;
}

class PinHasherTest : public testing::Test
{
protected:
    bool verify(const QString &pin, const QString &stored) { return waitForTask(hasher.verify(pin, stored)); }

    FakeRandom random;
    PinHasher hasher{random};
};

} // namespace

TEST_F(PinHasherTest, createsAVerifierThatAnOutsideImplementationReproduces)
{
    FakeRandom sameSeed;
    QByteArray expectedSalt(16, Qt::Uninitialized);
    sameSeed.fill(reinterpret_cast<unsigned char *>(expectedSalt.data()), 16);

    const QString verifier = waitForTask(hasher.create(QStringLiteral("4821")));

    EXPECT_EQ(verifier.size(), 89);
    const QStringList fields = verifier.split(QLatin1Char('$'));
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(fields[1], QStringLiteral("30000"));
    EXPECT_EQ(fields[2], QString::fromLatin1(expectedSalt.toBase64()));
    EXPECT_EQ(fields[3], QString::fromLatin1(opensslPbkdf2("4821", expectedSalt, 30000).toBase64()));
}

TEST_F(PinHasherTest, verifiesOnlyTheSamePin)
{
    const QString verifier = waitForTask(hasher.create(QStringLiteral("0071")));
    EXPECT_TRUE(verify(QStringLiteral("0071"), verifier));
    for (const char *other : {"0070", "0072", "1700", "0000", "071", "00710"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(verify(QString::fromLatin1(other), verifier));
    }
}

TEST_F(PinHasherTest, saltsEveryVerifierAfresh)
{
    const QString first = waitForTask(hasher.create(QStringLiteral("5555")));
    const QString second = waitForTask(hasher.create(QStringLiteral("5555")));
    EXPECT_NE(first, second);
    EXPECT_TRUE(verify(QStringLiteral("5555"), first));
    EXPECT_TRUE(verify(QStringLiteral("5555"), second));
}

TEST_F(PinHasherTest, readsVerifiersMadeWithOtherCountsAndSaltLengths)
{
    EXPECT_TRUE(
        verify(QStringLiteral("1234"), verifierOf(QStringLiteral("1234"), QByteArray(51, 'S'), 1000)));
    EXPECT_TRUE(verify(QStringLiteral("1234"), verifierOf(QStringLiteral("1234"), QByteArray(), 1)));
    EXPECT_TRUE(
        verify(QStringLiteral("1234"), verifierOf(QStringLiteral("1234"), "salt", 2, QStringLiteral("2"))));
}

TEST_F(PinHasherTest, answersFalseForEveryMalformedVerifier)
{
    const QByteArray salt(16, 's');
    const QString good = verifierOf(QStringLiteral("1234"), salt, 10);
    const QString hash = good.section(QLatin1Char('$'), 3, 3);
    const QString saltText = QString::fromLatin1(salt.toBase64());
    const auto withFields = [](const QStringList &fields) { return fields.join(QLatin1Char('$')); };
    const auto hashOf = [](qsizetype bytes) {
        return QString::fromLatin1(QByteArray(bytes, 'h').toBase64());
    };

    struct Row
    {
        const char *name;
        QString stored;
    };
    const Row rows[] = {
        {"count zero", withFields({"pbkdf2-sha256", "0", saltText, hash})},
        {"negative count", withFields({"pbkdf2-sha256", "-5", saltText, hash})},
        {"count not a number", withFields({"pbkdf2-sha256", "abc", saltText, hash})},
        {"count past ten million", withFields({"pbkdf2-sha256", "10000001", saltText, hash})},
        {"empty count", withFields({"pbkdf2-sha256", "", saltText, hash})},
        // Right for the PIN in every other way: only the salt's length refuses it.
        {"salt of 52 bytes", verifierOf(QStringLiteral("1234"), QByteArray(52, 's'), 10)},
        {"hash of 31 bytes", withFields({"pbkdf2-sha256", "10", saltText, hashOf(31)})},
        {"hash of 33 bytes", withFields({"pbkdf2-sha256", "10", saltText, hashOf(33)})},
        {"three fields", withFields({"pbkdf2-sha256", "10", saltText})},
        {"five fields", good + QStringLiteral("$extra")},
        {"scheme in capitals",
         QString(good).replace(QStringLiteral("pbkdf2-sha256"), QStringLiteral("PBKDF2-SHA256"))},
        {"salt not base64", withFields({"pbkdf2-sha256", "10", "!!!!not-base64!!", hash})},
        {"hash not base64", withFields({"pbkdf2-sha256", "10", saltText, QString(44, QLatin1Char('*'))})},
        {"salt with a character beyond ASCII", withFields({"pbkdf2-sha256", "10", "ñañañaña", hash})},
        {"empty text", QString()},
    };
    ASSERT_TRUE(verify(QStringLiteral("1234"), good));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(verify(QStringLiteral("1234"), row.stored));
    }
}

TEST_F(PinHasherTest, passesOnAFailureOfTheDerivationItself)
{
    const QString verifier = verifierOf(QStringLiteral("1234"), "salt", 3);
    try {
        verify(QString(65, QLatin1Char('9')), verifier);
        ADD_FAILURE() << "a PIN longer than an HMAC key was accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("llave de más de 64 bytes"));
    }
}

TEST_F(PinHasherTest, leavesTheCallingThreadFreeWhileItDerives)
{
    const QString verifier = verifierOf(QStringLiteral("1234"), "salt", PinHasher::defaultIterations);
    bool timerFired = false;
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    EXPECT_TRUE(waitForTask(loopRanDuringVerification(&hasher, verifier, &timerFired)));
}

TEST(PinHasherIndex, isTheBase64HmacOfThePinUnderTheKey)
{
    const QByteArray key(32, '\x42');
    const QString index = PinHasher::index(key, QStringLiteral("0420"));

    EXPECT_EQ(index, QString::fromLatin1(opensslHmac(key, "0420").toBase64()));
    EXPECT_EQ(index.size(), 44);
    EXPECT_EQ(PinHasher::index(key, QStringLiteral("0420")), index);
    EXPECT_NE(PinHasher::index(QByteArray(32, '\x43'), QStringLiteral("0420")), index);
    EXPECT_NE(PinHasher::index(key, QStringLiteral("0421")), index);
}

TEST(PinHasherIndex, drawsLocalKeysFromTheRandomSource)
{
    FakeRandom random;
    const PinHasher hasher(random);
    const QByteArray first = hasher.newLocalKey();
    const QByteArray second = hasher.newLocalKey();
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(random.bytesFilled(), 64u);
    EXPECT_NE(first, second);
}
