#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One open lot of a perishable product.
struct SiLot
{
    double quantity = 0.0;
    SiInstant expires;
};

// One delivery of goods.
struct SiReceipt
{
    SiInstant at;
    double quantity = 0.0;
};

// A kit that holds a product, and how much of it one kit sold takes.
struct SiKitShare
{
    std::string kitId;
    double quantity = 0.0;
};

// The engine's view of one product, built by the store before every computation and only read by
// the engine. Money in centavos; quantities are real numbers because loose goods sell in fractions.
struct SiProduct
{
    // The unit cost of the latest supplier delivery that gave one, and of the one before it.
    std::optional<std::int64_t> lastCost;
    std::optional<std::int64_t> previousCost;
    // The lowest unit price among the running promotions, and whether the engine created it.
    std::optional<std::int64_t> promoPrice;
    bool promoFromSi = false;
    // Money lost, and units sold, below cost over the last 28 days.
    std::int64_t lossBelowCost28 = 0;
    double unitsBelowCost28 = 0.0;
    std::string id;
    std::string description;
    std::optional<std::string> department;
    // The branch price when one is set, else the catalogue price.
    std::int64_t price = 0;
    // The average stock cost when known and not zero, else the catalogue cost.
    std::int64_t cost = 0;
    // The catalogue's unit key ("unit", "kg", "liter"): texts write quantities in it.
    std::string unit = "unit";
    // Zero or less is no stock.
    double stock = 0.0;
    double minStock = 0.0;
    // Deliveries of the last 60 days, in the order read.
    std::vector<SiReceipt> receipts;
    // Open lots with an expiry date, in the order of the lot table.
    std::vector<SiLot> lots;
    bool active = true;
    // False when the shop keeps no count of this product: a kit, whose sales move its components,
    // or any product while inventory is off. Its stock, lots and receipts then say nothing, and no
    // advice may rest on them.
    bool stockKept = true;
    // The active kits the product goes into: what leaves inside a kit sold leaves the shelf as
    // surely as a sale of its own, so it counts as movement.
    std::vector<SiKitShare> inKits;
};
