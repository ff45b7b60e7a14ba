/*
 * Turns one requested change over many products into a plan, and the plan into a job that saves
 * them one by one. Planning is pure: a `Planner` visits the change for each product and returns
 * either a skip with its reason or an altered copy, and nothing is written. The job then drops the
 * skipped items, reads each remaining product again and puts only the planned differences on it,
 * so the before and after pair of an item is what carries the change from preview to save.
 */
#include "data/catalog_import/bulk_change.h"

#include "data/catalog/catalog_batch.h"
#include "data/catalog/catalog_sqlite.h"
#include "domain/base/text_fold.h"

#include <cmath>
#include <memory>

namespace {

// Halves away from zero, as the owner rounds by hand.
qint64 roundedCents(double value)
{
    return static_cast<qint64>(std::llround(value));
}

// Rounds the count of steps, not the cents: 1080 at a step of 50 is 21.6 steps, so 22, so 1100. An
// amount under half a step comes out as 0, which the callers check for.
qint64 toStep(double cents, qint64 roundTo)
{
    // A `roundTo` of zero or less counts as one cent, which also keeps the division below off
    // zero.
    const qint64 step = std::max<qint64>(roundTo, 1);
    return roundedCents(cents / static_cast<double>(step)) * step;
}

// A missing department and an empty name give the same key, so both compare as being in no
// department.
QString foldedDepartment(const std::optional<QString> &department)
{
    return foldText(department.value_or(QString()));
}

// The visitor for `BulkChange`, with one overload per alternative. It only refers to the product,
// so it must not outlive it; the items it returns hold their own copies.
struct Planner
{
    const Product &product;

    // The reasons are literals: a skipped product costs no text of its own.
    BulkPlanItem skip(QString reason) const
    {
        return {.before = product, .after = product, .skipReason = std::move(reason)};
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
            return skip(QStringLiteral("el precio debe ser mayor que cero"));
        }
        if (set.price == product.price) {
            return skip(QStringLiteral("ya tiene ese precio"));
        }
        return priced(set.price);
    }

    BulkPlanItem operator()(const ChangePriceByPercent &percent) const
    {
        if (product.price <= 0) {
            return skip(QStringLiteral("no tiene precio"));
        }
        // Multiplying before dividing keeps whole percents exact: 1250 raised by 8 is 135000 / 100
        // = 1350, and a step of 100 then makes it 1400.
        const double moved = static_cast<double>(product.price) * (percent.percent + 100) / 100;
        const qint64 price = toStep(moved, percent.roundTo);
        if (price <= 0) {
            return skip(QStringLiteral("el precio quedaría en cero"));
        }
        // Compared after rounding, since a small percent can fall back to the old price: 1000 plus
        // 2 percent is 1020, which a step of 50 returns to 1000.
        if (price == product.price) {
            return skip(QStringLiteral("el precio no cambia"));
        }
        return priced(price);
    }

    BulkPlanItem operator()(const SetMargin &margin) const
    {
        if (product.cost <= 0) {
            return skip(QStringLiteral("no tiene costo"));
        }
        // The margin is added over the cost and rounded to whole cents before the step applies.
        // Cost 790 at 55 percent is 1224.5, so 1225, and a step of 50 gives 1250; rounding once
        // would give 1200.
        const qint64 fromCost =
            roundedCents(static_cast<double>(product.cost * (margin.marginPercent + 100)) / 100);
        const qint64 price = toStep(static_cast<double>(fromCost), margin.roundTo);
        // A step far above a cheap product's price would give it away.
        if (price <= 0) {
            return skip(QStringLiteral("el precio quedaría en cero"));
        }
        if (price == product.price) {
            return skip(QStringLiteral("ya tiene esa ganancia"));
        }
        return priced(price);
    }

