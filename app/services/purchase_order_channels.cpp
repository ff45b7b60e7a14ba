/*
 * Takes a purchase order out of the program in one of three ways: an e-mail sent through the
 * server, a WhatsApp link, or a PDF handed to another program. The e-mail sender comes from
 * factories that return null when the server address or token is lacking, so callers must check
 * before sending; sendEmail then posts the order as JSON and throws when the server refuses. The
 * other two ways are free functions that work through a LaunchExternal function and report failure
 * as false instead of throwing.
 */
#include "purchase_order_channels.h"

#include "data/database/app_database.h"
#include "data/identity/credentials.h"
#include "data/identity/credentials_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "net/http_exchange.h"
#include "net/network_errors.h"
#include "platform/host_plugins.h"
#include "session/register.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr std::chrono::seconds channelStepLimit{20};
// The server answers an e-mail request with a status and at most a short error text.
constexpr qint64 maxAnswerBytes = qint64{64} * 1024;
const QString messagingHost = QStringLiteral("wa.me");

} // namespace

HttpPurchaseOrderSender::HttpPurchaseOrderSender(QUrl serverBase, QString token, SupplierNames supplierNames,
                                                 TimerFactory &timers)
    : _serverBase(std::move(serverBase))
    , _token(std::move(token))
    , _supplierNames(std::move(supplierNames))
    , _timers(timers)
{
}

std::unique_ptr<HttpPurchaseOrderSender>
HttpPurchaseOrderSender::forCredentials(const std::optional<Credentials> &credentials, QUrl serverBase,
                                        SupplierNames supplierNames, TimerFactory &timers)
{
    if (!credentials || credentials->token.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<HttpPurchaseOrderSender>(std::move(serverBase), credentials->token,
                                                     std::move(supplierNames), timers);
}

std::unique_ptr<HttpPurchaseOrderSender>
HttpPurchaseOrderSender::forRegister(Register &reg, const QString &serverUrl, TimerFactory &timers)
{
    // StrictMode makes malformed text invalid instead of repairing it. The host is tested as well,
    // because a bare word such as "servidor" parses as a valid relative address without one.
    const QUrl base(serverUrl.trimmed(), QUrl::StrictMode);
    if (serverUrl.trimmed().isEmpty() || !base.isValid() || base.host().isEmpty()) {
        return nullptr;
    }
    // The lambda below keeps a reference to this repository, so the repository must outlive the
    // sender. An id without a supplier gives an empty name.
    SupplierRepository &suppliers = reg.suppliers();
    return forCredentials(
        CredentialsRepository(reg.database().connection()).read(), base,
        [&suppliers](const QString &supplierId) {
            const std::optional<Supplier> supplier = suppliers.findById(supplierId);
            return supplier ? supplier->name : QString();
        },
        timers);
}

Json HttpPurchaseOrderSender::emailBody(const PurchaseOrder &order, const QString &supplierName,
                                        const QString &to)
{
    Json lines = Json::array();
    for (const PurchaseOrderLine &line : order.lines) {
        lines.push_back(Json{{"description", line.description.toStdString()},
                             {"quantity", line.quantity},
                             {"unitCost", line.unitCost}});
    }
    Json body = Json::object();
    body["supplierId"] = order.supplierId.toStdString();
    body["supplierName"] = supplierName.toStdString();
    body["to"] = to.toStdString();
    body["number"] = order.number.toStdString();
    body["lines"] = lines;
    body["total"] = order.total();
    // The note and the expected date are left out of the body when there is nothing to say,
    // instead of being sent as empty or null.
    if (order.note && !order.note->isEmpty()) {
        body["note"] = order.note->toStdString();
    }
    if (order.expectedOn) {
        body["expectedOn"] = order.expectedOn->toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }
    return body;
}

// Finishes normally for a status from 200 to 299 and throws PurchaseOrderSendError for others;
// exceptions from the exchange itself pass through. The members are read before the first wait,
// and after it only locals are used.
QCoro::Task<> HttpPurchaseOrderSender::sendEmail(PurchaseOrder order, QString to)
{
    QString base = _serverBase.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QUrl url(base + QStringLiteral("/sync/purchase-orders/email"));
    QNetworkRequest request(url);
    request.setRawHeader("authorization", "Bearer " + _token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    // The token never follows a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QString supplierName = _supplierNames ? _supplierNames(order.supplierId) : QString();
    const QByteArray body = QByteArray::fromStdString(dumpJson(emailBody(order, supplierName, to)));

    // An answer that stops arriving ends too: no request of the register waits without end.
    const RequestNetwork network = makeRequestNetwork();
    const std::unique_ptr<HttpExchange> exchange =
        HttpExchange::send(*network, request, "POST", body,
                           HttpLimits{channelStepLimit, channelStepLimit, channelStepLimit}, _timers);
    const int status = co_await exchange->head();
    // An answer too long to be an error text is left unread: the status alone then says it.
    const QByteArray answer = (co_await exchange->readAtMost(maxAnswerBytes)).value_or(QByteArray());
    if (status >= 200 && status <= 299) {
        co_return;
    }
    // Status 422 with {"error": "x"} gives the message "x"; status 500 with an HTML page keeps
    // this text with the number 500.
    QString message = QStringLiteral("el servidor contestó %1").arg(status);
    try {
        const Json json = parseJson(std::string_view(answer.constData(), static_cast<size_t>(answer.size())));
        if (json.is_object() && json.contains("error") && json["error"].is_string()) {
            message = QString::fromStdString(json["error"].get<std::string>());
        }
    } catch (const std::exception &) {
        // Not JSON (an HTML error page): the status says it.
    }
    throw PurchaseOrderSendError(message);
}

// Keeps only the digits 0 to 9. Fewer than 8 give no number, exactly 10 get 52 in front, and other
// lengths pass unchanged: "55 1234-5678" and "+52 55 1234 5678" both become "525512345678", while
// "123-4567" gives nothing.
std::optional<QString> whatsappNumber(const std::optional<QString> &phone)
{
    QString digits;
    for (const QChar character : phone.value_or(QString())) {
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9')) {
            digits.append(character);
        }
    }
    if (digits.size() < 8) {
        return std::nullopt;
    }
    if (digits.size() == 10) {
        return QStringLiteral("52") + digits;
    }
    return digits;
}

QUrl whatsappOrderUrl(const std::optional<QString> &phone, const QString &message)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(messagingHost);
    // Without a usable number the path is a lone slash, and the link carries the message but names
    // no recipient.
    url.setPath(QStringLiteral("/") + whatsappNumber(phone).value_or(QString()));
    // Every reserved character encoded: a "+" or "&" in the message stays part of it.
    url.setQuery(QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(message)));
    return url;
}

