#include "data/catalog_import/failed_rows_report.h"

#include "domain/base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

// A spreadsheet opening the report would run a cell that starts like a formula; the apostrophe it
// expects in front keeps the cell a text. A plain signed number stays a number.
QString withoutFormula(const QString &text)
{
    if (text.isEmpty() || !QStringLiteral("=+-@").contains(text.front())) {
        return text;
    }
    static const QRegularExpression signedNumber(QStringLiteral("^[+-][0-9][0-9.,]*$"));
    return signedNumber.match(text).hasMatch() ? text : u'\'' + text;
}

QString csvCell(const QString &cell)
{
    QString text = withoutFormula(cell);
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) {
        return text;
    }
    return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Every column of the table, so the report lines up with the file it came from.
QStringList rowCells(const ImportTable &table, std::size_t row)
{
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) {
        cells.append(row < table.rows().size() ? csvCell(table.cell(row, static_cast<std::size_t>(column)))
                                               : QString());
    }
    return cells;
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("No se pudo guardar «%1»: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString failedRowsCsv(const ImportTable &table, const ColumnMapping &mapping,
                      const std::vector<ImportRowError> &errors)
{
    const auto headerRow = static_cast<std::size_t>(std::max(0, mapping.headerRow));
    QStringList header = rowCells(table, headerRow);
    header << QStringLiteral("Renglón") << QStringLiteral("Motivo");
    QString csv = header.join(u',') + u'\n';
    for (const ImportRowError &error : errors) {
        // Row numbers count from 1; a number outside the data rows speaks of the whole file.
        const auto index = static_cast<std::size_t>(std::max(0, error.row - 1));
        const bool dataRow = error.row >= 1 && index > headerRow && index < table.rows().size();
        QStringList line = rowCells(table, dataRow ? index : table.rows().size());
        line << QString::number(error.row) << csvCell(error.message);
        csv += line.join(u',') + u'\n';
    }
    return csv;
}

QString failedRowsReportPath(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    return source.dir().filePath(source.completeBaseName() + QStringLiteral("-renglones-con-error.csv"));
}

ReportWrite writeFailedRowsReport(const QString &path, const QString &csv, bool replaceExisting)
{
    const QFileInfo target(path);
    if (target.exists() && !replaceExisting) {
        return ReportWrite::exists;
    }
    QTemporaryFile temporary(target.dir().filePath(QStringLiteral(".%1-XXXXXX").arg(target.fileName())));
    if (!temporary.open()) {
        throw UserError(cannotWrite(path, QStringLiteral("la carpeta no permite escribir.")));
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
    if (temporary.write(bytes) != bytes.size() || !temporary.flush()) {
        throw UserError(cannotWrite(path, QStringLiteral("no hay espacio o el disco no responde.")));
    }
    temporary.close();
    // A temporary file is the owner's alone; the report is an ordinary document.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    std::error_code failure;
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), failure);
    if (failure) {
        throw UserError(cannotWrite(path, QStringLiteral("no se pudo reemplazar el archivo.")));
    }
    temporary.setAutoRemove(false);
    return ReportWrite::written;
}
