/*
 * Keeps promotions and one cash rounding setting in SQLite, changed only by applying event
 * payloads. A local save or removal builds a payload and hands it to `emitChange`, while a pulled
 * event enters through `applyEvent`; both meet in `apply`, which upserts the row. Pulled changes
 * must first win against the stored time, and local ones skip that test. Reads for pricing come
 * from a map by product, filled on first use and dropped after each promotion write. `migrate` has
 * to run before anything else, since the other methods expect its tables and columns.
 */
#include "promotion_repository.h"

#include "data/catalog/last_writer_wins.h"
#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/events/event.h"
#include "domain/events/promotion_events.h"

#include <QDateTime>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const char *const createPromotions = R"sql(
CREATE TABLE IF NOT EXISTS promotions (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    quantity REAL NOT NULL,
    price INTEGER NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    deleted INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'register'
))sql";

// The CHECK allows a single row, id 1, which `applyRounding` inserts once and then overwrites.
const char *const createPricingSettings = R"sql(
CREATE TABLE IF NOT EXISTS pricing_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    cash_rounding TEXT NOT NULL DEFAULT 'none'
))sql";

struct ColumnDefinition
{
    const char *name;
    const char *type;
};

// `CREATE TABLE IF NOT EXISTS` leaves an existing table as it is, so `deleted` and `source` are
// listed here as well as in the CREATE. SQLite refuses to add a NOT NULL column without a default,
// hence the defaults; the nullable columns read as null in rows already there.
const ColumnDefinition laterPromotionColumns[] = {
    {"deleted", "INTEGER NOT NULL DEFAULT 0"},
    {"source", "TEXT NOT NULL DEFAULT 'register'"},
    {"ends_at", "TEXT"},
    {"origin", "TEXT"},
    {"hour_from", "INTEGER"},
    {"hour_to", "INTEGER"},
    {"branch_id", "TEXT"},
};

// SQLite gives 0 for a NULL read as an integer, which would pass for midnight; the null test keeps
// "no hour" apart from hour 0.
std::optional<int> optionalHour(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(column.getInt());
}

Promotion promotionFrom(const SQLite::Statement &row)
{
    Promotion promotion;
    promotion.id = textOf(row.getColumn("id"));
    promotion.productId = textOf(row.getColumn("product_id"));
    promotion.kind = promotionKindFromKey(textOf(row.getColumn("kind")));
    promotion.quantity = row.getColumn("quantity").getDouble();
    promotion.price = row.getColumn("price").getInt64();
    promotion.active = row.getColumn("active").getInt() == 1;
    // Text that is not an ISO date leaves `endsAt` empty instead of failing the whole read.
    if (const std::optional<QString> endsAt = optionalText(row.getColumn("ends_at"))) {
        const QDate day = QDate::fromString(*endsAt, Qt::ISODate);
        if (day.isValid()) {
            promotion.endsAt = day;
        }
    }
    promotion.origin = optionalText(row.getColumn("origin"));
    promotion.hourFrom = optionalHour(row.getColumn("hour_from"));
    promotion.hourTo = optionalHour(row.getColumn("hour_to"));
    promotion.branchId = optionalText(row.getColumn("branch_id"));
    return promotion;
}

void bindHour(SQLite::Statement &statement, int index, const std::optional<int> &hour)
{
    bindOptional(statement, index, hour ? std::optional<qint64>(*hour) : std::nullopt);
}

} // namespace

PromotionRepository::PromotionRepository(SQLite::Database &connection, std::optional<EventRecorder> record,
                                         std::optional<QString> branchId, const Clock &clock)
    : _connection(connection)
    , _record(std::move(record))
    , _branchId(std::move(branchId))
    , _clock(clock)
{
}

void PromotionRepository::migrate()
{
    // The table comes first, then its columns, then the index. `updated_at` is added to the
    // settings without a default, so it may be null there; `wins` allows for that.
    _connection.exec(createPromotions);
    for (const ColumnDefinition &column : laterPromotionColumns) {
        AppDatabase::migrateAddColumnIfMissing(_connection, "promotions", column.name, column.type);
    }
    _connection.exec("CREATE INDEX IF NOT EXISTS idx_promotions_product ON promotions (product_id);");
    _connection.exec(createPricingSettings);
    AppDatabase::migrateAddColumnIfMissing(_connection, "pricing_settings", "updated_at", "TEXT");
    AppDatabase::migrateAddColumnIfMissing(_connection, "pricing_settings", "source",
                                           "TEXT NOT NULL DEFAULT 'register'");
}

bool PromotionRepository::visibleHere(const std::optional<QString> &branchId) const
{
    // Hidden only when both sides name a branch and they differ. With this register on branch A, a
    // promotion for A or for no branch shows and one for B does not; a register without a branch
    // sees them all.
    return !_branchId || !branchId || *branchId == *_branchId;
}

