#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// What is sold; the server path is chosen by it.
enum class ServiceKind { topup, billPayment, pin };

QString toKey(ServiceKind kind);
// An unknown key reads as a top-up.
ServiceKind serviceKindFromKey(const QString &key);
QString labelOf(ServiceKind kind);
QString serverPathOf(ServiceKind kind);

// Only approved moves money; approved and declined are final, the rest is asked about again.
enum class OperationStatus { pending, approved, declined, inDoubt, unconfirmed };

QString toKey(OperationStatus status);
// An unknown key reads as in doubt.
OperationStatus operationStatusFromKey(const QString &key);
bool isFinal(OperationStatus status);

// One product of the services catalogue: a carrier's amount, a PIN or a biller.
struct ServiceProduct
{
    QString code;
    ServiceKind kind = ServiceKind::topup;
    QString carrier;
    QString name;
    std::optional<qint64> amount;
    std::optional<qint64> minAmount;
    std::optional<qint64> maxAmount;
    qint64 customerFee = 0;
    QString label = QStringLiteral("Referencia");
    QString pattern = QStringLiteral("^.+$");
    std::optional<QString> hint;
    bool supportsQuote = false;

    static ServiceProduct fromJson(const Json &json);
    // The server's pattern searched in the text; an invalid pattern, or one that gives up on the
    // text, matches nothing.
    bool acceptsReference(const QString &reference) const;
};

struct ServiceCatalog
{
    qint64 balance = 0;
    std::vector<ServiceProduct> products;

    static ServiceCatalog fromJson(const Json &json);
    std::vector<ServiceProduct> ofKind(ServiceKind kind) const;
    QStringList carriersOf(ServiceKind kind) const;
    std::vector<ServiceProduct> productsOf(ServiceKind kind, const QString &carrier) const;
};

// What a biller says is owed on a reference.
struct BillQuote
{
    bool supported = false;
    std::optional<qint64> amount;
    std::optional<QString> dueDate;
    std::optional<QString> holder;
    std::optional<qint64> customerFee;
    std::optional<QString> error;

    static BillQuote fromJson(const Json &json);
};

// One operation as the server reports it, or as the register last knew it.
struct ServiceOperation
{
    QString id;
    ServiceKind kind = ServiceKind::topup;
    OperationStatus status = OperationStatus::unconfirmed;
    QString provider;
    QString productCode;
    QString productName;
    QString carrier;
    QString reference;
    qint64 amount = 0;
    qint64 customerFee = 0;
    qint64 commission = 0;
    std::optional<QString> authorizationCode;
    std::optional<QString> pinCode;
    std::optional<QString> message;

    static ServiceOperation fromJson(const Json &json);
    // Every key always written, in the order they are read.
    Json toJson() const;
    ServiceOperation copyWith(OperationStatus newStatus, std::optional<QString> newMessage) const;

    bool operator==(const ServiceOperation &) const = default;
};

// A PIN as it may stay on file once the customer has it: only its last four characters.
QString maskedPin(const QString &pin);

// One row of the operations journal.
struct StoredOperation
{
    QString id;
    ServiceKind kind = ServiceKind::topup;
    QString productCode;
    QString productName;
    QString carrier;
    QString reference;
    std::optional<qint64> amount;
    std::optional<qint64> customerFee;
    OperationStatus status = OperationStatus::unconfirmed;
    std::optional<QString> cashMovementId;
    std::optional<QString> cashEventId;
    std::optional<QString> saleEventId;
    Timestamp createdAt;
    std::optional<QString> response;

    // The last answer stored for it; none when no answer was ever stored.
    std::optional<ServiceOperation> lastResponse() const;
};
