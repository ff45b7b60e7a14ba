/*
 * Holds the SHA-256, HMAC and PBKDF2 functions to fixed expected values and to OpenSSL's results
 * for the same input. Generated byte patterns reach the length limits, where padding and block
 * boundaries matter, and inputs one byte beyond them must be refused with a set message. The
 * limits are linked: PBKDF2 uses the password as HMAC key and the salt plus four bytes as message.
 */
#include "data/pin/pin_crypto.h"

#include "data/pin/sha256.h"
#include "domain/base/errors.h"
#include "openssl_reference.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace {

QByteArray repeated(char byte, qsizetype count)
{
    return QByteArray(count, byte);
}

// Deterministic bytes of every value, so keys and messages exercise all byte positions.
QByteArray patterned(qsizetype count, int seed)
{
    // The bytes can start uninitialized because the loop writes each one.
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype index = 0; index < count; ++index) {
        // 37 is odd, so the values run through all 256 before repeating. With seed 1 they begin
        // 112, 149, 186; another seed shifts the sequence, so a key and a message differ.
        bytes[index] = static_cast<char>((index * 37 + qsizetype{seed} * 101 + 11) & 0xff);
    }
    return bytes;
}

QString opensslSha256Hex(const QByteArray &bytes)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
           out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), SHA256_DIGEST_LENGTH).toHex());
}

