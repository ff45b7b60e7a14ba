// The learning loop of the intelligence store: markdown experiments judged into the promotions'
// bandit, and the expiry warnings calibrated against what really went to waste.
#include "data/database/scoped_savepoint.h"
#include "data/database/summary_catch_up.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_learning_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "intelligence/si_knowledge.h"

#include <QDate>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <utility>

namespace {

constexpr double forecastWithinDays = 7.0;
// Waste is written off in the days after the expiry date: a forecast is measured once they passed.
constexpr int wasteSettlingDays = 3;

struct Judged
{
    std::string id;
    std::string category;
    int pct = 0;
    bool success = false;
};

// Units of `productId` on the sales from `from` to `to`, both included, that were not voided. SQLite
// picks the product's lines out of the payloads itself: a month of a busy shop's sales is read at
// every pass, and only the few sales of the product come back. A payload that is not a sale counts 0.
double unitsSold(SQLite::Database &connection, const std::string &productId, const std::string &from,
                 const std::string &to)
{
    catchUpSummaries(connection);
    const std::optional<Timestamp> start = Timestamp::tryParseIso(QString::fromStdString(from));
    const std::unordered_set<std::string> voided =
        start ? voidedSalesSince(connection, *start) : std::unordered_set<std::string>();
    SQLite::Statement query(
        connection,
        "SELECT h.id, SUM(CASE WHEN json_type(l.value, '$.quantity') IN ('integer', 'real')"
        " THEN json_extract(l.value, '$.quantity') ELSE 0 END)"
        " FROM si_history h, json_each(CASE WHEN json_valid(h.payload) THEN CASE WHEN"
        " json_type(h.payload, '$.lines') = 'array' THEN h.payload END END, '$.lines') l"
        " WHERE h.type = 'sale.recorded' AND h.occurred_at >= ? AND h.occurred_at <= ? AND l.type = 'object'"
        " AND (CASE WHEN l.type = 'object' THEN json_extract(l.value, '$.productId') END) = ?"
        " GROUP BY h.id");
    query.bind(1, from);
    query.bind(2, to);
    query.bind(3, productId);
    double sold = 0.0;
    while (query.executeStep()) {
        if (!voided.contains(query.getColumn(0).getString())) {
            sold += query.getColumn(1).getDouble();
        }
    }
    return sold;
}

std::string localDateOf(SiInstant instant, const LocalTimeZone &zone)
{
    return QDate(1970, 1, 1).addDays(readLocal(instant, zone).day).toString(Qt::ISODate).toStdString();
}

double quantityOf(SQLite::Database &connection, const char *sql, const std::string &productId,
                  const std::string &since)
{
    SQLite::Statement query(connection, sql);
    query.bind(1, productId);
    query.bind(2, since);
    return query.executeStep() ? query.getColumn(0).getDouble() : 0.0;
}

// The uncalibrated waste forecast of each product whose earliest lot expires within a week; the
// first forecast of a product and expiry date stays.
void recordExpiryForecasts(SQLite::Database &connection, SalesIntelligence &engine,
                           const std::vector<SiProduct> &products, const LocalTimeZone &zone, Timestamp now)
{
    InventoryIntelligence raw = engine.uncalibratedInventory();
    SQLite::Statement insert(connection, "INSERT OR IGNORE INTO si_expiry_forecasts (product_id, expires_on,"
                                         " category, predicted, forecast_at) VALUES (?, ?, ?, ?, ?)");
    for (const SiProduct &product : products) {
        if (!product.active || product.lots.empty()) {
            continue;
        }
        const std::optional<SiExpiryRisk> risk = raw.expiryRisk(product, siInstantOf(now));
        if (!risk || !(risk->daysLeft > 0 && risk->daysLeft <= forecastWithinDays)) {
            continue;
        }
        const auto earliest = std::min_element(
            product.lots.begin(), product.lots.end(),
            [](const SiLot &left, const SiLot &right) { return left.expires < right.expires; });
        // The lot's own calendar date, as stored: a zone east of UTC would otherwise name the day before.
        // The risk's own lot when it names one: an expired lot ahead of it is not the one forecast.
        insert.bind(1, product.id);
        insert.bind(2, localDateOf(risk->expires.value_or(earliest->expires), zone));
        insert.bind(3, engine.knowledge().categoryFor(product.department, product.description).key);
        insert.bind(4, risk->units);
        insert.bind(5, utf8(now.toIso()));
        insert.exec();
        insert.reset();
    }
}

struct DueForecast
{
    std::string productId;
    std::string expiresOn;
    std::string forecastAt;
};

// What really went to waste of each forecast whose expiry date passed more than the settling days
// ago; −1 for one a promotion may have spoiled.
void measureDueForecasts(SQLite::Database &connection, Timestamp now)
{
    std::vector<DueForecast> due;
    SQLite::Statement query(connection, "SELECT product_id, expires_on, forecast_at FROM si_expiry_forecasts"
                                        " WHERE wasted IS NULL AND expires_on < ?");
    query.bind(1, utf8(now.plusDays(-wasteSettlingDays).toIso()).substr(0, 10));
    while (query.executeStep()) {
        due.push_back(
            {query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString()});
    }
    SQLite::Statement promoted(connection,
                               "SELECT 1 FROM promotions WHERE product_id = ?"
                               " AND (ends_at IS NULL OR ends_at >= ?) AND updated_at <= ? LIMIT 1");
    SQLite::Statement measure(
        connection, "UPDATE si_expiry_forecasts SET wasted = ? WHERE product_id = ? AND expires_on = ?");
    for (const DueForecast &forecast : due) {
        promoted.bind(1, forecast.productId);
        promoted.bind(2, forecast.forecastAt);
        // The last instant of the expiry day in the stored form, so its last second counts too.
        promoted.bind(3, forecast.expiresOn + "T23:59:59.999Z");
        const bool excluded = promoted.executeStep();
        promoted.reset();
        const double wasted =
            excluded
                ? -1.0
                : quantityOf(connection,
                             "SELECT COALESCE(SUM(ABS(delta)), 0) FROM stock_movements WHERE product_id = ?"
                             " AND type = 'shrinkage' AND reference = 'expired' AND occurred_at >= ?",
                             forecast.productId, forecast.forecastAt)
                      + quantityOf(connection,
                                   "SELECT COALESCE(SUM(remaining), 0) FROM stock_lots WHERE product_id = ?"
                                   " AND expires_at IS NOT NULL AND substr(expires_at, 1, 10) <= ?",
                                   forecast.productId, forecast.expiresOn);
        measure.bind(1, wasted);
        measure.bind(2, forecast.productId);
        measure.bind(3, forecast.expiresOn);
        measure.exec();
        measure.reset();
    }
}

} // namespace

