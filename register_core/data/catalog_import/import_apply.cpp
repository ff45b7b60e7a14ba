#include "data/catalog_import/import_apply.h"

#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>

#include <exception>

namespace {

QString failureText(const std::exception &error)
{
    return QStringLiteral("no se pudo guardar: ") + QString::fromUtf8(error.what());
}

// What one batch did; kept apart until the batch committed, so a batch whose commit fails
// counts none of its items.
struct BatchTally
{
    int created = 0;
    int updated = 0;
    std::vector<ImportRowError> failed;
};

QCoro::Task<> zeroTimer()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QCoro::Task<ImportResult> applyImport(ImportPlan plan, ImportWrites writes, ImportProgress onProgress,
                                      ImportCancel cancel, ImportPacing pacing)
{
    ImportResult result;
    const auto total = static_cast<int>(plan.items.size());
    int next = 0;
    const auto runItem = [&](const ImportPlanItem &item, BatchTally &tally) {
        try {
            // The product and its opening stock stay or go together: a row listed as failed is
            // brought back whole by importing the report again.
            writes.item([&] {
                writes.save(item);
                if (item.isNew && writes.openingStock && item.row.stock > 0) {
                    writes.openingStock(item);
                }
            });
            ++(item.isNew ? tally.created : tally.updated);
        } catch (const std::exception &error) {
            tally.failed.push_back({item.row.row, item.row.code, failureText(error)});
        }
    };
    while (next < total) {
        if (cancel.isRequested()) {
            result.cancelled = true;
            result.notProcessed = total - next;
            break;
        }
        const int batchStart = next;
        BatchTally tally;
        try {
            writes.batch([&] {
                QElapsedTimer elapsed;
                elapsed.start();
                while (next < total && next - batchStart < pacing.batchItems && !cancel.isRequested()
                       && (next == batchStart || elapsed.elapsed() < pacing.batchTime.count())) {
                    runItem(plan.items[static_cast<std::size_t>(next)], tally);
                    ++next;
                    if (onProgress) {
                        onProgress(next, total);
                    }
                }
            });
        } catch (const std::exception &error) {
            // The commit itself failed: nothing of the batch stayed.
            tally = {};
            for (int index = batchStart; index < next; ++index) {
                const ImportRow &row = plan.items[static_cast<std::size_t>(index)].row;
                tally.failed.push_back({row.row, row.code, failureText(error)});
            }
        }
        result.created += tally.created;
        result.updated += tally.updated;
        result.failed.insert(result.failed.end(), tally.failed.begin(), tally.failed.end());
        if (next < total) {
            // Two awaits, not one over a conditional: g++ 12 destroys such a task twice.
            if (pacing.pause) {
                co_await pacing.pause();
            } else {
                co_await zeroTimer();
            }
        }
    }
    co_return result;
}
