/*
 * Narrows the three-argument recorder to two by supplying the third itself: a callback that
 * applies the event to the catalogue.
 */
#include "ui/catalog_tools/catalog_recorder.h"

#include "data/catalog/catalog_sqlite.h"

CatalogRecorder catalogRecorder(EventRecorder record, CatalogSqlite &catalog)
{
    return [record = std::move(record), &catalog](EventType type, Json payload) {
        return record(type, std::move(payload),
                      [&catalog](const Event &event) { catalog.applyEvent(event); });
    };
}
