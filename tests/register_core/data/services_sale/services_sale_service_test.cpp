/*
 * Takes service operations from request to recording against the fake server and checks what stays
 * in the shop's database: the operation row, the cash deposit and the sale event. A request sends
 * a new operation, a check asks for its state, and a retry sends it again under the same id.
 * Whichever of them learns of the approval makes the recording, and completeRecordings finishes
 * those left undone. The rule behind most tests is that an operation is recorded once, and that a
 * deposit never stands without its sale. The validation of phones and bills is tested last,
 * without a server.
 */
#include "data/services_sale/services_sale_service.h"

#include "domain/base/errors.h"
#include "services_sale_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new object for each test, so each starts with its own shop, database and
// server, and nothing carries over.
class ServicesSaleServiceTest : public ::testing::Test, protected ServicesSaleFixture
{
};

std::vector<std::string> payloadKeys(const std::string &payload)
{
    std::vector<std::string> keys;
    const Json json = parseJson(payload);
    for (const auto &[key, value] : json.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST_F(ServicesSaleServiceTest, anApprovalPutsItsCashInTheDrawerAndItsSaleInTheLogOnce)
{
    openShift();
    // The spaces around the number are trimmed before it is used: the deposit and the sale below
    // both carry it without them.
    const ServiceOperation approved = waitForTask(service.request(topup(), QStringLiteral(" 5512345678 ")));
    ASSERT_EQ(approved.status, OperationStatus::approved);
    // The drawer says what was sold; its event names the operation.
    EXPECT_EQ(deposits(), std::vector<std::string>{"10000 Telcel $100 · 5512345678"});
    const std::vector<std::string> sold = soldPayloads();
    ASSERT_EQ(sold.size(), 1U);
    // The list is compared whole and in order, so a key added, dropped or moved in the sale event
    // fails here.
    EXPECT_EQ(payloadKeys(sold[0]),
              (std::vector<std::string>{"operationId", "kind", "shiftId", "provider", "productCode",
                                        "description", "reference", "amount", "customerFee", "commission",
                                        "authorizationCode", "method", "cashMovementEventId"}));
    const Json payload = parseJson(sold[0]);
    EXPECT_EQ(payload["reference"], "5512345678");
    EXPECT_EQ(payload["method"], "cash");
    // The row keeps the id of the deposit's event and the sale repeats it, while that event
    // carries the operation's id. The three can thus be traced from one another.
    const std::optional<StoredOperation> row = store.byId(approved.id);
    EXPECT_EQ(payload["cashMovementEventId"], row->cashEventId->toStdString());
    EXPECT_EQ(column("SELECT json_extract(payload, '$.reference') FROM events WHERE id = '"
                     + row->cashEventId->toStdString() + "'"),
              std::vector<std::string>{approved.id.toStdString()});

    // The same approval seen again, by a check and by a resend, records nothing more.
    EXPECT_EQ(waitForTask(service.check(approved.id)).status, OperationStatus::approved);
    EXPECT_EQ(waitForTask(service.retry(approved.id)).status, OperationStatus::approved);
    EXPECT_EQ(deposits().size(), 1U);
    EXPECT_EQ(soldPayloads().size(), 1U);
    // The retry sent the operation a second time, but under the same id, so the server still holds
    // only one.
    EXPECT_EQ(server.storedOperations(), 1);
}

TEST_F(ServicesSaleServiceTest, anOperationInDoubtIsRecordedWhenALaterCheckApprovesIt)
{
    openShift();
    // Each answer about the operation takes the next state: the request gets pending, the first
    // check in_doubt and the second approved.
    server.scriptNextOperation({"pending", "in_doubt", "approved"});
    const ServiceOperation first = waitForTask(service.request(topup(), QStringLiteral("5512345678")));
    EXPECT_EQ(first.status, OperationStatus::pending);
    EXPECT_EQ(waitForTask(service.check(first.id)).status, OperationStatus::inDoubt);
    // Neither pending nor in doubt moves money. The operation stays in the unresolved list until
    // an answer settles it.
    EXPECT_TRUE(deposits().empty());
    EXPECT_EQ(service.unresolved().size(), 1U);
    EXPECT_EQ(waitForTask(service.check(first.id)).status, OperationStatus::approved);
    EXPECT_EQ(deposits().size(), 1U);
    EXPECT_EQ(soldPayloads().size(), 1U);
    EXPECT_TRUE(service.unresolved().empty());
}

// A 422 is the server's decision, so the operation is declined. After 503, 429, 401 or a proxy's
// page nobody can tell whether it was applied, so it must stay unconfirmed and open to a later
// check.
TEST_F(ServicesSaleServiceTest, sendsWithoutAUsableAnswerLeaveTheRowUnconfirmedAndOnlyARefusalDeclinesIt)
{
    openShift();
    struct Row
    {
        const char *name;
        int status;
        std::string body;
        OperationStatus shown;
        QString message;
        const char *stored;
    };
    const Row rows[] = {
        {"refusal", 422, R"({"error":"Número no válido"})", OperationStatus::declined,
         QStringLiteral("Número no válido"), "declined"},
        {"empty 503", 503, "", OperationStatus::unconfirmed, QStringLiteral("El servidor respondió 503"),
         "unconfirmed"},
        {"too many requests", 429, R"({"error":"Demasiadas solicitudes"})", OperationStatus::unconfirmed,
         QStringLiteral("Demasiadas solicitudes"), "unconfirmed"},
        {"expired session", 401, R"({"error":"Sesión vencida"})", OperationStatus::unconfirmed,
         QStringLiteral("Sesión vencida"), "unconfirmed"},
        {"proxy page", 502, "<html>Bad gateway</html>", OperationStatus::unconfirmed,
         QStringLiteral(
             "Se perdió la conexión. No sabemos si se aplicó: consulta antes de cobrar o repetir."),
         "unconfirmed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.answerNext(row.status, row.body);
        const ServiceOperation shown = waitForTask(service.request(topup(), QStringLiteral("5512345678")));
        EXPECT_EQ(shown.status, row.shown);
        EXPECT_EQ(shown.message, row.message);
        const std::string id = shown.id.toStdString();
        // The row is there under the returned id in all five cases, so even a send without a
        // usable answer leaves something to check or retry.
        EXPECT_EQ(column("SELECT status FROM service_operations WHERE id = '" + id + "'"),
                  std::vector<std::string>{row.stored});
        // Only the refusal is kept as the stored response. For the other rows the text is in the
        // returned operation alone, and the query gives NULL, which column turns into "NULL".
        const std::vector<std::string> response = column(
            "SELECT json_extract(response, '$.message') FROM service_operations WHERE id = '" + id + "'");
        EXPECT_EQ(response, std::vector<std::string>{
                                row.shown == OperationStatus::declined ? row.message.toStdString() : "NULL"});
    }
    EXPECT_TRUE(deposits().empty());
}

TEST_F(ServicesSaleServiceTest, aLostAnswerIsResentUnderTheSameIdAndA404CheckKeepsTheStoredStatus)
{
    openShift();
    server.hangNext();
    QCoro::Task<ServiceOperation> sending = service.request(topup(), QStringLiteral("5512345678"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http().isHolding(); }));
    // The timeout may be fired only once it is running and the server holds the request; fired
    // earlier, it would not end this send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.hasActive(HttpServicesApi::submitTimeout); }));
    timers.fire(HttpServicesApi::submitTimeout);
    const ServiceOperation lost = waitForTask(std::move(sending));
    server.http().release();
    EXPECT_EQ(lost.status, OperationStatus::unconfirmed);
    EXPECT_EQ(store.byId(lost.id)->response, std::nullopt);

    // The fake server did not keep the submit it held, so the check finds nothing. That does not
    // settle the operation: the status stays as stored, and only the message tells the cashier
    // that a retry is possible.
    const ServiceOperation unknown = waitForTask(service.check(lost.id));
    EXPECT_EQ(unknown.status, OperationStatus::unconfirmed);
    EXPECT_EQ(unknown.message, QStringLiteral("No llegó al servidor. Puedes reintentar: no se cobra doble."));

    server.scriptNextOperation({"pending"});
    EXPECT_EQ(waitForTask(service.retry(lost.id)).status, OperationStatus::pending);
    const std::vector<Json> submits = server.submits();
    // The send that timed out counts too. Both carry one id, which is what lets a server see the
    // second as a repeat and not as another purchase.
    ASSERT_EQ(submits.size(), 2U);
    EXPECT_EQ(submits[0]["id"], submits[1]["id"]);
    EXPECT_EQ(submits[1]["id"], lost.id.toStdString());

    // By now the server has answered pending. A 404 after that must not push the row back to
    // unconfirmed or decline it.
    server.answerNext(404, "");
    const ServiceOperation kept = waitForTask(service.check(lost.id));
    EXPECT_EQ(kept.status, OperationStatus::pending);
    EXPECT_EQ(kept.message, QStringLiteral("No llegó al servidor. Puedes reintentar: no se cobra doble."));
}

TEST_F(ServicesSaleServiceTest, aCheckAndAFollowUpStartedTogetherRunOneAfterTheOther)
{
    openShift();
    server.scriptNextOperation({"pending", "approved"});
    const ServiceOperation pending = waitForTask(service.request(topup(), QStringLiteral("5512345678")));
    server.hangNext(true);
    QCoro::Task<ServiceOperation> first = service.check(pending.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http().isHolding(); }));
    // QCoro tasks start running when they are called, not when they are awaited, so both checks
    // are under way at this point.
    QCoro::Task<ServiceOperation> second = service.check(pending.id);
    // Turns the event loop long enough for a second request to go out if nothing held it back;
    // without this pause the count below would prove little.
    QTest::qWait(50);
    EXPECT_EQ(server.statusChecks(), 1) << "the second check waits for the first";
    server.http().release();
    waitForTask(std::move(first));
    EXPECT_EQ(waitForTask(std::move(second)).status, OperationStatus::approved);
    // The second check asks the server itself once the first is done; it does not borrow the first
    // one's answer. It then finds the sale already recorded, so there is still one deposit.
    EXPECT_EQ(server.statusChecks(), 2);
    EXPECT_EQ(deposits().size(), 1U);
    EXPECT_EQ(soldPayloads().size(), 1U);
}