int SalesIntelligenceStore::evaluateExperiments(Timestamp now)
{
    const int judged = judgeExperiments(now);
    updateExpiryCalibration(now);
    return judged;
}

int SalesIntelligenceStore::judgeExperiments(Timestamp now)
{
    const std::string nowText = utf8(now.toIso());
    std::vector<Judged> judged;
    SQLite::Statement open(_connection,
                           "SELECT id, product_id, category, pct, started_at, ends_at, target_units"
                           " FROM si_experiments WHERE evaluated = 0");
    while (open.executeStep()) {
        const std::string endsAt = open.getColumn(5).getString();
        const bool ended = endsAt <= nowText;
        const double sold = unitsSold(_connection, open.getColumn(1).getString(),
                                      open.getColumn(4).getString(), ended ? endsAt : nowText);
        const bool success = sold >= open.getColumn(6).getDouble();
        if (success || ended) {
            judged.push_back({open.getColumn(0).getString(), open.getColumn(2).getString(),
                              open.getColumn(3).getInt(), success});
        }
    }
    if (!judged.empty()) {
        PromoBandit bandit = _loaded ? _engine->bandit() : storedBandit();
        // The rows and what the bandit learned from them are kept together or not at all.
        ScopedSavepoint savepoint(_connection, "si_experiments_judged");
        SQLite::Statement mark(_connection,
                               "UPDATE si_experiments SET evaluated = 1, success = ? WHERE id = ?");
        for (const Judged &experiment : judged) {
            bandit.record(experiment.category, experiment.pct, experiment.success);
            mark.bind(1, experiment.success ? 1 : 0);
            mark.bind(2, experiment.id);
            mark.exec();
            mark.reset();
        }
        writeState("bandit", bandit.toJson());
        savepoint.release();
        _engine->setBandit(std::move(bandit));
    }
    return static_cast<int>(judged.size());
}

void SalesIntelligenceStore::updateExpiryCalibration(Timestamp now)
{
    std::optional<std::vector<SiProduct>> view;
    calibrateExpiry(now, view);
}

