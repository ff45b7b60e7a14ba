#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <array>

class Clock;
class UlidGenerator;

// What happened; the wire key is what the events table and the server store.
enum class EventType {
    saleRecorded,
    saleVoided,
    saleRefunded,
    inventoryMovement,
    shiftOpened,
    shiftClosed,
    registerCashMovement,
    customerSaved,
    creditPayment,
    productSaved,
    supplierSaved,
    supplierDelivery,
    supplierPayment,
    purchaseOrderSaved,
    departmentSaved,
    kitSaved,
    invoiceRequested,
    promotionSaved,
    pricingSettingsSaved,
    serviceSold,
    businessSettingsSaved,
    cashierSaved,
    siDecision,
    productBranchPrice,
};

inline constexpr std::size_t eventTypeCount = 24;

// Every type, in declaration order.
const std::array<EventType, eventTypeCount> &allEventTypes();
QString eventTypeKey(EventType type);
// Event types have no default: an unknown key (letter case counts) throws StateError.
EventType eventTypeFromKey(const QString &key);

// The recording register: its ids and the prefix of its receipt numbers.
struct Identity
{
    QString organizationId;
    QString branchId;
    QString registerId;
    QString userId;
    QString receiptPrefix;

    bool operator==(const Identity &) const = default;
};

// The envelope of every recorded business fact.
class Event final
{
public:
    Event(QString id, EventType type, QString organizationId, QString branchId, QString registerId,
          QString userId, QString source, qint64 sequence, Timestamp occurredAt, Json payload);

    // A new event of this register: a fresh id, now, source "register". The payload is an object.
    static Event create(const Identity &identity, EventType type, Json payload, qint64 sequence,
                        const Clock &clock, UlidGenerator &ids);
    // Reads the pushed/pulled form; a missing or mistyped field throws TypeError, an unknown type StateError.
    static Event fromJson(const Json &json);
    static Event fromJson(Json &&json);
    Json toJson() const;

    const QString &id() const { return _id; }
    EventType type() const { return _type; }
    const QString &organizationId() const { return _organizationId; }
    const QString &branchId() const { return _branchId; }
    const QString &registerId() const { return _registerId; }
    const QString &userId() const { return _userId; }
    const QString &source() const { return _source; }
    qint64 sequence() const { return _sequence; }
    Timestamp occurredAt() const { return _occurredAt; }
    const Json &payload() const { return _payload; }

    bool operator==(const Event &) const = default;

    static constexpr int version = 1;

private:
    QString _id;
    EventType _type;
    QString _organizationId;
    QString _branchId;
    QString _registerId;
    QString _userId;
    QString _source;
    qint64 _sequence;
    Timestamp _occurredAt;
    Json _payload;
};