// Builds the map on the first call after `_active` was emptied. Rows arrive by quantity and are
// appended, so each product's list keeps that order. Days and hours are left out of the filter on
// purpose: they change without any write, and the map would go stale. The reference holds until
// the next `applyPromotion`.
const QHash<QString, std::vector<Promotion>> &PromotionRepository::active() const
{
    if (!_active) {
        QHash<QString, std::vector<Promotion>> byProduct;
        SQLite::Statement query(
            _connection, "SELECT * FROM promotions WHERE active = 1 AND deleted = 0 ORDER BY quantity, id");
        while (query.executeStep()) {
            Promotion promotion = promotionFrom(query);
            if (visibleHere(promotion.branchId)) {
                byProduct[promotion.productId].push_back(std::move(promotion));
            }
        }
        _active = std::move(byProduct);
    }
    return *_active;
}

std::vector<Promotion> PromotionRepository::activeFor(const QString &productId) const
{
    // Both calls to `active` return the same stored map, as nothing empties it between them, so
    // the two iterators can be compared.
    const auto found = active().constFind(productId);
    if (found == active().constEnd()) {
        return {};
    }
    const QDateTime now = _clock.now().toDateTime().toLocalTime();
    std::vector<Promotion> inForce;
    for (const Promotion &promotion : *found) {
        if (promotion.activeOn(now)) {
            inForce.push_back(promotion);
        }
    }
    return inForce;
}

// The span points into `_lastAnswer`, which the next call replaces whatever product it asks for. A
// caller that needs two answers at once must copy the first, or use `activeFor`.
std::span<const Promotion> PromotionRepository::promotionsFor(const QString &productId) const
{
    _lastAnswer = activeFor(productId);
    return _lastAnswer;
}

// Reads the table each time, because the map in memory lacks the paused promotions.
std::vector<Promotion> PromotionRepository::all(const std::optional<QString> &productId) const
{
    SQLite::Statement query(
        _connection,
        productId ? "SELECT * FROM promotions WHERE deleted = 0 AND product_id = ? ORDER BY quantity, id"
                  : "SELECT * FROM promotions WHERE deleted = 0 ORDER BY product_id, quantity, id");
    if (productId) {
        query.bind(1, utf8(*productId));
    }
    std::vector<Promotion> promotions;
    while (query.executeStep()) {
        Promotion promotion = promotionFrom(query);
        if (visibleHere(promotion.branchId)) {
            promotions.push_back(std::move(promotion));
        }
    }
    return promotions;
}

void PromotionRepository::save(const Promotion &promotion)
{
    Json payload = promotionSavedPayload(promotion);
    // Only a promotion without a branch takes this register's; one that already names a branch
    // keeps it.
    if (!promotion.branchId && _branchId) {
        payload["branchId"] = jsonValue(*_branchId);
    }
    emitChange(EventType::promotionSaved, std::move(payload));
}

void PromotionRepository::remove(const QString &promotionId)
{
    SQLite::Statement query(_connection, "SELECT * FROM promotions WHERE id = ? AND deleted = 0");
    query.bind(1, utf8(promotionId));
    if (!query.executeStep()) {
        return;
    }
    // A removal sends the whole promotion again with the deletion mark, since applying it
    // overwrites every column. The branch stays as stored: a promotion for all branches is deleted
    // as such, not tied to this one as `save` would do.
    const Promotion stored = promotionFrom(query);
    // Ends the read before the same connection is used to write; `stored` already holds its own
    // values.
    query.reset();
    emitChange(EventType::promotionSaved, promotionSavedPayload(stored, PromotionDeletion::yes));
}

void PromotionRepository::saveRounding(CashRounding rounding)
{
    emitChange(EventType::pricingSettingsSaved, Json{{"cashRounding", jsonValue(toKey(rounding))}});
}

CashRounding PromotionRepository::readRounding() const
{
    SQLite::Statement query(_connection, "SELECT cash_rounding FROM pricing_settings WHERE id = 1");
    return query.executeStep() ? cashRoundingFromKey(textOf(query.getColumn("cash_rounding")))
                               : CashRounding::none;
}

// With a recorder, the row takes the time and source of the recorded event, so it matches the log.
// Without one, the change is applied directly with the clock's time and "register" as source.
void PromotionRepository::emitChange(EventType type, Json payload)
{
    if (_record) {
        (*_record)(type, std::move(payload), [this, type](const Event &event) {
            apply(type, event.payload(), event.occurredAt(), event.source(), Forced::yes);
        });
        return;
    }
    apply(type, payload, _clock.now(), QStringLiteral("register"), Forced::yes);
}

void PromotionRepository::applyEvent(const Event &event)
{
    if (event.type() == EventType::promotionSaved || event.type() == EventType::pricingSettingsSaved) {
        apply(event.type(), event.payload(), event.occurredAt(), event.source(), Forced::no);
    }
}

