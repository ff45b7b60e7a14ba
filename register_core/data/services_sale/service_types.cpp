/*
 * Converts service kinds, statuses, products, quotes and operations between their JSON or stored
 * text and the types the register works with. Two small tables hold the texts of kinds and
 * statuses, and the lookups in both directions walk them. An unknown key does not throw: a kind
 * falls back to top-up and a status to in doubt. An operation can be written with toJson() and
 * read back with fromJson(), which is how a stored answer is rebuilt by lastResponse(). The
 * catalogue filters return copies, in the order the server listed the products.
 */
#include "data/services_sale/service_types.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

struct KindRow
{
    ServiceKind kind;
    const char *key;
    const char *label;
    const char *path;
};

// The path column is the endpoint for submitting the kind, and with "/" and an id appended the one
// for asking its status, so a top-up "a1" is asked for at "/topups/a1".
const std::array<KindRow, 3> &kindRows()
{
    static const std::array<KindRow, 3> rows{{
        {ServiceKind::topup, "topup", "Recarga", "/topups"},
        {ServiceKind::billPayment, "bill_payment", "Pago de servicio", "/bill-payments"},
        {ServiceKind::pin, "pin", "Pin electrónico", "/pins"},
    }};
    return rows;
}

const KindRow &rowOf(ServiceKind kind)
{
    for (const KindRow &row : kindRows()) {
        if (row.kind == kind) {
            return row;
        }
    }
    return kindRows().front();
}

// These keys are also written to the journal, whose SQL names 'unconfirmed', 'approved' and
// 'declined' literally; renaming one here would break those queries and the rows already stored.
const std::array<std::pair<OperationStatus, const char *>, 5> statusKeys{{
    {OperationStatus::pending, "pending"},
    {OperationStatus::approved, "approved"},
    {OperationStatus::declined, "declined"},
    {OperationStatus::inDoubt, "in_doubt"},
    {OperationStatus::unconfirmed, "unconfirmed"},
}};

// Absent and null read as zero; any number is truncated toward zero.
qint64 centsOrZero(const Json &json, const char *key)
{
    return jsonOptionalTruncated(json, key).value_or(0);
}

// A missing text becomes a JSON null, so the key is present in the output either way.
Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

QString toKey(ServiceKind kind)
{
    return QString::fromLatin1(rowOf(kind).key);
}

ServiceKind serviceKindFromKey(const QString &key)
{
    for (const KindRow &row : kindRows()) {
        if (key == QLatin1String(row.key)) {
            return row.kind;
        }
    }
    // The fallback loses the original key: a product of a kind not in the table is listed among
    // the top-ups, and writing it out again gives "topup".
    return ServiceKind::topup;
}

QString labelOf(ServiceKind kind)
{
    return QString::fromUtf8(rowOf(kind).label);
}

QString serverPathOf(ServiceKind kind)
{
    return QString::fromLatin1(rowOf(kind).path);
}

QString toKey(OperationStatus status)
{
    for (const auto &[value, key] : statusKeys) {
        if (value == status) {
            return QString::fromLatin1(key);
        }
    }
    return QStringLiteral("in_doubt");
}

OperationStatus operationStatusFromKey(const QString &key)
{
    for (const auto &[value, text] : statusKeys) {
        if (key == QLatin1String(text)) {
            return value;
        }
    }
    // An unknown status must not pass for a final one: read as in doubt, it makes isFinal false,
    // so the operation still counts as open.
    return OperationStatus::inDoubt;
}

bool isFinal(OperationStatus status)
{
    return status == OperationStatus::approved || status == OperationStatus::declined;
}

ServiceProduct ServiceProduct::fromJson(const Json &json)
{
    ServiceProduct product;
    product.code = jsonString(json, "code");
    product.kind = serviceKindFromKey(jsonString(json, "kind"));
    product.carrier = jsonString(json, "carrier");
    product.name = jsonString(json, "name");
    // The three amounts stay optional, so a product without a fixed price or a limit can be told
    // from one with a zero; the fee has no such distinction and reads as zero when absent.
    product.amount = jsonOptionalTruncated(json, "amount");
    product.minAmount = jsonOptionalTruncated(json, "minAmount");
    product.maxAmount = jsonOptionalTruncated(json, "maxAmount");
    product.customerFee = centsOrZero(json, "customerFee");
    // Without a reference object, label and pattern keep the values the struct starts with. Inside
    // the object each field falls back on its own, so a label without a pattern is accepted.
    if (json.contains("reference") && json["reference"].is_object()) {
        const Json &reference = json["reference"];
        product.label = jsonOptionalString(reference, "label").value_or(product.label);
        product.pattern = jsonOptionalString(reference, "pattern").value_or(product.pattern);
        product.hint = jsonOptionalString(reference, "hint");
    }
    product.supportsQuote = jsonOptionalBool(json, "supportsQuote").value_or(false);
    return product;
}

bool ServiceProduct::acceptsReference(const QString &reference) const
{
    // The match is not anchored here: a pattern of "[0-9]{10}" would also accept twelve digits, so
    // a limit on the whole reference has to come from the pattern's own ^ and $.
    const QRegularExpression expression(pattern);
    // The pattern comes from the server's catalogue; one that does not compile refuses every
    // reference.
    if (!expression.isValid()) {
        return false;
    }
    // A pattern that hits the engine's match limit reports no match, never a partial one.
    return expression.match(reference).hasMatch();
}

