#pragma once

#include "intelligence/si_insight.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// What the network findings take from the engine's: the products whose price the engine already moves
// (no zone price and no price test for them), and the engine's orders by product, which a weather
// order includes (a later order of a product replaces an earlier one).
struct SiNetworkInputs
{
    std::set<std::string> excluded;
    std::map<std::string, double> reorders;
};

SiNetworkInputs networkInputsOf(const std::vector<SiInsight> &engineInsights);
