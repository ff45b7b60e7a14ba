#pragma once

#include "ui/sale/catalogue/catalogue_query.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>

// The idle grid's order: what is most likely sold next first, as the sales-intelligence engine
// ranks it. The order is kept per (catalogue version, cart contents, hour), so a repaint never
// ranks again; a ranking that fails or answers nonsense leaves the candidates in their own order.
class QuickListRanking final
{
public:
    // The candidates' indices, best first.
    using Order = std::function<std::vector<std::size_t>(const QStringList &candidateIds,
                                                         const QStringList &cartProductIds)>;
    using Now = std::function<QDateTime()>;

    QuickListRanking(Order order, Now now);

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

    std::vector<std::size_t> orderOf(const QStringList &candidateIds, const QStringList &cart) const;

    Order _order;
    Now _now;
    quint64 _catalogueVersion = 0;
    std::optional<Key> _key;
    std::vector<Product> _ranked;
    int _computations = 0;
};
