/*
 * Builds the format-neutral tables and documents that are later rendered as a workbook or a PDF. A
 * report passes through exportTableFromReport, which settles the kind of each column and copies
 * the cells; the ExportTable constructor then checks the shape before the table can join an
 * ExportDocument. Both classes check in their constructors and offer no setters, so their readers
 * need not check the shape again. The remaining functions derive the file extension, the MIME type
 * and the business lines printed at the top.
 */
#include "exports/export_document.h"

#include "data/reports/report_types.h"
#include "domain/base/errors.h"
#include "domain/business/business_settings.h"

namespace {

// Kinds map by name except percent, which becomes percentPoints: the report's figure is printed as
// it stands, so 15.5 gives "15.5 %", where percent would first multiply it by 100. A date column
// depends on its values and goes on to the scan below.
ExportColumnKind exportKindOf(const ReportTable &report, std::size_t index)
{
    switch (report.columns[index].kind) {
    case ColumnKind::text:
        return ExportColumnKind::text;
    case ColumnKind::integer:
        return ExportColumnKind::integer;
    case ColumnKind::money:
        return ExportColumnKind::money;
    case ColumnKind::quantity:
        return ExportColumnKind::quantity;
    case ColumnKind::percent:
        return ExportColumnKind::percentPoints;
    case ColumnKind::date:
        break;
    }
    // A single value with a time of day makes the whole column date-and-time.
    for (const auto &row : report.rows) {
        // This runs before the ExportTable constructor has checked the rows, so a short row is
        // passed over here and refused there.
        if (index < row.size()) {
            if (const auto *when = std::get_if<QDateTime>(&row[index])) {
                // Midnight counts as having no time of day. A column with nothing but 00:00 values
                // stays a date, while a single 14:30 makes its midnight cells print 00:00 as well.
                if (when->time() != QTime(0, 0)) {
                    return ExportColumnKind::dateTime;
                }
            }
        }
    }
    return ExportColumnKind::date;
}

ExportCell exportCellOf(const ReportCell &cell)
{
    // The explicit return type gives every branch of the visit the same result type, as std::visit
    // requires, and lets each alternative convert into the wider variant.
    return std::visit([](const auto &value) -> ExportCell { return value; }, cell);
}

} // namespace

bool ExportColumn::isNumeric() const
{
    // Without a default, a compiler that warns about unhandled enumerators points here when a kind
    // is added. The answer also decides whether formatCell treats a cell as a number.
    switch (kind) {
    case ExportColumnKind::money:
    case ExportColumnKind::quantity:
    case ExportColumnKind::integer:
    case ExportColumnKind::percent:
    case ExportColumnKind::percentPoints:
        return true;
    case ExportColumnKind::text:
    case ExportColumnKind::dateTime:
    case ExportColumnKind::date:
        break;
    }
    return false;
}

ExportTable::ExportTable(QString title, std::vector<ExportColumn> columns, std::vector<ExportRow> rows)
    : ExportTable(std::move(title), std::move(columns), std::move(rows), Extras{})
{
}

ExportTable::ExportTable(QString title, std::vector<ExportColumn> columns, std::vector<ExportRow> rows,
                         Extras extras)
    : _title(std::move(title))
    , _columns(std::move(columns))
    , _rows(std::move(rows))
    , _extras(std::move(extras))
{
    // Read from the member, because the parameter has already been moved from.
    const auto width = static_cast<qsizetype>(_columns.size());
    for (std::size_t index = 0; index < _rows.size(); ++index) {
        const auto cells = static_cast<qsizetype>(_rows[index].size());
        if (cells != width) {
            // The row number in the message counts from 0.
            throw ArgumentError(QStringLiteral("El renglón %1 tiene %2 celdas y la tabla %3 columnas")
                                    .arg(index)
                                    .arg(cells)
                                    .arg(width));
        }
    }
    // Totals are optional, but when present they are indexed by column just like a row, so they
    // need the same width.
    if (_extras.totals && static_cast<qsizetype>(_extras.totals->size()) != width) {
        throw ArgumentError(QStringLiteral("El renglón de totales no tiene %1 celdas").arg(width));
    }
}

