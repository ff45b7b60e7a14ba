/*
 * Binds the catalogue import screen to the open register and can run it as a frame over the shell
 * that a coroutine waits for. The screen gets planning and writing as callbacks over one set of
 * stores, so it does not handle the register's repositories itself. For the awaited form, the
 * frame's closing and its destruction both lead to one promise, which lets the waiting coroutine
 * go on.
 */
#include "ui/shell/catalog_import_page.h"

#include "data/settings/business_settings_repository.h"
#include "session/catalog_tools.h"
#include "session/register.h"
#include "ui/catalog_tools/catalog_import_screen.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/register_shell.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

QWidget *catalogImportScreenFor(Register &reg, FileSelectorPlugin *files, std::function<void()> onClose)
{
    const CatalogImportStores stores = catalogImportStoresOf(reg);
    const std::optional<BusinessSettings> settings = reg.settings().read();
    CatalogImportInputs inputs{
        .plan = [stores](const std::vector<ImportRow> &rows,
                         bool updateExisting) { return planCatalogImport(stores, rows, updateExisting); },
        .writes = [stores](bool withOpeningStock) { return catalogImportWritesOf(stores, withOpeningStock); },
        .files = files,
        .stockEnabled = !settings || settings->inventoryEnabled,
        .onClose = std::move(onClose)};
    return new CatalogImportScreen(std::move(inputs), reg.currencyCatalog());
}

QCoro::Task<> importCatalogueOverShell(QPointer<RegisterShell> shell)
{
    if (!shell) {
        co_return;
    }
    // The frame deletes itself as it closes, by the page's "Volver", by Esc, or with the screen
    // under it when the shell changes gate: each way settles the one answer.
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    const QFuture<void> done = closed->future();
    // Closing and destruction can both arrive for the same frame, so the second call must find the
    // promise finished and do nothing.
    const auto settle = [closed] {
        if (!closed->future().isFinished()) {
            closed->finish();
        }
    };
    // The page needs its close callback before the frame exists, so the callback holds this empty
    // box, filled once the push returns.
    auto frame = std::make_shared<QPointer<ModuleFrame>>();
    QWidget *page = catalogImportScreenFor(shell->reg(), shell->inputs().files, [frame] {
        if (*frame) {
            (*frame)->requestClose();
        }
    });
    LFocusHold::openOnFirstField(page);
    *frame = shell->push(page, QStringLiteral("importar-catalogo"), settle);
    QObject::connect(frame->data(), &QObject::destroyed, [settle] { settle(); });
    co_await done;
}
