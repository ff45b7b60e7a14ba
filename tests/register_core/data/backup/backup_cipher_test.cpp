#include "data/backup/backup_cipher.h"

#include "data/backup/backup_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

// The count never goes back by itself, so a test stores 0 right before the open it measures;
// otherwise the derivation seal made for the password entry would be counted too.
std::atomic<int> passwordDerivations{0};

} // namespace

// Every password derivation of this test program passes through here on its way to OpenSSL, so a
// test can tell how many keys a refusal derived first.
extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen,
                                 int iter, const EVP_MD *digest, int keylen, unsigned char *out)
{
    using Derive =
        int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int, unsigned char *);
    // RTLD_NEXT finds the definition that follows this program's own, which is the one in the
    // OpenSSL library. Calling the function by name here would enter this replacement again
    // without end. It works only while OpenSSL is linked as a shared library.
    static const auto openssl = reinterpret_cast<Derive>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    ++passwordDerivations;
    return openssl(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}

namespace {

const QByteArray cipherDeviceKey(32, '\x11');
const QByteArray otherDeviceKey(32, '\x22');
const QByteArray sampleDatabase = QByteArray("SQLite format 3").repeated(4000);
const Json sampleMeta{{"format", 1}, {"createdAt", "2025-03-07T18:04:05.120Z"}, {"reason", "manual"}};

quint32 headerLengthOf(const QByteArray &file)
{
    quint32 length = 0;
    // Bytes 9 to 12 hold the length, highest byte first, after eight bytes of magic and one of
    // version. The cast keeps a byte of 0x80 or more from spreading its sign into the upper bits.
    // For example 00 00 01 2C gives 256 + 44 = 300. The file must have at least 13 bytes.
    for (int index = 9; index < 13; ++index) {
        length = (length << 8U) | static_cast<unsigned char>(file.at(index));
    }
    return length;
}

// Builds a file without sealing anything, so a test can give it a version or a header that seal
// would not write. The header starts at byte 13.
QByteArray frame(const QByteArray &header, const QByteArray &body = {}, char version = 1)
{
    QByteArray file("LUMAROBK");
    file.append(version);
    const auto length = static_cast<quint32>(header.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.append(static_cast<char>((length >> static_cast<unsigned>(shift)) & 0xFFU));
    }
    return file + header + body;
}

// The same file with its header changed by `edit`, the body kept.
QByteArray editedHeader(const QByteArray &file, const std::function<void(Json &)> &edit)
{
    // The old length marks where the body starts, so it is read before the edit; the new header
    // may be longer or shorter. Tags stay as they were unless `edit` changes them, so a change to
    // something they cover has to show on opening.
    const quint32 length = headerLengthOf(file);
    Json header = parseJson(file.mid(13, length).toStdString());
    edit(header);
    return frame(QByteArray::fromStdString(dumpJson(header)), file.mid(13 + length));
}

Json headerOf(const QByteArray &file)
{
    return parseJson(file.mid(13, headerLengthOf(file)).toStdString());
}

// Gives std::nullopt when the file opens, so an unexpected success fails the comparison. Another
// type of exception is not caught here and fails the test. `message` is written only on a refusal.
std::optional<BackupFailure> failureOpening(const QByteArray &file, const QByteArray &key,
                                            const QString &password, QString *message = nullptr)
{
    try {
        static_cast<void>(BackupCipher::open(file, key, password));
        return std::nullopt;
    } catch (const BackupException &error) {
        if (message != nullptr) {
            *message = error.userMessage();
        }
        return error.failure();
    }
}

} // namespace

