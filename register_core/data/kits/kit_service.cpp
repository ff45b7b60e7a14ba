/*
 * Checks a kit against the catalogue and the existing kits, then records it as an event whose
 * callback updates the repository. Saving and removing share that path, so the tables change only
 * through `applyEvent`.
 */
#include "kit_service.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/kits/kit_repository.h"
#include "domain/base/errors.h"
#include "domain/events/kit_events.h"

KitService::KitService(KitRepository &kits, CatalogSqlite &catalog, EventRecorder record)
    : _kits(kits)
    , _catalog(catalog)
    , _record(std::move(record))
{
}

Kit KitService::save(const Kit &kit)
{
    if (!_catalog.findById(kit.productId)) {
        throw KitException(QStringLiteral("Primero da de alta el producto que se va a vender como kit."));
    }
    // `validateKit` reaches the catalogue and the kits through these two lookups alone.
    const auto exists = [this](const QString &id) { return _catalog.findById(id).has_value(); };
    const auto isKit = [this](const QString &id) { return _kits.isKit(id); };
    if (const std::optional<QString> broken = validateKit(kit, exists, isKit)) {
        throw KitException(*broken);
    }
    // Kits never nest: a component of another kit cannot become a kit itself.
    if (!_kits.kitsUsing(kit.productId).isEmpty()) {
        throw KitException(
            QStringLiteral("Este producto ya es parte de otro kit; un kit no puede llevar otro kit."));
    }
    _record(EventType::kitSaved, kitSavedPayload(kit),
            [this](const Event &event) { _kits.applyEvent(event); });
    return kit;
}

void KitService::remove(const QString &productId)
{
    // An empty, inactive kit is saved as a normal event, so applying it clears the components and
    // keeps the row.
    const Kit removed{productId, {}, false};
    _record(EventType::kitSaved, kitSavedPayload(removed),
            [this](const Event &event) { _kits.applyEvent(event); });
}

qint64 KitService::cost(const Kit &kit) const
{
    // Looks each component up at the time of the call, so a later cost change shows in the next
    // result.
    return kitCost(kit, [this](const QString &id) { return _catalog.findById(id); });
}
