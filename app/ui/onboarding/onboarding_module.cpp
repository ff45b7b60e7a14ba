/*
 * Builds the first-run wizard's widget and turns the shell's collaborators and the register's
 * stores into the operations the wizard calls. The starter operations share one loader: each
 * awaits it anew and treats a null catalogue as an empty one, so nothing is kept here between
 * calls. The product catalogue is captured by reference and must outlive the wizard.
 */
#include "ui/onboarding/onboarding_module.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/starter_catalog/base_catalog.h"
#include "services/base_catalog_loader.h"
#include "ui/access/permission_gate.h"
#include "ui/onboarding/onboarding_wizard.h"

namespace {

// The wizard's starter-catalogue operations, all read from the one catalogue start-up loads.
void fillStarterCatalogOperations(
    OnboardingOperations &operations, CatalogSqlite &catalog,
    const std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()> &load)
{
    // Without a loader the starter operations stay empty; the wizard tests each before calling it
    // and takes the starter count as 0, which draws that tile as a retry.
    if (!load) {
        return;
    }
    operations.countBaseCatalog = [load]() -> QCoro::Task<qint64> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? starter->length() : 0;
    };
    operations.countDefaultSet = [load]() -> QCoro::Task<std::optional<qint64>> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        const qint64 length = starter ? starter->length() : 0;
        // A length of 0 becomes no value, so an unloaded catalogue and an empty one look alike
        // here; countBaseCatalog gives 0 for both.
        co_return length > 0 ? std::optional<qint64>(length) : std::nullopt;
    };
    operations.readDefaultSetSummary = [load]() -> QCoro::Task<BaseCatalogSummary> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? starter->summarize(6) : BaseCatalogSummary{};
    };
    operations.readDefaultSetEntries = [load]() -> QCoro::Task<std::vector<BaseCatalogEntry>> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        co_return starter ? usableEntries(*starter) : std::vector<BaseCatalogEntry>{};
    };
    operations.seedBaseCatalog = [load, &catalog](QSet<QString> leaveOut) -> QCoro::Task<> {
        const std::shared_ptr<const BaseCatalog> starter = co_await load();
        if (starter) {
            catalog.seedUnpriced(entriesToSeed(*starter, leaveOut));
        }
    };
}

} // namespace

QWidget *makeOnboardingModule(const OnboardingStores &stores, OnboardingCollaborators collaborators)
{
    CatalogSqlite &catalog = stores.catalog;
    OnboardingOperations operations;
    operations.countProducts = [&catalog]() -> QCoro::Task<qint64> { co_return catalog.count(); };
    // Passed on even when empty: the wizard reads an empty function as an unreachable panel and
    // leaves out the panel tile.
    operations.syncFromPanel = collaborators.syncNow;
    fillStarterCatalogOperations(operations, catalog, collaborators.loadStarterCatalog);
    operations.syncPill = std::move(collaborators.syncPill);
    operations.importFromFile = std::move(collaborators.importFromFile);
    auto *wizard = new OnboardingWizard(
        stores.database, stores.settings, stores.currencies, std::move(collaborators.account),
        std::move(operations), std::move(collaborators.onFinished), std::move(collaborators.versionText));
    // Nobody can be signed in before the business exists: its steps act for the first person.
    NobodySignedInYet::install(wizard);
    return wizard;
}
