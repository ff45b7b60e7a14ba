#pragma once

#include "intelligence/si_time.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

class DemandModel;
class SiForecaster;
struct SiProduct;

enum class SiSignalKind {
    phantomStock,
    demandSpike,
};

// Something today's sales say that the stock figures do not.
struct SiSignal
{
    SiSignalKind kind = SiSignalKind::phantomStock;
    std::string productId;
    // Phantom stock: the chance of seeing no ticket since the last sale were the stock really
    // there. Spike: the chance of today's tickets or more under normal demand.
    double probability = 0.0;
    // Phantom stock: hours since the last sale (one decimal). Spike: units sold today.
    double observed = 0.0;
    // Phantom stock: tickets expected since the last sale (one decimal). Spike: units expected by
    // now (two decimals).
    double expected = 0.0;
};

// Reads today's sales of every active product against its forecast, spread over the day by its
// hourly profile: stock the system counts but that cannot be on the shelf, and demand far above
// normal for the hour. Holds the engine's models, owns nothing.
class SignalDetector final
{
public:
    SignalDetector(const DemandModel &demand, SiForecaster &forecaster, const LocalTimeZone &zone,
                   double phantomPrior, double threshold);

    // The most surprising first.
    std::vector<SiSignal> detect(const std::vector<SiProduct> &products, SiInstant now) const;

private:
    const DemandModel &_demand;
    SiForecaster &_forecaster;
    const LocalTimeZone &_zone;
    double _phantomPrior;
    double _threshold;
};

// The chance that the stock is phantom after seeing no sale where one had probability 1 − p0.
double phantomPosterior(double p0, double prior);
// The tail level of one product's spike test, corrected for testing many products at once.
double spikeLevel(double threshold, std::size_t activeProducts);
// The share of a day's demand falling between two wall-clock times, by the hour factors; at most
// 14 days of hours are walked.
double shareOfDay(SiInstant fromWall, SiInstant toWall, const std::array<double, 24> &hourFactors);
