#pragma once

class CatalogSqlite;
class CurrencyCatalog;
class PromotionRepository;

// What the promotions list reads of the open register: the promotions and the products they name.
struct PromotionsStores
{
    PromotionRepository &promotions;
    CatalogSqlite &catalog;
    const CurrencyCatalog &currencies;
};
