#pragma once

#include <QString>
#include <QStringList>

// The fixed and nearly fixed parts of the workbook package, each one line of XML.
namespace XlsxParts {

QString contentTypes(int sheets, bool withLogo);
QString packageRelationships();
// `createdUtc` is year-month-dayThours:minutes:secondsZ.
QString coreProperties(const QString &title, const QString &creator, const QString &createdUtc);
QString workbookRelationships(int sheets);
QString styles();
// The sheet names and each one's absolute filter range ("$A$7:$C$9").
QString workbook(const QStringList &sheetNames, const QStringList &filterRanges);
QString sheetRelationships(int sheet);
QString drawing(qint64 widthEmu, qint64 heightEmu);
QString drawingRelationships();

} // namespace XlsxParts
