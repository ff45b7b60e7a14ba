/*
 * Feeds the sales engine from the local database and keeps it in step with new events. A load
 * brings the history table up to date, decodes the recent sales, has the engine learn them, and
 * then catches up on what arrived meanwhile; it runs either at once or in shares between turns of
 * the event loop. After that, apply() learns each new sale and unlearns each voided one. Settings
 * from the server are kept as JSON under named keys and handed to the engine when they change or
 * at the next load. The insight and product queries read the same connection and engine.
 */
#include "data/intelligence/sales_intelligence_store.h"

#include "data/database/app_database.h"
#include "data/database/statement_cache.h"
#include "data/database/summary_catch_up.h"
#include "data/history/sale_event_indexes.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_history_reads.h"
#include "data/intelligence/si_more_insights.h"
#include "data/intelligence/si_operational_insights.h"
#include "data/intelligence/si_product_view.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_sale_rows.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "data/stock/untracked_stock.h"
#include "domain/base/clock.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>

Q_LOGGING_CATEGORY(intelligenceLog, "lumaro.intelligence")

namespace {

// One JSON value per key: the promotions' learning, access, network and zone data, and the
// backfill cursor share this table.
const char *const createState = R"sql(
CREATE TABLE IF NOT EXISTS si_state (
    key TEXT PRIMARY KEY,
    json TEXT NOT NULL
))sql";

const char *const createExperiments = R"sql(
CREATE TABLE IF NOT EXISTS si_experiments (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    category TEXT NOT NULL,
    pct INTEGER NOT NULL,
    started_at TEXT NOT NULL,
    ends_at TEXT NOT NULL,
    target_units REAL NOT NULL,
    evaluated INTEGER NOT NULL DEFAULT 0,
    success INTEGER
))sql";

// The primary key allows one forecast per product and expiry date; wasted may be NULL.
const char *const createExpiryForecasts = R"sql(
CREATE TABLE IF NOT EXISTS si_expiry_forecasts (
    product_id TEXT NOT NULL,
    expires_on TEXT NOT NULL,
    category TEXT NOT NULL,
    predicted REAL NOT NULL,
    forecast_at TEXT NOT NULL,
    wasted REAL,
    PRIMARY KEY (product_id, expires_on)
))sql";

// One row per measured decision, never updated: a decision is measured once.
const char *const createMeasurements = R"sql(
CREATE TABLE IF NOT EXISTS si_measurements (
    key TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    conclusive INTEGER NOT NULL,
    value INTEGER NOT NULL,
    baseline REAL NOT NULL,
    actual REAL NOT NULL,
    witness_id TEXT,
    measured_at TEXT NOT NULL
))sql";

constexpr int historyDays = SalesIntelligenceStore::historyDays;
// The furthest back, in days, that markStockouts() marks a product as out of stock.
constexpr int stockoutReachDays = 56;

// The event types kept from the branch's other registers. Only sales and voids change the engine
// in apply(); shift closings and deliveries are just stored.
bool isHistoryType(EventType type)
{
    return type == EventType::saleRecorded || type == EventType::saleVoided || type == EventType::shiftClosed
           || type == EventType::supplierDelivery;
}

// Gives nothing for a payload without a text sale id. Text that did not parse arrives here as a
// discarded value, which is not an object, and so also ends as nothing.
std::optional<std::string> voidedSaleId(const Json &payload)
{
    if (!payload.is_object()) {
        return std::nullopt;
    }
    const auto found = payload.find("saleEventId");
    return found != payload.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                        : std::nullopt;
}

// Every sale recorded at or after `since` and not voided since, oldest first; payloads that teach
// nothing and times that do not read are passed over.
template <typename Visit>
void forEachLearnableSaleSince(SQLite::Database &connection, const Timestamp &since, Visit visit)
{
    for (const SiSale &sale : decodeSaleRows(readSaleRows(connection, since).rows)) {
        visit(sale);
    }
}

// Room made in the pair table ahead of a load at most: a history of large baskets counts far more
// pair meetings than distinct pairs.
constexpr std::size_t reservedPairsAtMost = std::size_t{1} << 21U;