void SalesIntelligenceStore::calibrateExpiry(Timestamp now, std::optional<std::vector<SiProduct>> &view)
{
    try {
        // An engine that has not learned the sales yet would forecast the whole stock to waste, and
        // the first forecast of an expiry is kept for good.
        if (_loaded) {
            if (!view) {
                view = stockView();
            }
            recordExpiryForecasts(_connection, *_engine, *view, *_zone, now);
        }
        measureDueForecasts(_connection, now);
    } catch (const SQLite::Exception &error) {
        qCWarning(intelligenceLog) << "la calibración de caducidad se quedó a medias:" << error.what();
    }
    installExpiryCalibration();
}

void SalesIntelligenceStore::installExpiryCalibration()
{
    std::vector<ExpirySample> samples;
    SQLite::Statement measured(_connection, "SELECT category, predicted, wasted FROM si_expiry_forecasts"
                                            " WHERE wasted >= 0");
    while (measured.executeStep()) {
        samples.push_back({measured.getColumn(0).getString(), measured.getColumn(1).getDouble(),
                           measured.getColumn(2).getDouble()});
    }
    _engine->setExpiry(ExpiryCalibrator::fromSamples(samples));
}

std::optional<SiExpiryRisk> SalesIntelligenceStore::expiryRiskOf(const std::string &productId,
                                                                 Timestamp now) const
{
    for (const SiProduct &product : stockView()) {
        if (product.id == productId) {
            return _engine->inventory().expiryRisk(product, siInstantOf(now));
        }
    }
    return std::nullopt;
}

SiExperimentResults SalesIntelligenceStore::experimentResults() const
{
    SQLite::Statement query(_connection, "SELECT COUNT(*) AS n, COALESCE(SUM(success), 0) AS ok"
                                         " FROM si_experiments WHERE evaluated = 1");
    query.executeStep();
    return {query.getColumn(0).getInt64(), query.getColumn(1).getInt64()};
}

SiOutcomes SalesIntelligenceStore::measureOutcomes(Timestamp now) noexcept
{
    SiOutcomesPass pass = beginOutcomes(now);
    while (outcomesNext(pass)) {
    }
    return pass.outcomes;
}

SiOutcomesPass SalesIntelligenceStore::beginOutcomes(Timestamp now)
{
    SiOutcomesPass pass;
    pass.now = now;
    return pass;
}

bool SalesIntelligenceStore::outcomesNext(SiOutcomesPass &pass) noexcept
{
    using Stage = SiOutcomesPass::Stage;
    // A step that fails is named once and ends; the measuring still runs after failed experiments.
    const auto guarded = [&pass](const char *name, Stage after, const auto &slice) {
        try {
            slice();
            return;
        } catch (const std::exception &error) {
            qCWarning(intelligenceLog) << "paso del aprendizaje fallido:" << name << error.what();
        } catch (...) {
            qCWarning(intelligenceLog) << "paso del aprendizaje fallido:" << name;
        }
        pass.outcomes.failed.emplace_back(name);
        pass.stage = after;
    };
    switch (pass.stage) {
    case Stage::judging:
        pass.stage = Stage::calibrating;
        guarded("experiments", Stage::beginMeasuring,
                [&] { pass.outcomes.judged = judgeExperiments(pass.now); });
        break;
    case Stage::calibrating:
        pass.stage = Stage::beginMeasuring;
        guarded("experiments", Stage::beginMeasuring, [&] {
            // A calibration that fails reports no experiment judged, as the judging and it together do.
            const int judged = std::exchange(pass.outcomes.judged, 0);
            calibrateExpiry(pass.now, pass.stockView);
            pass.outcomes.judged = judged;
        });
        break;
    case Stage::beginMeasuring:
        pass.stage = Stage::measuring;
        guarded("measurements", Stage::done, [&] {
            pass.measuring = std::make_shared<SiMeasuring>(
                SiLearningStore(_connection, *this).beginMeasuring(pass.now, std::move(pass.stockView)));
            pass.stockView.reset();
        });
        break;
    case Stage::measuring:
        guarded("measurements", Stage::done, [&] {
            if (!SiLearningStore(_connection, *this).measureNext(*pass.measuring)) {
                pass.stage = Stage::done;
                pass.outcomes.measured = static_cast<int>(pass.measuring->due.size());
            }
        });
        break;
    case Stage::done:
        break;
    }
    if (pass.stage == Stage::done) {
        pass.measuring.reset();
        pass.stockView.reset();
    }
    return pass.stage != Stage::done;
}
