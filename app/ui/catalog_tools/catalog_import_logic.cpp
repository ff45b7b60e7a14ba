/*
 * Holds the state of a catalogue import and words the texts shown for it, without touching
 * widgets. open puts a read table under review, and a change of column or header row validates the
 * table again, so the valid rows, the errors and the button's count follow the current mapping.
 * startImport, progress and finish lead on to the result, while abandonImport goes back to the
 * review. The failures of the validation and of the import are kept apart and joined only when
 * failedRows is asked.
 */
#include "ui/catalog_tools/catalog_import_logic.h"

#include "data/catalog_import/failed_rows_report.h"
#include "exports/xlsx_xml.h"
#include "l10n/money_format.h"

#include <algorithm>

namespace {

constexpr int headerRowChoices = 10;

// "1 producto nuevo", "3 productos nuevos": singular for exactly one.
QString countedWords(int count, const QString &one, const QString &many)
{
    return groupedCount(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

CatalogImportLogic::CatalogImportLogic(bool stockEnabled)
    : _stockEnabled(stockEnabled)
{
}

QString CatalogImportLogic::subtitle() const
{
    switch (_stage) {
    case ImportStage::pick:
        return QStringLiteral("Desde un CSV o Excel, o desde otro punto de venta");
    case ImportStage::review:
        return (_picked ? _picked->name : QString())
               + QStringLiteral(" · revisa las columnas antes de importar");
    case ImportStage::importing:
        return QStringLiteral("Importando ") + groupedCount(_done) + QStringLiteral(" de ")
               + groupedCount(_total) + QStringLiteral("…");
    case ImportStage::done:
        return QStringLiteral("Listo");
    }
    return {};
}

void CatalogImportLogic::chooseTemplate(const std::optional<QString> &id)
{
    // Cleared before the search, so an id that matches no template leaves none, just as automatic
    // detection does.
    _migration.reset();
    if (!id) {
        return;
    }
    for (const MigrationTemplate &migration : migrationTemplates()) {
        if (migration.id == *id) {
            _migration = migration;
        }
    }
}

void CatalogImportLogic::open(PickedImportFile file, ImportTable table)
{
    // The template has to be settled before the mapping is guessed, because guessMapping works
    // from it.
    if (!_migration) {
        _migration = detectTemplate(table);
    }
    _picked = std::move(file);
    _table = std::move(table);
    // Reads the member, since the parameter has already been moved from.
    _mapping = guessMapping(_table, _migration);
    // These belong to the file before. A result left here would add its failed rows to those of
    // the new file.
    _error.reset();
    _report.reset();
    _result.reset();
    _stage = ImportStage::review;
    validate();
}

void CatalogImportLogic::setColumn(ImportField field, std::optional<int> column)
{
    // withColumn gives a changed mapping rather than altering this one, so it has to be assigned
    // before validating.
    _mapping = _mapping.withColumn(field, column);
    validate();
}

void CatalogImportLogic::setHeaderRow(int row)
{
    _mapping = _mapping.withHeaderRow(row);
    validate();
}

void CatalogImportLogic::validate()
{
    _validation = validateImport(_table, _mapping);
}

std::vector<ImportColumnOption> CatalogImportLogic::columnOptions() const
{
    // The first choice holds no column; passing it to setColumn leaves the field unmapped.
    std::vector<ImportColumnOption> options{{std::nullopt, QStringLiteral("— no importar —")}};
    for (int column = 0; column < _table.columnCount(); ++column) {
        QString label = columnLetters(column + 1);
        // The title comes from the header row now chosen, so the labels change with setHeaderRow.
        // A blank title leaves only the column's letters.
        const QString title =
            _table.cell(static_cast<std::size_t>(_mapping.headerRow), static_cast<std::size_t>(column))
                .trimmed();
        if (!title.isEmpty()) {
            label += QStringLiteral(" · ") + title;
        }
        options.push_back({column, label});
    }
    return options;
}

QStringList CatalogImportLogic::headerRowOptions() const
{
    QStringList rows;
    // A table of 4 rows offers 4 choices, one of 500 offers 10.
    const int count = std::min(static_cast<int>(_table.rows().size()), headerRowChoices);
    for (int row = 0; row < count; ++row) {
        // The label counts from 1, but its position in the list is the row from 0 that
        // setHeaderRow takes.
        rows << QStringLiteral("Renglón ") + QString::number(row + 1);
    }
    return rows;
}

QString CatalogImportLogic::importLabel() const
{
    // Counts the valid rows, before the plan decides which of them create, update or skip a
    // product.
    const int count = static_cast<int>(_validation.rows.size());
    return QStringLiteral("Importar ")
           + countedWords(count, QStringLiteral("producto"), QStringLiteral("productos"));
}

void CatalogImportLogic::startImport(int total)
{
    _stage = ImportStage::importing;
    _done = 0;
    _total = total;
}

void CatalogImportLogic::finish(ImportResult result)
{
    _result = std::move(result);
    _stage = ImportStage::done;
}

QString CatalogImportLogic::doneHeading() const
{
    // Before finish there is no result and both counts are 0. With 1 created and 3 updated the
    // heading is "1 producto nuevo · 3 actualizados".
    const int created = _result ? _result->created : 0;
    const int updated = _result ? _result->updated : 0;
    return countedWords(created, QStringLiteral("producto nuevo"), QStringLiteral("productos nuevos"))
           + QStringLiteral(" · ")
           + countedWords(updated, QStringLiteral("actualizado"), QStringLiteral("actualizados"));
}

QString CatalogImportLogic::doneLine() const
{
    const int failed = static_cast<int>(failedRows().size());
    if (failed == 0) {
        return QStringLiteral("Todos los renglones entraron.");
    }
    return countedWords(failed, QStringLiteral("renglón no entró"), QStringLiteral("renglones no entraron"))
           + QStringLiteral(". Guarda el reporte, corrígelos y vuelve a importar sólo ese archivo.");
}

std::vector<ImportRowError> CatalogImportLogic::failedRows() const
{
    std::vector<ImportRowError> rows = _validation.errors;
    if (_result) {
        rows.insert(rows.end(), _result->failed.begin(), _result->failed.end());
    }
    // Validation errors on rows 2 and 9 and an import failure on row 5 come out as 2, 5, 9. The
    // sort is stable, so on the same row the validation's errors stay ahead of the import's.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ImportRowError &a, const ImportRowError &b) { return a.row < b.row; });
    return rows;
}

std::optional<QString> CatalogImportLogic::reportCsv() const
{
    if (!_picked) {
        return std::nullopt;
    }
    return failedRowsCsv(_table, _mapping, failedRows());
}

void CatalogImportLogic::backToPick()
{
    _stage = ImportStage::pick;
    _picked.reset();
    _table = ImportTable();
    // With the validation and the result emptied, failedRows has nothing left from the file that
    // was put away. The mapping may stay because open guesses a new one.
    _validation = ImportValidation();
    _result.reset();
    _report.reset();
}

QStringList importConfirmLines(const ImportPlan &plan, int rowsWithErrors)
{
    QStringList lines;
    // With 3 new products, none updated, none skipped and 2 bad rows, only two lines come out: the
    // first and the last.
    const auto add = [&lines](qint64 count, const QString &text) {
        if (count != 0) {
            lines << groupedCount(count) + text;
        }
    };
    add(plan.created(), QStringLiteral(" productos nuevos"));
    add(plan.updated(), QStringLiteral(" productos que ya tenías se actualizan"));
    add(static_cast<qint64>(plan.skipped.size()), QStringLiteral(" que ya tenías se dejan igual"));
    add(rowsWithErrors, QStringLiteral(" renglones con error NO se importan"));
    return lines;
}

QString importFieldKey(ImportField field)
{
    // There is no default case, so a compiler that checks enum switches can point out a field
    // added without its key.
    switch (field) {
    case ImportField::code:
        return QStringLiteral("code");
    case ImportField::description:
        return QStringLiteral("description");
    case ImportField::price:
        return QStringLiteral("price");
    case ImportField::cost:
        return QStringLiteral("cost");
    case ImportField::wholesalePrice:
        return QStringLiteral("wholesalePrice");
    case ImportField::department:
        return QStringLiteral("department");
    case ImportField::stock:
        return QStringLiteral("stock");
    case ImportField::minStock:
        return QStringLiteral("minStock");
    case ImportField::unit:
        return QStringLiteral("unit");
    }
    return {};
}