TEST(BackupCipher, keyIdIsSignedFnvHexPaddedTo16)
{
    struct Row
    {
        const char *bytes;
        const char *expected;
    };
    // The hash is read as a signed 64-bit number, so one with its top bit set prints as a minus
    // sign and its magnitude: FNV-1a of abc is e71fa2190541574b and becomes -18e05de6fabea8b5. The
    // hash of ab is positive and one digit short, hence its leading zero.
    const Row rows[] = {{"abc", "-18e05de6fabea8b5"}, {"ab", "089c4407b545986a"}, {"", "-340d631b7bdddcdb"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(BackupCipher::keyId(QByteArray(row.bytes)), QString::fromLatin1(row.expected));
    }
}

TEST(BackupCipher, headerKeepsTheFormatsKeyOrderAndTheTagOutOfTheBody)
{
    const QByteArray file =
        BackupCipher::seal(cipherDeviceKey, sampleMeta, QStringLiteral("clave"), sampleDatabase);
    const Json header = headerOf(file);
    std::vector<std::string> keys;
    for (const auto &item : header.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"meta", "cipher", "compression", "nonce", "mac", "keys"}));
    EXPECT_EQ(header["meta"], dumpJson(sampleMeta));
    ASSERT_EQ(header["keys"].size(), 2U);
    // The fixed start has 26 characters and 14 of the key id follow, 40 in all. Comparing text
    // instead of fields also pins the order of type and keyId.
    EXPECT_EQ(dumpJson(header["keys"][0]).substr(0, 40),
              R"({"type":"device","keyId":")"
                  + BackupCipher::keyId(cipherDeviceKey).toStdString().substr(0, 14));
    EXPECT_EQ(header["keys"][1]["iterations"], 210000);
    EXPECT_EQ(header["keys"][1]["kdf"], "PBKDF2-HMAC-SHA256");
    // Whatever the tag's bytes, the header's length does not change: it is written before the body.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(header["mac"].get<std::string>())).size(), 16);
}

TEST(BackupCipher, opensWithTheDeviceKeyOrThePasswordAndRefusesOtherwise)
{
    const QByteArray withPassword =
        BackupCipher::seal(cipherDeviceKey, sampleMeta, QStringLiteral("Contraseña 1"), sampleDatabase);
    const QByteArray withoutPassword =
        BackupCipher::seal(cipherDeviceKey, sampleMeta, QString(), sampleDatabase);
    // The device key alone opens a file that also has a password, and the password opens it where
    // the device key does not fit. In the last case the device key fits, so a password the file
    // never had changes nothing.
    EXPECT_EQ(BackupCipher::open(withPassword, cipherDeviceKey), sampleDatabase);
    EXPECT_EQ(BackupCipher::open(withPassword, otherDeviceKey, QStringLiteral("Contraseña 1")),
              sampleDatabase);
    EXPECT_EQ(BackupCipher::open(withoutPassword, cipherDeviceKey, QStringLiteral("cualquiera")),
              sampleDatabase);

    struct Row
    {
        const char *name;
        const QByteArray &file;
        const char *password;
        BackupFailure failure;
        QString message;
    };
    // With a foreign device key the answer depends on the file's password entry. Where there is
    // one, the password is either wrong (one letter's case is enough) or needed. Where there is
    // none, the answer is deviceOnly even though a password was typed.
    const Row rows[] = {
        {"wrong password", withPassword, "contraseña 1", BackupFailure::wrongPassword,
         BackupMessages::wrongPassword},
        {"no password", withPassword, "", BackupFailure::needsPassword, BackupMessages::needsPassword},
        {"device only", withoutPassword, "Contraseña 1", BackupFailure::damaged, BackupMessages::deviceOnly},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString message;
        EXPECT_EQ(failureOpening(row.file, otherDeviceKey, QString::fromUtf8(row.password), &message),
                  row.failure);
        EXPECT_EQ(message, row.message);
    }
}

