#pragma once

#include "intelligence/si_access.h"
#include "intelligence/si_time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain records the engine's findings are made of. Money is integer centavos of the primary
// currency; quantities are real numbers because loose goods sell in fractions. None of them does
// anything beyond holding its fields, except the kind's family.

// Each value's name is what is stored and sent.
enum class InsightKind {
    belowCost,
    costIncrease,
    zonePrice,
    priceTest,
    priceTestResult,
    expiry,
    bundle,
    slowStock,
    slowHours,
    cannibalization,
    networkBundle,
    reorder,
    stockout,
    calendar,
    weatherDemand,
    betterSupplier,
    volumeSaving,
    starterStock,
    overstock,
    deadStock,
    phantomStock,
    demandSpike,
    unexplainedShrink,
    discontinue,
    missingProduct,
    voidAnomaly,
    cashShortage,
    peakHour,
    creditRisk,
    lapsedCustomer,
};

SiFamily familyOf(InsightKind kind);
std::string_view nameOf(InsightKind kind);
std::optional<InsightKind> insightKindFromName(std::string_view name);
// Every kind, in declaration order.
const std::vector<InsightKind> &allInsightKinds();

enum class SiPromotionKind {
    markdown,
    bundle,
};

// A promotion the engine proposes.
struct SiPromotion
{
    std::string productId;
    SiPromotionKind kind = SiPromotionKind::markdown;
    int discountPct = 0;
    std::int64_t promoPrice = 0;
    int days = 0;
    // Shown as the promotion's reason, e.g. "Horas flojas".
    std::string reason;
    // What the promotion is expected to be worth; lists of proposals are ranked by it.
    std::int64_t impact = 0;
    // The other product of a bundle.
    std::optional<std::string> partnerId;
    // Both set or both empty: the promotion applies from `hourFrom` up to, not including, `hourTo`.
    std::optional<int> hourFrom;
    std::optional<int> hourTo;
};

// A purchase the engine proposes.
struct SiReorder
{
    // Whole units, above zero.
    double quantity = 0.0;
    // 0 to 60; 0 means order today.
    int daysUntilOrder = 0;
    // Days until the stock runs out at the expected pace.
    std::optional<double> daysLeft;
    // Probability that demand during the lead time reaches the stock (6 decimals); empty when
    // computed without a forecast.
    std::optional<double> stockoutProbability;
    // The service level the quantity was computed at; empty when computed without a forecast.
    std::optional<double> certainty;
};

// A product to add to the catalogue.
struct SiNewProduct
{
    std::string productId;
    std::string code;
    std::string description;
    std::optional<std::string> department;
    std::int64_t price = 0;
};

// A price under test against the price before it, over `days` days and the same number before. Its
// text form, "pricetest:base:test:days", is the only memory of a running test: it is the reference of
// the decision that approved it.
struct SiPriceTest
{
    std::int64_t base = 0;
    std::int64_t test = 0;
    std::int64_t days = 0;

    std::string reference() const;
    // Nothing for a text that is not exactly that form, or whose prices or days are not above zero:
    // references also come from other registers, and a test of zeros could only divide by zero.
    static std::optional<SiPriceTest> parse(std::optional<std::string_view> text);
};

// One finding. Findings about something other than a product carry a prefixed key in `productId`
// ("cliente:", "cajero:", "proveedor:", "volumen:", "merma:", "hora-floja:").
struct SiInsight
{
    InsightKind kind = InsightKind::belowCost;
    std::string productId;
    std::string title;
    std::string detail;
    // What the finding is worth: saved, gained or at risk, over the period its finder states.
    std::int64_t impact = 0;
    std::optional<SiPromotion> promotion;
    std::optional<SiReorder> reorder;
    // A proposed selling price.
    std::optional<std::int64_t> price;
    // Approving also removes the product's promotions that sell below cost.
    bool dropPromotions = false;
    // 0 to 1; 0.8 when the finder gives none.
    double certainty = 0.8;
    std::optional<SiNewProduct> newProduct;
    std::optional<SiPriceTest> priceTest;
    // The key the suggestion is decided under; when empty the suggestion layer derives one from
    // the kind, the subject and the week.
    std::optional<std::string> key;
};

// What one supplier charged for one product.
struct SiSupplierQuote
{
    // "otro proveedor" when the supplier is not in the supplier list.
    std::string supplier;
    std::int64_t unitCost = 0;
    int deliveries = 0;
    SiInstant lastDelivery;
    // Known from 3 orders on.
    std::optional<double> fillRate;
    // Known from 3 orders with an expected date on.
    std::optional<double> onTimeRate;
};

// A promotion that takes sales from a related product.
struct SiCannibalization
{
    int dropPct = 0;
    double unitsLost = 0.0;
    std::int64_t marginLost = 0;
    std::int64_t promotionGain = 0;
};

// The cash behaviour of one cashier over one 14-day window.
struct CashWindow
{
    std::int64_t sales = 0;
    std::int64_t voids = 0;
    std::int64_t closes = 0;
    std::int64_t shortCloses = 0;
    // Centavos short over those closes.
    std::int64_t shortage = 0;
};

enum class CashAnomalyKind {
    voids,
    shortages,
};

struct CashAnomaly
{
    CashAnomalyKind kind = CashAnomalyKind::voids;
    // The smaller of the two tests' p-values.
    double pValue = 1.0;
    // The median void rate of the history windows.
    double typicalVoidRate = 0.0;
};

// One training case of the credit model.
struct CreditSample
{
    std::string customerId;
    SiInstant at;
    std::vector<double> features;
    // The customer paid nothing within the following 60 days.
    bool defaulted = false;
};

// The measured effect of an approved suggestion.
struct SiMeasured
{
    // The effect after shrinkage; empty when not conclusive.
    std::optional<std::int64_t> shrunk;
    bool conclusive = false;
    // The raw effect; 0 when not conclusive.
    std::int64_t value = 0;
    // Units expected without the decision.
    double baseline = 0.0;
    // Units actually sold.
    double actual = 0.0;
};

// A possible control product for a measurement.
struct SiWitnessCandidate
{
    std::string productId;
    double unitsBefore = 0.0;
    double unitsAfter = 0.0;
    bool sameCategory = false;
};

// Decision counts of one suggestion kind.
struct SiKindRecord
{
    std::int64_t approved = 0;
    // Every decision other than "approved".
    std::int64_t dismissed = 0;
    // Approved and measured conclusively at 1 centavo or more.
    std::int64_t provenGood = 0;
    // Approved and measured conclusively below 1 centavo.
    std::int64_t provenBad = 0;
};

// What the owners decided, kind by kind; `day` (days since 1970-01-01 when it was built) seeds the
// kinds' weights so they stay the same all day.
struct SiSuggestionLearner
{
    std::map<std::string, SiKindRecord, std::less<>> kinds;
    std::int64_t day = 0;

    // A draw in [0.6, 1.4] from what the shop decided on the kind (an insight kind's name); the same
    // all day for the same counts, drawn afresh the next day.
    double weight(std::string_view kind) const;
};

// The 31-bit FNV-1a hash of the text's UTF-16 code units, which seeds the weights' draws.
std::uint32_t fnvSeed(std::u16string_view text);