// The pairs a history of `rows` sales may hold, judged from the decoded `sales` among them.
std::size_t expectedPairs(const std::vector<SiSale> &sales, std::size_t rows)
{
    // Without sales there is no average to take, and the division below would be by zero.
    if (sales.empty()) {
        return 0;
    }
    // Scales the average of the decoded sales up to all rows: 2000 sales with 6000 pairs average
    // 3, so 50000 rows reserve 150000. The cap is 2097152.
    const double perSale =
        static_cast<double>(DemandModel::pairsIn(sales)) / static_cast<double>(sales.size());
    return std::min(reservedPairsAtMost, static_cast<std::size_t>(perSale * static_cast<double>(rows)));
}

// A share of the history learned between two returns to the event loop.
constexpr std::size_t learningChunk = 2000;

// Moves the next share out and advances next, leaving emptied rows behind so that the size of rows
// still tells where the end is. With 4500 rows the shares are 0 to 2000, 2000 to 4000 and 4000 to
// 4500. Rows before next must not be read again.
std::vector<SiSaleRow> takeChunk(std::vector<SiSaleRow> &rows, std::size_t &next)
{
    const std::size_t end = std::min(rows.size(), next + learningChunk);
    std::vector<SiSaleRow> chunk(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(next)),
                                 std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
    next = end;
    return chunk;
}

// A map without a numeric version counts as version 0, older than any positive one. Fractions are
// cut off, so 2.9 reads as 2.
int versionOf(const Json &map)
{
    if (!map.is_object()) {
        return 0;
    }
    const auto found = map.find("version");
    return found != map.end() && found->is_number() ? static_cast<int>(found->get<double>()) : 0;
}

} // namespace

// The statement cache uses _connection and the engine uses *_zone while being built, so the class
// must declare those two members ahead of them. The tables are created when missing, which lets
// every later query count on them.
SalesIntelligenceStore::SalesIntelligenceStore(AppDatabase &database, const Clock &clock,
                                               std::unique_ptr<LocalTimeZone> zone)
    : _connection(database.connection())
    , _statements(std::make_unique<StatementCache>(_connection))
    , _clock(clock)
    , _zone(std::move(zone))
    , _engine(std::make_unique<SalesIntelligence>(siInstantOf(clock.now()), *_zone))
{
    _connection.exec(createState);
    _connection.exec(createExperiments);
    _connection.exec(createExpiryForecasts);
    _connection.exec(createMeasurements);
}

// Learns the whole history before returning. It does nothing once loaded, and a failure is logged
// by failLoad() rather than thrown, so the caller finds an engine without history in that case.
void SalesIntelligenceStore::load(const QString &currency)
{
    if (_loaded) {
        return;
    }
    if (_loading) {
        // Asked for at once while a background load runs: that one stops and this one starts over.
        _loading = false;
        // The new generation makes the suspended background load see that it is no longer current
        // and leave without touching the engine. The engine is rebuilt because that load may
        // already have taught it some sales, which would otherwise count twice.
        ++_generation;
        _engine = std::make_unique<SalesIntelligence>(siInstantOf(_clock.now()), *_zone);
    }
    try {
        const SiSaleRows read = beginLoad(currency);
        const std::vector<SiSale> sales = decodeSaleRows(read.rows);
        _engine->demand().reservePairs(expectedPairs(sales, sales.size()));
        for (const SiSale &sale : sales) {
            _engine->learn(sale);
        }
        finishLoad(read);
    } catch (const std::exception &error) {
        failLoad(error);
    }
}