// The server's approval is stored apart from the recording. When the sale fails, its deposit is
// undone with it, but the approved row stays and is what lets a later step finish the work.
TEST_F(ServicesSaleServiceTest, aRecordingThatFailsLeavesNothingAndIsCompletedOnceLater)
{
    openShift();
    failSales = 1;
    server.scriptNextOperation({"approved"});
    EXPECT_THROW(waitForTask(service.request(topup(), QStringLiteral("5512345678"))), std::runtime_error);
    const std::vector<StoredOperation> rows = store.approvedWithoutSale();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_FALSE(rows[0].cashEventId) << "the deposit went with the failed sale";
    EXPECT_TRUE(deposits().empty());
    EXPECT_TRUE(soldPayloads().empty());
    // The deposit's event must be gone as well as its row in cash_movements, or the log would tell
    // of cash that never came in.
    EXPECT_TRUE(column("SELECT id FROM events WHERE type = 'register.cash_movement'").empty());

    // failSales is back at 0 after the one failure, so this check can make the whole recording.
    EXPECT_EQ(waitForTask(service.check(rows[0].id)).status, OperationStatus::approved);
    EXPECT_EQ(deposits().size(), 1U);
    EXPECT_EQ(soldPayloads().size(), 1U);

    // A recording stopped half-way is also finished when a screen asks, without a server.
    failSales = 1;
    EXPECT_THROW(waitForTask(service.request(topup(), QStringLiteral("5587654321"))), std::runtime_error);
    // Returns how many operations it finished: one now, and none on the second call, as no
    // approval is left without its sale.
    EXPECT_EQ(service.completeRecordings(), 1);
    EXPECT_EQ(service.completeRecordings(), 0);
    EXPECT_EQ(deposits().size(), 2U);
    EXPECT_EQ(soldPayloads().size(), 2U);
}

