#pragma once

#include "data/intelligence/si_sale_rows.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_product.h"
#include "intelligence/si_zone.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(intelligenceLog)

class StatementCache;
class AppDatabase;
class Clock;
class Event;
class SiNetworkPass;
struct SiNetworkInputs;

// Training rows: objects of "category", "hour", "weekday", "units" and "day", in the order their
// groups first appear, and how many sales were passed over as unreadable.
struct SiTrainingRows
{
    std::vector<Json> rows;
    int skipped = 0;
};

namespace SQLite {
class Database;
}

// Markdown experiments judged so far, and how many of them sold their target.
struct SiExperimentResults
{
    std::int64_t judged = 0;
    std::int64_t succeeded = 0;
};

// What one pass of the learning loop did; `failed` names the steps that stopped on an error.
struct SiOutcomes
{
    int judged = 0;
    int measured = 0;
    std::vector<std::string> failed;
};

struct SiMeasuring;

// One pass of the learning loop carried out a slice at a time by `SalesIntelligenceStore::outcomesNext`.
// It holds what it read, never the store, so it may be dropped between two slices.
struct SiOutcomesPass
{
    enum class Stage { judging, calibrating, beginMeasuring, measuring, done };

    Timestamp now;
    Stage stage = Stage::judging;
    SiOutcomes outcomes;
    // The stock view the calibration read, handed on to the measuring so the pass reads it once.
    std::optional<std::vector<SiProduct>> stockView;
    std::shared_ptr<SiMeasuring> measuring;
};

// The database side of the sales-intelligence engine: it holds the register's one engine, teaches
// it the branch's sales of the last 120 days once per run from `si_history`, then keeps it current
// as this register and the branch's others record and void sales, and keeps the server's settings
// in `si_state`. A failed load leaves a fresh engine behind and is tried again at the next ask.
class SalesIntelligenceStore final
{
public:
    static constexpr int learningDays = 120;
    // How long `si_history` keeps what the branch recorded.
    static constexpr int historyDays = 400;

    SalesIntelligenceStore(AppDatabase &database, const Clock &clock, std::unique_ptr<LocalTimeZone> zone);
    ~SalesIntelligenceStore();

    SalesIntelligence &engine() { return *_engine; }
    const SalesIntelligence &engine() const { return *_engine; }
    bool isLoaded() const { return _loaded; }
    const LocalTimeZone &zone() const { return *_zone; }

    // Teaches the engine the stored history, once per run; `currency` is the primary currency's code.
    // Asked for while a background load runs, it takes over and finishes at once.
    void load(const QString &currency);
    // The same without holding the interface thread for it: the sales are read in one query, decoded
    // on a worker a share at a time, and each share learned here while the worker decodes the next.
    // What is recorded or pulled meanwhile is caught up at the end. `loaded` runs once it succeeded;
    // a failure is handled as `load`'s. Started again while it runs, it does nothing.
    QCoro::Task<> loadInBackground(QString currency, std::function<void()> loaded = {});
    bool isLoading() const { return _loading; }
    // The projection of one event recorded here: a sale is learned, a void unlearns its sale.
    void apply(const Event &event);
    // Stores a sale, void, shift close or delivery of `branchId` recorded by a register other than
    // `registerId`, once, and applies it; the same event delivered again changes nothing.
    void applyFromBranch(const Event &event, const QString &branchId, const QString &registerId);
    // Marks every day since the last sale, at most 57 days, as a stock-out of each product without stock.
    void markStockouts();

    // The server's access settings in force; the defaults while none or an unreadable one is stored.
    SiAccess access() const;
    void saveAccess(const Json &map);
    // Keeps the newest network map only: one whose version is not above the stored one is ignored.
    void saveNetwork(const Json &map);
    // An object is stored; none deletes what is stored.
    void saveZone(const std::optional<Json> &map);
    void saveZoneStart(const std::optional<Json> &map);
    std::optional<Json> readState(const char *key) const;
    // The store's weekday and payday factors a network or zone-start map carries under "profile":
    // 7 and 4 numbers, each above 0 and at most 10; none otherwise.
    static std::optional<SiStoreProfile> networkProfileOf(const std::optional<Json> &map);