TEST(BackupCipher, oneChangedMetaCharacterMakesTheFileAltered)
{
    const QByteArray file = BackupCipher::seal(cipherDeviceKey, sampleMeta, QString(), sampleDatabase);
    const QByteArray edited = editedHeader(file, [](Json &header) {
        std::string meta = header["meta"].get<std::string>();
        // The new word is as long as the old one, so the header stays well formed and only
        // authentication can notice the change. If the word were not found, replace would throw.
        meta.replace(meta.find("manual"), 6, "manuel");
        header["meta"] = meta;
    });
    QString message;
    EXPECT_EQ(failureOpening(edited, cipherDeviceKey, QString(), &message), BackupFailure::damaged);
    EXPECT_EQ(message, BackupMessages::altered);

    QByteArray flipped = file;
    // This flips the lowest bit of a byte near the end of the body, and the next case cuts off the
    // last 10 bytes. The header is untouched in both.
    flipped[flipped.size() - 5] = static_cast<char>(flipped.at(flipped.size() - 5) ^ 1);
    EXPECT_EQ(failureOpening(flipped, cipherDeviceKey, QString()), BackupFailure::damaged);
    EXPECT_EQ(failureOpening(file.left(file.size() - 10), cipherDeviceKey, QString()),
              BackupFailure::damaged);
}

TEST(BackupCipher, onlyTheKeyEntriesThisRegisterWritesAreAccepted)
{
    const QByteArray file =
        BackupCipher::seal(cipherDeviceKey, sampleMeta, QStringLiteral("uno"), sampleDatabase);
    const Json device = headerOf(file)["keys"][0];
    const Json own = headerOf(file)["keys"][1];
    // Makes a key list of the device entry and the given number of copies of the password entry,
    // so 2 gives three entries in all.
    const auto withEntries = [&](int passwords) {
        return editedHeader(file, [&](Json &header) {
            header["keys"] = Json::array({device});
            for (int i = 0; i < passwords; ++i) {
                header["keys"].push_back(own);
            }
        });
    };
    // Every extra entry is the file's own, good one: only the count refuses it, on this computer and
    // elsewhere, before a single derivation (4,760 derivations would hold the screen for hours).
    for (const int passwords : {2, 100, 4760}) {
        SCOPED_TRACE(passwords);
        const QByteArray many = withEntries(passwords);
        for (const QByteArray *key : {&cipherDeviceKey, &otherDeviceKey}) {
            QString message;
            passwordDerivations = 0;
            EXPECT_EQ(failureOpening(many, *key, QStringLiteral("uno"), &message), BackupFailure::damaged);
            EXPECT_EQ(message, BackupMessages::altered);
            EXPECT_EQ(passwordDerivations.load(), 0);
        }
    }
    // Two device entries are refused even with the key that fits both.
    const QByteArray twoDevices = editedHeader(file, [&](Json &header) {
        header["keys"] = Json::array({device, device});
    });
    EXPECT_EQ(failureOpening(twoDevices, cipherDeviceKey, QString()), BackupFailure::damaged);
    // With one password entry the list is the original again, which shows that the refusals above
    // come from the count and not from rewriting the header.
    const QByteArray one = withEntries(1);
    passwordDerivations = 0;
    EXPECT_EQ(BackupCipher::open(one, otherDeviceKey, QStringLiteral("uno")), sampleDatabase);
    EXPECT_EQ(passwordDerivations.load(), 1) << "the file this register writes takes one derivation";
}

TEST(BackupCipher, aWorkFactorOtherThanTheRegistersIsRefusedBeforeDeriving)
{
    const QByteArray file =
        BackupCipher::seal(cipherDeviceKey, sampleMeta, QStringLiteral("uno"), sampleDatabase);
    // The values include the neighbours of 210,000 on both sides and 2,147,483,648, one more than
    // a signed 32-bit integer holds. The foreign device key makes opening depend on the password
    // entry, which carries the iterations.
    for (const double iterations : {0.0, -5.0, 1000.0, 209999.0, 210001.0, 2147483648.0, 10000001.0}) {
        SCOPED_TRACE(iterations);
        const QByteArray edited =
            editedHeader(file, [&](Json &header) { header["keys"][1]["iterations"] = iterations; });
        QString message;
        passwordDerivations = 0;
        EXPECT_EQ(failureOpening(edited, otherDeviceKey, QStringLiteral("uno"), &message),
                  BackupFailure::damaged);
        EXPECT_EQ(message, BackupMessages::altered);
        EXPECT_EQ(passwordDerivations.load(), 0);
    }
}

