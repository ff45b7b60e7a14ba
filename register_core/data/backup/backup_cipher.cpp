/*
 * Seals a database into one encrypted backup and opens it again, streaming in chunks. sealTo makes
 * a random data key, wraps it for the device key and, given a password, once more for the key
 * derived from that, then gzips the database and encrypts it with AES-256-GCM under the data key.
 * openTo goes the other way: readHeaderFrom takes the header, findBackupDataKey unwraps the data
 * key, and the rest is decrypted and inflated. Both sides must keep the same layout and the same
 * authenticated bytes. checkKey and the header readers stop before the ciphertext.
 */
#include "data/backup/backup_cipher.h"

#include "data/backup/backup_files.h"
#include "domain/base/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <limits>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

namespace {

constexpr char backupMagic[] = "LUMAROBK";
constexpr int magicLength = 8;
constexpr int keyBytes = 32;
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
constexpr qint64 chunkBytes = qint64{256} * 1024;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void failAltered()
{
    throw BackupException(BackupFailure::damaged, BackupMessages::altered);
}

[[noreturn]] void failBackupWrite(const QIODevice &out)
{
    throw UserError(QStringLiteral("No se pudo escribir el respaldo: %1").arg(out.errorString()));
}

QByteArray cipherRandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        throw UserError(QStringLiteral("El sistema no dio números aleatorios para el respaldo."));
    }
    return bytes;
}

const unsigned char *ucharsOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

std::string toBase64Text(const QByteArray &bytes)
{
    return bytes.toBase64().toStdString();
}

// A base64 field of an entry; a missing or non-text one is not a refusal of the file but a fault.
QByteArray base64Field(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw TypeError(QString::fromLatin1(key), QStringLiteral("Falta el campo %1 del respaldo.").arg(key));
    }
    // Characters outside base64 are skipped by this decoding, so a mangled field is not refused
    // here; it shows up later as a wrong length or a failed tag.
    return QByteArray::fromBase64(QByteArray::fromStdString(found->get<std::string>()));
}

CipherContext backupGcmContext(bool encrypt, const QByteArray &key, const QByteArray &nonce)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // OpenSSL takes the 32 key bytes through a bare pointer, so the length has to be checked
    // first. The nonce length must be set between the two init calls: the first only picks the
    // cipher, the last loads key and nonce at that length.
    if (!context || key.size() != keyBytes
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0)
               != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
               != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, ucharsOf(key), ucharsOf(nonce), encrypt ? 1 : 0)
               != 1) {
        throw UserError(QStringLiteral("No se pudo preparar el cifrado del respaldo."));
    }
    return context;
}

void addBackupAad(EVP_CIPHER_CTX *context, const QByteArray &aad)
{
    int ignored = 0;
    // A null output pointer tells OpenSSL that the bytes are authenticated but not encrypted. They
    // must go in before the first cipherUpdate, and opening needs exactly the same bytes or the
    // tag check fails.
    if (EVP_CipherUpdate(context, nullptr, &ignored, ucharsOf(aad), static_cast<int>(aad.size())) != 1) {
        throw UserError(QStringLiteral("No se pudo preparar el cifrado del respaldo."));
    }
}

// Serves both directions, as the context knows whether it encrypts. GCM gives one byte out for
// each byte in, so a buffer of the input's size is enough. Decrypted bytes are unverified until
// the final call has accepted the tag.
QByteArray cipherUpdate(EVP_CIPHER_CTX *context, const char *data, int size)
{
    QByteArray out(size, '\0');
    int written = 0;
    if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(data), size)
        != 1) {
        throw UserError(QStringLiteral("No se pudo cifrar el respaldo."));
    }
    out.resize(written);
    return out;
}

QByteArray wrapAad()
{
    // Subtracting 1 drops the terminating NUL. wrapKey and unwrapKey both authenticate this label,
    // so changing it makes existing entries impossible to open.
    return QByteArray(BackupCipher::wrapLabel, sizeof(BackupCipher::wrapLabel) - 1);
}