    // Pulled pages of the branch's history: the page's events and the cursor that follows it are
    // stored in one unit, so a failure leaves the cursor before the page and the page is asked again.
    // Each event goes through `applyFromBranch` with the given ids. Without a cursor the events are
    // stored and the cursor stays where it is: a long page may be stored a share at a time, its
    // cursor with the last share, for an event stored before a failure is stored once however often
    // it comes again.
    void applyBackfillPage(std::span<const Event> events, const QString &branchId, const QString &registerId,
                           const std::optional<Json> &cursor);

    // What this register sold per category, local hour and day after `since`, for the network's
    // learning: no product, price or person is named. A sale whose payload is not an object or whose
    // time does not read is skipped and counted, never a reason to stop.
    SiTrainingRows trainingRows(Timestamp since) const;
    // The local midnight that begins the first day not yet shared; the epoch when none or an
    // unreadable one is stored.
    Timestamp lastTrainingUpload() const;
    void markTrainingUploaded(Timestamp until);

    // Expires with the store: whoever waits on the network checks it before writing here.
    std::weak_ptr<const char> lifetime() const { return _alive; }
    // The server's zone figures (prices and baskets by product id) and a new store's starting rates (by
    // category key); nothing when none is stored or the stored map does not read, which is logged once
    // per map, never thrown: without zone data the zone findings are simply absent.
    std::optional<SiZoneData> zoneData() const;
    std::optional<SiZoneStart> zoneStart() const;

    // The engine's view of every catalogue product, read afresh: callers ask once per computation.
    std::vector<SiProduct> products() const;
    // The lighter view the learning loop reads, afresh: each product's catalogue figures, stock, dated
    // lots and receipts, without promotions, losses below cost or supplier costs.
    std::vector<SiProduct> stockView() const;
    // Whether the shop counts the product's own stock (no kit, inventory on), read afresh.
    bool keepsStockOf(const std::string &productId) const;

    // Units sold per product on each of the `days` local calendar days that end with the day of
    // `now`, oldest first. Voided sales and sales whose payload cannot be read count for nothing.
    QHash<QString, QList<double>> dailySales(Timestamp now, int days = 14) const;

    // Findings about cashiers, credit customers, lapsed customers and the peak hour, written in the
    // engine's currency. Never throws: a part that fails is logged and left out.
    std::vector<SiInsight> operationalInsights(Timestamp now) const;
    // The findings over suppliers, stock counts, promotions and hours among `products` (the engine's view
    // of the catalogue; inactive and unpriced ones are never named), read afresh from the database.
    // Never throws: a detector that fails is logged and gives nothing.
    std::vector<SiInsight> moreInsights(Timestamp now, const std::vector<SiProduct> &products) const;

