#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DemandModel;
struct SiProduct;

// A product's class by its share of the time-weighted revenue.
enum class AbcClass {
    a,
    b,
    c,
};

enum class RotationStatus {
    noStock,
    dead,
    slow,
    healthy,
    stockoutRisk,
};

// How one product moves.
struct SiRotation
{
    std::string productId;
    // Units per day that leave the shelf: its own sales and what leaves inside its kits.
    double dailyRate = 0.0;
    // Stock ÷ daily rate; empty when the product does not sell.
    std::optional<double> daysOfCover;
    AbcClass abc = AbcClass::c;
    RotationStatus status = RotationStatus::healthy;
    // Since it last left the shelf, on its own or inside a kit; empty when it never did.
    std::optional<std::int64_t> daysSinceLastSale;
    // Centavos tied up in the stock; negative stock ties up nothing.
    std::int64_t stockValue = 0;
};

// Units per day that leave the shelf: the product's own sales and what leaves inside its kits.
double movementRate(const SiProduct &product, const DemandModel &model, SiInstant now);

// One record per product, in the order given.
std::vector<SiRotation> rotationOf(const std::vector<SiProduct> &products, const DemandModel &model,
                                   SiInstant now);