// Decodes on a worker thread but learns on the caller's side, one share at a time. The currency is
// taken by value because a reference could dangle once the coroutine is suspended. The callback
// runs only after a successful load, not when one was already done or running.
QCoro::Task<> SalesIntelligenceStore::loadInBackground(QString currency, std::function<void()> loaded)
{
    if (_loaded || _loading) {
        co_return;
    }
    _loading = true;
    const std::uint64_t generation = ++_generation;
    // The weak pointer tells whether the store still exists without keeping it alive. It is a
    // local of the coroutine, so it can be asked after the store is gone; stillOurs tests it
    // before reading _generation, which is a member.
    const std::weak_ptr<const char> alive = _alive;
    // The store, or a load asked for at once, may have taken over while the worker decoded.
    const auto stillOurs = [&] { return !alive.expired() && _generation == generation; };
    try {
        SiSaleRows read = beginLoad(currency);
        std::size_t next = 0;
        bool first = true;
        // The worker gets its own rows, moved out of read, and shares nothing with the learning
        // that goes on here.
        QFuture<std::vector<SiSale>> decoding = QtConcurrent::run(decodeSaleRows, takeChunk(read.rows, next));
        while (true) {
            const std::vector<SiSale> sales = co_await decoding;
            // Members may be used after a wait only once this check has passed; the same holds
            // after the pause below and in the error path.
            if (!stillOurs()) {
                co_return;
            }
            // Read before the next share is taken, since taking it advances next. The worker then
            // decodes that share while this one is learned. With 4500 rows the loop runs three
            // times, and the third round finds nothing more and ends.
            const bool more = next < read.rows.size();
            if (more) {
                decoding = QtConcurrent::run(decodeSaleRows, takeChunk(read.rows, next));
            }
            if (first) {
                // Only the first share is decoded by now, so its average stands for all rows of
                // the history.
                _engine->demand().reservePairs(expectedPairs(sales, read.rows.size()));
                first = false;
            }
            for (const SiSale &sale : sales) {
                _engine->learn(sale);
            }
            if (!more) {
                break;
            }
            // The worker is usually done first and a finished decoding is not waited for: let the
            // interface have its turn between two shares all the same.
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
            if (!stillOurs()) {
                co_return;
            }
        }
        finishLoad(read);
    } catch (const std::exception &error) {
        // An error that surfaces after a takeover must not reset the engine that the newer load is
        // filling.
        if (!stillOurs()) {
            co_return;
        }
        failLoad(error);
    }
    _loading = false;
    // After a failed load _loaded is still false, so the callback is not run.
    if (_loaded && loaded) {
        loaded();
    }
}

// Prepares the engine and reads the rows to learn. The summaries are caught up first so the rows
// include what was recorded here, and the settings are in place before the first sale is learned.
SiSaleRows SalesIntelligenceStore::beginLoad(const QString &currency)
{
    catchUpSummaries(_connection);
    const Timestamp now = _clock.now();
    // Times are compared as text, where the closing Z would spoil the order: "10:00:00.5Z" sorts
    // before "10:00:00Z" because a dot comes before Z. Without the Z the whole second sorts first,
    // as it should.
    SQLite::Statement purge(_connection,
                            "DELETE FROM si_history WHERE rtrim(occurred_at, 'Z') < rtrim(?, 'Z')");
    purge.bind(1, utf8(now.plusDays(-historyDays).toIso()));
    purge.exec();
    _engine->setAccess(access());
    applyPrior();
    _engine->setCurrency(currency.toStdString());
    _engine->setBandit(storedBandit());
    // Fixed once per load, so that catchUp() judges late sales and voids by the same limit as the
    // rows read here.
    _learnedSince = now.plusDays(-learningDays);
    return readSaleRows(_connection, _learnedSince);
}

// Closes the gap between reading the rows and going live. Stockouts are marked after catching up
// because they start from each product's last sale.
void SalesIntelligenceStore::finishLoad(const SiSaleRows &read)
{
    // What was recorded here while the rows were learned reaches the history first, to be caught up.
    catchUpSummaries(_connection);
    catchUp(read);
    markStockouts();
    // What earlier runs measured holds from the start, server or not.
    installExpiryCalibration();
    // Set last: until then apply() ignores events, and an exception on the way leaves the store
    // unloaded.
    _loaded = true;
}

// Leaves the store as before the load, with a fresh engine and _loaded still false, so that
// another load can be tried.
void SalesIntelligenceStore::failLoad(const std::exception &error)
{
    // Half a history would mislead every suggestion until the next start: start over instead.
    qCWarning(intelligenceLog) << "no se pudo aprender el historial de ventas:" << error.what();
    _engine = std::make_unique<SalesIntelligence>(siInstantOf(_clock.now()), *_zone);
    _loading = false;
}

