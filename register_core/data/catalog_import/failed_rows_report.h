#pragma once

#include "data/catalog_import/column_mapping.h"
#include "data/catalog_import/import_table.h"
#include "data/catalog_import/import_validation.h"

#include <QString>

#include <vector>

// The refused rows as CSV: the header row's cells plus "Renglón" and "Motivo", then each refused
// row's cells, its number and its reason. Lines end in a line feed; no byte-order mark.
QString failedRowsCsv(const ImportTable &table, const ColumnMapping &mapping,
                      const std::vector<ImportRowError> &errors);

// Beside the source, named after it: "productos.csv" gives "productos-renglones-con-error.csv".
QString failedRowsReportPath(const QString &sourcePath);

enum class ReportWrite {
    written,
    // A file of that name is there and replacing it was not allowed: the caller asks first.
    exists,
};

// Writes the report with a byte-order mark to a temporary name in the same folder, then renames it
// over `path`. Throws UserError with a Spanish message when the folder cannot take it.
ReportWrite writeFailedRowsReport(const QString &path, const QString &csv, bool replaceExisting);
