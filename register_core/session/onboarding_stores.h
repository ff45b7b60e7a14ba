#pragma once

class AppDatabase;
class BusinessSettingsRepository;
class CatalogSqlite;
class CurrencyRepository;

// What the first-run wizard stores of the open register: the business, its currencies and the
// starter products.
struct OnboardingStores
{
    AppDatabase &database;
    BusinessSettingsRepository &settings;
    CurrencyRepository &currencies;
    CatalogSqlite &catalog;
};