    BulkPlanItem operator()(const SetTax &tax) const
    {
        // For an exemption only the flag counts. For a rate the product must also not be exempt,
        // and one without a rate of its own never matches.
        const bool already = tax.rate.exempt ? product.taxExempt
                                             : !product.taxExempt && product.taxRate == tax.rate.basisPoints;
        if (already) {
            return skip(QStringLiteral("ya tiene ese impuesto"));
        }
        Product after = product;
        // Rate and exemption exclude each other: setting one clears the other.
        after.taxRate = tax.rate.exempt ? std::nullopt : std::optional<qint64>(tax.rate.basisPoints);
        after.taxExempt = tax.rate.exempt;
        return change(std::move(after));
    }

    BulkPlanItem operator()(const SetDepartment &move) const
    {
        const QString name = move.department.value_or(QString()).trimmed();
        // Compared folded but stored as typed, trimmed; a name of blanks only means no department.
        if (foldText(name) == foldedDepartment(product.department)) {
            return skip(QStringLiteral("ya está en ese departamento"));
        }
        Product after = product;
        after.department = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        return change(std::move(after));
    }
};

// The fields a plan can change, put on the product as stored now: a field the plan left alone
// keeps whatever was saved since the preview.
Product withPlannedChanges(Product stored, const BulkPlanItem &item)
{
    const Product &before = item.before;
    const Product &after = item.after;
    if (after.price != before.price) {
        stored.price = after.price;
    }
    // Both tax fields move together, so a planned rate is never paired with an exemption saved
    // since.
    if (after.taxRate != before.taxRate || after.taxExempt != before.taxExempt) {
        stored.taxRate = after.taxRate;
        stored.taxExempt = after.taxExempt;
    }
    if (after.department != before.department) {
        stored.department = after.department;
    }
    return stored;
}

} // namespace

std::vector<Product> selectForBulk(const CatalogSqlite &catalog, const BulkFilter &filter)
{
    return catalog.listForChange(filter.text, filter.filter, filter.department);
}

std::vector<BulkPlanItem> planBulkChange(const std::vector<Product> &products, const BulkChange &change)
{
    std::vector<BulkPlanItem> plan;
    plan.reserve(products.size());
    for (const Product &product : products) {
        // Each item copies its product, so the plan stays valid after `products` is gone.
        plan.push_back(std::visit(Planner{product}, change));
    }
    return plan;
}

BulkWrites bulkChangeWrites(EventLog &log, CatalogSqlite &catalog, ProductSaver save)
{
    // The catalogue is held by reference here and must outlive the job that uses these writes.
    return {.batch = catalogBatch(log, catalog),
            .save = std::move(save),
            .current = [&catalog](const QString &id) { return catalog.findById(id); }};
}

StepWork bulkChangeWork(std::vector<BulkPlanItem> plan, BulkWrites writes)
{
    // Skipped items go first, so a step's index is its position in the plan and the total counts
    // only changing products.
    std::erase_if(plan, [](const BulkPlanItem &item) { return !item.changes(); });
    StepWork work;
    work.total = static_cast<int>(plan.size());
    // Shared, not copied: the runner may copy the step, and a plan can hold thousands of products.
    work.step = [plan = std::make_shared<const std::vector<BulkPlanItem>>(std::move(plan)),
                 save = std::move(writes.save), current = std::move(writes.current)](int index) {
        const BulkPlanItem &item = (*plan)[static_cast<std::size_t>(index)];
        if (!current) {
            save(item.after, item.extra);
            return;
        }
        // Read when the step runs, not when the job is built, so edits saved in between are kept.
        std::optional<Product> stored = current(item.after.id);
        if (!stored) {
            throw StepPassedOver();
        }
        save(withPlannedChanges(std::move(*stored), item), item.extra);
    };
    work.batch = std::move(writes.batch);
    return work;
}

BulkApplyResult bulkApplyResultOf(const StepJob &job)
{
    // Passed-over steps are taken as part of the done ones: 10 done with 2 passed over gives 8
    // saved.
    return {.saved = job.done() - job.passedOver(), .passedOver = job.passedOver(), .error = job.failure()};
}

QPointer<StepJob> applyBulkChange(StepRunner &steps, std::vector<BulkPlanItem> plan, BulkWrites writes)
{
    return steps.start(bulkChangeWork(std::move(plan), std::move(writes)));
}
