/*
 * Turns a file's raw bytes into an import table, refusing empty or oversized input before any
 * parser runs, then choosing the parser by signature.
 */
#include "import_file.h"

#include "data/catalog_import/import_text.h"
#include "data/catalog_import/xls_reader.h"
#include "data/catalog_import/xlsx_reader.h"

QString importFileTooLargeMessage()
{
    return QString::fromUtf8("El archivo pesa más de 5 MB. Divídelo en partes más chicas.");
}

ImportTable readImportFile(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        throw ImportFileException(QString::fromUtf8("El archivo está vacío."));
    }
    if (bytes.size() > maxImportFileBytes) {
        throw ImportFileException(importFileTooLargeMessage());
    }
    // An XLSX workbook is a ZIP archive, which opens with these four bytes.
    if (bytes.size() > 4 && bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        return readXlsxTable(bytes);
    }
    if (bytes.size() > 8 && bytes.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0"))) {
        return ImportTable(readXls(bytes));
    }
    // Whatever carries neither signature is taken as delimited text.
    const QString text = decodeImportText(bytes);
    return ImportTable(parseCsv(text, detectDelimiter(text)));
}