// Goes through the history rows added after the last one read, in the order they were added. It
// relies on read.lastRowid to tell learned rows from new ones, so a sale is not learned both from
// the rows and here.
void SalesIntelligenceStore::catchUp(const SiSaleRows &read)
{
    // Sales and voids that reached the history while the rows were learned: a new sale counts unless
    // already voided, a new void takes back a sale that was learned.
    SQLite::Statement query(_connection, "SELECT id, type, occurred_at, payload FROM si_history"
                                         " WHERE rowid > ? AND type IN ('sale.recorded', 'sale.voided')"
                                         " ORDER BY rowid");
    query.bind(1, read.lastRowid);
    // Sales already unlearned in this pass; a second void of the same sale must not take it back
    // again.
    std::unordered_set<std::string> takenBack;
    while (query.executeStep()) {
        const std::string id = query.getColumn(0).getString();
        const Json payload = Json::parse(query.getColumn(3).getText(), nullptr, false);
        if (query.getColumn(1).getString() == "sale.recorded") {
            const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(2)));
            // A sale older than the learning limit is passed over, as the main read does, and so
            // is one whose void is in the history already.
            if (at && *at >= _learnedSince && !isVoided(QString::fromStdString(id))) {
                learnPayload(*at, payload);
            }
            continue;
        }
        const std::optional<std::string> saleId = voidedSaleId(payload);
        // A sale in read.voided was already known as void when the rows were read, so there is
        // nothing to take back.
        if (!saleId || read.voided.contains(*saleId) || !takenBack.insert(*saleId).second) {
            continue;
        }
        // Only a sale up to the last row read can have been learned from the rows. A later one
        // whose void is also in the history was skipped by the isVoided() test above, and
        // unlearning it would subtract what was never added.
        SQLite::Statement sale(_connection, "SELECT occurred_at, payload FROM si_history"
                                            " WHERE id = ? AND type = 'sale.recorded' AND rowid <= ?");
        sale.bind(1, *saleId);
        sale.bind(2, read.lastRowid);
        if (!sale.executeStep()) {
            continue;
        }
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(sale.getColumn(0)));
        // The limit applies here too: a sale from before it was not learned, so its void changes
        // nothing.
        if (at && *at >= _learnedSince) {
            const Json salePayload = Json::parse(sale.getColumn(1).getText(), nullptr, false);
            if (const std::optional<SiSale> learned = saleFromPayload(*at, salePayload)) {
                _engine->unlearn(*learned);
            }
        }
    }
}

void SalesIntelligenceStore::learnPayload(const Timestamp &at, const Json &payload)
{
    if (const std::optional<SiSale> sale = saleFromPayload(at, payload)) {
        _engine->learn(*sale);
    }
}

// Updates the engine for one new event. Before the load has finished it does nothing, and events
// that reach the history by then are picked up by catchUp() instead.
void SalesIntelligenceStore::apply(const Event &event)
{
    if (!_loaded) {
        return;
    }
    if (event.type() == EventType::saleRecorded) {
        // A void pulled before its sale already stands in the history: the sale never counts.
        if (isVoided(event.id())) {
            return;
        }
        learnPayload(event.occurredAt(), event.payload());
    } else if (event.type() == EventType::saleVoided) {
        const std::optional<std::string> saleId = voidedSaleId(event.payload());
        if (!saleId) {
            return;
        }
        // A sale of this register may not have reached the history yet: its event has it.
        SQLite::Statement query(_connection, "SELECT occurred_at, payload FROM si_history"
                                             " WHERE id = ?1 AND type = 'sale.recorded'"
                                             " UNION ALL SELECT occurred_at, payload FROM events"
                                             " WHERE id = ?1 AND type = 'sale.recorded' LIMIT 1");
        // Both halves of the query use the same numbered parameter, so one bind serves them.
        query.bind(1, *saleId);
        if (!query.executeStep()) {
            return;
        }
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(0)));
        const Json payload = Json::parse(query.getColumn(1).getText(), nullptr, false);
        if (!at) {
            return;
        }
        // The engine takes back a sale, not an id, so the sale is rebuilt from its stored payload
        // through the same decoding that learning uses.
        if (const std::optional<SiSale> sale = saleFromPayload(*at, payload)) {
            _engine->unlearn(*sale);
        }
    }
}

// Looks in the history table only. A void recorded on this register is found once
// catchUpSummaries() has brought it there, which is why applyFromBranch() calls that first.
bool SalesIntelligenceStore::isVoided(const QString &saleId) const
{
    // The expression of the history's void index, which finds the void without reading the others.
    SQLite::Statement query(_connection,
                            std::string("SELECT 1 FROM si_history WHERE type = 'sale.voided' AND ")
                                + saleReferenceSql + " = ? LIMIT 1");
    query.bind(1, utf8(saleId));
    return query.executeStep();
}

// Defaulted here, where StatementCache is a complete type, as destroying a unique_ptr to it
// requires.
SalesIntelligenceStore::~SalesIntelligenceStore() = default;