Json wrapKey(const QByteArray &dataKey, const QByteArray &wrappingKey)
{
    const QByteArray nonce = cipherRandomBytes(nonceBytes);
    CipherContext context = backupGcmContext(true, wrappingKey, nonce);
    addBackupAad(context.get(), wrapAad());
    QByteArray wrapped = cipherUpdate(context.get(), dataKey.constData(), static_cast<int>(dataKey.size()));
    QByteArray tag(tagBytes, '\0');
    int ignored = 0;
    // The tag exists only after the final call, so the two must stay in this order.
    if (EVP_EncryptFinal_ex(context.get(), nullptr, &ignored) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1) {
        throw UserError(QStringLiteral("No se pudo cifrar el respaldo."));
    }
    return Json{
        {"nonce", toBase64Text(nonce)}, {"mac", toBase64Text(tag)}, {"wrapped", toBase64Text(wrapped)}};
}

// The data key, or none when the entry does not open with this key.
std::optional<QByteArray> unwrapKey(const Json &entry, const QByteArray &wrappingKey)
{
    const QByteArray wrapped = base64Field(entry, "wrapped");
    QByteArray tag = base64Field(entry, "mac");
    const QByteArray nonce = base64Field(entry, "nonce");
    // OpenSSL reads 16 bytes from the tag's pointer, so a shorter one must not get that far; an
    // empty nonce would make backupGcmContext throw instead of giving none.
    if (tag.size() != tagBytes || nonce.isEmpty()) {
        return std::nullopt;
    }
    CipherContext context = backupGcmContext(false, wrappingKey, nonce);
    addBackupAad(context.get(), wrapAad());
    QByteArray key = cipherUpdate(context.get(), wrapped.constData(), static_cast<int>(wrapped.size()));
    int ignored = 0;
    // The expected tag has to be set before the final call, which compares it. Until that
    // succeeds, key holds unverified bytes, so it is returned only afterwards.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), nullptr, &ignored) != 1 || key.size() != keyBytes) {
        return std::nullopt;
    }
    return key;
}

QByteArray derivePasswordKey(const QString &password, const QByteArray &salt, int rounds)
{
    const QByteArray text = password.toUtf8();
    QByteArray key(keyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), static_cast<int>(text.size()), ucharsOf(salt),
                          static_cast<int>(salt.size()), rounds, EVP_sha256(), keyBytes,
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1) {
        throw UserError(QStringLiteral("No se pudo derivar la clave de la contraseña."));
    }
    return key;
}

void writeAllOrFail(QIODevice &out, const QByteArray &bytes)
{
    // A short write and the -1 of a failed one both differ from the size, so either ends in the
    // exception.
    if (out.write(bytes) != bytes.size()) {
        failBackupWrite(out);
    }
}

QByteArray bigEndianLength(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int index = 0; index < 4; ++index) {
        // Most significant byte first: 300 is 0x0000012C, so the shifts by 24, 16, 8 and 0 give 00
        // 00 01 2C.
        bytes[index] = static_cast<char>((value >> (8 * (3 - index))) & 0xFFU);
    }
    return bytes;
}

bool startsWithBackupMagic(const QByteArray &start)
{
    // The size is tested first because the at() calls here and in backupHeaderLength need those
    // bytes to exist.
    return start.size() >= BackupCipher::headerStart && start.startsWith(backupMagic)
           && start.at(magicLength) == 1;
}

quint32 backupHeaderLength(const QByteArray &start)
{
    quint32 length = 0;
    for (int index = 0; index < 4; ++index) {
        // Inverse of bigEndianLength: 00 00 01 2C gives 1, then 1 * 256 + 44 = 300. The cast to
        // unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
        // bits.
        length = (length << 8U) | static_cast<unsigned char>(start.at(magicLength + 1 + index));
    }
    return length;
}

