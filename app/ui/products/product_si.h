#pragma once

#include "data/intelligence/si_suggestion.h"
#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Clock;
// Kept out of this header: the sale screen declares a type of the same name as one beside it.
struct StockLot;

enum class SiCellKind {
    none,
    order,
    markdown,
    price,
    stockout,
    expiring,
};

// The suggestion shown for a product: long label, short detail, and whether it can be approved.
struct SiProductCell
{
    SiCellKind kind = SiCellKind::none;
    QString label;
    QString detail;
    bool actionable = false;

    bool operator==(const SiProductCell &) const = default;
};

// The pending suggestions at a time, highest priority first.
using SiPendingSource = std::function<std::vector<SiSuggestion>(Timestamp now)>;

// The first pending suggestion of the product that can be acted on; `other` ones never can.
std::optional<SiSuggestion> pendingSuggestionFor(const std::vector<SiSuggestion> &pending,
                                                 const QString &productId);
int markdownCountIn(const std::vector<SiSuggestion> &pending);

struct SiCacheSources
{
    // Absent while no suggestion engine is bound: then nothing is pending.
    SiPendingSource pending{};
    std::function<double(const QString &productId)> stockOf{};
    // Open lots, earliest expiry first.
    std::function<std::vector<StockLot>(const QString &productId)> lotsOf{};
    std::function<QString(qint64 cents)> moneyCode{};
};

// One suggestion cell per product: its highest-priority pending suggestion, else a stock-out or a
// lot about to expire. The pending list is looked at most once every 3 s, and the map by product
// is rebuilt only when that list changed, so a table of many rows reads it once.
class SiCache final
{
public:
    SiCache(SiCacheSources sources, const Clock &clock);

    std::optional<SiProductCell> cell(const Product &product);

private:
    void refresh();

    SiCacheSources _sources;
    const Clock &_clock;
    std::optional<QHash<QString, SiSuggestion>> _map;
    // The keys of the list the map was built from, in order.
    std::vector<QString> _builtFrom;
    Timestamp _checkedAt;
};

// Units sold per product on each of the last 14 days, oldest first.
using DailySales = QHash<QString, QList<double>>;

// The sales by day of the products table: read again only once the last read is over a minute
// old, so redrawing the list does not walk the sales history each time.
class SalesByDayMemo final
{
public:
    SalesByDayMemo(std::function<DailySales(Timestamp now)> read, const Clock &clock);

    DailySales operator()();

private:
    std::function<DailySales(Timestamp now)> _read;
    const Clock &_clock;
    std::optional<DailySales> _sales;
    Timestamp _readAt;
};
