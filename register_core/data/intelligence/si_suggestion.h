#pragma once

#include "intelligence/si_insight.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// What approving a suggestion does; see `wireName` for the form other registers read.
enum class SiSuggestionKind {
    markdown,
    reorder,
    reprice,
    addProduct,
    other,
};

// "markdown", "reorder", or "other" for the last three: what the decision event and the server carry.
QString wireName(SiSuggestionKind kind);
// The value's own name ("reprice", "addProduct"), which enters week keys.
QString kindName(SiSuggestionKind kind);
// The first rule that fits: a markdown proposal, a reorder of more than 0 units, a new product, a
// price or dropped promotions, else other (bundles and plain notices).
SiSuggestionKind suggestionKindOf(const SiInsight &insight);
// Impact × certainty, weighed by how the shop treated the insight's kind (`weight`, 0.6 to 1.4), both
// rounded half away from zero; past decisions never rank a sale below cost down.
qint64 suggestionPriority(const SiInsight &insight, double weight);
// Findings about people (credit, lapsed customers, voids, cash shortages): shown to owners and
// administrators only.
bool isAboutPeople(InsightKind kind);

// One undecided finding, ready to be approved or dismissed.
struct SiSuggestion
{
    // Higher comes first.
    qint64 priority = 0;
    // The decision key: the insight's own, or a week key of the kind and product.
    QString key;
    SiSuggestionKind kind = SiSuggestionKind::other;
    SiInsight insight;

    QString productId() const { return QString::fromStdString(insight.productId); }
};

using SiSuggestionList = std::vector<SiSuggestion>;
