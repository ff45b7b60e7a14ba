/*
 * Checks the two supplier payloads in both directions: the saved supplier, through
 * supplierSavedPayload and supplierSavedFromJson, and the payment, through toJson and fromJson.
 * Writing leaves out optional fields that carry nothing, and reading gives those back as absent or
 * as defaults. Leniency has a limit on both: a payload without its supplierId throws TypeError,
 * whereas several optional values of an unexpected shape are ignored.
 */
#include "domain/events/supplier_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SupplierSaved, payloadTrimsOnlyTheEmailAndLeavesOutBlankFields)
{
    Supplier supplier;
    supplier.id = QStringLiteral("s1");
    supplier.name = QStringLiteral("Bimbo");
    // Three spaces count as nothing, so the contact key is absent, while phone and notes keep
    // their outer spaces because they hold text.
    supplier.contact = QStringLiteral("   ");
    supplier.phone = QStringLiteral(" 55 1111 2222 ");
    supplier.notes = QStringLiteral("Martes temprano ");
    supplier.email = QStringLiteral("  ventas@bimbo.example ");
    // No weekday is given, and the 7 by itself produces no schedule key in the payload.
    supplier.schedule = VisitSchedule{{}, 7, std::nullopt};
    supplier.productIds = {QStringLiteral("p1"), QStringLiteral("p2")};
    supplier.active = false;
    EXPECT_EQ(supplierSavedPayload(supplier).dump(),
              R"({"supplierId":"s1","name":"Bimbo","phone":" 55 1111 2222 ","notes":"Martes temprano ",)"
              R"("email":"ventas@bimbo.example","productIds":["p1","p2"],"active":false})");

    // Absent optionals leave their keys out just as the blank contact did, whereas an emptied
    // product list is still written, as [].
    supplier.contact.reset();
    supplier.phone.reset();
    supplier.notes.reset();
    supplier.email.reset();
    supplier.schedule = VisitSchedule{{2}, std::nullopt, std::nullopt};
    supplier.productIds.clear();
    supplier.active = true;
    EXPECT_EQ(
        supplierSavedPayload(supplier).dump(),
        R"({"supplierId":"s1","name":"Bimbo","schedule":{"weekdays":[2]},"productIds":[],"active":true})");
}

// What is written reads back; payloads of other versions read as the store always read them.
TEST(SupplierSaved, readsBackWhatIsWrittenAndOlderPayloads)
{
    Supplier written;
    written.id = QStringLiteral("s1");
    written.name = QStringLiteral("Bimbo");
    written.phone = QStringLiteral("55 1111 2222");
    written.email = QStringLiteral(" ventas@bimbo.example ");
    written.schedule = VisitSchedule{{2, 5}, std::nullopt, std::nullopt};
    written.productIds = {QStringLiteral("p1")};
    written.active = false;
    const Supplier read = supplierSavedFromJson(supplierSavedPayload(written));
    EXPECT_EQ(read.id, written.id);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.contact, std::nullopt);
    EXPECT_EQ(read.phone, written.phone);
    // Not compared with written.email, which still has its outer spaces; they are lost on writing.
    EXPECT_EQ(read.email, QStringLiteral("ventas@bimbo.example"));
    EXPECT_EQ(read.schedule.toJson(), written.schedule.toJson());
    EXPECT_EQ(read.productIds, written.productIds);
    EXPECT_FALSE(read.active);

    struct Row
    {
        const char *name;
        const char *payload;
        QStringList productIds;
        bool active;
        bool hasSchedule;
    };
    // A missing or null active reads as true, and an explicit false turns it off. A schedule or
    // productIds given as plain text counts as empty instead of failing the whole supplier.
    const Row rows[] = {
        {"the oldest form: id and name only", R"({"supplierId":"s1","name":"Bimbo"})", {}, true, false},
        {"a schedule and products of another shape are left out",
         R"({"supplierId":"s1","name":"Bimbo","schedule":"martes","productIds":"p1","active":null})",
         {},
         true,
         false},
        {"null texts are absent",
         R"({"supplierId":"s1","name":"Bimbo","contact":null,"productIds":["p1","p2"],"active":false,)"
         R"("schedule":{"weekdays":[1]}})",
         {QStringLiteral("p1"), QStringLiteral("p2")},
         false,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Supplier supplier = supplierSavedFromJson(parseJson(row.payload));
        EXPECT_EQ(supplier.id, QStringLiteral("s1"));
        EXPECT_EQ(supplier.name, QStringLiteral("Bimbo"));
        EXPECT_EQ(supplier.contact, std::nullopt);
        EXPECT_EQ(supplier.productIds, row.productIds);
        EXPECT_EQ(supplier.active, row.active);
        EXPECT_EQ(!supplier.schedule.isEmpty(), row.hasSchedule);
    }

    // Strictness starts here: id and name are required, a phone must be text, and a productIds
    // list must hold text. Compare productIds given as plain text above, which is ignored rather
    // than refused.
    const char *refused[] = {R"({"name":"Bimbo"})", R"({"supplierId":"s1"})",
                             R"({"supplierId":"s1","name":"Bimbo","phone":5551112222})",
                             R"({"supplierId":"s1","name":"Bimbo","productIds":[7]})"};
    for (const char *payload : refused) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(supplierSavedFromJson(parseJson(payload)), TypeError);
    }
}

TEST(SupplierPayment, writesAndReadsBackEachForm)
{
    struct Row
    {
        const char *name;
        SupplierPayment payment;
        const char *written;
    };
    const Row rows[] = {
        {"plain",
         {QStringLiteral("s1"), 700, QStringLiteral("check"), std::nullopt, std::nullopt},
         R"({"supplierId":"s1","amount":700,"method":"check"})"},
        {"from the drawer, with its reference",
         {QStringLiteral("s1"), 1500, QStringLiteral("cash"), QStringLiteral("F-9"), QStringLiteral("e7")},
         R"({"supplierId":"s1","amount":1500,"method":"cash","reference":"F-9","cashMovementEventId":"e7"})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dumpJson(row.payment.toJson()), row.written);
        // Read from the expected text and not from toJson's output, so a mistake shared by writer
        // and reader cannot cancel out.
        const SupplierPayment read = SupplierPayment::fromJson(parseJson(row.written));
        EXPECT_EQ(read.supplierId, row.payment.supplierId);
        EXPECT_EQ(read.amount, row.payment.amount);
        EXPECT_EQ(read.method, row.payment.method);
        EXPECT_EQ(read.reference, row.payment.reference);
        EXPECT_EQ(read.cashMovementEventId, row.payment.cashMovementEventId);
    }
}

TEST(SupplierPayment, readsPayloadsOfOtherVersionsLeniently)
{
    // 499.9 is cut to 499, not rounded to 500. A numeric reference is taken as absent, unlike a
    // numeric phone on a supplier, and the missing method becomes an empty string.
    const SupplierPayment older =
        SupplierPayment::fromJson(parseJson(R"({"supplierId":"s1","amount":499.9,"reference":12})"));
    EXPECT_EQ(older.amount, 499);
    EXPECT_EQ(older.method, QString());
    EXPECT_FALSE(older.reference);
    EXPECT_FALSE(older.cashMovementEventId);
    EXPECT_THROW(SupplierPayment::fromJson(parseJson(R"({"amount":500,"method":"cash"})")), TypeError);
}

} // namespace
