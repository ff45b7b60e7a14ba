/*
 * Wraps a run of catalogue writes in one recordTogether call while change announcements are held
 * back. The returned function keeps references, so the log and the catalogue must outlive it.
 */
#include "data/catalog/catalog_batch.h"

#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/events/event_log.h"

namespace {

class HeldCatalogChanges final
{
public:
    explicit HeldCatalogChanges(CatalogChanges *changes)
        : _changes(changes)
    {
        if (_changes) {
            _changes->hold();
        }
    }
    ~HeldCatalogChanges()
    {
        if (_changes) {
            _changes->release();
        }
    }
    HeldCatalogChanges(const HeldCatalogChanges &) = delete;
    HeldCatalogChanges &operator=(const HeldCatalogChanges &) = delete;

private:
    CatalogChanges *_changes;
};

} // namespace

EventUnit catalogBatch(EventLog &log, CatalogSqlite &catalog)
{
    return [&log, &catalog](const std::function<void()> &work) {
        // Destroyed after recordTogether returns or throws, so the hold is released on both paths.
        const HeldCatalogChanges held(catalog.changes());
        log.recordTogether(work);
    };
}