// Stores and applies an event pulled from another register of the same branch. Events of other
// branches, of this register itself and of types the history does not use are dropped.
void SalesIntelligenceStore::applyFromBranch(const Event &event, const QString &branchId,
                                             const QString &registerId)
{
    if (event.branchId() != branchId || event.registerId() == registerId || !isHistoryType(event.type())) {
        return;
    }
    // A void recorded here of a sale only now pulled is in the history when the sale is learned.
    catchUpSummaries(_connection);
    SQLite::Statement &insert =
        _statements->prepared("INSERT OR IGNORE INTO si_history (id, type, register_id, "
                              "user_id, occurred_at, payload) VALUES (?, ?, ?, ?, ?, ?)");
    ResetOnExit reset(insert);
    insert.bind(1, utf8(event.id()));
    insert.bind(2, utf8(eventTypeKey(event.type())));
    insert.bind(3, utf8(event.registerId()));
    insert.bind(4, utf8(event.userId()));
    insert.bind(5, utf8(event.occurredAt().toIso()));
    insert.bind(6, dumpJson(event.payload()));
    // An event already in the history is ignored by the insert and changes no row, so pulling it
    // twice does not teach it twice. The row is stored before apply() runs, so a void that comes
    // ahead of its sale is already there when the sale arrives.
    if (insert.exec() > 0) {
        apply(event);
    }
}

// Marks products that have no stock now as out of stock for each day since their last sale, so
// that days without sales are not left unexplained.
void SalesIntelligenceStore::markStockouts()
{
    std::vector<std::string> empty;
    try {
        SQLite::Statement query(_connection, "SELECT product_id FROM stock WHERE quantity <= 0");
        while (query.executeStep()) {
            empty.push_back(query.getColumn(0).getString());
        }
    } catch (const SQLite::Exception &) {
        // When the stock cannot be read, no stockouts are marked and the load goes on.
        return;
    }
    const SiInstant now = siInstantOf(_clock.now());
    const std::int64_t today = readLocal(now, *_zone).day;
    for (const std::string &productId : empty) {
        const ProductDemand *product = _engine->demand().product(productId);
        // A product the engine has not seen sold has no last sale to count from.
        if (product == nullptr || !product->lastSale) {
            continue;
        }
        // With today as day 103, a last sale on day 100 marks days 100 to 103, while one on day 20
        // is cut to day 47, that is 103 less 56. Both ends are included.
        const std::int64_t start =
            std::max(readLocal(*product->lastSale, *_zone).day, today - stockoutReachDays);
        for (std::int64_t day = start; day <= today; ++day) {
            _engine->markStockout(productId, now - std::chrono::days{today - day});
        }
    }
}

PromoBandit SalesIntelligenceStore::storedBandit() const
{
    try {
        // The state is read inside the try, so a database error also ends in a fresh start for the
        // promotions instead of failing the load.
        return PromoBandit::fromJson(readState("bandit").value_or(Json()));
    } catch (const std::exception &error) {
        // The stored state stays as it is: only this run starts the promotions' learning afresh.
        qCWarning(intelligenceLog) << "el estado de las promociones es ilegible; se empieza sin historial:"
                                   << error.what();
        return {};
    }
}

SiAccess SalesIntelligenceStore::access() const
{
    // Read outside the try, unlike the promotions' state: a database error reaches the caller, and
    // only a map that does not convert falls back to the defaults.
    const std::optional<Json> stored = readState("access");
    try {
        return SiAccess::fromJson(stored.value_or(Json()));
    } catch (const std::exception &error) {
        qCWarning(intelligenceLog) << "permisos del servidor ilegibles; se usan los de fábrica:"
                                   << error.what();
        return {};
    }
}

void SalesIntelligenceStore::saveAccess(const Json &map)
{
    writeState("access", map);
    // The engine gets the map as read back from the table, through the same path and fallback as
    // at a load.
    _engine->setAccess(access());
}

void SalesIntelligenceStore::saveNetwork(const Json &map)
{
    const std::optional<Json> stored = readState("network");
    // Only a newer version replaces the stored one: with 3 stored, 2 and 3 are dropped and 4 is
    // written. A map without a version is stored only when no readable map with version 0 or above
    // is there.
    if (stored && versionOf(*stored) >= versionOf(map)) {
        return;
    }
    writeState("network", map);
    applyPrior();
}

