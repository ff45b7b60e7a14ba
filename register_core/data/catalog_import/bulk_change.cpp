#include "data/catalog_import/bulk_change.h"

#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/events/event_log.h"
#include "domain/base/text_fold.h"
#include "domain/base/user_error.h"

#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>

#include <cmath>
#include <exception>

namespace {

constexpr int wholeCatalogue = 1'000'000;

// Halves away from zero, as the owner rounds by hand.
qint64 roundedCents(double value)
{
    return static_cast<qint64>(std::llround(value));
}

qint64 toStep(double cents, qint64 roundTo)
{
    const qint64 step = std::max<qint64>(roundTo, 1);
    return roundedCents(cents / static_cast<double>(step)) * step;
}

QString foldedDepartment(const std::optional<QString> &department)
{
    return foldText(department.value_or(QString()));
}

struct Planner
{
    const Product &product;

    BulkPlanItem skip(const char *reason) const
    {
        return {.before = product, .after = product, .skipReason = QString::fromUtf8(reason)};
    }
    BulkPlanItem change(Product after) const { return {.before = product, .after = std::move(after)}; }
    BulkPlanItem priced(qint64 price) const
    {
        Product after = product;
        after.price = price;
        return change(std::move(after));
    }

    BulkPlanItem operator()(const SetPrice &set) const
    {
        if (set.price <= 0) {
            return skip("el precio debe ser mayor que cero");
        }
        if (set.price == product.price) {
            return skip("ya tiene ese precio");
        }
        return priced(set.price);
    }

    BulkPlanItem operator()(const ChangePriceByPercent &percent) const
    {
        if (product.price <= 0) {
            return skip("no tiene precio");
        }
        const double moved = static_cast<double>(product.price) * (percent.percent + 100) / 100;
        const qint64 price = toStep(moved, percent.roundTo);
        if (price <= 0) {
            return skip("el precio quedaría en cero");
        }
        if (price == product.price) {
            return skip("el precio no cambia");
        }
        return priced(price);
    }

    BulkPlanItem operator()(const SetMargin &margin) const
    {
        if (product.cost <= 0) {
            return skip("no tiene costo");
        }
        const qint64 fromCost =
            roundedCents(static_cast<double>(product.cost * (margin.marginPercent + 100)) / 100);
        const qint64 price = toStep(static_cast<double>(fromCost), margin.roundTo);
        // A step far above a cheap product's price would give it away.
        if (price <= 0) {
            return skip("el precio quedaría en cero");
        }
        if (price == product.price) {
            return skip("ya tiene esa ganancia");
        }
        return priced(price);
    }

    BulkPlanItem operator()(const SetTax &tax) const
    {
        const bool already = tax.rate.exempt ? product.taxExempt
                                             : !product.taxExempt && product.taxRate == tax.rate.basisPoints;
        if (already) {
            return skip("ya tiene ese impuesto");
        }
        Product after = product;
        after.taxRate = tax.rate.exempt ? std::nullopt : std::optional<qint64>(tax.rate.basisPoints);
        after.taxExempt = tax.rate.exempt;
        return change(std::move(after));
    }

    BulkPlanItem operator()(const SetDepartment &move) const
    {
        const QString name = move.department.value_or(QString()).trimmed();
        if (foldText(name) == foldedDepartment(product.department)) {
            return skip("ya está en ese departamento");
        }
        Product after = product;
        after.department = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        return change(std::move(after));
    }
};

QString stopReason(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QString::fromUtf8(error.what());
}

QCoro::Task<> letThePanelPaint(const ImportPacing &pacing)
{
    // Two awaits, not one over a conditional: g++ 12 destroys such a task twice.
    if (pacing.pause) {
        co_await pacing.pause();
    } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

} // namespace

std::vector<Product> selectForBulk(const CatalogSqlite &catalog, const BulkFilter &filter)
{
    std::vector<Product> listed =
        catalog.list({.text = filter.text, .filter = filter.filter, .limit = wholeCatalogue});
    if (!filter.department) {
        return listed;
    }
    const QString wanted = foldText(*filter.department);
    std::erase_if(
        listed, [&wanted](const Product &product) { return foldedDepartment(product.department) != wanted; });
    return listed;
}

std::vector<BulkPlanItem> planBulkChange(const std::vector<Product> &products, const BulkChange &change)
{
    std::vector<BulkPlanItem> plan;
    plan.reserve(products.size());
    for (const Product &product : products) {
        plan.push_back(std::visit(Planner{product}, change));
    }
    return plan;
}

BulkWrites bulkChangeWrites(EventLog &log, CatalogSqlite &catalog, ProductSaver save)
{
    return {.batch =
                [&log, changes = catalog.changes()](const std::function<void()> &work) {
                    // The catalogue's listeners hear of the whole batch once, when it is over.
                    if (changes) {
                        changes->hold();
                    }
                    try {
                        log.recordTogether(work);
                    } catch (...) {
                        if (changes) {
                            changes->release();
                        }
                        throw;
                    }
                    if (changes) {
                        changes->release();
                    }
                },
            .save = std::move(save)};
}

QCoro::Task<BulkApplyResult> applyBulkChange(std::vector<BulkPlanItem> plan, BulkWrites writes,
                                             std::function<void(int done, int total)> onProgress,
                                             ImportPacing pacing)
{
    std::erase_if(plan, [](const BulkPlanItem &item) { return !item.changes(); });
    const auto total = static_cast<int>(plan.size());
    BulkApplyResult result;
    std::size_t next = 0;
    while (next < plan.size() && !result.failed()) {
        int savedInBatch = 0;
        try {
            writes.batch([&] {
                QElapsedTimer elapsed;
                elapsed.start();
                do {
                    const BulkPlanItem &item = plan[next];
                    try {
                        writes.save(item.after, item.extra);
                    } catch (const std::exception &error) {
                        // The saver's own unit left nothing of this product; the batch keeps the
                        // ones before it.
                        result.error = stopReason(error);
                        return;
                    }
                    ++next;
                    ++savedInBatch;
                    if (onProgress) {
                        onProgress(result.saved + savedInBatch, total);
                    }
                } while (next < plan.size() && savedInBatch < pacing.batchItems
                         && elapsed.elapsed() < pacing.batchTime.count());
            });
            result.saved += savedInBatch;
        } catch (const std::exception &error) {
            // The commit itself failed: nothing of the batch stayed.
            result.error = stopReason(error);
        }
        if (next < plan.size() && !result.failed()) {
            co_await letThePanelPaint(pacing);
        }
    }
    co_return result;
}