// Broken JSON gives none. Valid JSON of another kind, such as a list, does pass, so is_object has
// to be tested afterwards.
std::optional<Json> parseBackupHeader(const QByteArray &text)
{
    try {
        Json header = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        return header;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The header of a backup read from `in`, or none when it is no backup of this format.
std::optional<Json> readHeaderFrom(QIODevice &in, qint64 limit)
{
    const QByteArray start = in.read(BackupCipher::headerStart);
    if (!startsWithBackupMagic(start)) {
        return std::nullopt;
    }
    const qint64 length = backupHeaderLength(start);
    // The length comes from the file, so it is held against the limit before anything of that size
    // is read.
    if (length > limit) {
        return std::nullopt;
    }
    const QByteArray text = in.read(length);
    if (text.size() != length) {
        return std::nullopt;
    }
    // At this point the device stands at the first byte of ciphertext, where openTo goes on
    // reading.
    return parseBackupHeader(text);
}

// Only what this register writes opens: at most one device entry and one password entry, the
// password at this register's work factor. The file chooses how much derivation a reader does, so
// anything else is refused as altered before a single key is derived.
void requireOwnKeyEntries(const Json &keys)
{
    if (!keys.is_array() || keys.size() > 2) {
        failAltered();
    }
    int devices = 0;
    int passwords = 0;
    for (const Json &entry : keys) {
        const std::string type = entry.value("type", "");
        devices += type == "device" ? 1 : 0;
        if (type != "password") {
            continue;
        }
        ++passwords;
        const auto rounds = entry.find("iterations");
        // Compared as doubles, so the count may be stored as an integer or as a floating-point
        // number of the same value.
        if (rounds == entry.end() || !rounds->is_number()
            || rounds->get<double>() != static_cast<double>(BackupCipher::iterations)) {
            failAltered();
        }
    }
    if (devices > 1 || passwords > 1) {
        failAltered();
    }
}

QByteArray findBackupDataKey(const Json &header, const QByteArray &deviceKey, const QString &password)
{
    // The two branches make this a temporary copy, kept alive by the reference until the function
    // ends; passwordEntry below points into it. A header without keys acts like one with an empty
    // list.
    const Json &keys = header.contains("keys") ? header.at("keys") : Json::array();
    requireOwnKeyEntries(keys);
    const std::string deviceId = BackupCipher::keyId(deviceKey).toStdString();
    // An entry of this computer's key that does not open was changed: the file was altered, it was
    // not made elsewhere.
    bool ownEntryRefused = false;
    for (const Json &entry : keys) {
        if (entry.value("type", "") == "device" && entry.value("keyId", "") == deviceId) {
            if (std::optional<QByteArray> key = unwrapKey(entry, deviceKey)) {
                return *key;
            }
            ownEntryRefused = true;
        }
    }
    const Json *passwordEntry = nullptr;
    for (const Json &entry : keys) {
        if (entry.value("type", "") == "password") {
            passwordEntry = &entry;
        }
    }
    // A refused device entry is final only when there is no password to try; with a password entry
    // and a typed password the data key may still be recovered that way.
    if (ownEntryRefused && (passwordEntry == nullptr || password.isEmpty())) {
        failAltered();
    }
    if (passwordEntry == nullptr) {
        throw BackupException(BackupFailure::damaged, BackupMessages::deviceOnly);
    }
    if (password.isEmpty()) {
        throw BackupException(BackupFailure::needsPassword, BackupMessages::needsPassword);
    }
    const QByteArray salt = base64Field(*passwordEntry, "salt");
    if (std::optional<QByteArray> key =
            unwrapKey(*passwordEntry, derivePasswordKey(password, salt, BackupCipher::iterations))) {
        return *key;
    }
    // The tag check cannot tell a mistyped password from a changed entry, so both arrive here.
    throw BackupException(BackupFailure::wrongPassword, BackupMessages::wrongPassword);
}

// Streams a gzip stream's input or output through zlib, `finish` at the end.
class Gzip final
{
public:
    explicit Gzip(bool compress)
        : _compress(compress)
    {
        // 31 is zlib's 15 window bits, a 32 KB window, plus 16 for the gzip header and trailer. 6
        // is the compression level and 8 the memory level.
        const int status = compress ? deflateInit2(&_stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY)
                                    : inflateInit2(&_stream, 31);
        if (status != Z_OK) {
            throw UserError(QStringLiteral("No se pudo preparar la compresión del respaldo."));
        }
    }
    ~Gzip() { _compress ? deflateEnd(&_stream) : inflateEnd(&_stream); }
    // zlib's internal state belongs to one z_stream, so a copy would release the same state twice.
    Gzip(const Gzip &) = delete;
    Gzip &operator=(const Gzip &) = delete;

    // Feeds bytes in and gives what comes out; false from `ended` once the stream is complete.
    QByteArray feed(const QByteArray &input, bool finish)
    {
        _stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        _stream.avail_in = static_cast<uInt>(input.size());
        QByteArray output;
        std::array<char, chunkBytes / 4> buffer{};
        int status = Z_OK;
        // A full buffer means more output may be waiting, so the loop runs again. With 150000
        // bytes to give, the rounds yield 65536, 65536 and 18928, and the third ends the loop
        // because space is left. When finishing a compression it goes on until zlib reports the
        // stream's end.
        do {
            _stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            _stream.avail_out = static_cast<uInt>(buffer.size());
            status =
                _compress ? deflate(&_stream, finish ? Z_FINISH : Z_NO_FLUSH) : inflate(&_stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is not among these: it only says that no progress was possible, as when
            // the previous round used up the input and exactly filled the buffer.
            if (status == Z_STREAM_ERROR || status == Z_DATA_ERROR || status == Z_NEED_DICT
                || status == Z_MEM_ERROR) {
                failAltered();
            }
            output.append(buffer.data(), static_cast<qsizetype>(buffer.size() - _stream.avail_out));
            if (status == Z_STREAM_END) {
                _ended = true;
                break;
            }
        } while (_stream.avail_out == 0 || (_compress && finish));
        return output;
    }
    bool ended() const { return _ended; }

private:
    bool _compress;
    bool _ended = false;
    // Zeroed before the init call, which reads the allocator fields: null there selects zlib's own
    // allocation.
    z_stream _stream{};
};

} // namespace

// A 64-bit FNV-1a hash of the key, written as a signed hexadecimal number. The text is stored in
// device entries and compared as it is, so any change to it makes a computer stop recognising its
// own backups.
QString BackupCipher::keyId(const QByteArray &key)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : key) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    const bool negative = (hash >> 63U) != 0;
    // Negates in two's complement: 0xFFFFFFFFFFFFFFFE has its top bit set, so the magnitude
    // becomes 2 and the text -2.
    const quint64 magnitude = negative ? (~hash + 1) : hash;
    const QString text = (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude, 16);
    // Zeros go before the sign, so -2 becomes 00000000000000-2. A minus with 16 digits is 17
    // characters and stays whole, as rightJustified does not truncate by default.
    return text.rightJustified(16, QLatin1Char('0'));
}

