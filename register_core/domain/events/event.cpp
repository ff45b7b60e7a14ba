/*
 * Builds recorded events, checks their payloads and converts them to and from JSON. New events and
 * events read from JSON both go through one constructor, which turns a null payload into an empty
 * object and refuses any other value that is not an object. A single table links event types to
 * their text keys and serves the lookup in both directions, so its row order matters as much as
 * its content.
 */
#include "domain/events/event.h"

#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"

#include <utility>

namespace {

struct TypeKey
{
    EventType type;
    const char *key;
};

// Row n must hold the enumerator whose value is n, because eventTypeKey indexes by value and never
// looks at the type column: supplierSaved has the value 10 and sits in row 10. A new type needs
// its enumerator, a higher eventTypeCount and a row in the same position. Too many rows fail to
// compile, but a missing row is silently filled with a null key.
constexpr std::array<TypeKey, eventTypeCount> typeKeys{{
    {EventType::saleRecorded, "sale.recorded"},
    {EventType::saleVoided, "sale.voided"},
    {EventType::saleRefunded, "sale.refunded"},
    {EventType::inventoryMovement, "inventory.movement"},
    {EventType::shiftOpened, "shift.opened"},
    {EventType::shiftClosed, "shift.closed"},
    {EventType::registerCashMovement, "register.cash_movement"},
    {EventType::customerSaved, "customer.saved"},
    {EventType::creditPayment, "credit.payment"},
    {EventType::productSaved, "product.saved"},
    {EventType::supplierSaved, "supplier.saved"},
    {EventType::supplierDelivery, "supplier.delivery"},
    {EventType::supplierPayment, "supplier.payment"},
    {EventType::purchaseOrderSaved, "purchase_order.saved"},
    {EventType::departmentSaved, "department.saved"},
    {EventType::kitSaved, "kit.saved"},
    {EventType::invoiceRequested, "invoice.requested"},
    {EventType::promotionSaved, "promotion.saved"},
    {EventType::pricingSettingsSaved, "pricing.settings_saved"},
    {EventType::serviceSold, "service.sold"},
    {EventType::businessSettingsSaved, "business.settings_saved"},
    {EventType::cashierSaved, "cashier.saved"},
    {EventType::siDecision, "si.decision"},
    {EventType::productBranchPrice, "product.branch_price"},
}};

// Stamped on the events created here, and also assumed for JSON that names no source.
const QString registerSource = QStringLiteral("register");

} // namespace

const std::array<EventType, eventTypeCount> &allEventTypes()
{
    // Built on the first call and then kept, so the returned reference stays valid for the rest of
    // the program.
    static const std::array<EventType, eventTypeCount> types = [] {
        std::array<EventType, eventTypeCount> list{};
        for (std::size_t index = 0; index < eventTypeCount; ++index) {
            list[index] = typeKeys[index].type;
        }
        return list;
    }();
    return types;
}

QString eventTypeKey(EventType type)
{
    return QString::fromLatin1(typeKeys[static_cast<std::size_t>(type)].key);
}

EventType eventTypeFromKey(const QString &key)
{
    for (const TypeKey &entry : typeKeys) {
        if (key == QLatin1String(entry.key)) {
            return entry.type;
        }
    }
    throw StateError(QString::fromUtf8("Tipo de evento desconocido: «%1»").arg(key));
}

Event::Event(QString id, EventType type, QString organizationId, QString branchId, QString registerId,
             QString userId, QString source, qint64 sequence, Timestamp occurredAt, Json payload)
    : _id(std::move(id))
    , _type(type)
    , _organizationId(std::move(organizationId))
    , _branchId(std::move(branchId))
    , _registerId(std::move(registerId))
    , _userId(std::move(userId))
    , _source(std::move(source))
    , _sequence(sequence)
    , _occurredAt(occurredAt)
    , _payload(std::move(payload))
{
    // The checks look at the member because the parameter has already been moved from. After them
    // the payload is an object, so readers can search it by key without testing for null.
    if (_payload.is_null()) {
        _payload = Json::object();
    }
    if (!_payload.is_object()) {
        throw TypeError(QStringLiteral("payload"),
                        QString::fromUtf8("El contenido del evento debe ser un objeto"));
    }
}

Event Event::create(const Identity &identity, EventType type, Json payload, qint64 sequence,
                    const Clock &clock, UlidGenerator &ids)
{
    // The id and the time are taken here, but the sequence is used as passed: nothing in this
    // class looks for gaps or repeats.
    return Event(ids.next(), type, identity.organizationId, identity.branchId, identity.registerId,
                 identity.userId, registerSource, sequence, clock.now(), std::move(payload));
}

Event Event::fromJson(const Json &json)
{
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("event"), QString::fromUtf8("El evento no es un objeto JSON"));
    }
    // The type is read before the other fields, so an unknown type is reported even when they are
    // bad too.
    const EventType type = eventTypeFromKey(jsonString(json, "type"));
    const std::optional<QString> source = jsonOptionalString(json, "source");
    // Constructor arguments are evaluated in no fixed order, so with several bad fields the one
    // named in the error can vary.
    return Event(jsonString(json, "id"), type, jsonString(json, "organizationId"),
                 jsonString(json, "branchId"), jsonString(json, "registerId"), jsonString(json, "userId"),
                 source.value_or(registerSource), jsonInt(json, "sequence"),
                 jsonTimestamp(json, "occurredAt"), jsonObject(json, "payload"));
}

Event Event::fromJson(Json &&json)
{
    // The payload is taken rather than copied; an empty map in its place reads as it did.
    const auto payload = json.is_object() ? json.find("payload") : json.end();
    // With no object to take, the const overload does the work and reports the problem. A value
    // that is not an object also ends up here, since its iterator was set to the end.
    if (payload == json.end() || !payload->is_object()) {
        return fromJson(std::as_const(json));
    }
    // The empty object left behind lets the envelope be read without copying the real content. If
    // another field then throws, the caller's JSON keeps the empty payload and the content is
    // gone.
    Json taken = std::exchange(*payload, Json::object());
    Event event = fromJson(std::as_const(json));
    // This goes round the constructor's check, which is sound because the value was tested as an
    // object before it was taken.
    event._payload = std::move(taken);
    return event;
}

Json Event::toJson() const
{
    Json json = Json::object();
    json["id"] = jsonValue(_id);
    json["type"] = jsonValue(eventTypeKey(_type));
    // Written for whoever receives the event; fromJson does not look at it.
    json["version"] = version;
    json["organizationId"] = jsonValue(_organizationId);
    json["branchId"] = jsonValue(_branchId);
    json["registerId"] = jsonValue(_registerId);
    json["userId"] = jsonValue(_userId);
    json["source"] = jsonValue(_source);
    json["sequence"] = _sequence;
    json["occurredAt"] = jsonValue(_occurredAt.toIso());
    json["payload"] = _payload;
    return json;
}