// The returned function keeps the raw pointer, so the launcher must outlive it. With a null
// launcher it answers false.
LaunchExternal launchExternal(UrlLauncherPlugin *launcher)
{
    return [launcher](const QUrl &address) { return launcher != nullptr && launcher->launch(address); };
}

bool openWhatsappOrder(const std::optional<QString> &phone, const QString &message,
                       const LaunchExternal &launch)
{
    try {
        // An unset launch function is tested before the call and counts as a failure to open.
        return launch && launch(whatsappOrderUrl(phone, message));
    } catch (...) {
        return false;
    }
}

QString safePdfFileName(const QString &fileName)
{
    QString name = fileName;
    // Backslashes become slashes first, so the part after the last slash is the file name in
    // either style: "a\b/orden:7" ends up as "orden7.pdf".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    static const QRegularExpression refused(QStringLiteral("[<>:\"|?*\\x00-\\x1F]"));
    name.remove(refused);
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".pdf");
    }
    if (name.compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0) {
        name = QStringLiteral("orden.pdf");
    }
    return name;
}

bool openPdfForPrinting(const QByteArray &pdf, const QString &fileName, const LaunchExternal &launch)
{
    try {
        // Each call gets a new folder, so the file can keep its readable name without meeting an
        // earlier order of the same name.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumaro-orden-XXXXXX"));
        if (!folder.isValid()) {
            return false;
        }
        // The program that prints it still needs the file after we return.
        folder.setAutoRemove(false);
        const QString path = QDir(folder.path()).filePath(safePdfFileName(fileName));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.flush()) {
            return false;
        }
        // Closed before launching, so the other program finds a complete file that is no longer
        // held open here.
        file.close();
        return launch && launch(QUrl::fromLocalFile(path));
    } catch (...) {
        return false;
    }
}
