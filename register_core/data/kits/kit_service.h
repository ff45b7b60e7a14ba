#pragma once

#include "data/events/events_types.h"
#include "domain/catalog/kit.h"

#include <optional>

class CatalogSqlite;
class KitRepository;

// The kit use cases: saving and removing kits through recorded events and their cost.
class KitService final
{
public:
    KitService(KitRepository &kits, CatalogSqlite &catalog, EventRecorder record);

    // Throws KitException naming the first rule the kit breaks; nothing is recorded then.
    Kit save(const Kit &kit);
    // Leaves the kit inactive and without components; its product stays in the catalogue.
    void remove(const QString &productId);
    // One kit's cost from the components' current catalogue costs.
    qint64 cost(const Kit &kit) const;

private:
    KitRepository &_kits;
    CatalogSqlite &_catalog;
    EventRecorder _record;
};
