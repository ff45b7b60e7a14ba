#pragma once

class AppDatabase;
class BusinessSettingsRepository;
class CurrencyRepository;
class PromotionRepository;

// What the settings screen reads and writes of the open register; the session fills it.
struct SettingsStores
{
    AppDatabase &database;
    BusinessSettingsRepository &settings;
    CurrencyRepository &currencies;
    PromotionRepository &promotions;
};
