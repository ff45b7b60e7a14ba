/*
 * Turns pending suggestions, stock and lot dates into the one cell a product shows, and keeps
 * repeated reads behind short time windows. SiCache::cell first brings its map from product id to
 * suggestion up to date, then tries that suggestion, an empty stock and the expiry dates in turn,
 * and returns the first that applies. Both caches hold the clock by reference, so it must outlive
 * them.
 */
#include "ui/products/product_si.h"

#include "data/stock/stock_types.h"
#include "domain/base/clock.h"
#include "domain/catalog/unit_quantity.h"

#include <algorithm>

namespace {

constexpr qint64 siMapFreshMicros = 3 * Timestamp::microsPerSecond;
constexpr qint64 salesByDayFreshMicros = 60 * Timestamp::microsPerSecond;
constexpr qint64 expiringCellDays = 15;

// Whole quantities without decimals, others with one.
QString reorderText(double quantity)
{
    // The round trip through an integer drops the fraction: 12.0 stays equal and reads "12", while
    // 2.5 becomes 2 and so reads "2.5".
    const bool whole = quantity == static_cast<double>(static_cast<qint64>(quantity));
    return QString::number(quantity, 'f', whole ? 0 : 1);
}

std::optional<SiProductCell> suggestionCell(const SiSuggestion &suggestion, const Product &product,
                                            const std::function<QString(qint64)> &moneyCode)
{
    switch (suggestion.kind) {
    case SiSuggestionKind::markdown: {
        const QString text =
            QStringLiteral("Rebajar %1 %")
                .arg(suggestion.insight.promotion ? suggestion.insight.promotion->discountPct : 0);
        return SiProductCell{SiCellKind::markdown, text, text, true};
    }
    case SiSuggestionKind::reorder: {
        const QString quantity =
            reorderText(suggestion.insight.reorder ? suggestion.insight.reorder->quantity : 0);
        return SiProductCell{SiCellKind::order,
                             QStringLiteral("Pedir ") + quantity + QLatin1Char(' ')
                                 + unitShortOf(product.unit),
                             QStringLiteral("Pedir ") + quantity, true};
    }
    case SiSuggestionKind::reprice:
        // A reprice with a price proposes that price, held in cents: without moneyCode, 1250 reads
        // "12.50". One without a price proposes ending the promotion.
        if (suggestion.insight.price) {
            const QString price =
                moneyCode ? moneyCode(*suggestion.insight.price)
                          : QString::number(static_cast<double>(*suggestion.insight.price) / 100.0, 'f', 2);
            return SiProductCell{SiCellKind::price, QStringLiteral("Subir a ") + price,
                                 QStringLiteral("Subir precio"), true};
        }
        return SiProductCell{SiCellKind::price, QStringLiteral("Quitar promoción"),
                             QStringLiteral("Quitar promo"), true};
    case SiSuggestionKind::addProduct:
    case SiSuggestionKind::other:
        break;
    }
    // These kinds have no cell, so cell() goes on to the stock and expiry checks.
    return std::nullopt;
}

} // namespace

std::optional<SiSuggestion> pendingSuggestionFor(const std::vector<SiSuggestion> &pending,
                                                 const QString &productId)
{
    for (const SiSuggestion &suggestion : pending) {
        if (suggestion.productId() == productId && suggestion.kind != SiSuggestionKind::other) {
            return suggestion;
        }
    }
    return std::nullopt;
}

int markdownCountIn(const std::vector<SiSuggestion> &pending)
{
    return static_cast<int>(std::count_if(pending.begin(), pending.end(), [](const SiSuggestion &suggestion) {
        return suggestion.kind == SiSuggestionKind::markdown;
    }));
}

SiCache::SiCache(SiCacheSources sources, const Clock &clock)
    : _sources(std::move(sources))
    , _clock(clock)
{
}

void SiCache::refresh()
{
    const Timestamp now = _clock.now();
    // An empty map means that nothing was read yet, so the first call reads whatever _checkedAt
    // holds.
    if (_map && now.micros() - _checkedAt.micros() <= siMapFreshMicros) {
        return;
    }
    // The time moves on even if the keys prove unchanged below; otherwise each later call would
    // read the list again.
    _checkedAt = now;
    std::vector<SiSuggestion> pending =
        _sources.pending ? _sources.pending(now) : std::vector<SiSuggestion>{};
    std::vector<QString> keys;
    keys.reserve(pending.size());
    for (const SiSuggestion &suggestion : pending) {
        keys.push_back(suggestion.key);
    }
    // Order counts in this comparison: the same keys in another order rebuild the map, since
    // another suggestion may now come first for a product.
    if (_map && keys == _builtFrom) {
        return;
    }
    QHash<QString, SiSuggestion> map;
    for (const SiSuggestion &suggestion : pending) {
        // The list runs from highest priority down, so the first entry of a product must stay; a
        // plain insert would replace it with a later one.
        if (suggestion.kind != SiSuggestionKind::other && !map.contains(suggestion.productId())) {
            map.insert(suggestion.productId(), suggestion);
        }
    }
    _map = std::move(map);
    _builtFrom = std::move(keys);
}

std::optional<SiProductCell> SiCache::cell(const Product &product)
{
    refresh();
    // refresh() leaves the map set on each of its paths, so it can be dereferenced here.
    if (const auto found = _map->constFind(product.id); found != _map->constEnd()) {
        if (std::optional<SiProductCell> cell = suggestionCell(*found, product, _sources.moneyCode)) {
            return cell;
        }
    }
    // With no stock source the stock counts as 1, which rules out the stock-out cell. A product
    // priced below one cent gets none either.
    const double stock = _sources.stockOf ? _sources.stockOf(product.id) : 1;
    if (stock <= 0 && product.price >= 1) {
        return SiProductCell{SiCellKind::stockout, QStringLiteral("Sin existencia"),
                             QStringLiteral("Agotado"), false};
    }
    if (!_sources.lotsOf) {
        return std::nullopt;
    }
    // Days are counted from the local calendar date, so they change at local midnight.
    const QDate today = _clock.now().toDateTime().toLocalTime().date();
    // Lots come earliest expiry first, so the first match is the nearest. With stock left and -2,
    // 4 and 30 days to go, the cell says 4.
    for (const StockLot &lot : _sources.lotsOf(product.id)) {
        const std::optional<qint64> days = lot.daysLeft(today);
        // An expired lot can no longer be sold before its date, and would read below zero days: the
        // cell speaks of the first lot still ahead.
        if (lot.remaining > 0 && days && *days >= 0 && *days <= expiringCellDays) {
            return SiProductCell{SiCellKind::expiring, QStringLiteral("Caduca en %1 días").arg(*days),
                                 QStringLiteral("Caduca %1 d").arg(*days), false};
        }
    }
    return std::nullopt;
}

SalesByDayMemo::SalesByDayMemo(std::function<DailySales(Timestamp now)> read, const Clock &clock)
    : _read(std::move(read))
    , _clock(clock)
{
}

DailySales SalesByDayMemo::operator()()
{
    const Timestamp now = _clock.now();
    // Sales exactly 60 s old are still served; only older ones are read again.
    if (!_sales || now.micros() - _readAt.micros() > salesByDayFreshMicros) {
        _sales = _read(now);
        // Set after the read, so a read that throws leaves the old sales and time in place and the
        // next call tries again.
        _readAt = now;
    }
    return *_sales;
}