// No value means the zone data is withdrawn, so its row is deleted. The engine's prior does not
// depend on this key and is not refreshed.
void SalesIntelligenceStore::saveZone(const std::optional<Json> &map)
{
    map ? writeState("zone", *map) : deleteState("zone");
}

void SalesIntelligenceStore::saveZoneStart(const std::optional<Json> &map)
{
    map ? writeState("zoneStart", *map) : deleteState("zoneStart");
    // Applied after a deletion too, so that the engine falls back to the network's profile when
    // the zone's is withdrawn.
    applyPrior();
}

// Reads the weekday and payday factors out of a server map, all or nothing: one missing list,
// wrong length or value out of range rejects the whole profile.
std::optional<SiStoreProfile> SalesIntelligenceStore::networkProfileOf(const std::optional<Json> &map)
{
    if (!map || !map->is_object()) {
        return std::nullopt;
    }
    const auto profile = map->find("profile");
    if (profile == map->end() || !profile->is_object()) {
        return std::nullopt;
    }
    // A factor of 0 would forecast no demand at all on that day; above 10 is no shop's week.
    const auto factors = [&](const char *key, auto &into) {
        const auto list = profile->find(key);
        if (list == profile->end() || !list->is_array() || list->size() != into.size()) {
            return false;
        }
        for (std::size_t i = 0; i < into.size(); ++i) {
            const Json &value = (*list)[i];
            // Accepts values above 0 and up to 10. The negated comparisons also turn away a NaN,
            // which would pass tests written the other way round.
            if (!value.is_number() || !(value.get<double>() > 0.0) || !(value.get<double>() <= 10.0)) {
                return false;
            }
            into[i] = value.get<double>();
        }
        return true;
    };
    SiStoreProfile read;
    // A list that fails halfway has already filled part of read, which is dropped here and never
    // returned.
    if (!factors("weekday", read.weekdayFactors) || !factors("payday", read.paydayFactors)) {
        return std::nullopt;
    }
    return read;
}

void SalesIntelligenceStore::applyPrior()
{
    // The zone's new-store profile is the closer neighbour: it wins while the server sends one.
    std::optional<SiStoreProfile> prior = networkProfileOf(readState("zoneStart"));
    if (!prior) {
        prior = networkProfileOf(readState("network"));
    }
    // Set even when neither map gives a profile, which clears a prior set earlier.
    _engine->forecaster().setNetworkPrior(prior);
}

// Stores one page of older branch events together with the cursor that follows it. The savepoint
// makes the rows and the cursor stand or fall together: an exception before the release rolls both
// back in the database, so the cursor never points past rows that were not kept.
void SalesIntelligenceStore::applyBackfillPage(std::span<const Event> events, const QString &branchId,
                                               const QString &registerId, const std::optional<Json> &cursor)
{
    SQLite::Savepoint page(_connection, "si_backfill_page");
    for (const Event &event : events) {
        applyFromBranch(event, branchId, registerId);
    }
    // Without a cursor the stored one stays as it was.
    if (cursor) {
        writeState("branch_backfill", *cursor);
    }
    page.release();
}

std::optional<Json> SalesIntelligenceStore::readState(const char *key) const
{
    SQLite::Statement query(_connection, "SELECT json FROM si_state WHERE key = ?");
    query.bind(1, key);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    Json value = Json::parse(query.getColumn(0).getText(), nullptr, false);
    // A missing row and text that does not parse look the same to callers: no value. A stored JSON
    // null does parse and is returned as a value.
    return value.is_discarded() ? std::nullopt : std::optional(std::move(value));
}

