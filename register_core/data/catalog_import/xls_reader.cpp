/*
 * Opens the compound file, prefers its Workbook stream over Book, and returns the first sheet's
 * rows; with neither stream the file is refused.
 */
#include "xls_reader.h"

#include "data/catalog_import/biff_workbook.h"
#include "data/catalog_import/compound_file.h"

ImportRows readXls(const QByteArray &bytes)
{
    const CompoundFile container(bytes);
    std::optional<QByteArray> stream = container.stream(QStringLiteral("Workbook"));
    if (!stream) {
        stream = container.stream(QStringLiteral("Book"));
    }
    if (!stream) {
        refuseXls();
    }
    return BiffWorkbook(*stream).firstSheet();
}