void BackupCipher::sealTo(QIODevice &database, QIODevice &out, const QByteArray &deviceKey, const Json &meta,
                          const QString &password)
{
    // Serialised once: this exact text is both stored in the header and authenticated with the
    // ciphertext, so the reader need not reproduce the formatting.
    const std::string metaText = dumpJson(meta);
    const QByteArray metaBytes = QByteArray::fromStdString(metaText);
    // The entries hold this same key wrapped differently, so either one alone opens the backup.
    const QByteArray dataKey = cipherRandomBytes(keyBytes);
    const QByteArray nonce = cipherRandomBytes(nonceBytes);

    Json deviceEntry{{"type", "device"}, {"keyId", keyId(deviceKey).toStdString()}};
    deviceEntry.update(wrapKey(dataKey, deviceKey));
    Json keys = Json::array({deviceEntry});
    if (!password.isEmpty()) {
        const QByteArray salt = cipherRandomBytes(16);
        Json entry{{"type", "password"},
                   {"kdf", "PBKDF2-HMAC-SHA256"},
                   {"iterations", iterations},
                   {"salt", toBase64Text(salt)}};
        entry.update(wrapKey(dataKey, derivePasswordKey(password, salt, iterations)));
        keys.push_back(entry);
    }
    const auto headerWith = [&](const QByteArray &tag) {
        return QByteArray::fromStdString(dumpJson(Json{{"meta", metaText},
                                                       {"cipher", "AES-256-GCM"},
                                                       {"compression", "gzip"},
                                                       {"nonce", toBase64Text(nonce)},
                                                       {"mac", toBase64Text(tag)},
                                                       {"keys", keys}}));
    };
    // The tag is known only at the end; its base64 has the same length whatever its bytes.
    const QByteArray placeholder = headerWith(QByteArray(tagBytes, '\0'));
    const qint64 start = out.pos();
    // Eight bytes of magic, one byte 1 and four of length make 13 before the header, which is
    // where headerStart must point. A 16-byte tag is 24 base64 characters, so the length written
    // now still holds for the final header.
    writeAllOrFail(out, QByteArray(backupMagic, magicLength) + char(1)
                            + bigEndianLength(static_cast<quint32>(placeholder.size())) + placeholder);

    CipherContext context = backupGcmContext(true, dataKey, nonce);
    addBackupAad(context.get(), metaBytes);
    Gzip gzip(true);
    bool finished = false;
    // An empty read marks the last round: feed then runs with finish set and gives out what zlib
    // still holds, plus the gzip trailer. Even an empty database goes through it once. Earlier
    // rounds may yield nothing while zlib collects input.
    while (!finished) {
        const QByteArray chunk = database.read(chunkBytes);
        finished = chunk.isEmpty();
        const QByteArray compressed = gzip.feed(chunk, finished);
        writeAllOrFail(
            out, cipherUpdate(context.get(), compressed.constData(), static_cast<int>(compressed.size())));
    }
    QByteArray tag(tagBytes, '\0');
    int ignored = 0;
    if (EVP_EncryptFinal_ex(context.get(), nullptr, &ignored) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1) {
        throw UserError(QStringLiteral("No se pudo cifrar el respaldo."));
    }
    const QByteArray header = headerWith(tag);
    Q_ASSERT_X(header.size() == placeholder.size(), "sealTo", "the tag changed the header's length");
    const qint64 end = out.pos();
    // The device must allow seeking, as the header is overwritten in place; magic and length stay.
    // Until this is done the backup carries the placeholder tag, which openTo refuses.
    if (!out.seek(start + headerStart)) {
        failBackupWrite(out);
    }
    writeAllOrFail(out, header);
    out.seek(end);
}

