#include "data/recovery/cloud_recovery_source.h"

#include "data/recovery/cloud_recovery.h"
#include "data/sync/sync_errors.h"
#include "data/sync/sync_server_address.h"
#include "data/sync/sync_server_requests.h"
#include "domain/base/errors.h"

#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <variant>

namespace {

// Malformed UTF-8 is an error, never replaced: a page read wrong would rebuild wrong.
[[noreturn]] void refuseMalformedUtf8()
{
    throw TypeError(QStringLiteral("respuesta"),
                    QStringLiteral("La respuesta del servidor no es UTF-8 válido."));
}

QString strictUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError()) {
        refuseMalformedUtf8();
    }
    return text;
}

// The "error" text of a JSON object, else the body exactly as it came, even when empty.
QString recoveryMessage(const QString &body)
{
    try {
        const Json json = parseJson(body.toStdString());
        if (json.is_object() && json.contains("error") && json["error"].is_string()) {
            return QString::fromStdString(json["error"].get<std::string>());
        }
    } catch (const std::exception &) {
        // Not JSON: the body is the message.
    }
    return body;
}

// What the reading throws comes back as it was thrown: a future would make it anonymous. The page
// is shared, not held by value: awaiting a future copies its result, and a copy of thousands of
// events made and freed on the interface thread would hold it.
using PageReading = std::variant<std::shared_ptr<RecoveryPage>, std::exception_ptr>;

PageReading readAnswerCaught(int status, const QByteArray &body)
{
    try {
        return std::make_shared<RecoveryPage>(HttpRecoverySource::readAnswer(status, body));
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

namespace {

// Everything but the events.
RecoveryPage pageAround(const Json &map);

} // namespace

RecoveryPage RecoveryPage::fromJson(const Json &map)
{
    const Json &events = jsonArray(map, "events");
    RecoveryPage page = pageAround(map);
    page.events.assign(events.begin(), events.end());
    return page;
}

RecoveryPage RecoveryPage::fromJson(Json &&map)
{
    jsonArray(map, "events");
    RecoveryPage page = pageAround(map);
    Json &events = map["events"];
    page.events.reserve(events.size());
    for (Json &event : events) {
        page.events.push_back(std::move(event));
    }
    return page;
}

namespace {

RecoveryPage pageAround(const Json &map)
{
    RecoveryPage page;
    page.cursor = jsonString(map, "cursor");
    page.hasMore = jsonBool(map, "hasMore");
    const auto found = map.find("register");
    if (found != map.end() && !found->is_null()) {
        const Json &block = jsonObject(map, "register");
        page.hasRegisterBlock = true;
        page.receiptPrefix = jsonOptionalString(block, "receiptPrefix");
        page.lastSequence = jsonOptionalTruncated(block, "lastSequence").value_or(0);
        page.lastReceiptSequence = jsonOptionalTruncated(block, "lastReceiptSequence").value_or(0);
    }
    return page;
}

} // namespace

HttpRecoverySource::HttpRecoverySource(const QString &apiBase, QString token, TimerFactory &timers)
    : _requests(
        std::make_unique<SyncServerRequests>(SyncServerAddress::parse(apiBase), std::move(token), timers))
{
}

HttpRecoverySource::~HttpRecoverySource() = default;

QByteArray HttpRecoverySource::cursorQuery(const QString &cursor)
{
    QByteArray encoded = QUrl::toPercentEncoding(cursor);
    encoded.replace("%20", "+");
    return QByteArrayLiteral("cursor=") + encoded;
}

QCoro::Task<RecoveryPage> HttpRecoverySource::page(QString cursor)
{
    const SyncRawReply reply =
        co_await _requests->requestRaw("GET", QStringLiteral("/sync/recover"), std::nullopt,
                                       SyncServerRequests::timeout, cursorQuery(cursor));
    // A page of thousands of events takes tens of milliseconds to read: not on the interface thread.
    // The future is named: the compiler destroys some temporaries of an awaited expression twice.
    QFuture<PageReading> reading = QtConcurrent::run(readAnswerCaught, reply.status, reply.body);
    PageReading read = co_await reading;
    if (const auto *failure = std::get_if<std::exception_ptr>(&read)) {
        std::rethrow_exception(*failure);
    }
    co_return std::move(*std::get<std::shared_ptr<RecoveryPage>>(read));
}

void HttpRecoverySource::cancel()
{
    _requests->cancel();
}

RecoveryPage HttpRecoverySource::readAnswer(int status, const QByteArray &body)
{
    if (status == 401) {
        throw AuthenticationError(recoveryMessage(strictUtf8(body)));
    }
    if (status < 200 || status > 299) {
        throw SyncServerError(status, recoveryMessage(strictUtf8(body)));
    }
    // A page of thousands of events is parsed from its bytes once they are known to be UTF-8,
    // without a copy in another encoding, and its events are moved out of it, not copied.
    if (!body.isValidUtf8()) {
        refuseMalformedUtf8();
    }
    Json json = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("respuesta"),
                        QStringLiteral("La respuesta del servidor no es un objeto JSON."));
    }
    return RecoveryPage::fromJson(std::move(json));
}

CloudRecovery CloudRecoveryTarget::recovery(TimerFactory &timers, const ReplayTools &tools) const
{
    return CloudRecovery(std::make_unique<HttpRecoverySource>(apiBase, token, timers), identity, token,
                         tools);
}
