#pragma once

#include "data/catalog_import/import_apply.h"
#include "data/catalog_import/import_plan.h"
#include "ui/catalog_tools/catalog_import_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CatalogToolScaffold;
class CurrencyCatalog;
class FileSelectorPlugin;
class QProgressBar;
class QVBoxLayout;

struct CatalogImportInputs
{
    // The plan of the valid rows against the catalogue; throws when the catalogue cannot be read.
    std::function<ImportPlan(const std::vector<ImportRow> &rows, bool updateExisting)> plan;
    // Where the import writes, with the opening stock of new products or without it.
    std::function<ImportWrites(bool withOpeningStock)> writes;
    // The platform's file dialogs; without them the path is typed.
    FileSelectorPlugin *files = nullptr;
    // The register keeps inventory, so opening stock may come in.
    bool stockEnabled = true;
    // Leaves the screen ("Volver" and Esc); without it the page that hosts the screen decides.
    std::function<void()> onClose{};
    ImportPacing pacing{};
};

// Brings a product list from a CSV or Excel file into the catalogue: pick the file, check its
// columns and rows, import the good rows, and keep the refused ones as a CSV beside the source.
// An import goes on to its end when the screen closes.
class CatalogImportScreen final : public QWidget
{
    Q_OBJECT

public:
    CatalogImportScreen(CatalogImportInputs inputs, const CurrencyCatalog &currencies,
                        QWidget *parent = nullptr);

    const CatalogImportLogic &logic() const { return _logic; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // Puts the keyboard on the stage's main button, so Enter does the next step.
    void focusMainButton();
    QWidget *pickStage();
    QWidget *reviewStage();
    QWidget *importingStage();
    QWidget *doneStage();
    QWidget *mappingCard();
    QWidget *summary();
    QWidget *rowsCard();
    QWidget *previewRow(const ImportRow &row);
    QWidget *reportLine();

    void pick(bool typed);
    void saveReport();
    void startImport();
    void showProgress(int done);
    void showResult(ImportResult result);
    void showFailure(const QString &message);
    QCoro::Task<> pickAsync(bool typed);
    QCoro::Task<> saveReportAsync();
    QCoro::Task<> importAsync();
    static QCoro::Task<> follow(QPointer<CatalogImportScreen> screen, ImportPlan plan, ImportWrites writes,
                                ImportPacing pacing);

    CatalogImportInputs _inputs;
    const CurrencyCatalog &_currencies;
    CatalogImportLogic _logic;
    CatalogToolScaffold *_tool;
    QVBoxLayout *_stage;
    QPointer<QProgressBar> _progress;
    bool _wide = true;
    bool _actionsInRow = true;
    bool _busy = false;
    std::optional<ImportStage> _drawnStage;
};