// Any type other than `promotionSaved` is treated as rounding, so callers must pass just the two
// types handled here.
void PromotionRepository::apply(EventType type, const Json &payload, Timestamp time, const QString &source,
                                Forced forced)
{
    if (type == EventType::promotionSaved) {
        applyPromotion(payload, time, source, forced);
    } else {
        applyRounding(payload, time, source, forced);
    }
}

// `sql` must select `updated_at`, with one placeholder when `id` is given and none otherwise. A
// missing row or a stored time that is null lets the incoming change win; otherwise `newWins`
// decides.
bool PromotionRepository::wins(const char *sql, const std::optional<QString> &id, Timestamp time,
                               const QString &source) const
{
    SQLite::Statement stored(_connection, sql);
    if (id) {
        stored.bind(1, utf8(*id));
    }
    if (!stored.executeStep()) {
        return true;
    }
    const std::optional<Timestamp> storedAt = optionalTime(stored.getColumn("updated_at"));
    return !storedAt || newWins(time, source, *storedAt);
}

void PromotionRepository::applyPromotion(const Json &payload, Timestamp time, const QString &source,
                                         Forced forced)
{
    const Promotion promotion = promotionSavedFromJson(payload);
    // The query does not filter on `deleted`: a deleted row stays in the table so that a late save
    // is still compared with the time of its deletion.
    if (forced == Forced::no
        && !wins("SELECT updated_at FROM promotions WHERE id = ?", promotion.id, time, source)) {
        return;
    }
    // Every column except the id is replaced, so an optional field absent from the promotion
    // clears the stored one instead of keeping it.
    SQLite::Statement upsert(
        _connection,
        "INSERT INTO promotions (id, product_id, kind, quantity, price, active, deleted, updated_at, source, "
        "ends_at,"
        " origin, branch_id, hour_from, hour_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (id) DO UPDATE SET product_id = excluded.product_id, kind = excluded.kind,"
        " quantity = excluded.quantity, price = excluded.price, active = excluded.active,"
        " deleted = excluded.deleted, updated_at = excluded.updated_at, source = excluded.source,"
        " ends_at = excluded.ends_at, origin = excluded.origin, branch_id = excluded.branch_id,"
        " hour_from = excluded.hour_from, hour_to = excluded.hour_to");
    upsert.bind(1, utf8(promotion.id));
    upsert.bind(2, utf8(promotion.productId));
    upsert.bind(3, utf8(toKey(promotion.kind)));
    upsert.bind(4, promotion.quantity);
    upsert.bind(5, static_cast<int64_t>(promotion.price));
    upsert.bind(6, promotion.active ? 1 : 0);
    // The flag is read from the payload itself. Missing or not a boolean counts as 0, so a plain
    // save that lands on a deleted id brings it back.
    const auto deleted = payload.find("deleted");
    upsert.bind(7, deleted != payload.end() && deleted->is_boolean() && deleted->get<bool>() ? 1 : 0);
    upsert.bind(8, utf8(time.toIso()));
    upsert.bind(9, utf8(source));
    // Stores the text as it came, without parsing it; `promotionFrom` interprets it on reading.
    // Anything but a string is stored as null.
    const auto endsAt = payload.find("endsAt");
    bindOptional(upsert, 10,
                 endsAt != payload.end() && endsAt->is_string()
                     ? std::optional(QString::fromStdString(endsAt->get<std::string>()))
                     : std::nullopt);
    bindOptional(upsert, 11, promotion.origin);
    bindOptional(upsert, 12, promotion.branchId);
    bindHour(upsert, 13, promotion.hourFrom);
    bindHour(upsert, 14, promotion.hourTo);
    upsert.exec();
    // Emptied only after the write succeeded: if `exec` throws, the map still matches the table.
    _active.reset();
}

void PromotionRepository::applyRounding(const Json &payload, Timestamp time, const QString &source,
                                        Forced forced)
{
    if (forced == Forced::no
        && !wins("SELECT updated_at FROM pricing_settings WHERE id = 1", std::nullopt, time, source)) {
        return;
    }
    // Going through the enum and back stores a key that `toKey` produces, not the payload's raw
    // text. No cache needs emptying, as `readRounding` queries each time.
    const CashRounding rounding =
        cashRoundingFromKey(jsonOptionalString(payload, "cashRounding").value_or(QString()));
    SQLite::Statement upsert(_connection,
                             "INSERT INTO pricing_settings (id, cash_rounding, updated_at, source)"
                             " VALUES (1, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET"
                             " cash_rounding = excluded.cash_rounding,"
                             " updated_at = excluded.updated_at, source = excluded.source");
    upsert.bind(1, utf8(toKey(rounding)));
    upsert.bind(2, utf8(time.toIso()));
    upsert.bind(3, utf8(source));
    upsert.exec();
}
