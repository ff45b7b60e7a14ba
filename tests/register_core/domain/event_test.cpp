/*
 * Checks the event envelope, its JSON form and the table of event type keys. The fixture creates
 * events from a fixed identity, a fake clock and a ULID generator, then tests send them through
 * toJson and fromJson, often after altering one key. Reading is strict about the shape of fields
 * and reports the offending key in a TypeError, while a well-formed but unknown type raises
 * StateError. Key order and enum order are both part of what is checked.
 */
#include "domain/events/event.h"

#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const Identity identity{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("reg-1"),
                        QStringLiteral("user-1"), QStringLiteral("A")};

// Supplies the clock, randomness and id generator that events are created from, fresh for each
// test.
class EventTest : public testing::Test
{
protected:
    // The defaults suit tests that don't care about content. Every call draws a new id from the
    // shared generator, so two calls give two different events even with equal arguments.
    Event makeEvent(Json payload = Json{{"total", 7300}}, qint64 sequence = 42)
    {
        return Event::create(identity, EventType::saleRecorded, std::move(payload), sequence, clock, ids);
    }

    // Has a non-zero microsecond part (.120457), so a format that kept just milliseconds would
    // fail the round trip.
    FakeClock clock{Timestamp::fromMicros(1741370645120457)};
    FakeRandom random;
    // Must stay below clock and random: members are initialised in declaration order, and the
    // generator is built from both.
    UlidGenerator ids{clock, random};
};

} // namespace

TEST_F(EventTest, createFillsTheEnvelopeFromTheIdentity)
{
    const Event event = makeEvent();
    EXPECT_EQ(event.id().size(), 26);
    // ULIDs are customarily written in upper case; ids here are lower case, so a text comparison
    // with an upper-case form would not match.
    EXPECT_EQ(event.id(), event.id().toLower());
    EXPECT_EQ(event.type(), EventType::saleRecorded);
    EXPECT_EQ(event.organizationId(), identity.organizationId);
    EXPECT_EQ(event.branchId(), identity.branchId);
    EXPECT_EQ(event.registerId(), identity.registerId);
    EXPECT_EQ(event.userId(), identity.userId);
    EXPECT_EQ(event.source(), QStringLiteral("register"));
    EXPECT_EQ(event.sequence(), 42);
    EXPECT_EQ(event.occurredAt(), clock.now());
    // The clock has not moved between the two events, so the ids must differ by more than their
    // time part.
    EXPECT_NE(makeEvent().id(), event.id());
}

TEST_F(EventTest, jsonFormHasTheFixedKeyOrderAndRoundTripsToTheMicrosecond)
{
    // The keys are deliberately out of alphabetical order, and one value is fractional: a JSON
    // type that sorted its keys would write "a" before "b" and fail below.
    const Event event = makeEvent(Json{{"b", 1}, {"a", 2.5}});
    const Json json = event.toJson();
    std::vector<std::string> keys;
    for (auto item = json.begin(); item != json.end(); ++item) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "type", "version", "organizationId", "branchId", "registerId",
                                        "userId", "source", "sequence", "occurredAt", "payload"}));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["type"], "sale.recorded");
    EXPECT_EQ(json["occurredAt"], "2025-03-07T18:04:05.120457Z");
    EXPECT_EQ(dumpJson(json["payload"]), R"({"b":1,"a":2.5})");

    // Goes through text rather than handing the Json object straight back, so number and timestamp
    // formatting are covered as well as the field mapping.
    const Event back = Event::fromJson(parseJson(dumpJson(json)));
    EXPECT_EQ(back, event);
    EXPECT_EQ(back.occurredAt().micros(), 1741370645120457);
}

