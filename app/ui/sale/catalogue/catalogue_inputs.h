#pragma once

#include "domain/catalog/product.h"
#include "services/detached_task.h"
#include "ui/design/tokens/l_timer.h"
#include "ui/sale/catalogue/catalogue_query.h"
#include "ui/sale/catalogue/catalogue_texts.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class CurrencyCatalog;

// What a product card shows beside the product; the promotion texts and the stock are asked only
// when the card is first painted.
struct CatalogueCardInputs
{
    const CurrencyCatalog *currencies = nullptr;
    std::function<std::optional<PromoTexts>(const Product &product)> promotionTexts{};
    // None (or no function) while the stock is not kept: then the card shows no stock capsule.
    std::function<std::optional<double>(const Product &product)> stock{};
    bool groceryMode = false;
    // Selling is possible: cards take taps.
    bool enabled = true;
};

// What the catalogue column reads of the catalogue; the shell answers each from the register.
struct CatalogueColumnInputs
{
    // At most 24 active products matching every word of a trimmed, non-empty text.
    std::function<QCoro::Task<std::vector<Product>>(QString text)> search{};
    std::function<QCoro::Task<std::vector<Product>>(QString department)> departmentLookup{};
    QStringList departments{};
    // The departments as they stand now, read again when the catalogue changed (a rename, an
    // import); none keeps `departments`.
    std::function<QStringList()> readDepartments{};
    // Asked on every keystroke: it must stay cheap with a large catalogue.
    std::function<bool()> catalogueEmpty{};
    // Given, a text of digits alone (what a scanner types, a key at a time) is searched only once
    // the typing pauses: a scanned code then costs one lookup on Enter instead of a search per
    // digit. Without it every change is searched at once.
    LTimerFactory pauseTimers{};
    ProductRanking ranker{};
    CatalogueCardInputs cards{};
    std::function<QCoro::Task<>()> syncNow{};
    DetachedFailureReport errorReport{};
};
