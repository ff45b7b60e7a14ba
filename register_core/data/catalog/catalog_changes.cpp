#include "catalog_changes.h"

#include <QMetaMethod>

void CatalogChanges::announce()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&CatalogChanges::changed))) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit changed(); }, Qt::QueuedConnection);
}