QByteArray BackupCipher::seal(const QByteArray &deviceKey, const Json &meta, const QString &password,
                              const QByteArray &database)
{
    // QBuffer takes a pointer to a non-const array, hence the local copy.
    QByteArray source = database;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::ReadWrite);
    sealTo(in, out, deviceKey, meta, password);
    return file;
}

// Plaintext reaches out chunk by chunk before the tag, which covers the whole ciphertext, has been
// checked. What stands there counts only once the function returns; after an exception the caller
// has to discard it.
void BackupCipher::openTo(QIODevice &in, QIODevice &out, const QByteArray &deviceKey, const QString &password)
{
    const std::optional<Json> header = readHeaderFrom(in, std::numeric_limits<quint32>::max());
    if (!header || !header->is_object()) {
        if (header) {
            throw TypeError(QStringLiteral("header"),
                            QStringLiteral("La cabecera del respaldo no es un objeto."));
        }
        throw BackupException(BackupFailure::notABackup, BackupMessages::notABackup);
    }
    const QByteArray dataKey = findBackupDataKey(*header, deviceKey, password);
    // A missing or non-text field here counts as an altered file, whereas base64Field throws a
    // TypeError for one of a key entry.
    const auto text = [&](const char *key) {
        const auto found = header->find(key);
        if (found == header->end() || !found->is_string()) {
            failAltered();
        }
        return QByteArray::fromStdString(found->get<std::string>());
    };
    const QByteArray meta = text("meta");
    const QByteArray nonce = QByteArray::fromBase64(text("nonce"));
    QByteArray tag = QByteArray::fromBase64(text("mac"));
    if (nonce.isEmpty() || tag.size() != tagBytes) {
        failAltered();
    }
    CipherContext context = backupGcmContext(false, dataKey, nonce);
    // The text as stored in the header, so a backup whose meta was edited fails at the final tag
    // check.
    addBackupAad(context.get(), meta);
    Gzip gzip(false);
    for (QByteArray chunk = in.read(chunkBytes); !chunk.isEmpty(); chunk = in.read(chunkBytes)) {
        const QByteArray plain =
            cipherUpdate(context.get(), chunk.constData(), static_cast<int>(chunk.size()));
        if (gzip.ended()) {
            if (!plain.isEmpty()) {
                failAltered();
            }
            continue;
        }
        writeAllOrFail(out, gzip.feed(plain, false));
    }
    int ignored = 0;
    // The tag settles whether anything was changed or cut off; ended() also demands that the gzip
    // stream came to its own end.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), nullptr, &ignored) != 1 || !gzip.ended()) {
        failAltered();
    }
}