// Turns the outcome into text, so one comparison covers both a missing error and a wrong message.
// Other exception types pass through and fail the test.
template <typename Call> QString argumentMessageOf(Call call)
{
    try {
        call();
    } catch (const ArgumentError &error) {
        return error.userMessage();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(Sha256HexSync, matchesTheStandardVectorsAndOpenSsl)
{
    struct Row
    {
        const char *name;
        QString text;
        const char *expected; // empty: compare with OpenSSL only
    };
    // SHA-256 padding needs one byte plus eight for the length. So 55 bytes fill one 64-byte block
    // exactly (55 + 1 + 8), while 56 need a second block, and 64 need one made of padding alone.
    const Row rows[] = {
        {"no bytes", QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", QStringLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"length fills the first block", QString(55, QLatin1Char('x')), ""},
        {"length spills the padding", QString(56, QLatin1Char('x')), ""},
        {"exactly one block", QString(64, QLatin1Char('x')), ""},
        {"many blocks", QString(1000, QLatin1Char('a')), ""},
        {"text beyond ASCII is hashed as UTF-8", QStringLiteral("clerk-token:01hz:ñandú–1234"), ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString hex = sha256HexSync(row.text);
        // The expected side hashes the UTF-8 bytes, which settles the encoding for text beyond
        // ASCII.
        EXPECT_EQ(hex, opensslSha256Hex(row.text.toUtf8()));
        if (*row.expected != '\0') {
            EXPECT_EQ(hex, QString::fromLatin1(row.expected));
        }
    }
}

TEST(HmacSha256, matchesTheRfc4231VectorsWithinTheLimits)
{
    struct Row
    {
        const char *name;
        QByteArray key;
        QByteArray message;
        const char *expected;
    };
    // The longest key here is 25 bytes and the longest message 50, below the limits of 64 and 55.
    const Row rows[] = {
        {"case 1", repeated('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", repeated('\xaa', 20), repeated('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         repeated('\xcd', 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hmacSha256(row.key, row.message).toHex(), QByteArray(row.expected));
    }
}

TEST(HmacSha256, agreesWithOpenSslForEveryKeyAndMessageLengthWithinTheLimits)
{
    for (qsizetype keyLength = 0; keyLength <= hmacMaxKeyBytes; ++keyLength) {
        // Steps of five still land on 55. With 65 key lengths and 12 message lengths that makes
        // 780 pairs.
        for (qsizetype messageLength = 0; messageLength <= hmacMaxMessageBytes; messageLength += 5) {
            SCOPED_TRACE(testing::Message() << "key " << keyLength << " message " << messageLength);
            const QByteArray key = patterned(keyLength, 1);
            const QByteArray message = patterned(messageLength, 2);
            // ASSERT stops at the first mismatch instead of reporting hundreds of them.
            ASSERT_EQ(hmacSha256(key, message), opensslHmac(key, message));
        }
    }
    EXPECT_EQ(hmacSha256(patterned(64, 3), patterned(55, 4)),
              opensslHmac(patterned(64, 3), patterned(55, 4)));
}

TEST(HmacSha256, refusesInputsBeyondOneBlockWithTheirMessages)
{
    // HMAC hashes a 64-byte key block before the message, so 55 bytes is the most that fits, with
    // padding, in one further block. Each call breaks one limit only, so the message shows which
    // check refused it.
    EXPECT_EQ(argumentMessageOf([] { hmacSha256("key", patterned(56, 1)); }),
              QStringLiteral("mensaje de más de 55 bytes"));
    EXPECT_EQ(argumentMessageOf([] { hmacSha256(patterned(65, 1), "message"); }),
              QStringLiteral("llave de más de 64 bytes"));
}

TEST(Pbkdf2Sha256, matchesThePublishedVectorsWithinTheLimits)
{
    struct Row
    {
        const char *name;
        QByteArray password;
        QByteArray salt;
        int iterations;
        const char *expectedPrefix; // a 40-byte or 16-byte vector checks the bytes it shares
    };
    // The last row gives its lengths explicitly, because a plain string literal would end at the
    // first zero byte.
    const Row rows[] = {
        {"one iteration", "password", "salt", 1,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"two iterations", "password", "salt", 2,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"4096 iterations", "password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"long password and salt", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1"},
        {"zero bytes inside", QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
         "89b69d0516f829893c696226650a8687"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray derived = pbkdf2Sha256(row.password, row.salt, row.iterations);
        ASSERT_EQ(derived.size(), 32);
        // A prefix match lets the 16-byte vector be checked too; the OpenSSL comparison below
        // covers all 32 bytes.
        EXPECT_TRUE(derived.toHex().startsWith(row.expectedPrefix));
        EXPECT_EQ(derived, opensslPbkdf2(row.password, row.salt, row.iterations));
    }
}

TEST(Pbkdf2Sha256, agreesWithOpenSslAtTheEdgesOfItsLimits)
{
    struct Row
    {
        const char *name;
        qsizetype passwordLength;
        qsizetype saltLength;
        int iterations;
    };
    // The longest salt is 51 because four bytes of block number follow it: 51 + 4 = 55, the
    // longest HMAC message.
    const Row rows[] = {{"empty password and salt", 0, 0, 3},
                        {"a four-digit PIN and a 16-byte salt", 4, 16, 30000},
                        {"longest password", 64, 16, 7},
                        {"longest salt", 4, 51, 7}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray password = patterned(row.passwordLength, 5);
        const QByteArray salt = patterned(row.saltLength, 6);
        EXPECT_EQ(pbkdf2Sha256(password, salt, row.iterations),
                  opensslPbkdf2(password, salt, row.iterations));
    }
}

TEST(Pbkdf2Sha256, oneIterationOrLessIsTheFirstMac)
{
    // The first MAC covers the salt followed by block number 1 as four big-endian bytes. The
    // length 4 is needed because the literal starts with a zero byte.
    const QByteArray first = hmacSha256("1234", QByteArray("salt") + QByteArray("\x00\x00\x00\x01", 4));
    EXPECT_EQ(pbkdf2Sha256("1234", "salt", 1), first);
    // A count of zero or below must give the same as one iteration, not an error or an empty
    // result.
    EXPECT_EQ(pbkdf2Sha256("1234", "salt", 0), first);
    EXPECT_EQ(pbkdf2Sha256("1234", "salt", -5), first);
}

TEST(Pbkdf2Sha256, refusesASaltOrPasswordBeyondTheLimits)
{
    // 52 is one byte over, and the message speaks of the salt rather than of the HMAC message
    // built from it. The password is reported as the key, in the same words as HMAC uses.
    EXPECT_EQ(argumentMessageOf([] { pbkdf2Sha256("1234", patterned(52, 1), 1); }),
              QStringLiteral("sal de más de 51 bytes"));
    EXPECT_EQ(argumentMessageOf([] { pbkdf2Sha256(patterned(65, 1), "salt", 1); }),
              QStringLiteral("llave de más de 64 bytes"));
}