ServiceCatalog ServiceCatalog::fromJson(const Json &json)
{
    ServiceCatalog catalog;
    catalog.balance = centsOrZero(json, "balance");
    // Absent or null products give an empty catalogue that still has its balance. Exceptions are
    // not caught here, so one product that fails to read fails the whole catalogue.
    if (json.contains("products") && !json["products"].is_null()) {
        for (const Json &product : jsonArray(json, "products")) {
            catalog.products.push_back(ServiceProduct::fromJson(product));
        }
    }
    return catalog;
}

std::vector<ServiceProduct> ServiceCatalog::ofKind(ServiceKind kind) const
{
    std::vector<ServiceProduct> found;
    for (const ServiceProduct &product : products) {
        if (product.kind == kind) {
            found.push_back(product);
        }
    }
    return found;
}

QStringList ServiceCatalog::carriersOf(ServiceKind kind) const
{
    QStringList carriers;
    for (const ServiceProduct &product : products) {
        // Each carrier is listed once, at its first appearance: products of A, B and A give A, B.
        // The comparison is exact, so names differing in case count as two carriers.
        if (product.kind == kind && !carriers.contains(product.carrier)) {
            carriers.append(product.carrier);
        }
    }
    return carriers;
}

std::vector<ServiceProduct> ServiceCatalog::productsOf(ServiceKind kind, const QString &carrier) const
{
    std::vector<ServiceProduct> found;
    for (const ServiceProduct &product : products) {
        if (product.kind == kind && product.carrier == carrier) {
            found.push_back(product);
        }
    }
    return found;
}

BillQuote BillQuote::fromJson(const Json &json)
{
    BillQuote quote;
    quote.supported = jsonOptionalBool(json, "supported").value_or(false);
    quote.amount = jsonOptionalTruncated(json, "amount");
    quote.dueDate = jsonOptionalString(json, "dueDate");
    quote.holder = jsonOptionalString(json, "holder");
    // Kept optional, unlike the fee of a product or an operation, so a quote that names no fee
    // differs from one that sets it to zero.
    quote.customerFee = jsonOptionalTruncated(json, "customerFee");
    quote.error = jsonOptionalString(json, "error");
    return quote;
}

ServiceOperation ServiceOperation::fromJson(const Json &json)
{
    ServiceOperation operation;
    operation.id = jsonString(json, "id");
    operation.kind = serviceKindFromKey(jsonString(json, "kind"));
    operation.status = operationStatusFromKey(jsonString(json, "status"));
    operation.provider = jsonOptionalString(json, "provider").value_or(QString());
    operation.productCode = jsonString(json, "productCode");
    operation.productName = jsonString(json, "productName");
    operation.carrier = jsonString(json, "carrier");
    operation.reference = jsonString(json, "reference");
    operation.amount = jsonTruncated(json, "amount");
    operation.customerFee = centsOrZero(json, "customerFee");
    operation.commission = centsOrZero(json, "commission");
    operation.authorizationCode = jsonOptionalString(json, "authorizationCode");
    operation.pinCode = jsonOptionalString(json, "pinCode");
    operation.message = jsonOptionalString(json, "message");
    return operation;
}

Json ServiceOperation::toJson() const
{
    Json json = Json::object();
    // The keys must stay those fromJson reads, since the journal stores this text and parses it
    // again later.
    json["id"] = id.toStdString();
    json["kind"] = toKey(kind).toStdString();
    json["status"] = toKey(status).toStdString();
    json["provider"] = provider.toStdString();
    json["productCode"] = productCode.toStdString();
    json["productName"] = productName.toStdString();
    json["carrier"] = carrier.toStdString();
    json["reference"] = reference.toStdString();
    json["amount"] = amount;
    json["customerFee"] = customerFee;
    json["commission"] = commission;
    json["authorizationCode"] = optionalText(authorizationCode);
    json["pinCode"] = optionalText(pinCode);
    json["message"] = optionalText(message);
    return json;
}

ServiceOperation ServiceOperation::copyWith(OperationStatus newStatus,
                                            std::optional<QString> newMessage) const
{
    ServiceOperation copy = *this;
    copy.status = newStatus;
    // The message is replaced even when none is given, so a text belonging to the previous status
    // does not linger.
    copy.message = std::move(newMessage);
    return copy;
}

QString maskedPin(const QString &pin)
{
    // The early return keeps the count of asterisks below at one or more.
    if (pin.size() <= 4) {
        return pin;
    }
    // The length is preserved: "12345678" has eight characters, so it becomes four asterisks
    // followed by "5678".
    return QString(pin.size() - 4, QLatin1Char('*')) + pin.right(4);
}

std::optional<ServiceOperation> StoredOperation::lastResponse() const
{
    // There is no response until saveResponse() has stored an answer, so an operation that was
    // only created gives none. The text is parsed again on each call.
    if (!response) {
        return std::nullopt;
    }
    return ServiceOperation::fromJson(parseJson(response->toStdString()));
}
