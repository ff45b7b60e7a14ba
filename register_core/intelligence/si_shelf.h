#pragma once

#include "intelligence/si_product.h"
#include "intelligence/si_time.h"

#include <optional>

// Whether the lot's date has come by `now`: what it holds stays in the count until it is written
// off, but no sale takes it any more.
bool isExpiredLot(const SiLot &lot, SiInstant now);
// The stock that can still sell at `now`: the count less what the expired lots hold. Stock at or
// below zero stays as counted.
double sellableStock(const SiProduct &product, SiInstant now);
// The product as it sells at `now`, its expired lots left out and their units off its stock; nothing
// when none of its lots has expired, so most products are read as they are.
std::optional<SiProduct> withoutExpiredLots(const SiProduct &product, SiInstant now);