TEST_F(EventTest, fromJsonReadsSourceDefaultsAndIgnoresVersionAndUnknownKeys)
{
    struct Row
    {
        const char *name;
        std::function<void(Json &)> change;
        const char *source;
    };
    // A missing source and an explicit null both fall back to "register", while a given text is
    // kept. The last row drops the version and adds a stray key to show that neither stops the
    // read.
    const Row rows[] = {{"source absent", [](Json &json) { json.erase("source"); }, "register"},
                        {"source null", [](Json &json) { json["source"] = nullptr; }, "register"},
                        {"cloud kept", [](Json &json) { json["source"] = "cloud"; }, "cloud"},
                        {"no version, extra key",
                         [](Json &json) {
                             json.erase("version");
                             json["extra"] = true;
                         },
                         "register"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh event per row, so one row's change cannot leak into the next.
        Json json = makeEvent().toJson();
        row.change(json);
        EXPECT_EQ(Event::fromJson(json).source(), QString::fromLatin1(row.source));
    }
}

TEST_F(EventTest, fromJsonRejectsMissingOrMistypedFieldsNamingTheKey)
{
    struct Row
    {
        const char *key;
        Json value; // null erases the key
    };
    // Types are not converted: "42" is no sequence, and neither is 42.0, since a floating-point
    // number is refused even when it is whole. The payload must be an object, so text and an array
    // both fail. A text that is not a timestamp, such as "ayer", is reported like a wrong type,
    // under its own key.
    const Row rows[] = {{"id", nullptr},         {"id", 5},           {"organizationId", nullptr},
                        {"branchId", true},      {"registerId", 1.5}, {"userId", nullptr},
                        {"sequence", "42"},      {"sequence", 42.0},  {"occurredAt", "ayer"},
                        {"occurredAt", nullptr}, {"payload", "{}"},   {"payload", Json::array()},
                        {"type", nullptr},       {"source", 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << " = " << row.value.dump());
        Json json = makeEvent().toJson();
        if (row.value.is_null()) {
            json.erase(row.key);
        } else {
            json[row.key] = row.value;
        }
        // Read in place, and taken (its payload moved out rather than copied).
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(taken ? "taken" : "in place");
            try {
                // Json(json) makes a temporary copy, which selects the reading that may move the
                // payload out and leaves json intact for the trace and any later use.
                taken ? Event::fromJson(Json(json)) : Event::fromJson(json);
                ADD_FAILURE() << "expected TypeError";
            } catch (const TypeError &error) {
                EXPECT_EQ(error.key(), QString::fromLatin1(row.key));
            }
        }
    }
    // With no object at the top there is no field to blame, so just the exception type is checked.
    EXPECT_THROW(Event::fromJson(Json::array()), TypeError);
}

TEST_F(EventTest, unknownTypeKeysAreRejected)
{
    // Keys match exactly: a different case, a trailing space or the first half of a key is not
    // enough.
    for (const char *key : {"Sale.Recorded", "sale.recorded ", "sale", ""}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(eventTypeFromKey(QString::fromLatin1(key)), StateError);
        Json json = makeEvent().toJson();
        json["type"] = key;
        // StateError, not TypeError as for a missing type: the field has the right shape, but its
        // value names no known event.
        EXPECT_THROW(Event::fromJson(json), StateError);
    }
}

TEST_F(EventTest, payloadIsCopiedNotShared)
{
    Json payload = Json{{"total", 1}};
    Json json = makeEvent(payload).toJson();
    const Event event = Event::fromJson(json);
    // Changed after the read, so an event that merely referred to the source document would now
    // show 2.
    json["payload"]["total"] = 2;
    EXPECT_EQ(event.payload()["total"], 1);
}

TEST(EventType, keysAreDistinctAndReadBackInDeclarationOrder)
{
    // The position in this list must equal the enum value, because the loop uses one index for
    // both. A new event type needs its key here at the same position, and the size checked at the
    // end raised with it.
    const char *expected[] = {"sale.recorded",
                              "sale.voided",
                              "sale.refunded",
                              "inventory.movement",
                              "shift.opened",
                              "shift.closed",
                              "register.cash_movement",
                              "customer.saved",
                              "credit.payment",
                              "product.saved",
                              "supplier.saved",
                              "supplier.delivery",
                              "supplier.payment",
                              "purchase_order.saved",
                              "department.saved",
                              "kit.saved",
                              "invoice.requested",
                              "promotion.saved",
                              "pricing.settings_saved",
                              "service.sold",
                              "business.settings_saved",
                              "cashier.saved",
                              "si.decision",
                              "product.branch_price"};
    QSet<QString> seen;
    for (std::size_t index = 0; index < eventTypeCount; ++index) {
        const EventType type = allEventTypes()[index];
        EXPECT_EQ(static_cast<std::size_t>(type), index);
        EXPECT_EQ(eventTypeKey(type), QString::fromLatin1(expected[index]));
        EXPECT_EQ(eventTypeFromKey(eventTypeKey(type)), type);
        seen.insert(eventTypeKey(type));
    }
    // Counts distinct keys: two types sharing one key would leave the set smaller than 24.
    EXPECT_EQ(seen.size(), 24);
}
