#pragma once

#include "exports/export_document.h"

#include <QString>
#include <QStringList>

// What the top of every worksheet shows.
struct XlsxSheetHeading
{
    bool withLogo = false;
    QString businessName;
    QStringList headerLines;
    QString title;
    QString subtitle;
    QString generatedLine;
};

struct XlsxSheet
{
    QString xml;
    QString absoluteFilterRange; // "$A$7:$C$9"
};

// One table as a worksheet. Throws ArgumentError for a cell its column cannot take.
XlsxSheet xlsxSheet(const ExportTable &table, const XlsxSheetHeading &heading);
