#pragma once

#include "ui/sale/catalogue/catalogue_query.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>

// The grid's order until the sales-intelligence engine ranks it: products that sold more often
// first, ties in candidate order. The order is kept per (catalogue version, cart contents, hour),
// so a repaint never ranks again.
class StandInRanking final
{
public:
    using SoldCount = std::function<int(const QString &productId)>;
    using Now = std::function<QDateTime()>;

    StandInRanking(SoldCount soldCount, Now now);

    // The catalogue changed: the next ranking is computed anew.
    void catalogueChanged() { ++_catalogueVersion; }
    std::vector<Product> rank(const std::vector<Product> &candidates, const QStringList &cartProductIds);
    int computations() const { return _computations; }

private:
    struct Key
    {
        quint64 catalogueVersion = 0;
        QStringList cart;
        qint64 hour = 0;
        std::size_t candidateCount = 0;
        QString firstId;
        QString lastId;

        bool operator==(const Key &) const = default;
    };

    SoldCount _soldCount;
    Now _now;
    quint64 _catalogueVersion = 0;
    std::optional<Key> _key;
    std::vector<Product> _ranked;
    int _computations = 0;
};
