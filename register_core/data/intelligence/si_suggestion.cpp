/*
 * Sorts an insight into the kind of suggestion it can become, names that kind for its two uses,
 * and computes the priority that ranks it.
 */
#include "data/intelligence/si_suggestion.h"

#include <algorithm>
#include <cmath>

QString wireName(SiSuggestionKind kind)
{
    switch (kind) {
    case SiSuggestionKind::markdown:
        return QStringLiteral("markdown");
    case SiSuggestionKind::reorder:
        return QStringLiteral("reorder");
    case SiSuggestionKind::reprice:
    case SiSuggestionKind::addProduct:
    case SiSuggestionKind::other:
        break;
    }
    return QStringLiteral("other");
}

QString kindName(SiSuggestionKind kind)
{
    switch (kind) {
    case SiSuggestionKind::markdown:
        return QStringLiteral("markdown");
    case SiSuggestionKind::reorder:
        return QStringLiteral("reorder");
    case SiSuggestionKind::reprice:
        return QStringLiteral("reprice");
    case SiSuggestionKind::addProduct:
        return QStringLiteral("addProduct");
    case SiSuggestionKind::other:
        break;
    }
    return QStringLiteral("other");
}

SiSuggestionKind suggestionKindOf(const SiInsight &insight)
{
    if (insight.promotion && insight.promotion->kind == SiPromotionKind::markdown) {
        return SiSuggestionKind::markdown;
    }
    // A reorder of 0 units does not settle the kind; the insight goes on to the rules below.
    if (insight.reorder && insight.reorder->quantity > 0) {
        return SiSuggestionKind::reorder;
    }
    if (insight.newProduct) {
        return SiSuggestionKind::addProduct;
    }
    if (insight.price || insight.dropPromotions) {
        return SiSuggestionKind::reprice;
    }
    return SiSuggestionKind::other;
}

bool isAboutPeople(InsightKind kind)
{
    return kind == InsightKind::creditRisk || kind == InsightKind::lapsedCustomer
           || kind == InsightKind::voidAnomaly || kind == InsightKind::cashShortage;
}

qint64 suggestionPriority(const SiInsight &insight, double weight)
{
    // With impact 1000, certainty 0.9 and weight 0.6, a below-cost insight ranks 900 instead of
    // 540; a weight above 1.0 is kept.
    if (insight.kind == InsightKind::belowCost) {
        weight = std::max(weight, 1.0);
    }
    // Rounding before weighing can change the result: impact 5 at certainty 0.5 gives 3, and a
    // weight of 1.2 makes it 4, where a single rounding of 3.0 would give 3.
    const auto value =
        static_cast<double>(std::llround(static_cast<double>(insight.impact) * insight.certainty));
    return std::llround(value * weight);
}
