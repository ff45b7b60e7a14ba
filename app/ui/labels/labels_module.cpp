/*
 * Wires the labels screen to the register's stores, permission check, printers and file selector
 * by filling LabelsScreenInputs with callbacks. Sheets of labels take one of two ways: a named
 * page printer, driven on a worker thread, or a PDF delivered through a save dialog. The callbacks
 * run long after labelsScreenFor returns, so the stores and the file selector they point to have
 * to outlive the screen.
 */
#include "ui/labels/labels_module.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/internal_code_assignment.h"
#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/user_error.h"
#include "exports/export_service.h"
#include "net/timer_factory.h"
#include "session/products_stores.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/labels/labels_screen.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <iostream>
#include <memory>

namespace {

constexpr int searchLimit = 300;

QtTimerFactory &standInTimers()
{
    static QtTimerFactory timers;
    return timers;
}

// The worker hands its failure back as a value, so the cashier's message is not lost on the way.
std::exception_ptr printSheetsOnWorker(const QString &printerName, const std::vector<SheetLabel> &labels)
{
    try {
        printLabelSheets(printerName, labels);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QCoro::Task<QStringList> computerPrinters()
{
    // Asked for on a worker, so a slow answer from the system does not freeze the window.
    co_return co_await QtConcurrent::run(pagePrinterNames);
}

QCoro::Task<SheetPutOut> putLabelSheets(FileSelectorPlugin *files, QPointer<QWidget> place,
                                        std::vector<SheetLabel> labels, std::optional<QString> printerName)
{
    if (printerName) {
        // The worker gets its own copies of the name and labels. Its failure is thrown again here,
        // with its type intact, so the screen's catch can still tell a UserError from the rest.
        const std::exception_ptr failure =
            co_await QtConcurrent::run(printSheetsOnWorker, *printerName, labels);
        if (failure) {
            std::rethrow_exception(failure);
        }
        // A present but empty path means the sheets went to a printer; nullopt, further down,
        // means nothing was put out.
        co_return QString();
    }
    // Checked after the printer branch, as printing needs no file selector.
    if (files == nullptr) {
        throw UserError(QStringLiteral("Este equipo no puede guardar archivos."));
    }
    SaveDialogDelivery delivery(*files, [place](QString path) {
        return askReplaceFile(place, std::move(path), QStringLiteral("labels-replace"));
    });
    QCoro::Task<ExportOutcome> saving =
        delivery.deliver(labelSheetsPdf(labels), QStringLiteral("etiquetas.pdf"), ExportFormat::pdf);
    const ExportOutcome outcome = co_await std::move(saving);
    if (const auto *saved = std::get_if<ExportSaved>(&outcome)) {
        co_return saved->path;
    }
    co_return std::nullopt;
}

} // namespace

QWidget *labelsScreenFor(const ProductsStores &stores, const QString &receiptPrefix, ThermalPrinter *printer,
                         std::function<void(QWidget *context)> openPrinterSettings, FileSelectorPlugin *files)
{
    CatalogSqlite *catalog = &stores.catalog;
    LabelsScreenInputs inputs;
    inputs.search = [catalog](const QString &text) {
        return catalog->list({.text = text, .filter = CatalogFilter::priced, .limit = searchLimit});
    };
    // The number block is fixed when the screen is built, while the database connection is asked
    // for on each run.
    inputs.assign = [stores, block = internalCodeBlock(receiptPrefix)](const std::vector<Product> &products) {
        const InternalBarcodes codes(stores.database.connection(), block);
        return assignInternalCodes(codes, products, stores.log, stores.catalog, stores.record);
    };
    inputs.allowCreate = [](QPointer<QWidget> place) {
        return requirePermission(std::move(place), CashierPermission::createProduct);
    };
    // Read once, so a later change of name shows in the next screen built; without settings the
    // name is empty.
    const std::optional<BusinessSettings> settings = stores.settings.read();
    inputs.businessName = settings ? settings->businessName : QString();
    inputs.pagePrinters = computerPrinters;
    inputs.putSheet = [files](QPointer<QWidget> place, std::vector<SheetLabel> labels,
                              std::optional<QString> printerName) {
        return putLabelSheets(files, std::move(place), std::move(labels), std::move(printerName));
    };
    // A register without a printer service still shows its labels: a service of its own with no
    // printer configured writes them to the console.
    std::unique_ptr<ThermalPrinter> standIn;
    if (printer == nullptr) {
        standIn = std::make_unique<ThermalPrinter>(PrinterTransports{}, standInTimers(),
                                                   stores.currencyCatalog, std::cout);
        printer = standIn.get();
    } else {
        inputs.openPrinterSettings = std::move(openPrinterSettings);
    }
    auto *screen = new LabelsScreen(std::move(inputs), *printer, stores.currencyCatalog);
    if (standIn) {
        standIn.release()->setParent(screen);
    }
    return screen;
}
