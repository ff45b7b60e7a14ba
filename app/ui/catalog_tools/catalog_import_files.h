#pragma once

#include "data/catalog_import/import_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class FileSelectorPlugin;

// The name of the report of a source: "productos.xlsx" gives "productos-renglones-con-error.csv".
QString importReportName(const QString &sourceName);

// The platform's open-file dialog; none when cancelled. Without a dialog the typed path is asked.
// Throws ImportFileException when the chosen file cannot be read.
QCoro::Task<std::optional<PickedImportFile>> pickImportFile(QPointer<QWidget> context,
                                                            FileSelectorPlugin *files);

// Asks for the file's path in a dialog; none when cancelled, or (with a red toast) when no file is
// there. Quotes around a copied path are dropped. Throws ImportFileException when the file is there
// but cannot be read.
QCoro::Task<std::optional<PickedImportFile>> pickImportFileByPath(QPointer<QWidget> context);

// Writes the report beside the source when its folder is known, else (or when the owner keeps the
// file already there, or the folder refuses it) where the save dialog says. An existing file is
// replaced only once the owner says so. Gives the path written, or none.
QCoro::Task<std::optional<QString>> saveImportReportNextToSource(QPointer<QWidget> context, QString csv,
                                                                 PickedImportFile source,
                                                                 FileSelectorPlugin *files);
