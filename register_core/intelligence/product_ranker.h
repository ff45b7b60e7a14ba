#pragma once

#include "intelligence/si_time.h"

#include <string>
#include <vector>

class DemandModel;

struct RankedProduct
{
    std::string productId;
    // Shares of the candidates' total, adding up to 1, or all 0 without any history.
    double score = 0.0;
    // The product's index among the candidates as given.
    std::size_t position = 0;
};

// Orders the products the sale screen would show by how likely each is to be sold next: at this
// hour and weekday, given what is already in the cart. Holds nothing of its own; reads the live
// demand model when it ranks.
class ProductRanker final
{
public:
    ProductRanker(const DemandModel &model, const LocalTimeZone &zone);

    // One result per candidate, best first; equal scores keep the candidates' order. Products in
    // the cart fall behind those that go with it.
    std::vector<RankedProduct> rank(const std::vector<std::string> &candidates,
                                    const std::vector<std::string> &cart, SiInstant now) const;

private:
    const DemandModel &_model;
    const LocalTimeZone &_zone;
};