ExportDocument::ExportDocument(QString title, std::vector<ExportTable> tables,
                               std::optional<QString> subtitle, std::optional<QString> fileName)
    : _title(std::move(title))
    , _tables(std::move(tables))
    , _subtitle(std::move(subtitle))
    , _fileName(std::move(fileName))
{
    if (_tables.empty()) {
        throw ArgumentError(QStringLiteral("Un documento a exportar necesita al menos una tabla"));
    }
}

ExportDocument ExportDocument::single(const ExportTable &table)
{
    // The table's own title, subtitle and file name become the document's. The PDF gives a lone
    // table no section title, so they are printed once, in the page header.
    return ExportDocument(table.title(), {table}, table.subtitle(), table.fileName());
}

QString extensionOf(ExportFormat format)
{
    return format == ExportFormat::xlsx ? QStringLiteral("xlsx") : QStringLiteral("pdf");
}

QString mimeTypeOf(ExportFormat format)
{
    return format == ExportFormat::xlsx
               ? QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
               : QStringLiteral("application/pdf");
}

QString nameOf(ExportFormat format)
{
    return extensionOf(format);
}

ExportBranding brandingFromSettings(const BusinessSettings &settings)
{
    ExportBranding branding;
    branding.businessName = settings.businessName;
    // Each detail is added only when it has text, so a missing one leaves no blank line; the order
    // here is the printed order.
    const BusinessProfile &profile = settings.profile;
    branding.logoPng = profile.logoPng;
    // Emptiness by length alone: a tax id of blanks is still the owner's entry.
    if (!profile.taxId.isEmpty()) {
        branding.headerLines.append(QStringLiteral("RFC ") + profile.taxId);
    }
    const QString address = profile.printedAddress();
    if (!address.isEmpty()) {
        branding.headerLines.append(address);
    }
    if (!profile.phone.isEmpty()) {
        branding.headerLines.append(QStringLiteral("Tel. ") + profile.phone);
    }
    return branding;
}

ExportBranding brandingFor(const std::optional<BusinessSettings> &settings)
{
    // Without settings the struct's defaults apply: its preset name, no logo and no header lines.
    return settings ? brandingFromSettings(*settings) : ExportBranding{};
}

ExportTable exportTableFromReport(const ReportTable &report)
{
    std::vector<ExportColumn> columns;
    for (std::size_t index = 0; index < report.columns.size(); ++index) {
        columns.push_back({report.columns[index].label, exportKindOf(report, index)});
    }
    std::vector<ExportRow> rows;
    rows.reserve(report.rows.size());
    for (const auto &reportRow : report.rows) {
        ExportRow row;
        row.reserve(reportRow.size());
        for (const ReportCell &cell : reportRow) {
            row.push_back(exportCellOf(cell));
        }
        rows.push_back(std::move(row));
    }
    // The file is named after the report's id instead of its title. Subtitle, totals and notes
    // stay unset.
    ExportTable::Extras extras;
    extras.fileName = report.id;
    return ExportTable(report.title, std::move(columns), std::move(rows), std::move(extras));
}

ExportDocument exportDocumentFromReports(const QString &title, const std::vector<ReportTable> &reports,
                                         std::optional<QString> subtitle)
{
    std::vector<ExportTable> tables;
    tables.reserve(reports.size());
    for (const ReportTable &report : reports) {
        tables.push_back(exportTableFromReport(report));
    }
    // A fixed file name takes precedence over the title when the export is named, so the title can
    // change without renaming the files.
    return ExportDocument(title, std::move(tables), std::move(subtitle), QStringLiteral("panorama"));
}
