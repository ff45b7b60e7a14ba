/*
 * Collects named byte arrays and writes them as a ZIP through libzip, without touching the disk.
 * add only stores an entry; bytes builds the whole archive anew on each call and reads it back
 * from a memory source. Any libzip failure it detects ends in a UserError thrown by fail.
 */
#include "exports/zip_package.h"

#include "domain/base/user_error.h"

#include <cstdio>
#include <memory>
#include <zip.h>

namespace {

[[noreturn]] void fail(const char *detail)
{
    throw UserError(
        QStringLiteral("No se pudo armar el archivo comprimido (%1).").arg(QString::fromUtf8(detail)));
}

struct SourceFree
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

} // namespace

void ZipPackage::add(const QString &name, QByteArray bytes)
{
    _entries.emplace_back(name, std::move(bytes));
}

QByteArray ZipPackage::bytes() const
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        fail(zip_error_strerror(&error));
    }
    // The archive frees its source on close; the extra reference keeps the written bytes readable.
    zip_source_keep(buffer.get());
    zip_t *archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        // The archive did not take over its reference, so the extra one is released here and the
        // other by the unique_ptr.
        zip_source_free(buffer.get());
        fail(zip_error_strerror(&error));
    }
    for (const auto &[name, data] : _entries) {
        // With a last argument of 0, libzip neither copies nor frees the data, so the entries must
        // stay unchanged until zip_close has read them.
        zip_source_t *entry =
            zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const QByteArray entryName = name.toUtf8();
        // A name added twice fails here. The archive owns the source only after success, so on
        // failure it is freed by hand.
        if (entry == nullptr || zip_file_add(archive, entryName.constData(), entry, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(entry);
            const QByteArray detail = zip_strerror(archive);
            zip_discard(archive);
            fail(detail.constData());
        }
    }
    if (zip_close(archive) < 0) {
        // The message belongs to the archive and is copied before the discard.
        const QByteArray detail = zip_strerror(archive);
        zip_discard(archive);
        fail(detail.constData());
    }
    zip_source_t *written = buffer.get();
    if (zip_source_open(written) < 0) {
        fail("lectura");
    }
    zip_source_seek(written, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(written);
    zip_source_seek(written, 0, SEEK_SET);
    // A failed tell gives -1: the array stays empty and the comparison below then fails.
    QByteArray out(static_cast<qsizetype>(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(written, out.data(), static_cast<zip_uint64_t>(out.size()));
    zip_source_close(written);
    if (read != size) {
        fail("lectura");
    }
    return out;
}
