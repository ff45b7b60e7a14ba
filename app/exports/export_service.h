#pragma once

#include "exports/export_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <variant>

class Clock;
class ExportLabels;
class FileSelectorPlugin;

struct ExportSaved
{
    QString path;
};
struct ExportCancelled
{
};
using ExportOutcome = std::variant<ExportSaved, ExportCancelled>;

// Asked before an existing file is replaced: true lets it be replaced.
using ReplaceQuestion = std::function<QCoro::Task<bool>(QString path)>;

// Asks where to save through the platform's save dialog and writes the file there.
class SaveDialogDelivery final
{
public:
    // The selector outlives the delivery. Without a question an existing file is replaced.
    explicit SaveDialogDelivery(FileSelectorPlugin &files, ReplaceQuestion askReplace = {});

    // The chosen path gets the format's extension unless it already ends with it (any case). The
    // file is written whole under a temporary name and then renamed, so a failed write leaves any
    // earlier file as it was. Throws UserError when it cannot be written.
    QCoro::Task<ExportOutcome> deliver(QByteArray bytes, QString fileName, ExportFormat format);

private:
    FileSelectorPlugin &_files;
    ReplaceQuestion _askReplace;
};

// The path with ".ext" appended unless it already ends so, compared without regard to case.
QString withExtension(const QString &path, ExportFormat format);
// Writes the bytes whole through a temporary file; throws UserError on failure.
void writeWhole(const QString &path, const QByteArray &bytes);

// Renders a document in a format, names its file and delivers it.
class ExportService final
{
public:
    // Everything given outlives the service.
    ExportService(ExportBranding branding, SaveDialogDelivery &delivery, const ExportLabels &labels,
                  const Clock &clock);

    // Throws ArgumentError for a cell its column cannot take.
    QByteArray render(const ExportDocument &document, ExportFormat format) const;
    // The slug of the document's file name (or title), "-", today's date and the extension.
    QString fileNameFor(const ExportDocument &document, ExportFormat format) const;
    QCoro::Task<ExportOutcome> exportDocument(ExportDocument document, ExportFormat format);

private:
    ExportBranding _branding;
    SaveDialogDelivery &_delivery;
    const ExportLabels &_labels;
    const Clock &_clock;
};
