#pragma once

#include "data/catalog_import/import_table.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// The text of a CSV or tab-separated file: UTF-16 when it starts with a UTF-16 byte-order mark,
// else UTF-8 (an initial byte-order mark dropped) when every byte sequence is well formed, else
// Windows-1252. Every byte sequence decodes.
QString decodeImportText(const QByteArray &bytes);

// Comma, semicolon or tab: whichever the first line (outside quotes) holds most; ties go to the
// earlier of the three.
QChar detectDelimiter(const QString &text);

// Splits the text into rows of cells; quotes may hold delimiters, quotes and line feeds. Rows that
// are a single blank cell are left out. Throws ImportFileException when the cells pass the budget
// a spreadsheet's table has.
ImportRows parseCsv(const QString &text, QChar delimiter);

QString textTooLargeMessage();
