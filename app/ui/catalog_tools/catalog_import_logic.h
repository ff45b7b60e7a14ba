#pragma once

#include "data/catalog_import/column_mapping.h"
#include "data/catalog_import/import_apply.h"
#include "data/catalog_import/import_table.h"
#include "data/catalog_import/import_validation.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class ImportStage {
    pick,
    review,
    importing,
    done,
};

// One choice of a column select: the column, or none for "— no importar —".
struct ImportColumnOption
{
    std::optional<int> column;
    QString label;
};

// What the import screen shows and allows at each stage, without pixels: the picked file, its
// table, the mapping and its validation, the progress of the import and its result.
class CatalogImportLogic final
{
public:
    explicit CatalogImportLogic(bool stockEnabled);

    ImportStage stage() const { return _stage; }
    QString subtitle() const;

    // Pick stage.
    const std::optional<MigrationTemplate> &migration() const { return _migration; }
    // Sets the template of that id, or clears it with none.
    void chooseTemplate(const std::optional<QString> &id);
    const std::optional<QString> &error() const { return _error; }
    void failRead(const QString &message) { _error = message; }
    // A file read into a table: the template is the chosen one, else the one its titles show.
    void open(PickedImportFile file, ImportTable table);

    // Review stage.
    const std::optional<PickedImportFile> &picked() const { return _picked; }
    const ImportTable &table() const { return _table; }
    const ColumnMapping &mapping() const { return _mapping; }
    const ImportValidation &validation() const { return _validation; }
    void setColumn(ImportField field, std::optional<int> column);
    void setHeaderRow(int row);
    bool stockEnabled() const { return _stockEnabled; }
    bool updateExisting() const { return _updateExisting; }
    void setUpdateExisting(bool on) { _updateExisting = on; }
    bool loadStock() const { return _loadStock; }
    void setLoadStock(bool on) { _loadStock = on; }
    // Opening stock goes in only when the register keeps inventory and the owner wants it.
    bool importsStock() const { return _stockEnabled && _loadStock; }
    std::vector<ImportColumnOption> columnOptions() const;
    // "Renglón 1" … for the first rows of the table, at most ten.
    QStringList headerRowOptions() const;
    QString importLabel() const;
    bool canImport() const { return _stage == ImportStage::review && !_validation.rows.empty(); }

    // Importing and done.
    void startImport(int total);
    void progress(int done) { _done = done; }
    int done() const { return _done; }
    int total() const { return _total; }
    void finish(ImportResult result);
    // The import stopped on a failure: back to the rows, to try again.
    void abandonImport() { _stage = ImportStage::review; }
    const std::optional<ImportResult> &result() const { return _result; }
    QString doneHeading() const;
    QString doneLine() const;

    // The rows that did not go in: the validation's and the import's, by row number.
    std::vector<ImportRowError> failedRows() const;
    // The report of the failed rows, when there is a file to report on.
    std::optional<QString> reportCsv() const;
    const std::optional<QString> &report() const { return _report; }
    void setReport(const QString &text) { _report = text; }

    // Back to the pick stage: the template, the switches and the mapping stay.
    void backToPick();

private:
    void validate();

    bool _stockEnabled;
    ImportStage _stage = ImportStage::pick;
    std::optional<PickedImportFile> _picked;
    ImportTable _table;
    ColumnMapping _mapping;
    std::optional<MigrationTemplate> _migration;
    ImportValidation _validation;
    bool _updateExisting = true;
    bool _loadStock = true;
    std::optional<QString> _error;
    int _done = 0;
    int _total = 0;
    std::optional<ImportResult> _result;
    std::optional<QString> _report;
};

// The field's name in the keys of its select: "wholesalePrice".
QString importFieldKey(ImportField field);

// The lines of the question before importing; a line only for what is not zero.
QStringList importConfirmLines(const ImportPlan &plan, int rowsWithErrors);
