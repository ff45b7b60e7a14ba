/*
 * Builds the price checker screen from the register's stores and the shell's collaborators. It
 * wraps the catalogue in two lookup functions, adds what the business settings say, and hands
 * everything over in one PriceCheckerInputs.
 */
#include "ui/price_checker/price_checker_module.h"

#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "ui/price_checker/price_checker_screen.h"

QWidget *makePriceCheckerModule(const PriceCheckerStores &stores, PriceCheckerCollaborators collaborators)
{
    PriceCheckerInputs inputs;
    CatalogSqlite &catalog = stores.catalog;
    // The lambdas hold the catalogue itself, not the stores struct, so it must outlive the screen.
    inputs.byCode = [&catalog](const QString &code) { return catalog.findByCode(code); };
    inputs.search = [&catalog](const QString &text, int limit) {
        return catalog.findByDescription(text, limit);
    };
    // Without settings the defaults stay: no business name, wholesale prices on.
    if (const std::optional<BusinessSettings> settings = stores.settings.read()) {
        inputs.businessName = settings->businessName;
        inputs.wholesaleEnabled = settings->wholesaleEnabled;
    }
    inputs.currencies = &stores.currencies;
    inputs.onExit = std::move(collaborators.onExit);
    inputs.kiosk = collaborators.kiosk;
    // Nobody to ask on a fresh installation: the station lets go at once.
    if (!stores.cashiers.list().empty()) {
        inputs.authorizeExit = std::move(collaborators.authorizeExit);
    }
    inputs.timers = &collaborators.timers;
    // Created without a parent, so the caller has to take ownership.
    return new PriceCheckerScreen(std::move(inputs));
}