void BackupCipher::checkKey(const QString &path, const QByteArray &deviceKey, const QString &password)
{
    const std::optional<Json> header = readHeader(path);
    if (!header || !header->is_object()) {
        throw BackupException(BackupFailure::notABackup, BackupMessages::notABackup);
    }
    // The returned key is dropped: what matters is that no exception came. The database itself is
    // not decrypted, so damage in it goes unnoticed here.
    findBackupDataKey(*header, deviceKey, password);
}

QByteArray BackupCipher::open(const QByteArray &file, const QByteArray &deviceKey, const QString &password)
{
    QByteArray source = file;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray database;
    QBuffer out(&database);
    out.open(QIODevice::WriteOnly);
    openTo(in, out, deviceKey, password);
    return database;
}

namespace {

// A header read: the header, none when the file is no backup, or the file system's refusal.
struct HeaderRead
{
    std::optional<Json> header;
    bool refused = false;
};

HeaderRead readHeaderOnce(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return HeaderRead{std::nullopt, true};
    }
    std::optional<Json> header = readHeaderFrom(file, BackupCipher::maxListedHeader);
    // A failed read also looks like a file too short for a header, so the error is checked before
    // that answer is believed.
    if (file.error() != QFileDevice::NoError) {
        return HeaderRead{std::nullopt, true};
    }
    if (header && !header->is_object()) {
        return {};
    }
    return HeaderRead{std::move(header), false};
}

} // namespace

std::optional<Json> BackupCipher::readHeader(const QString &path)
{
    // Drops the refused flag: an unreadable file and one that is no backup both give none.
    return readHeaderOnce(path).header;
}

std::optional<Json> BackupCipher::readHeaderRetrying(const QString &path, const RetryWait &wait)
{
    // Only a refusal by the file system is tried again; a file that was read and is no backup
    // answers at once. Pauses fall between reads, so headerTries reads have one pause fewer, and
    // the last refusal gives none.
    for (int attempt = 1;; ++attempt) {
        HeaderRead read = readHeaderOnce(path);
        // A file deleted meanwhile (a backup pruned while its folder was read) is not coming back.
        if (!read.refused || attempt == headerTries || !QFileInfo::exists(path)) {
            return std::move(read.header);
        }
        // A caller's wait replaces the sleep, which blocks the calling thread.
        if (wait) {
            wait(headerRetryPause);
        } else {
            QThread::msleep(static_cast<unsigned long>(headerRetryPause.count()));
        }
    }
}
