/*
 * Turns the register's sales engine into callbacks for the sale screen: an order for the quick
 * list, likely cash amounts and a likely payment method. Each factory returns a lambda that holds
 * the register by reference, so the register has to outlive every callback handed out. Nothing is
 * asked of the engine until a callback runs; it then goes through loadedEngine, which starts the
 * background load when needed and answers at once from the engine as it stands. The two payment
 * callbacks turn a std::exception into a neutral answer, while the quick list's lets it through.
 */
#include "ui/shell/intelligence_wiring.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "services/detached_task.h"
#include "session/register.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(engineWiringLog, "lumaro.intelligence.shell")

namespace {

// The engine as far as it has learned: until the history is learned it answers from what it knows,
// and a load that failed is started again.
SalesIntelligence &loadedEngine(Register &reg)
{
    // The callback is empty because nobody here waits for the load: the engine is handed back
    // right away.
    startEngineLoad(reg, {});
    return reg.intelligence().engine();
}

} // namespace

void startEngineLoad(Register &reg, std::function<void()> loaded)
{
    SalesIntelligenceStore &store = reg.intelligence();
    // Asks come often, so this keeps them from starting a second load; `loaded` is not queued or
    // called when the function returns here.
    if (store.isLoaded() || store.isLoading()) {
        return;
    }
    // A failure is logged and left for the next ask to try again.
    runDetached(store.loadInBackground(reg.currencyCatalog().primary().code, std::move(loaded)),
                QStringLiteral("aprender el historial de ventas"));
}

QuickListRanking::Order quickListOrder(Register &reg)
{
    return [&reg](const QStringList &candidateIds, const QStringList &cartProductIds) {
        std::vector<std::string> candidates;
        candidates.reserve(static_cast<std::size_t>(candidateIds.size()));
        for (const QString &id : candidateIds) {
            candidates.push_back(id.toStdString());
        }
        std::vector<std::string> cart;
        cart.reserve(static_cast<std::size_t>(cartProductIds.size()));
        for (const QString &id : cartProductIds) {
            cart.push_back(id.toStdString());
        }
        const std::vector<RankedProduct> ranked =
            loadedEngine(reg).ranker().rank(candidates, cart, siInstantOf(reg.clock().now()));
        // The answer holds positions, not ids: when the ranker puts position 2 first, then 0, then
        // 1, the result is {2, 0, 1}.
        std::vector<std::size_t> order;
        order.reserve(ranked.size());
        for (const RankedProduct &product : ranked) {
            order.push_back(product.position);
        }
        return order;
    };
}

std::function<std::vector<LikelyTender>(qint64 amount)> likelyTendersOf(Register &reg)
{
    return [&reg](qint64 amount) {
        std::vector<LikelyTender> likely;
        try {
            const SalesIntelligence &engine = loadedEngine(reg);
            for (const SiTenderShare &tender :
                 engine.payments().likelyTenders(amount, engine.denominationsOf("MXN"))) {
                likely.push_back({tender.amount, tender.share});
            }
        } catch (const std::exception &error) {
            // The payment goes on with the plain cash options.
            qCWarning(engineWiringLog) << "no se pudieron sugerir billetes:" << error.what();
            // A throw halfway through the loop can leave some amounts in the list; the panel gets
            // all of them or none.
            likely.clear();
        }
        return likely;
    };
}

LikelyMethod likelyMethodOf(Register &reg)
{
    return [&reg](qint64 amount, const std::vector<QString> &candidates,
                  const std::optional<QString> &customerId) -> QString {
        // Has to come before the fallback at the end, since front() on an empty vector is
        // undefined.
        if (candidates.empty()) {
            return {};
        }
        try {
            std::vector<std::string> keys;
            keys.reserve(candidates.size());
            for (const QString &candidate : candidates) {
                keys.push_back(candidate.toStdString());
            }
            const std::optional<std::string> customer =
                customerId ? std::optional<std::string>(customerId->toStdString()) : std::nullopt;
            const std::vector<SiMethodShare> ranked =
                loadedEngine(reg).payments().methods(amount, keys, customer);
            // An empty ranking falls through to the same fallback as a caught exception.
            if (!ranked.empty()) {
                return QString::fromStdString(ranked.front().method);
            }
        } catch (const std::exception &error) {
            // The payment opens on the first candidate.
            qCWarning(engineWiringLog) << "no se pudo prever la forma de pago:" << error.what();
        }
        return candidates.front();
    };
}
