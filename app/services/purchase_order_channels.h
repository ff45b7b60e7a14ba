#pragma once

#include "data/suppliers/purchase_order_sender.h"
#include "domain/base/user_error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Register;
class TimerFactory;
class UrlLauncherPlugin;
struct Credentials;

// Sends purchase orders by e-mail through the business's server, one connection per request.
class HttpPurchaseOrderSender final : public PurchaseOrderSender
{
public:
    // The supplier's name for an id; empty when unknown.
    using SupplierNames = std::function<QString(const QString &supplierId)>;

    HttpPurchaseOrderSender(QUrl serverBase, QString token, SupplierNames supplierNames,
                            TimerFactory &timers);

    // None without stored credentials or with an empty token: e-mail is then not offered.
    static std::unique_ptr<HttpPurchaseOrderSender>
    forCredentials(const std::optional<Credentials> &credentials, QUrl serverBase,
                   SupplierNames supplierNames, TimerFactory &timers);

    // The open register's sender: the token it stored on joining its server, at the server's
    // address, naming suppliers from its own list. None without an address or a stored token.
    static std::unique_ptr<HttpPurchaseOrderSender> forRegister(Register &reg, const QString &serverUrl,
                                                                TimerFactory &timers);

    // Throws PurchaseOrderSendError for a refusal and NetworkError when no answer came.
    QCoro::Task<> sendEmail(PurchaseOrder order, QString to) override;

    // The request body, keys in the server's order.
    static Json emailBody(const PurchaseOrder &order, const QString &supplierName, const QString &to);

private:
    QUrl _serverBase;
    QString _token;
    SupplierNames _supplierNames;
    TimerFactory &_timers;
};

// Hands an address to the platform: a file opens with its default program, anything else in an
// external application. True when it was opened.
using LaunchExternal = std::function<bool(const QUrl &address)>;
// The operation over the host's URL launcher that start-up hands the purchasing screens; without
// a launcher nothing opens.
LaunchExternal launchExternal(UrlLauncherPlugin *launcher);

// The digits of a phone for a messaging link: a ten-digit Mexican number gets the country code
// 52; fewer than eight digits give none.
std::optional<QString> whatsappNumber(const std::optional<QString> &phone);

// The click-to-chat address with the message; the path is "/" alone without a usable number.
QUrl whatsappOrderUrl(const std::optional<QString> &phone, const QString &message);

// Opens the messaging link; false when it could not be opened. Never throws.
bool openWhatsappOrder(const std::optional<QString> &phone, const QString &message,
                       const LaunchExternal &launch);

// A name that cannot leave its folder: no folders, no characters the file system refuses, and
// the ".pdf" extension.
QString safePdfFileName(const QString &fileName);

// Writes the document into a new temporary folder ("lumaro-orden-…") and opens it with the
// system's program for PDF files. False when that failed. Never throws.
bool openPdfForPrinting(const QByteArray &pdf, const QString &fileName, const LaunchExternal &launch);