TEST_F(ServicesSaleServiceTest, nothingIsJournalledWithoutAnOpenShiftAndAFreeApprovalMovesNoCash)
{
    EXPECT_THROW(
        {
            try {
                waitForTask(service.request(topup(), QStringLiteral("5512345678")));
            } catch (const StateError &error) {
                // EXPECT_THROW looks only at the type, so the message is compared here and the
                // error is thrown on for it to see.
                EXPECT_EQ(error.userMessage(), ServicesSaleService::noShiftMessage);
                throw;
            }
        },
        StateError);
    // The shift is checked before anything is written or sent: no row to clear up later and no
    // request at the server.
    EXPECT_EQ(column("SELECT count(*) FROM service_operations"), std::vector<std::string>{"0"});
    EXPECT_EQ(server.submits().size(), 0U);

    openShift();
    // With an amount of 0 there is no cash to put in the drawer. The sale is still recorded, and
    // its key for the deposit's event is left out.
    waitForTask(service.request(topup(0), QStringLiteral("5512345678")));
    EXPECT_TRUE(deposits().empty());
    ASSERT_EQ(soldPayloads().size(), 1U);
    EXPECT_FALSE(parseJson(soldPayloads()[0]).contains("cashMovementEventId"));
}

TEST_F(ServicesSaleServiceTest, aShopWithoutShiftsSellsServicesAsItSellsProductsWithNoShiftAndNoDeposit)
{
    // No shift is opened in this test. With shifts in use the same request would throw; switched
    // off, it goes through.
    switchShiftsOff();
    const ServiceOperation sold = waitForTask(service.request(topup(), QStringLiteral("5512345678")));
    ASSERT_EQ(sold.status, OperationStatus::approved);
    EXPECT_TRUE(deposits().empty());
    ASSERT_EQ(soldPayloads().size(), 1U);
    const Json payload = parseJson(soldPayloads()[0]);
    EXPECT_FALSE(payload.contains("shiftId"));
    EXPECT_FALSE(payload.contains("cashMovementEventId"));
    EXPECT_EQ(payload["amount"], 10000);
    // An approval without a deposit is complete here, so it must not show up as waiting for one.
    EXPECT_TRUE(service.awaitingDeposit().empty());

    // An operation in doubt is sent again and recorded once, shifts or not.
    server.scriptNextOperation({"pending", "approved"});
    const ServiceOperation pending =
        waitForTask(service.request(bill(), QStringLiteral("123456789012"), 25000));
    ASSERT_EQ(pending.status, OperationStatus::pending);
    EXPECT_EQ(waitForTask(service.retry(pending.id)).status, OperationStatus::approved);
    EXPECT_EQ(waitForTask(service.check(pending.id)).status, OperationStatus::approved);
    // One sale is the top-up and the other the bill. The bill was approved by the retry, and the
    // check after it added none.
    EXPECT_EQ(soldPayloads().size(), 2U);
    EXPECT_TRUE(deposits().empty());
}

