/*
 * Brings a catalogue file chosen by the owner into memory, and writes the report of failed rows
 * back to disk. A pick goes through the platform's dialog or a typed path; both end in readPicked,
 * which throws ImportFileException when the file cannot be read, while a cancelled pick gives
 * none. A report is tried beside its source first and then where the save dialog says, both times
 * through writeAsking. The context widget is held by a guarded pointer, since it may be destroyed
 * while a dialog is awaited.
 */
#include "ui/catalog_tools/catalog_import_files.h"

#include "data/catalog_import/failed_rows_report.h"
#include "data/catalog_import/import_file.h"
#include "domain/base/user_error.h"
#include "platform/host_plugins.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString importFileFilter = QStringLiteral("Catálogo (Excel o CSV) (*.xls *.xlsx *.csv *.txt)");

PickedImportFile readPicked(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImportFileException(QStringLiteral("No pude abrir ese archivo: ") + file.errorString()
                                  + QLatin1Char('.'));
    }
    // The size first: a file of gigabytes picked by mistake is refused before it is read. One byte
    // past the limit is enough for the reading to refuse a file whose size the system cannot tell.
    if (file.size() > maxImportFileBytes) {
        throw ImportFileException(importFileTooLargeMessage());
    }
    // The path is kept along with the bytes because the report of failed rows is later placed
    // beside the source.
    PickedImportFile picked{
        .name = QFileInfo(path).fileName(), .bytes = file.read(maxImportFileBytes + 1), .path = path};
    // A failed read gives a short or empty array, so only the file's error state tells it from a
    // small file.
    if (file.error() != QFileDevice::NoError) {
        throw ImportFileException(QStringLiteral("No pude leer ese archivo: ") + file.errorString()
                                  + QLatin1Char('.'));
    }
    return picked;
}

// Gives the text as it was typed; trimming, quotes and the check that the file exists are left to
// pickImportFileByPath.
QCoro::Task<std::optional<QString>> askTypedPath(QPointer<QWidget> context)
{
    auto *typed = new LTextController(QString(), context.data());
    const QPointer<LTextController> text(typed);
    LDialogBuilder builder = [typed](LRoute &route) -> QWidget * {
        const QPointer<LRoute> target(&route);
        // Enter in the field and the "Abrir" button share this handler. The route is guarded
        // because the handler may outlive it.
        const auto open = [target, typed] {
            if (target) {
                target->close(typed->text());
            }
        };
        auto *field = new LTextField({.fieldKey = QStringLiteral("import-path-field"),
                                      .controller = typed,
                                      .hint = QStringLiteral("C:\\Users\\Tienda\\Desktop\\productos.xlsx"),
                                      .autofocus = true,
                                      .onSubmitted = [open](const QString &) { open(); }});
        return new LDialog(
            {.key = QStringLiteral("import-path-dialog"),
             .title = QStringLiteral("¿Dónde está el archivo?"),
             .tone = LTone::blue,
             .body = {field},
             .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("import-path-open"),
                                                   .confirmLabel = QStringLiteral("Abrir"),
                                                   .onConfirm = open,
                                                   .cancelKey = QStringLiteral("import-path-cancel")},
             .maxWidth = 560});
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context.data(), std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // The controller may already be gone if the context was destroyed during the wait, so it is
    // deleted only while the guarded pointer still holds it.
    if (text) {
        text->deleteLater();
    }
    // An invalid value means that the dialog closed without "Abrir". Opening with an empty field
    // gives a valid empty text instead, which the caller also takes as no file.
    if (!closed.isValid()) {
        co_return std::nullopt;
    }
    co_return closed.toString();
}

// Writes the report, asking before it replaces a file; none when the owner keeps the file there.
// Throws UserError when the folder refuses it.
QCoro::Task<std::optional<QString>> writeAsking(QPointer<QWidget> context, QString path, QString csv)
{
    // The first try passes false, so that a file already there is not replaced before the owner
    // has been asked.
    if (writeFailedRowsReport(path, csv, false) == ReportWrite::written) {
        co_return path;
    }
    const bool replace = co_await askReplaceFile(context, path, QStringLiteral("import-report-replace"));
    if (!replace) {
        co_return std::nullopt;
    }
    writeFailedRowsReport(path, csv, true);
    co_return path;
}

} // namespace

QString importReportName(const QString &sourceName)
{
    // Only the last extension is cut: "lista.mayo.xlsx" gives the base "lista.mayo". A dot in
    // first place does not count, so ".csv" keeps its whole name as the base.
    const qsizetype dot = sourceName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? sourceName.left(dot) : sourceName;
    return base + QStringLiteral("-renglones-con-error.csv");
}

QCoro::Task<std::optional<PickedImportFile>> pickImportFile(QPointer<QWidget> context,
                                                            FileSelectorPlugin *files)
{
    if (files == nullptr) {
        co_return co_await pickImportFileByPath(context);
    }
    const std::optional<QString> chosen =
        files->openFile(QStringLiteral("Importar catálogo"), importFileFilter);
    if (!chosen || chosen->isEmpty()) {
        co_return std::nullopt;
    }
    co_return readPicked(*chosen);
}

QCoro::Task<std::optional<PickedImportFile>> pickImportFileByPath(QPointer<QWidget> context)
{
    if (!context) {
        co_return std::nullopt;
    }
    const std::optional<QString> typed = co_await askTypedPath(context);
    // The context is checked again because the screen may have closed while the dialog was open.
    if (!typed || !context) {
        co_return std::nullopt;
    }
    QString path = typed->trimmed();
    path.remove(QLatin1Char('"'));
    // An entry of blanks or of quotes alone ends up empty here and counts as cancelled, without a
    // toast.
    if (path.isEmpty()) {
        co_return std::nullopt;
    }
    // A folder is not a file either, so its path gets the same toast.
    if (!QFileInfo(path).isFile()) {
        showLToast(context.data(), QStringLiteral("No encontré ese archivo."), LTone::red);
        co_return std::nullopt;
    }
    co_return readPicked(path);
}

QCoro::Task<std::optional<QString>> saveImportReportNextToSource(QPointer<QWidget> context, QString csv,
                                                                 PickedImportFile source,
                                                                 FileSelectorPlugin *files)
{
    if (source.path) {
        try {
            const std::optional<QString> written =
                co_await writeAsking(context, failedRowsReportPath(*source.path), csv);
            // None means that the owner kept the file already there; the code then goes on to the
            // save dialog instead of returning.
            if (written) {
                co_return written;
            }
        } catch (const UserError &) {
            // The folder refuses the report: the owner chooses another place below.
        }
    }
    // Without a dialog, or once the screen is gone, there is no other place to ask for.
    if (files == nullptr || !context) {
        co_return std::nullopt;
    }
    const std::optional<QString> chosen =
        files->saveFile(QStringLiteral("Guardar renglones con error"), importReportName(source.name),
                        QStringLiteral("CSV (*.csv)"));
    if (!chosen || chosen->isEmpty()) {
        co_return std::nullopt;
    }
    try {
        // The wait stays inside the try, so that a refusal thrown while writing is caught here and
        // becomes none.
        co_return co_await writeAsking(context, *chosen, csv);
    } catch (const UserError &) {
        co_return std::nullopt;
    }
}
