/*
 * Merges change notices during nested holds and delivers them through the event loop, not inside
 * the write.
 */
#include "catalog_changes.h"

#include <QMetaMethod>

#include <utility>

void CatalogChanges::announce()
{
    if (_holds > 0) {
        _heldChange = true;
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&CatalogChanges::changed))) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit changed(); }, Qt::QueuedConnection);
}

void CatalogChanges::hold()
{
    ++_holds;
}

void CatalogChanges::release()
{
    // An unmatched release does nothing, and the noted change is cleared only when the last hold
    // ends.
    if (_holds == 0 || --_holds > 0 || !std::exchange(_heldChange, false)) {
        return;
    }
    announce();
}