TEST(BackupCipher, aChangedWrappingOfThisComputersKeySaysTheFileWasAltered)
{
    // Flips one bit of the device entry's tag and leaves its keyId alone, so the entry still names
    // this computer's key but can no longer be unwrapped with it.
    const auto tampered = [](const QByteArray &file) {
        return editedHeader(file, [](Json &header) {
            QByteArray tag = QByteArray::fromBase64(
                QByteArray::fromStdString(header["keys"][0]["mac"].get<std::string>()));
            tag[0] = static_cast<char>(tag.at(0) ^ 1);
            header["keys"][0]["mac"] = tag.toBase64().toStdString();
        });
    };
    const QByteArray deviceOnly =
        tampered(BackupCipher::seal(cipherDeviceKey, sampleMeta, QString(), sampleDatabase));
    const QByteArray withPassword =
        tampered(BackupCipher::seal(cipherDeviceKey, sampleMeta, QStringLiteral("uno"), sampleDatabase));
    for (const QByteArray *file : {&deviceOnly, &withPassword}) {
        QString message;
        EXPECT_EQ(failureOpening(*file, cipherDeviceKey, QString(), &message), BackupFailure::damaged);
        EXPECT_EQ(message, BackupMessages::altered);
    }
    // Elsewhere the same file still reads as one made on another computer.
    QString message;
    EXPECT_EQ(failureOpening(deviceOnly, otherDeviceKey, QString(), &message), BackupFailure::damaged);
    EXPECT_EQ(message, BackupMessages::deviceOnly);
    // The password still opens it here: the data itself is intact.
    EXPECT_EQ(BackupCipher::open(withPassword, cipherDeviceKey, QStringLiteral("uno")), sampleDatabase);
}

TEST(BackupCipher, readsOnlyHeadersOfThisFormatUpTo1MiB)
{
    QTemporaryDir dir;
    // Makes valid JSON of exactly `length` bytes: 20 to start, the filling, and 2 to close. A
    // length of 100 gets 78 letters of filling.
    const auto headerOfLength = [](int length) {
        const QByteArray start(R"({"meta":"{}","pad":")");
        return start + QByteArray(length - start.size() - 2, 'x') + "\"}";
    };
    struct Row
    {
        const char *name;
        QByteArray bytes;
        bool readable;
    };
    // The limit counts the header alone, without the 13 bytes before it. The row "short" ends
    // before the length field: a QByteArray made from a plain string stops at the first zero byte,
    // which leaves 9 bytes. The row cut to 60 bytes promises 100 bytes of header and has 47.
    const Row rows[] = {
        {"exactly 1 MiB", frame(headerOfLength(1048576)), true},
        {"one byte more", frame(headerOfLength(1048577)), false},
        {"version 2", frame(headerOfLength(100), {}, 2), false},
        {"short", QByteArray("LUMAROBK\x01\x00"), false},
        {"other magic", QByteArray("LUMAROBX") + frame(headerOfLength(100)).mid(8), false},
        {"header cut short", frame(headerOfLength(100)).left(60), false},
        {"header not JSON", frame("{nope"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        EXPECT_EQ(BackupCipher::readHeader(path).has_value(), row.readable);
    }
    // For a file it cannot read, readHeader returns no value, while open throws. A foreign version
    // or broken JSON counts there as notABackup, not as damaged.
    EXPECT_FALSE(BackupCipher::readHeader(dir.filePath(QStringLiteral("missing"))).has_value());
    EXPECT_EQ(failureOpening(frame(headerOfLength(100), {}, 2), cipherDeviceKey, QString()),
              BackupFailure::notABackup);
    EXPECT_EQ(failureOpening(frame("{nope"), cipherDeviceKey, QString()), BackupFailure::notABackup);
}
