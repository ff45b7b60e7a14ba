#pragma once

#include "data/catalog_import/import_plan.h"
#include "data/events/events_types.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct ImportResult
{
    int created = 0;
    int updated = 0;
    // Items of which nothing was kept, in item order: "no se pudo guardar: …".
    std::vector<ImportRowError> failed;
    // Stopped on request; the items before the stop are kept.
    bool cancelled = false;
    // Items neither saved nor failed because of the stop.
    int notProcessed = 0;
};

// Where applying writes. Each item runs inside `item`, so its product and its opening stock stay
// or go together; items run inside `batch`, one commit for many items, after which listeners are
// told once.
struct ImportWrites
{
    EventUnit batch;
    EventUnit item;
    // Saves the item's product: its events recorded and applied to the catalogue.
    std::function<void(const ImportPlanItem &)> save;
    // Books the opening stock of a new or reactivated product; empty when no stock is imported.
    std::function<void(const ImportPlanItem &)> openingStock;
};

// A stop request the screen keeps and the import reads between items; copies share the request.
class ImportCancel final
{
public:
    void cancel() { *_requested = true; }
    bool isRequested() const { return *_requested; }

private:
    std::shared_ptr<bool> _requested = std::make_shared<bool>(false);
};

// How much one batch holds before the event loop gets its turn (to paint the progress).
struct ImportPacing
{
    int batchItems = 250;
    std::chrono::milliseconds batchTime{25};
    // Awaited between batches; by default a zero timer, so queued events and painting run.
    std::function<QCoro::Task<>()> pause;
};

// Items done and items in all, after every item.
using ImportProgress = std::function<void(int done, int total)>;

// Saves the planned products one after another, in plan order. A failing item leaves nothing of
// itself and becomes one failure row; the others go on. Work already committed stays when the
// caller stops waiting.
QCoro::Task<ImportResult> applyImport(ImportPlan plan, ImportWrites writes, ImportProgress onProgress,
                                      ImportCancel cancel = {}, ImportPacing pacing = {});