// Reads a zone map and converts it with read. Any failure to parse or convert is logged and gives
// nothing, so callers need not catch it. Parsing throws here, unlike in readState(), so that the
// reason reaches the log.
template <typename Read>
auto SalesIntelligenceStore::readZoneMap(const char *key, Read read) const
    -> std::optional<decltype(read(Json()))>
{
    try {
        SQLite::Statement query(_connection, "SELECT json FROM si_state WHERE key = ?");
        query.bind(1, key);
        if (!query.executeStep()) {
            return std::nullopt;
        }
        const std::string text = query.getColumn(0).getString();
        try {
            auto value = read(Json::parse(text));
            // Forgets an earlier complaint, so that the key is reported again if it turns
            // unreadable later.
            _unreadableZone.erase(key);
            return value;
        } catch (const std::exception &error) {
            // Remembers the text last reported for the key. Repeated reads of the same unreadable
            // text log once, and a different unreadable text logs again.
            const auto [reported, isNew] = _unreadableZone.try_emplace(key, text);
            if (isNew || reported->second != text) {
                reported->second = text;
                qCWarning(intelligenceLog) << "datos de zona ilegibles, se ignoran:" << key << error.what();
            }
        }
    } catch (const SQLite::Exception &error) {
        qCWarning(intelligenceLog) << "no se leyeron los datos de zona:" << key << error.what();
    }
    return std::nullopt;
}

std::optional<SiZoneData> SalesIntelligenceStore::zoneData() const
{
    // The conversion needs the store's time zone, hence the captured this.
    return readZoneMap("zone", [this](const Json &map) { return SiZoneData::fromJson(map, *_zone); });
}

std::optional<SiZoneStart> SalesIntelligenceStore::zoneStart() const
{
    return readZoneMap("zoneStart", [](const Json &map) { return SiZoneStart::fromJson(map); });
}

void SalesIntelligenceStore::writeState(const char *key, const Json &map)
{
    SQLite::Statement upsert(_connection, "INSERT INTO si_state (key, json) VALUES (?, ?)"
                                          " ON CONFLICT (key) DO UPDATE SET json = excluded.json");
    upsert.bind(1, key);
    upsert.bind(2, dumpJson(map));
    upsert.exec();
}

void SalesIntelligenceStore::deleteState(const char *key)
{
    SQLite::Statement remove(_connection, "DELETE FROM si_state WHERE key = ?");
    remove.bind(1, key);
    remove.exec();
}

// Units sold per product and local day, oldest day first and the day of now last. Products without
// a sale in the period are absent rather than listed with zeros. It reads the history table and
// not the engine, so it does not depend on a load.
QHash<QString, QList<double>> SalesIntelligenceStore::dailySales(Timestamp now, int days) const
{
    const QDate lastDay = now.toDateTime().toLocalTime().date();
    QHash<QString, QList<double>> sales;
    // A day more than asked: the first local day may start before its UTC date does.
    forEachLearnableSaleSince(_connection, now.plusDays(-(days + 1)), [&](const SiSale &sale) {
        const Timestamp at = Timestamp::fromMicros(sale.at.time_since_epoch().count());
        const qint64 back = at.toDateTime().toLocalTime().date().daysTo(lastDay);
        // Drops sales dated after the last day and those the extra day let in. For 7 days, 0 to 6
        // days back are kept.
        if (back < 0 || back >= days) {
            return;
        }
        for (const SiLine &line : sale.lines) {
            QList<double> &perDay = sales[QString::fromStdString(line.productId)];
            // The first sale of a product lays out a zero for every day, which the index below
            // needs.
            if (perDay.isEmpty()) {
                perDay.fill(0, days);
            }
            // For 7 days, a sale of today goes to index 6 and one from 6 days back to index 0.
            perDay[days - 1 - static_cast<int>(back)] += line.quantity;
        }
    });
    return sales;
}

std::vector<SiProduct> SalesIntelligenceStore::products() const
{
    return siProductView(_connection, siInstantOf(_clock.now()), *_zone);
}

std::vector<SiProduct> SalesIntelligenceStore::stockView() const
{
    return siStockView(_connection, siInstantOf(_clock.now()), *_zone);
}

bool SalesIntelligenceStore::keepsStockOf(const std::string &productId) const
{
    return !untrackedStockOf(_connection).covers(productId);
}

std::vector<SiInsight> SalesIntelligenceStore::operationalInsights(Timestamp now) const
{
    // The currency and its smallest coin come from the engine, which gets its currency in
    // beginLoad().
    return SiOperationalInsights(_connection, *_zone, _engine->currency(),
                                 _engine->smallestCoinOf(_engine->currency()))
        .compute(siInstantOf(now));
}

std::vector<SiInsight> SalesIntelligenceStore::moreInsights(Timestamp now,
                                                            const std::vector<SiProduct> &products) const
{
    // The leading colons call the free function; without them the name would mean this method.
    return ::moreInsights(SiFindingsContext(_connection, *_engine, *_zone, now, products));
}
