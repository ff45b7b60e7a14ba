/*
 * Renders a document, proposes a file name and saves the bytes where the user chooses. Rendering
 * comes first, so a cell its column cannot take throws before any dialog opens. The delivery then
 * asks for a path, completes its extension, asks again if that now points at another existing
 * file, and writes. Declining either question is a normal outcome, while a failed write is an
 * exception.
 */
#include "exports/export_service.h"

#include "domain/base/clock.h"
#include "domain/base/user_error.h"
#include "exports/export_text.h"
#include "exports/pdf_table_writer.h"
#include "exports/xlsx_writer.h"
#include "platform/host_plugins.h"

#include <QFileInfo>
#include <QSaveFile>

SaveDialogDelivery::SaveDialogDelivery(FileSelectorPlugin &files, ReplaceQuestion askReplace)
    : _files(files)
    , _askReplace(std::move(askReplace))
{
}

QString withExtension(const QString &path, ExportFormat format)
{
    // "Ventas.PDF" is kept as typed for a PDF, while "ventas.xls" exported as a workbook becomes
    // "ventas.xls.xlsx".
    const QString ending = QLatin1Char('.') + extensionOf(format);
    return path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The order matters: evaluation stops at the first failure, so commit, which puts the
    // temporary file in the target's place, runs only after all the bytes were accepted. A
    // QSaveFile destroyed without commit leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw UserError(
            QStringLiteral("No se pudo guardar el archivo en %1 (%2).").arg(path, file.errorString()));
    }
}

// The arguments are taken by value because the coroutine can be suspended at the question and must
// still own them when it resumes.
QCoro::Task<ExportOutcome> SaveDialogDelivery::deliver(QByteArray bytes, QString fileName,
                                                       ExportFormat format)
{
    const QString extension = extensionOf(format);
    const QString group = format == ExportFormat::xlsx ? QStringLiteral("Excel") : QStringLiteral("PDF");
    const std::optional<QString> chosen =
        _files.saveFile(group, fileName, QStringLiteral("%1 (*.%2)").arg(group, extension));
    // An empty path counts as a cancelled dialog too.
    if (!chosen || chosen->isEmpty()) {
        co_return ExportCancelled{};
    }
    const QString path = withExtension(*chosen, format);
    // The dialog asked about the name it was given; the extension may have made it another file.
    if (path != *chosen && QFileInfo::exists(path) && _askReplace) {
        if (!co_await _askReplace(path)) {
            co_return ExportCancelled{};
        }
    }
    writeWhole(path, bytes);
    co_return ExportSaved{path};
}

ExportService::ExportService(ExportBranding branding, SaveDialogDelivery &delivery,
                             const ExportLabels &labels, const Clock &clock)
    : _branding(std::move(branding))
    , _delivery(delivery)
    , _labels(labels)
    , _clock(clock)
{
}

QByteArray ExportService::render(const ExportDocument &document, ExportFormat format) const
{
    if (format == ExportFormat::xlsx) {
        return XlsxWriter(_labels, _clock).encodeDocument(document, _branding);
    }
    return PdfTableWriter(_labels, _clock).encodeDocument(document, _branding);
}

QString ExportService::fileNameFor(const ExportDocument &document, ExportFormat format) const
{
    const QString base = document.fileName().value_or(document.title());
    // Converted to local time before the day is taken, since near midnight the UTC date can be a
    // different one.
    return slugify(base) + QLatin1Char('-') + isoDate(_clock.now().toDateTime().toLocalTime())
           + QLatin1Char('.') + extensionOf(format);
}

QCoro::Task<ExportOutcome> ExportService::exportDocument(ExportDocument document, ExportFormat format)
{
    // The bytes live in this coroutine's frame and are copied into the delivery's own parameter.
    const QByteArray bytes = render(document, format);
    co_return co_await _delivery.deliver(bytes, fileNameFor(document, format), format);
}