TEST_F(ServicesSaleServiceTest, anApprovalLearnedAfterTheCloseGoesWithItsCashToTheNextShiftOnce)
{
    openShift();
    // Kept now because the second openShift overwrites shiftId.
    const QString closed = shiftId;
    // One state for the request and one for each of the two checks; completeRecordings works from
    // the stored rows and takes none.
    server.scriptNextOperation({"pending", "approved", "approved"});
    const ServiceOperation pending = waitForTask(service.request(topup(), QStringLiteral("5512345678")));
    ASSERT_EQ(pending.status, OperationStatus::pending);
    shop.reg->shifts().close(closed, 50000);

    // Learned with no shift open: no sale without its cash, and the screens show it waiting.
    EXPECT_EQ(waitForTask(service.check(pending.id)).status, OperationStatus::approved);
    EXPECT_TRUE(deposits().empty());
    EXPECT_TRUE(soldPayloads().empty());
    // The approval is known, but there is no open shift to take the cash, so nothing is recorded
    // and the operation is left for the next one.
    EXPECT_EQ(service.completeRecordings(), 0);
    ASSERT_EQ(service.awaitingDeposit().size(), 1U);
    EXPECT_EQ(service.awaitingDeposit()[0].id, pending.id);
    EXPECT_TRUE(service.unresolved().empty()) << "approved: nothing more to ask the server";

    openShift();
    ASSERT_NE(shiftId, closed);
    EXPECT_EQ(service.completeRecordings(), 1);
    EXPECT_EQ(deposits(), std::vector<std::string>{"10000 Telcel $100 · 5512345678"});
    // The deposit and the sale both belong to the shift open when they are recorded, not to the
    // closed one in which the service was requested.
    EXPECT_EQ(column("SELECT shift_id FROM cash_movements WHERE reason = 'service_sale'"),
              std::vector<std::string>{shiftId.toStdString()});
    ASSERT_EQ(soldPayloads().size(), 1U);
    EXPECT_EQ(parseJson(soldPayloads()[0])["shiftId"], shiftId.toStdString());
    EXPECT_TRUE(service.awaitingDeposit().empty());

    // Seen again, by a check or a screen, it records nothing more.
    EXPECT_EQ(waitForTask(service.check(pending.id)).status, OperationStatus::approved);
    EXPECT_EQ(service.completeRecordings(), 0);
    EXPECT_EQ(deposits().size(), 1U);
    EXPECT_EQ(soldPayloads().size(), 1U);
}

