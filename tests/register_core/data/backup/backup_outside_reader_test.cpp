/*
 * Checks that a sealed backup can be read without the program's own cipher code. The test records
 * three sales, has BackupService seal them with a device key and a password, then cuts the file
 * into header, body and tags by hand. Each piece goes to a work folder or an environment variable,
 * where the shell script picks it up. The script runs once per wrapped key, so either key alone
 * must lead to the same data key and the same sales.
 */
#include "data/backup/backup_cipher.h"
#include "data/backup/backup_service.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Decrypts a backup with nothing of ours: the openssl command line derives the password key
// and runs GCM as CTR from counter 2 (no tag check), gzip and sqlite3 read the result, and
// Python's AESGCM checks every tag. Prints the number of sales.
const char outsideReader[] = R"SH(
set -eu
cd "$WORK"
if [ -n "${PASSWORD:-}" ]; then
    KEY=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:$PASSWORD" -kdfopt "hexsalt:$SALT" \
          -kdfopt iter:$ITERATIONS PBKDF2 | tr -d ':\n')
else
    KEY=$DEVICE_KEY
fi
DATA_KEY=$(openssl enc -d -aes-256-ctr -K "$KEY" -iv "${WRAP_NONCE}00000002" -in wrapped.bin | od -An -tx1 | tr -d ' \n')
openssl enc -d -aes-256-ctr -K "$DATA_KEY" -iv "${BODY_NONCE}00000002" -in body.bin | gzip -d > caja.db
python3 - "$KEY" "$DATA_KEY" <<'PY'
import sys, os
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key, data_key = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
read = lambda name: open(name, 'rb').read()
assert AESGCM(key).decrypt(bytes.fromhex(os.environ['WRAP_NONCE']), read('wrapped.bin') + read('wrap_tag.bin'),
                           os.environ['WRAP_LABEL'].encode()) == data_key
AESGCM(data_key).decrypt(bytes.fromhex(os.environ['BODY_NONCE']), read('body.bin') + read('body_tag.bin'), read('meta.txt'))
PY
test "$(sqlite3 caja.db 'PRAGMA integrity_check')" = ok
sqlite3 caja.db "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"
)SH";

QByteArray fromBase64(const Json &value)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()));
}

// The ASSERT needs a void function and leaves only this helper: after a failed open the calling
// test still goes on. The file is closed by its destructor, so the bytes are on disk before the
// script starts.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool pythonHasCryptography()
{
    // execute() gives the exit code, or a negative value when python3 cannot start, so a missing
    // interpreter and a missing module both count as false.
    return QProcess::execute(
               QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import cryptography.hazmat.primitives.ciphers.aead")})
           == 0;
}

} // namespace

TEST(BackupOutsideReader, opensAndCommandLineToolsReadTheSales)
{
    if (!pythonHasCryptography()) {
        GTEST_SKIP() << "python3 without the cryptography module";
    }
    TestRegisterDatabase data;
    for (int sale = 0; sale < 3; ++sale) {
        data.record(EventType::saleRecorded, Json::object());
    }
    const QByteArray deviceKey(32, '\x66');
    BackupService service(data.db(), data.dir.filePath(QStringLiteral("respaldos")), deviceKey, data.clock);
    const BackupInfo info = waitForTask(service.create(BackupReason::closing, QStringLiteral("ñandú 7")));
    QFile backup(info.file);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray file = backup.readAll();
    // The header's length is four big-endian bytes at offsets 9 to 12: 00 00 01 2C gives 300, so
    // the header takes bytes 13 to 312 and the body starts at 313. The inner cast to unsigned char
    // keeps a byte above 0x7F from being sign-extended.
    const quint32 length = (static_cast<quint32>(static_cast<unsigned char>(file[9])) << 24U)
                           | (static_cast<quint32>(static_cast<unsigned char>(file[10])) << 16U)
                           | (static_cast<quint32>(static_cast<unsigned char>(file[11])) << 8U)
                           | static_cast<unsigned char>(file[12]);
    const Json header = parseJson(file.mid(13, static_cast<qsizetype>(length)).toStdString());
    const QString work = data.dir.filePath(QStringLiteral("fuera"));
    QDir().mkpath(work);
    writeFile(work + QStringLiteral("/body.bin"), file.mid(13 + static_cast<qsizetype>(length)));
    writeFile(work + QStringLiteral("/body_tag.bin"), fromBase64(header["mac"]));
    // The body's tag also covers these bytes, so the string is written exactly as the header holds
    // it; parsing and printing it again could change a byte and fail the check.
    writeFile(work + QStringLiteral("/meta.txt"),
              QByteArray::fromStdString(header["meta"].get<std::string>()));

    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "password" : "device key");
        // Entry 0 wraps the data key under the device key, entry 1 under the password.
        const Json &entry = header["keys"][withPassword ? 1 : 0];
        writeFile(work + QStringLiteral("/wrapped.bin"), fromBase64(entry["wrapped"]));
        writeFile(work + QStringLiteral("/wrap_tag.bin"), fromBase64(entry["mac"]));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WORK"), work);
        environment.insert(QStringLiteral("DEVICE_KEY"), QString::fromLatin1(deviceKey.toHex()));
        // An empty PASSWORD sends the script down its device key branch, which never expands SALT
        // or ITERATIONS; under `set -u` they may therefore stay unset.
        environment.insert(QStringLiteral("PASSWORD"), withPassword ? QStringLiteral("ñandú 7") : QString());
        if (withPassword) {
            environment.insert(QStringLiteral("SALT"),
                               QString::fromLatin1(fromBase64(entry["salt"]).toHex()));
            environment.insert(QStringLiteral("ITERATIONS"), QString::number(entry["iterations"].get<int>()));
        }
        environment.insert(QStringLiteral("WRAP_NONCE"),
                           QString::fromLatin1(fromBase64(entry["nonce"]).toHex()));
        environment.insert(QStringLiteral("BODY_NONCE"),
                           QString::fromLatin1(fromBase64(header["nonce"]).toHex()));
        environment.insert(QStringLiteral("WRAP_LABEL"), QString::fromLatin1(BackupCipher::wrapLabel));
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromLatin1(outsideReader)});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // Three is the number of sales recorded above; trimmed() drops the newline sqlite3 prints.
        EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArray("3"));
    }
}
