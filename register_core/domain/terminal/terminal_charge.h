#pragma once

#include "domain/base/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Where a charge stands as the terminal service reports it.
enum class TerminalChargeStatus { pending, approved, declined, canceled, expired, refunded };

// Lenient readers of stored and answered charges: a value of the wrong kind reads as none, and a
// number with a fraction is cut toward zero.
std::optional<QString> terminalText(const Json &json, const char *key);
qint64 terminalWholeNumber(const Json &value);

QString terminalChargeStatusName(TerminalChargeStatus status);
// A missing value, a value that is not text and a name of no status all read as pending: an
// answer the register cannot place is still a charge that may take money.
TerminalChargeStatus parseTerminalChargeStatus(const Json &value);

// What the register asks a terminal to charge; the same request is sent again on every retry.
struct TerminalChargeRequest
{
    QString chargeId;
    qint64 amount = 0;
    std::optional<QString> description{};
};

// A charge as the terminal service knows it: every answer of a terminal is a whole one.
struct TerminalCharge
{
    QString chargeId;
    qint64 amount = 0;
    TerminalChargeStatus status = TerminalChargeStatus::pending;
    std::optional<QString> orderId{};
    std::optional<QString> authorization{};
    std::optional<QString> paymentId{};
    std::optional<QString> cardBrand{};
    std::optional<QString> cardType{};
    std::optional<QString> last4{};
    std::optional<qint64> installments{};
    bool cancelable = false;
    bool needsResend = false;
    bool stale = false;

    Json toJson() const;
    // Throws FormatError without a text "chargeId" or a numeric "amount".
    static TerminalCharge fromJson(const Json &json);

    // Names the charge in the sale's card payment, in screens and in messages, from the first
    // identifiers it has: "aut:… pago:…", else "orden:…", else "cobro:…".
    QString reference() const;

    bool operator==(const TerminalCharge &) const = default;
};
