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

#include <variant>

namespace {

// Malformed UTF-8 is an error, never replaced: a page read wrong would rebuild wrong.
QString strictUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError()) {
        throw TypeError(QStringLiteral("respuesta"),
                        QStringLiteral("La respuesta del servidor no es UTF-8 válido."));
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

// What the reading throws comes back as it was thrown: a future would make it anonymous.
using PageReading = std::variant<RecoveryPage, std::exception_ptr>;

PageReading readAnswerCaught(int status, const QByteArray &body)
{
    try {
        return HttpRecoverySource::readAnswer(status, body);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

RecoveryPage RecoveryPage::fromJson(const Json &map)
{
    RecoveryPage page;
    const Json &events = jsonArray(map, "events");
    page.events.assign(events.begin(), events.end());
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
    co_return std::get<RecoveryPage>(std::move(read));
}

RecoveryPage HttpRecoverySource::readAnswer(int status, const QByteArray &body)
{
    const QString text = strictUtf8(body);
    if (status == 401) {
        throw AuthenticationError(recoveryMessage(text));
    }
    if (status < 200 || status > 299) {
        throw SyncServerError(status, recoveryMessage(text));
    }
    const Json json = parseJson(text.toStdString());
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("respuesta"),
                        QStringLiteral("La respuesta del servidor no es un objeto JSON."));
    }
    return RecoveryPage::fromJson(json);
}

CloudRecovery CloudRecoveryTarget::recovery(TimerFactory &timers, const ReplayTools &tools) const
{
    return CloudRecovery(std::make_unique<HttpRecoverySource>(apiBase, token, timers), identity, token,
                         tools);
}
