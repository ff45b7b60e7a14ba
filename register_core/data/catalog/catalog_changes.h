#pragma once

#include <QObject>

// The catalogue's "something changed" signal for one database connection. The register owns one
// per connection and hands it to every catalogue built over that connection, so they announce as
// one store. Notifications arrive after the write has returned, are never buffered, and reach only
// listeners connected when the write happened.
class CatalogChanges final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void announce();
    // While held, writes are only noted; the last release announces them once, so a bulk write
    // wakes its listeners once instead of once per product.
    void hold();
    void release();

signals:
    void changed();

private:
    int _holds = 0;
    bool _heldChange = false;
};
