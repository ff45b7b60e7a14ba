/*
 * Runs four detectors one after another and joins their findings into one list. Three of them
 * share a single read of the sales history, made up front; the supplier detector reads without it
 * and so still runs when that read fails. Errors derived from `std::exception` are logged and go
 * no further.
 */
#include "data/intelligence/si_more_insights.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_history_reads.h"
#include "data/intelligence/si_sales_findings.h"
#include "data/intelligence/si_supplier_findings.h"

#include <QLoggingCategory>

#include <exception>
#include <optional>

namespace {

constexpr int salesWindowDays = 56;

// Adds what `detect` finds; a failure costs only its own findings.
template <typename Detect> void addGuarded(std::vector<SiInsight> &insights, const char *name, Detect detect)
{
    // `detect` finishes into its own vector before anything is appended, so one that throws
    // halfway adds nothing and leaves the earlier findings as they were.
    try {
        std::vector<SiInsight> found = detect();
        insights.insert(insights.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));
    } catch (const std::exception &error) {
        qCWarning(intelligenceLog) << "hallazgos omitidos:" << name << error.what();
    }
}

// The eight weeks of sales the sales detectors share, each payload decoded once.
std::optional<SiKnownSales> salesWindow(const SiFindingsContext &context)
{
    try {
        return knownSalesSince(context.connection, context.now.plusDays(-salesWindowDays), context.places());
    } catch (const std::exception &error) {
        qCWarning(intelligenceLog) << "hallazgos de ventas omitidos: no se leyó el historial:"
                                   << error.what();
        // An empty optional, unlike a window without sales, makes the caller skip all three sales
        // detectors.
        return std::nullopt;
    }
}

} // namespace

std::vector<SiInsight> moreInsights(const SiFindingsContext &context)
{
    std::vector<SiInsight> insights;
    if (const std::optional<SiKnownSales> sales = salesWindow(context)) {
        // The lambdas capture by reference, which holds because `addGuarded` calls them at once,
        // while `sales` is still alive.
        addGuarded(insights, "horas flojas", [&] { return slowHoursInsight(context, *sales); });
        addGuarded(insights, "canibalización", [&] { return cannibalizationInsights(context, *sales); });
        addGuarded(insights, "merma", [&] { return shrinkInsights(context, *sales); });
    }
    addGuarded(insights, "proveedores", [&] { return supplierInsights(context); });
    return insights;
}
