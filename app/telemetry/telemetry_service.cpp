/*
 * Counts errors and module uses per local day in a JSON file and reports the finished days. Each
 * count goes through the code rule and the caps into today's entry and is saved at once. On a
 * timer, flush has buildBatch merge those counters with the sales and module activity of the event
 * source, sends the result, and then moves the last reported day forward so that no day goes out
 * again after it was settled. Counters are read from the file on first use and live in memory from
 * then on.
 */
#include "telemetry_service.h"

#include "domain/base/clock.h"
#include "net/timer_factory.h"
#include "services/detached_task.h"
#include "services/json_file.h"
#include "telemetry/activity_source.h"
#include "telemetry/http_telemetry_sender.h"
#include "telemetry/telemetry_modules.h"
#include "telemetry/telemetry_settings.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <cxxabi.h>
#include <map>
#include <typeinfo>

namespace {

constexpr std::chrono::seconds firstSendDelay{300};
constexpr std::chrono::seconds sendInterval{3600};
constexpr int maxAttempts = 3;
// Today is never reported, so this spans at most seven finished days: on the 10th, the 3rd to the
// 9th.
constexpr int lookBackDays = 7;
constexpr qint64 maxCount = 1000000;
// Applies to each bucket of a day separately, so many error codes cannot crowd out module codes.
constexpr std::size_t maxCodesPerDay = 50;

QDate localDate(Timestamp time)
{
    return time.toDateTime().toLocalTime().date();
}

// Zero-padded year, month and day make text order equal date order; buildBatch and markReported
// compare these keys as plain strings.
std::string dayKey(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

Timestamp localMidnight(const QDate &date)
{
    return Timestamp::fromDateTime(QDateTime(date, QTime(0, 0), Qt::LocalTime));
}

// The counters file as written by this service; anything else reads as no counters at all.
bool isValidCounters(const Json &counters)
{
    if (!counters.is_object()) {
        return false;
    }
    // A missing field is fine, because a new file has none of them; only a wrong type rejects the
    // file.
    if (counters.contains("lastReportedDay") && !counters["lastReportedDay"].is_string()) {
        return false;
    }
    if (counters.contains("failedAttempts") && !counters["failedAttempts"].is_number_integer()) {
        return false;
    }
    if (!counters.contains("days")) {
        return true;
    }
    const Json &days = counters["days"];
    if (!days.is_object()) {
        return false;
    }
    // Checked down to the single numbers, so that the code reading the counters later can convert
    // them without testing each type again.
    for (const auto &[day, buckets] : days.items()) {
        if (!buckets.is_object()) {
            return false;
        }
        for (const auto &[name, codes] : buckets.items()) {
            if (!codes.is_object()) {
                return false;
            }
            for (const auto &[code, value] : codes.items()) {
                if (!value.is_number_integer()) {
                    return false;
                }
            }
        }
    }
    return true;
}

QString demangledClassName(const std::exception &error)
{
    // The base class is polymorphic, so typeid gives the thrown object's real class even through
    // this reference.
    const char *mangled = typeid(error).name();
    int status = 0;
    // The demangler returns a buffer from malloc, hence std::free as the deleter. When it fails,
    // the mangled name is used as it is.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
    QString text = QString::fromLatin1(status == 0 && name ? name.get() : mangled);
    // Only the class's own name: no namespace.
    const qsizetype colon = text.lastIndexOf(QStringLiteral("::"));
    return colon >= 0 ? text.mid(colon + 2) : text;
}

// One day of the report while it is put together from the event source and the counters file.
struct DayEntry
{
    qint64 salesCount = 0;
    Json modules = Json::object();
    Json errors = Json::object();
};

// Adds to a code without leaving the range 0 to maxCount: 999999 plus 5 becomes 1000000, and a
// negative sum becomes 0.
void addCapped(Json &bucket, const std::string &code, qint64 amount)
{
    const qint64 current = bucket.contains(code) ? bucket[code].get<qint64>() : 0;
    bucket[code] = std::clamp<qint64>(current + amount, 0, maxCount);
}

} // namespace

TelemetryService::TelemetryService(std::unique_ptr<TelemetrySettings> settings, QString countersPath,
                                   std::unique_ptr<HttpTelemetrySender> sender, QString appVersion,
                                   const Clock &clock, TimerFactory &timers, QObject *parent)
    : QObject(parent)
    , _settings(std::move(settings))
    , _countersPath(std::move(countersPath))
    , _sender(std::move(sender))
    , _appVersion(std::move(appVersion))
    , _clock(clock)
    , _timers(timers)
{
}

// Defined here, where the types the header only forward-declares are complete.
TelemetryService::~TelemetryService() = default;

void TelemetryService::setActivitySource(std::unique_ptr<ActivitySource> source)
{
    // An empty pointer is allowed: buildBatch then reports from the counters alone.
    _activity = std::move(source);
}

void TelemetryService::start()
{
    // The timer callback cannot await, so the flush runs detached.
    startDelayedThenRepeating(
        _timers, _firstSend, _hourly, [this] { runDetached(flush(), QStringLiteral("telemetry send")); },
        firstSendDelay, sendInterval);
}

void TelemetryService::stop()
{
    // Ends only the schedule; a flush already waiting for its reply is not cancelled here.
    _firstSend.reset();
    _hourly.reset();
}

QString TelemetryService::sanitize(const QString &code)
{
    static const QRegularExpression rule(QStringLiteral("^[a-z][a-z0-9_.-]{0,63}$"));
    return rule.match(code).hasMatch() ? code : QStringLiteral("other");
}

void TelemetryService::recordError(const QString &code)
{
    count("errors", code);
}

void TelemetryService::recordError(const std::exception &error)
{
    // Lower-cased because the code rule refuses capitals: a ToolkitError counts as
    // "error.toolkiterror" instead of falling into "other".
    count("errors", QStringLiteral("error.") + demangledClassName(error).toLower());
}

void TelemetryService::recordModuleUsed(const QString &moduleId)
{
    count("modules", moduleId);
}

void TelemetryService::count(const char *bucketName, const QString &text)
{
    if (!_settings->isEnabled()) {
        return;
    }
    try {
        const std::string code = sanitize(text).toStdString();
        loadCounters();
        // Indexing creates a missing day or bucket as null, which is why the bucket is turned into
        // an object below.
        Json &day = _counters["days"][dayKey(localDate(_clock.now()))];
        Json &bucket = day[bucketName];
        if (!bucket.is_object()) {
            bucket = Json::object();
        }
        // A full bucket refuses only new codes; the fifty it already holds keep counting.
        if (!bucket.contains(code) && bucket.size() >= maxCodesPerDay) {
            return;
        }
        const qint64 current = bucket.contains(code) ? bucket[code].get<qint64>() : 0;
        if (current < maxCount) {
            bucket[code] = current + 1;
        }
        saveCounters();
    } catch (const std::exception &) {
        // Counting must never disturb what is being counted.
    }
}

void TelemetryService::loadCounters()
{
    if (_loaded) {
        return;
    }
    // Set before reading, so a file that cannot be read is not tried again on every count.
    // Counting then starts from empty, and the next save replaces that file.
    _loaded = true;
    try {
        const std::optional<Json> stored = readJsonFile(_countersPath);
        _counters = stored && isValidCounters(*stored) ? *stored : Json::object();
    } catch (const std::exception &) {
        _counters = Json::object();
    }
}

void TelemetryService::saveCounters()
{
    writeJsonFile(_countersPath, _counters);
}

void TelemetryService::setEnabled(bool enabled)
{
    _settings->save(enabled, _clock.now());
    if (!enabled) {
        _counters = Json::object();
        // Marks the empty counters as the current ones, so that loadCounters does not bring old
        // counts back from the file.
        _loaded = true;
        QFile::remove(_countersPath);
    }
}

std::optional<Json> TelemetryService::buildBatch()
{
    // Without a time of consent there is no first day to report from, so nothing is sent.
    if (!_settings->isEnabled() || !_settings->enabledAt()) {
        return std::nullopt;
    }
    loadCounters();
    const Timestamp now = _clock.now();
    const QDate todayDate = localDate(now);
    const QDate oldestDate = todayDate.addDays(-lookBackDays);
    const std::string today = dayKey(todayDate);
    const std::string oldest = dayKey(oldestDate);
    const std::string first = dayKey(localDate(*_settings->enabledAt()));
    const std::optional<std::string> lastReported =
        _counters.contains("lastReportedDay") ? std::optional(_counters["lastReportedDay"].get<std::string>())
                                              : std::nullopt;
    // Day keys that may go out: finished, within the look-back, not before the day of switching
    // on, and newer than the last reported one. On the 10th, switched on the 6th and reported up
    // to the 7th, that leaves the 8th and 9th.
    const auto eligible = [&](const std::string &day) {
        return day < today && day >= oldest && day >= first && (!lastReported || day > *lastReported);
    };

    std::map<std::string, DayEntry> entries;
    if (_activity) {
        // The exact time of switching on counts here, not just its day: a sale made that morning,
        // before an afternoon opt-in, is not read.
        const Timestamp from = std::max(*_settings->enabledAt(), localMidnight(oldestDate));
        for (const ActivityEvent &event : _activity->since(from)) {
            const std::string day = dayKey(localDate(event.occurredAt));
            if (!eligible(day)) {
                continue;
            }
            DayEntry &entry = entries[day];
            // A sale counts twice on purpose of the table: once in salesCount and once as a use of
            // "sales".
            if (event.type == QLatin1String("sale.recorded")) {
                ++entry.salesCount;
            }
            for (const TelemetryModule &module : telemetryModules()) {
                if (event.type == QLatin1String(module.eventType)) {
                    addCapped(entry.modules, module.module, 1);
                    break;
                }
            }
        }
    }
    if (_counters.contains("days")) {
        for (const auto &[day, buckets] : _counters["days"].items()) {
            if (!eligible(day)) {
                continue;
            }
            DayEntry &entry = entries[day];
            // Adds to what the events gave instead of replacing it: three events and two recorded
            // uses of one module make 5.
            for (const auto &[name, target] :
                 {std::pair{"modules", &entry.modules}, {"errors", &entry.errors}}) {
                if (!buckets.contains(name)) {
                    continue;
                }
                for (const auto &[code, value] : buckets[name].items()) {
                    // Codes from the file pass the rule again, as the file check looks only at
                    // types. Those that fail it are summed under "other".
                    addCapped(*target, sanitize(QString::fromStdString(code)).toStdString(),
                              value.get<qint64>());
                }
            }
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    Json days = Json::array();
    // The map iterates in key order, so the oldest day comes first; flush relies on the last
    // element being the newest.
    for (const auto &[day, entry] : entries) {
        days.push_back(Json{{"day", day},
                            {"salesCount", entry.salesCount},
                            {"modules", entry.modules},
                            {"errors", entry.errors}});
    }
    return Json{{"appVersion", _appVersion.toStdString()}, {"platform", "windows"}, {"days", days}};
}

void TelemetryService::markReported(const std::string &day)
{
    _counters["lastReportedDay"] = day;
    _counters["failedAttempts"] = 0;
    if (_counters.contains("days")) {
        Json kept = Json::object();
        for (const auto &[key, value] : _counters["days"].items()) {
            // Drops the given day and all before it, including days too old to have been eligible.
            // Later ones stay, such as today's unfinished counts.
            if (key > day) {
                kept[key] = value;
            }
        }
        _counters["days"] = kept;
    }
    saveCounters();
}

QCoro::Task<> TelemetryService::flush()
{
    // One send at a time: a second flush during the wait would build the same days and send them
    // twice.
    if (_sending) {
        co_return;
    }
    _sending = true;
    // The service may be destroyed while the reply is awaited. This pointer then turns null, and
    // no member may be touched after that.
    QPointer<TelemetryService> alive(this);
    try {
        if (const std::optional<Json> report = buildBatch()) {
            // Fixed before the wait, so that counts recorded meanwhile, even past midnight, belong
            // to later days and survive markReported.
            const std::string lastDay = report->at("days").back().at("day").get<std::string>();
            std::optional<int> status;
            try {
                status = co_await _sender->send(*report);
            } catch (const std::exception &) {
                status.reset();
            }
            if (!alive) {
                co_return;
            }
            // Redirect and client error statuses also settle the days, because the same report
            // would most likely meet the same answer. No reply or a 5xx goes to the retry branch.
            if (status && *status >= 200 && *status <= 499) {
                markReported(lastDay);
            } else {
                const qint64 failed = _counters.value("failedAttempts", qint64{0});
                // With three attempts, the first two failures store 1 and 2 and leave the days for
                // the next run. The third gives them up as if reported, which also resets the
                // counter. The number is kept in the file, so a restart does not begin it anew.
                if (failed + 1 < maxAttempts) {
                    _counters["failedAttempts"] = failed + 1;
                    saveCounters();
                } else {
                    markReported(lastDay);
                }
            }
        }
    } catch (const std::exception &) {
        // The next hourly run tries again.
    }
    if (alive) {
        _sending = false;
    }
}
