/*
 * Converts a terminal's charge to and from JSON and builds the short text that names it. Reading
 * is strict about the charge id and the amount, which throw FormatError, and lenient about
 * everything else, which falls back to none, false or pending. The text and number readers are
 * shared with the charge journal, so both formats treat odd values alike.
 */
#include "domain/terminal/terminal_charge.h"

#include "domain/base/format_error.h"
#include "domain/base/keyed_enum.h"

#include <QStringList>

namespace {

// Both directions use this table: parseTerminalChargeStatus reads the names that
// terminalChargeStatusName writes, and a name not listed here is read as pending.
constexpr KeyedTable<TerminalChargeStatus, 6> chargeStatuses{{
    {TerminalChargeStatus::pending, "pending"},
    {TerminalChargeStatus::approved, "approved"},
    {TerminalChargeStatus::declined, "declined"},
    {TerminalChargeStatus::canceled, "canceled"},
    {TerminalChargeStatus::expired, "expired"},
    {TerminalChargeStatus::refunded, "refunded"},
}};
static_assert(inDeclarationOrder(chargeStatuses));

// Only a JSON true counts: a missing key, the number 1 and the text "true" all give false.
bool isTrue(const Json &json, const char *key)
{
    return json.contains(key) && json[key].is_boolean() && json[key].get<bool>();
}

// An absent value writes no key at all, which terminalText reads back as none. An empty text is
// written and comes back as an empty text, so the two stay distinct.
void putText(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value) {
        json[key] = value->toStdString();
    }
}

} // namespace

std::optional<QString> terminalText(const Json &json, const char *key)
{
    if (!json.contains(key) || !json[key].is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(json[key].get<std::string>());
}

// The value must already be known to be a number, as the callers check first. Whole numbers skip
// the double, which would lose digits above 2^53; 12.9 gives 12 and -12.9 gives -12.
qint64 terminalWholeNumber(const Json &value)
{
    return value.is_number_integer() ? value.get<qint64>() : static_cast<qint64>(value.get<double>());
}

QString terminalChargeStatusName(TerminalChargeStatus status)
{
    return keyIn(chargeStatuses, status);
}

TerminalChargeStatus parseTerminalChargeStatus(const Json &value)
{
    if (!value.is_string()) {
        return TerminalChargeStatus::pending;
    }
    return valueOfKey(chargeStatuses, QString::fromStdString(value.get<std::string>()))
        .value_or(TerminalChargeStatus::pending);
}

Json TerminalCharge::toJson() const
{
    Json json = Json::object();
    json["chargeId"] = chargeId.toStdString();
    json["amount"] = amount;
    json["status"] = terminalChargeStatusName(status).toStdString();
    putText(json, "orderId", orderId);
    putText(json, "authorization", authorization);
    putText(json, "paymentId", paymentId);
    putText(json, "cardBrand", cardBrand);
    putText(json, "cardType", cardType);
    putText(json, "last4", last4);
    if (installments) {
        json["installments"] = *installments;
    }
    json["cancelable"] = cancelable;
    // This flag and stale are written only when true. Reading takes a missing flag as false, so
    // the charge still compares equal after a round trip.
    if (needsResend) {
        json["needsResend"] = true;
    }
    if (stale) {
        json["stale"] = true;
    }
    return json;
}

TerminalCharge TerminalCharge::fromJson(const Json &json)
{
    if (!json.is_object() || !json.contains("chargeId") || !json["chargeId"].is_string()) {
        throw FormatError(QStringLiteral("El cobro no trae un chargeId de texto."));
    }
    if (!json.contains("amount") || !json["amount"].is_number()) {
        throw FormatError(QStringLiteral("El cobro no trae un monto numérico."));
    }
    TerminalCharge charge;
    charge.chargeId = QString::fromStdString(json["chargeId"].get<std::string>());
    charge.amount = terminalWholeNumber(json["amount"]);
    // A missing status is passed on as a null Json, which parses as pending; a const object must
    // not be indexed by a key it lacks.
    charge.status = parseTerminalChargeStatus(json.contains("status") ? json["status"] : Json());
    charge.orderId = terminalText(json, "orderId");
    charge.authorization = terminalText(json, "authorization");
    charge.paymentId = terminalText(json, "paymentId");
    charge.cardBrand = terminalText(json, "cardBrand");
    charge.cardType = terminalText(json, "cardType");
    charge.last4 = terminalText(json, "last4");
    // A value of another kind leaves installments empty and does not reject the charge.
    if (json.contains("installments") && json["installments"].is_number()) {
        charge.installments = terminalWholeNumber(json["installments"]);
    }
    charge.cancelable = isTrue(json, "cancelable");
    charge.needsResend = isTrue(json, "needsResend");
    charge.stale = isTrue(json, "stale");
    return charge;
}

// With authorization "123" and paymentId "P9" the result is "aut:123 pago:P9". With neither of
// them and orderId "A1" it is "orden:A1".
QString TerminalCharge::reference() const
{
    QStringList parts;
    if (authorization && !authorization->isEmpty()) {
        parts.append(QStringLiteral("aut:") + *authorization);
    }
    if (paymentId && !paymentId->isEmpty()) {
        parts.append(QStringLiteral("pago:") + *paymentId);
    }
    // The order id is used only when both identifiers above are absent or empty, and the charge id
    // only when there is no order id either, so the list is never empty at the join.
    if (parts.isEmpty() && orderId) {
        parts.append(QStringLiteral("orden:") + *orderId);
    }
    if (parts.isEmpty()) {
        parts.append(QStringLiteral("cobro:") + chargeId);
    }
    return parts.join(QLatin1Char(' '));
}
