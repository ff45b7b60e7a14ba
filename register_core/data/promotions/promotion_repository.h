#pragma once

#include "data/events/events_types.h"
#include "domain/cash/cash_rounding.h"
#include "domain/catalog/promotion.h"
#include "domain/sale/pricing_sources.h"

#include <QHash>

#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

class Clock;

// The per-product promotions and the business's cash rounding. Every change is an event applied
// through the same code as pulled ones; this register's own changes always land. The cart asks
// `promotionsFor` on every pricing, so the promotions in force are answered from memory.
class PromotionRepository final : public PromotionSource
{
public:
    // `branchId`: promotions of another branch are invisible here, and new ones are tied to this one.
    PromotionRepository(SQLite::Database &connection, std::optional<EventRecorder> record,
                        std::optional<QString> branchId, const Clock &clock);

    void migrate();

    // The product's promotions in force at this local hour and day.
    std::vector<Promotion> activeFor(const QString &productId) const;
    std::span<const Promotion> promotionsFor(const QString &productId) const override;
    // Not deleted, paused ones included; every product when none is given.
    std::vector<Promotion> all(const std::optional<QString> &productId = std::nullopt) const;

    // A recording failure reaches the caller and nothing is applied.
    void save(const Promotion &promotion);
    // An unknown or already deleted id records nothing.
    void remove(const QString &promotionId);
    void saveRounding(CashRounding rounding);
    CashRounding readRounding() const;

    // Applies a pulled `promotion.saved` or `pricing.settings_saved` by last writer wins; other
    // types are ignored. Throws TypeError for a malformed promotion, writing nothing.
    void applyEvent(const Event &event);

private:
    enum class Forced { no, yes };

    void emitChange(EventType type, Json payload);
    void apply(EventType type, const Json &payload, Timestamp time, const QString &source, Forced forced);
    void applyPromotion(const Json &payload, Timestamp time, const QString &source, Forced forced);
    void applyRounding(const Json &payload, Timestamp time, const QString &source, Forced forced);
    bool wins(const char *sql, const std::optional<QString> &id, Timestamp time, const QString &source) const;
    bool visibleHere(const std::optional<QString> &branchId) const;
    const QHash<QString, std::vector<Promotion>> &active() const;

    SQLite::Database &_connection;
    std::optional<EventRecorder> _record;
    std::optional<QString> _branchId;
    const Clock &_clock;
    mutable std::optional<QHash<QString, std::vector<Promotion>>> _active;
    mutable std::vector<Promotion> _lastAnswer;
};
