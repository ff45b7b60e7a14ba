#pragma once

#include "data/settings/business_settings_repository.h"
#include "domain/cash/currency_catalog.h"
#include "support/test_register_database.h"

// The business settings over a test database, migrated, for the stores that read them (the cash
// store takes the drawer's maximum from their cash rules).
struct TestBusinessSettings
{
    explicit TestBusinessSettings(TestRegisterDatabase &database)
        : settings(database.database, std::nullopt, formatting, database.clock, database.ids)
    {
        settings.migrate();
    }

    CurrencyCatalog formatting;
    BusinessSettingsRepository settings;
};