TEST_F(ServicesSaleServiceTest, aSoldPinStaysOnFileOnlyByItsLastFourCharacters)
{
    openShift();
    ServiceProduct pin = topup();
    pin.kind = ServiceKind::pin;
    const ServiceOperation sold = waitForTask(service.request(pin, QStringLiteral("5512345678")));
    // The caller gets the full code, to hand to the customer, and masks the stored copy afterwards
    // as a separate step.
    ASSERT_EQ(sold.pinCode, QStringLiteral("8841-2290-7713"));
    service.maskStoredPin(sold.id);
    // The mask keeps the length and hides the hyphens too: 14 characters become ten asterisks and
    // the last four.
    EXPECT_EQ(store.byId(sold.id)->lastResponse()->pinCode, QStringLiteral("**********7713"));
    EXPECT_EQ(soldPayloads().size(), 1U);
    // Joins the payloads of all events into one string, so a single search covers the deposit, the
    // sale and whatever else was logged.
    const std::string all = column("SELECT group_concat(payload) FROM events")[0];
    EXPECT_EQ(all.find("8841-2290"), std::string::npos);
}

TEST(ServicesValidation, phonesAndBillsAreCheckedInOrder)
{
    const QString tenDigits = QStringLiteral("El número debe tener 10 dígitos");
    const QString different = QStringLiteral("Los números no coinciden. Captúralo otra vez.");
    struct PhoneRow
    {
        const char *phone;
        const char *again;
        std::optional<QString> message;
    };
    // Outer spaces are trimmed before the two entries are compared, but inner ones are not
    // removed. The entry with a full-width 7 has ten characters and still fails, because only the
    // digits 0 to 9 count.
    const PhoneRow phones[] = {
        {"5512345678", "5512345678", std::nullopt},  {" 5512345678 ", "5512345678", std::nullopt},
        {"55 1234 5678", "55 1234 5678", tenDigits}, {"551234567", "551234567", tenDigits},
        {"55123456789", "55123456789", tenDigits},   {"55123456７8", "55123456７8", tenDigits},
        {"5512345678", "5512345679", different},
    };
    for (const PhoneRow &row : phones) {
        SCOPED_TRACE(row.phone);
        // The rows are UTF-8 bytes, and the full-width digit takes three of them, so the text must
        // be decoded for it to count as one character.
        EXPECT_EQ(
            ServicesSaleService::validatePhones(QString::fromUtf8(row.phone), QString::fromUtf8(row.again)),
            row.message);
    }

    const ServiceProduct biller = ServicesSaleFixture::bill();
    struct BillRow
    {
        const char *reference;
        std::optional<qint64> amount;
        std::optional<QString> message;
    };
    // Both limits are inclusive: 100 and 500000 pass, 99 and 500001 do not. An amount of 0 is
    // treated as missing, not as too small. The last row is wrong in both fields and gets the
    // message about the reference, so that is checked first.
    const BillRow bills[] = {
        {"123456789012", 500000, std::nullopt},
        {" 123456789012 ", 100, std::nullopt},
        {"123456789012", 500001, QStringLiteral("El monto es mayor al que acepta el servicio")},
        {"123456789012", 99, QStringLiteral("El monto es menor al que acepta el servicio")},
        {"123456789012", std::nullopt, QStringLiteral("Captura el monto a pagar")},
        {"123456789012", 0, QStringLiteral("Captura el monto a pagar")},
        {"12345", std::nullopt, QStringLiteral("Número de servicio: revisa la referencia")},
    };
    for (const BillRow &row : bills) {
        SCOPED_TRACE(row.reference);
        EXPECT_EQ(ServicesSaleService::validateBill(biller, QString::fromUtf8(row.reference), row.amount),
                  row.message);
    }
}

} // namespace