    // Judges the open markdown experiments at `now`: one succeeds once its sales since the start reach
    // its target (voided sales left out), fails once it ended short of it. Each outcome teaches the
    // promotions' bandit, stored under "bandit" together with the judged rows; then the expiry
    // calibration is brought up to date. The number judged; database errors reach the caller.
    int evaluateExperiments(Timestamp now);
    // Records the uncalibrated waste forecast of products whose earliest lot expires within 7 days
    // (once the engine has learned the sales), measures the forecasts of lots expired more than 3 days ago,
    // and installs the calibration built from every measured one. Database errors of the first two steps are
    // logged and end them.
    void updateExpiryCalibration(Timestamp now);
    SiExperimentResults experimentResults() const;
    // The product's risk of expiring as the calibrated engine sees it at `now`, from its stock view
    // read afresh; none for a product without one or no longer in the catalogue.
    std::optional<SiExpiryRisk> expiryRiskOf(const std::string &productId, Timestamp now) const;
    // The learning loop after a pull: experiments judged, expiry calibrated, due decisions measured.
    // Never throws: a step that fails is logged and named in the answer, and the others still run.
    SiOutcomes measureOutcomes(Timestamp now) noexcept;
    // The same in slices, for a caller on the interface thread that lets the event loop turn between
    // two: `outcomesNext` runs one slice (the judging, the calibration, the measuring's start, one
    // measuring slice) and answers whether any is left; `pass.outcomes` holds what it did.
    static SiOutcomesPass beginOutcomes(Timestamp now);
    bool outcomesNext(SiOutcomesPass &pass) noexcept;
    // The findings that use the network of stores, in this order: price-test results, the zone's prices
    // and missing products and the weather's orders (with zone data only), price-test proposals.
    // `reorders` are the engine's own orders by product, which a weather order includes; `excluded` the
    // products whose price the engine already moves, which get neither a zone price nor a price test.
    std::vector<SiInsight> networkInsights(Timestamp now, const std::map<std::string, double> &reorders,
                                           const std::set<std::string> &excluded) const;
    // The same over a catalogue view already read (`products()`), as a gathering of every finding has.
    std::vector<SiInsight> networkInsights(Timestamp now, const std::vector<SiProduct> &products,
                                           const std::map<std::string, double> &reorders,
                                           const std::set<std::string> &excluded) const;
    // The same in parts over a catalogue view already read, which must outlive the pass.
    std::unique_ptr<SiNetworkPass> networkPass(Timestamp now, const std::vector<SiProduct> &products,
                                               SiNetworkInputs inputs) const;
    // Bundles the zone's stores sell and a first week's stock for products that never sold here, among
    // `products` (the whole catalogue view, active or not).
    std::vector<SiInsight> networkExtras(Timestamp now, const std::vector<SiProduct> &products) const;

private:
    // Judges the open experiments alone; `evaluateExperiments` without the calibration.
    int judgeExperiments(Timestamp now);
    // `updateExpiryCalibration` over `view` when it was read already; otherwise it reads it there once
    // the engine has learned the sales.
    void calibrateExpiry(Timestamp now, std::optional<std::vector<SiProduct>> &view);
    // Gives the engine the waste calibration of every measured expiry forecast (neutral below 8).
    void installExpiryCalibration();
    // The promotions' learned state; a fresh one when none or an unreadable one is stored.
    PromoBandit storedBandit() const;
    // Gives the forecaster the stored zone-start profile, else the network's, else none: what a shop
    // with few days of its own tickets leans on.
    void applyPrior();
    SiSaleRows beginLoad(const QString &currency);
    void finishLoad(const SiSaleRows &read);
    void failLoad(const std::exception &error);
    void catchUp(const SiSaleRows &read);
    void learnPayload(const Timestamp &at, const Json &payload);
    bool isVoided(const QString &saleId) const;
    void writeState(const char *key, const Json &map);
    void deleteState(const char *key);
    template <typename Read>
    auto readZoneMap(const char *key, Read read) const -> std::optional<decltype(read(Json()))>;

    SQLite::Database &_connection;
    // The history's INSERT compiles every summary trigger of `si_history`: a pull or a rebuild
    // taking the branch's sales one by one prepares it once.
    std::unique_ptr<StatementCache> _statements;
    const Clock &_clock;
    std::unique_ptr<LocalTimeZone> _zone;
    std::unique_ptr<SalesIntelligence> _engine;
    bool _loaded = false;
    // Per key, the stored text last found unreadable: the same map is not reported at every read.
    mutable std::map<std::string, std::string, std::less<>> _unreadableZone;
    bool _loading = false;
    // Tells a background load that another took its place.
    std::uint64_t _generation = 0;
    Timestamp _learnedSince;
    // Expires with the store: a background load checks it after every wait.
    std::shared_ptr<const char> _alive = std::make_shared<const char>();
};
