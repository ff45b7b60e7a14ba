/*
 * Exchanges sales-intelligence data with the sync server and writes what comes back through the
 * store. A run goes in a fixed order: settings, then the branch's history page by page, then the
 * training upload, which reads the access settings the first step may just have replaced. Progress
 * is kept in the store, as the history cursor and the upload mark, so an interrupted run resumes
 * from there. The store may be destroyed while a coroutine waits, so its lifetime token is checked
 * after a wait before the store is touched again. Posting a snapshot and switching autonomy are
 * separate requests outside the run.
 */
#include "data/intelligence/sales_intelligence_sync.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/sync/sync_server_requests.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"

#include <QLoggingCategory>
#include <QTimeZone>
#include <QUrl>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <span>

namespace {

Q_LOGGING_CATEGORY(exchangeLog, "lumaro.intelligence.exchange")

// The history events stored at once.
constexpr std::size_t backfillShare = 50;

QByteArray bodyOf(const Json &json)
{
    return QByteArray::fromStdString(dumpJson(json));
}

// Keeps an absent member apart from one that is present but null: the first gives no value, the
// second an optional holding a null Json. The zone settings depend on that difference.
std::optional<Json> memberOf(const Json &reply, const char *name)
{
    const auto found = reply.find(name);
    return found == reply.end() ? std::nullopt : std::optional<Json>(*found);
}

// The events of a history page that read, in order, and the id the cursor moves to: that of the
// page's last element that names one, readable or not, so a bad event is never asked for again.
struct HistoryPage
{
    std::vector<Event> events;
    std::optional<std::string> lastId;
    int skipped = 0;
};

// The id is taken before the event is parsed, so an unreadable element still moves the cursor.
// With "a" readable and "b" not, the page holds one event, `lastId` is "b" and `skipped` is 1. A
// reply without an "events" array gives an empty page with no `lastId`.
HistoryPage readHistoryPage(const Json &reply)
{
    HistoryPage page;
    const auto events = reply.find("events");
    if (events == reply.end() || !events->is_array()) {
        return page;
    }
    for (const Json &element : *events) {
        if (element.is_object()) {
            const auto id = element.find("id");
            if (id != element.end() && id->is_string()) {
                page.lastId = id->get<std::string>();
            }
        }
        try {
            page.events.push_back(Event::fromJson(element));
        } catch (const std::exception &error) {
            ++page.skipped;
            qCWarning(exchangeLog) << "evento del historial ilegible, se omite:" << error.what();
        }
    }
    return page;
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

SalesIntelligenceSync::SalesIntelligenceSync(SalesIntelligenceStore &intelligence,
                                             const SyncServerAddress &address, QString token,
                                             TimerFactory &timers, SiOwnIdentity own)
    : _intelligence(intelligence)
    , _alive(intelligence.lifetime())
    , _requests(std::make_unique<SyncServerRequests>(address, std::move(token), timers))
    , _own(std::move(own))
{
}

SalesIntelligenceSync::~SalesIntelligenceSync() = default;

// No value stands for any status but 200 and for a body that is not a JSON object, so callers may
// look up members without checking the type again.
QCoro::Task<std::optional<Json>> SalesIntelligenceSync::get(QString path, QByteArray query)
{
    const SyncRawReply reply =
        co_await _requests->requestRaw("GET", std::move(path), std::nullopt, timeout, std::move(query));
    if (reply.status != 200) {
        co_return std::nullopt;
    }
    Json json =
        parseJson(std::string_view(reply.body.constData(), static_cast<std::size_t>(reply.body.size())));
    if (!json.is_object()) {
        co_return std::nullopt;
    }
    co_return json;
}

// Any 2xx status counts as taken, and the reply's body is not read.
QCoro::Task<bool> SalesIntelligenceSync::post(QString path, Json body)
{
    QCoro::Task<SyncRawReply> posting = _requests->requestRaw("POST", std::move(path), bodyOf(body), timeout);
    const SyncRawReply reply = co_await std::move(posting);
    co_return reply.status >= 200 && reply.status <= 299;
}

// An exception in one step skips the steps after it but is not passed on. Each count is assigned
// only when its step returns, so a failed upload leaves the history's count in the report, while a
// step that throws reports 0 for itself.
QCoro::Task<SiExchangeReport> SalesIntelligenceSync::run(QDateTime now)
{
    SiExchangeReport report;
    try {
        co_await storeSettings();
        report.skippedEvents = co_await backfillBranch();
        report.skippedSales = co_await uploadTraining(now);
    } catch (const std::exception &error) {
        // The next full pull tries again from what was stored.
        qCInfo(exchangeLog) << "intercambio de inteligencia interrumpido:" << error.what();
    }
    if (report.skippedSales > 0 || report.skippedEvents > 0) {
        qCWarning(exchangeLog) << "omitidos por ilegibles:" << report.skippedSales << "ventas,"
                               << report.skippedEvents << "eventos del historial";
    }
    co_return report;
}

QCoro::Task<> SalesIntelligenceSync::storeSettings()
{
    const std::optional<Json> reply = co_await get(QStringLiteral("/sync/intelligence"));
    if (!reply || storeIsGone()) {
        co_return;
    }
    if (const std::optional<Json> access = memberOf(*reply, "access"); access && access->is_object()) {
        _intelligence.saveAccess(*access);
    }
    if (const std::optional<Json> network = memberOf(*reply, "network"); network && network->is_object()) {
        _intelligence.saveNetwork(*network);
    }
    // Unlike access and network, which are ignored unless they are objects, a zone that is present
    // but not an object deletes the stored one; an absent member leaves it as it was. The zone
    // start follows the same rule.
    if (const std::optional<Json> zone = memberOf(*reply, "zone")) {
        _intelligence.saveZone(zone->is_object() ? zone : std::nullopt);
    }
    if (const std::optional<Json> start = memberOf(*reply, "zoneStart")) {
        _intelligence.saveZoneStart(start->is_object() ? start : std::nullopt);
    }
}

QCoro::Task<int> SalesIntelligenceSync::backfillBranch()
{
    int skipped = 0;
    while (!storeIsGone()) {
        // Read again on each round, because the cursor moves only through the store. "done" is
        // compared as Json, so a value of another type counts as not done instead of failing a
        // conversion.
        const Json state = _intelligence.readState("branch_backfill").value_or(Json::object());
        if (!state.is_object() || state.value("done", Json(false)) == Json(true)) {
            co_return skipped;
        }
        const std::string cursor = state.value("after", Json("")).is_string() ? state.value("after", "") : "";
        const QByteArray query = "after=" + QUrl::toPercentEncoding(QString::fromStdString(cursor));
        const std::optional<Json> reply = co_await get(QStringLiteral("/sync/intelligence/history"), query);
        if (!reply || storeIsGone()) {
            co_return skipped;
        }
        const HistoryPage page = readHistoryPage(*reply);
        skipped += page.skipped;
        const bool more = reply->value("hasMore", Json(false)) == Json(true);
        // A page that names no id leaves the cursor where it was.
        const std::string next = page.lastId.value_or(cursor);
        // Only the register's own branch enters the history, whatever the server sends. A page of
        // 500 sales would hold the interface for half a second: it is stored a share at a time with
        // the event loop's turn between two, the cursor moved with the last share.
        const std::span<const Event> events(page.events);
        std::size_t stored = 0;
        // The strict comparison leaves the last share for the call after the loop, which carries
        // the cursor. 120 events go as 50, 50 and 20; exactly 50 skip the loop.
        for (; events.size() - stored > backfillShare; stored += backfillShare) {
            _intelligence.applyBackfillPage(events.subspan(stored, backfillShare), _own.branchId,
                                            _own.registerId, std::nullopt);
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
            // Leaving here keeps the old cursor, so the page is asked for again and the events
            // already stored are recognised.
            if (storeIsGone()) {
                co_return skipped;
            }
        }
        // Runs for an empty page too, since "done" must still be recorded: once it is true, later
        // runs stop before asking the server.
        _intelligence.applyBackfillPage(events.subspan(stored), _own.branchId, _own.registerId,
                                        Json{{"after", next}, {"done", !more}});
        if (more && next == cursor) {
            // "More" without moving on would ask for the same page forever: the next run asks again.
            co_return skipped;
        }
    }
    co_return skipped;
}

// Sends whole days only. With the mark at midnight on the 8th and a run on the afternoon of the
// 10th, the rows of the 8th and 9th go out and the mark moves to midnight on the 10th; a second
// run that day returns at once.
QCoro::Task<int> SalesIntelligenceSync::uploadTraining(QDateTime now)
{
    if (storeIsGone() || !_intelligence.access().sharesData()) {
        co_return 0;
    }
    const Timestamp since = _intelligence.lastTrainingUpload();
    const QDateTime today = now.date().startOfDay(now.timeZone());
    if (Timestamp::fromDateTime(today) <= since) {
        co_return 0;
    }
    SiTrainingRows built = _intelligence.trainingRows(since);
    const std::string todayText = dateText(today.date()).toStdString();
    // Today is still incomplete and would be sent again after the mark. Comparing as text works
    // because yyyy-MM-dd sorts in date order.
    std::erase_if(built.rows,
                  [&todayText](const Json &row) { return row["day"].get<std::string>() >= todayText; });
    for (std::size_t start = 0; start < built.rows.size(); start += trainingChunk) {
        const std::size_t end = std::min(built.rows.size(), start + trainingChunk);
        Json chunk = Json::array();
        for (std::size_t index = start; index < end; ++index) {
            chunk.push_back(std::move(built.rows[index]));
        }
        Json body{{"rows", std::move(chunk)}};
        QCoro::Task<bool> posting = post(QStringLiteral("/sync/intelligence/training"), std::move(body));
        const bool taken = co_await std::move(posting);
        if (!taken) {
            // Nothing is marked: the next run sends every row again.
            co_return built.skipped;
        }
    }
    // Reached only when every chunk was taken, or when there were no rows, in which case the mark
    // still advances past the empty days.
    if (!storeIsGone()) {
        _intelligence.markTrainingUploaded(Timestamp::fromDateTime(today));
    }
    co_return built.skipped;
}

// A refusal by the server and an exception both come out as false.
QCoro::Task<bool> SalesIntelligenceSync::postSnapshot(Json snapshot)
{
    try {
        QCoro::Task<bool> posting = post(QStringLiteral("/sync/intelligence/snapshot"), std::move(snapshot));
        co_return co_await std::move(posting);
    } catch (const std::exception &error) {
        qCInfo(exchangeLog) << "la instantánea no llegó al servidor:" << error.what();
    }
    co_return false;
}

// True only when the server answered with an access object and it was stored; the settings saved
// are the server's answer, not the requested value.
QCoro::Task<bool> SalesIntelligenceSync::setAutonomy(bool on)
{
    try {
        const Json body{{"on", on}};
        QCoro::Task<SyncRawReply> asking = _requests->requestRaw(
            "PUT", QStringLiteral("/sync/intelligence/autonomy"), bodyOf(body), timeout);
        const SyncRawReply reply = co_await std::move(asking);
        if (reply.status != 200 || storeIsGone()) {
            co_return false;
        }
        const Json json =
            parseJson(std::string_view(reply.body.constData(), static_cast<std::size_t>(reply.body.size())));
        const std::optional<Json> access = json.is_object() ? memberOf(json, "access") : std::nullopt;
        if (!access || !access->is_object()) {
            co_return false;
        }
        _intelligence.saveAccess(*access);
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(exchangeLog) << "el servidor no cambió la autonomía:" << error.what();
    }
    co_return false;
}
