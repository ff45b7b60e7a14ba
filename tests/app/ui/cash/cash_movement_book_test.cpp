/*
 * Checks that a cash movement, its effect on the drawer balance and its event are written together
 * or not at all. CashMovementBook is driven against the fixture's real register, and the results
 * are read back through the movement store and by plain SQL on the tables. Cancelling goes through
 * the same path: it marks the movement and records a second event of the opposite type. The drawer
 * starts at 50000, so the expected balances are that figure plus or minus what a test moved.
 */
#include "data/cash/cash_movement_book.h"

#include "cash_test_register.h"
#include "domain/base/errors.h"
#include "domain/events/event.h"

namespace {

struct CashMovementBookTest : CashRegisterFixture
{
    CashMovementBook book{reg->cashMovements(), reg->recorder()};

    // A supplier payment in pesos. The reference is padded with spaces on purpose: the tests
    // expect "Abarrotes La Esquina" in the event, which shows that the book trims it.
    CashMovementRequest withdrawal(qint64 amount)
    {
        return {CashMovementType::withdrawal, amount, CashMovementReason::supplierPayment,
                QStringLiteral("MXN"), QStringLiteral("  Abarrotes La Esquina ")};
    }

    // The newest cash movement event by sequence, or a null Json when there is none. A
    // cancellation is stored under the same event type, so after cancel this returns the reversal
    // and not the original movement.
    Json lastPayload()
    {
        SQLite::Statement query(reg->database().connection(),
                                "SELECT payload FROM events WHERE type = 'register.cash_movement' "
                                "ORDER BY sequence DESC LIMIT 1");
        return query.executeStep() ? Json::parse(query.getColumn(0).getString()) : Json();
    }
};

} // namespace

TEST_F(CashMovementBookTest, recordsTheMovementItsJournalPostingAndItsEventTogether)
{
    const CashMovement movement = book.record(withdrawal(12550), shift.id);

    ASSERT_TRUE(movement.eventId.has_value());
    EXPECT_EQ(reg->cashMovements().byId(movement.id)->eventId, movement.eventId);
    // 50000 - 12550 leaves 37450.
    EXPECT_EQ(reg->cashMovements().balance(shift.id), 50000 - 12550);
    // The whole payload is compared, so an extra key fails as surely as a missing one; a plain
    // movement, for example, carries no voidsEventId.
    EXPECT_EQ(lastPayload(),
              Json::parse(R"({"shiftId":")" + shift.id.toStdString()
                          + R"(","type":"withdrawal","amount":12550,"currency":"MXN",)"
                            R"("reason":"supplier_payment","reference":"Abarrotes La Esquina"})"));
}

TEST_F(CashMovementBookTest, anEventThatCannotBeRecordedLeavesNoMovementBehind)
{
    // A projection that throws while the event is being recorded stands for a failure halfway
    // through. It listens to all event types but throws for cash movements alone.
    reg->eventLog().projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
                                     [](const Event &event) {
                                         if (event.type() == EventType::registerCashMovement) {
                                             throw StateError(QStringLiteral("disco lleno"));
                                         }
                                     });
    EXPECT_THROW(book.record(withdrawal(12550), shift.id), StateError);

    // Both tables are counted, since a rollback of only one of them would leave a movement without
    // its event or an event without its movement.
    EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), 0);
    EXPECT_EQ(reg->cashMovements().balance(shift.id), 50000);
}

TEST_F(CashMovementBookTest, aCancellationThatCannotBeRecordedLeavesTheMovementActive)
{
    const CashMovement movement = book.record(withdrawal(12550), shift.id);
    // Added only after the movement is in, or the first record would fail too. Cancelling records
    // an event of the same type, so this projection stops it there.
    reg->eventLog().projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
                                     [](const Event &event) {
                                         if (event.type() == EventType::registerCashMovement) {
                                             throw StateError(QStringLiteral("disco lleno"));
                                         }
                                     });

    EXPECT_THROW(book.cancel(movement.id), StateError);

    // The cancel mark must be undone along with the event, so the withdrawal still counts against
    // the drawer.
    EXPECT_FALSE(reg->cashMovements().byId(movement.id)->isCancelled());
    EXPECT_EQ(reg->cashMovements().balance(shift.id), 50000 - 12550);
}

TEST_F(CashMovementBookTest, aCancellationRecordsTheOppositeTypeNamingTheCancelledEvent)
{
    // Takes out the whole 50000, so the drawer goes to 0 and the cancellation has to bring all of
    // it back.
    const CashMovement movement = book.record(withdrawal(50000), shift.id);

    const CashMovement cancelled = book.cancel(movement.id);

    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_EQ(reg->cashMovements().byId(movement.id)->cancelEventId, cancelled.cancelEventId);
    EXPECT_EQ(reg->cashMovements().balance(shift.id), 50000);
    const Json payload = lastPayload();
    // The reversal of a withdrawal is a deposit with the same amount, reason and reference. It
    // points at the first event through voidsEventId, and that event stays as it was written.
    EXPECT_EQ(payload["type"], "deposit");
    EXPECT_EQ(payload["amount"], 50000);
    EXPECT_EQ(payload["reason"], "supplier_payment");
    EXPECT_EQ(payload["reference"], "Abarrotes La Esquina");
    EXPECT_EQ(payload["voidsEventId"], movement.eventId->toStdString());
    // A movement can be cancelled once. A second try and an unknown id both end in StateError,
    // whereas a bad request to record gives ArgumentError.
    EXPECT_THROW(book.cancel(movement.id), StateError);
    EXPECT_THROW(book.cancel(QStringLiteral("no-existe")), StateError);
}

TEST_F(CashMovementBookTest, refusesAmountsUnderOneCentWithoutWritingAnything)
{
    EXPECT_THROW(book.record(withdrawal(0), shift.id), ArgumentError);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), 0);
}

// The drawer holds the register's own currency and the built-in ones: anything else is refused with
// its name before a thing is written, while a movement an older tool already wrote in one still
// reads and can be cancelled.
TEST_F(CashMovementBookTest, refusesACurrencyTheDrawerDoesNotHoldAndStillReadsOneAlreadyWritten)
{
    // One currency and the message expected for it; a null refusal means the movement must be
    // accepted.
    struct Row
    {
        const char *currency;
        const char *refusal;
    };
    const Row rows[] = {{"Garrafón", "La caja no maneja la moneda «Garrafón»."},
                        {"usd", "La caja no maneja la moneda «usd»."},
                        {"USD", nullptr},
                        {"", nullptr}};
    // Grows only with accepted rows. Both tables are compared with it after each row, so a refused
    // request that still wrote something would show up at once.
    qint64 written = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.currency);
        CashMovementRequest request = withdrawal(300);
        request.currency = QString::fromUtf8(row.currency);
        if (row.refusal == nullptr) {
            // A request with an empty currency comes back in MXN. Codes are matched by case: "usd"
            // is refused while "USD" is taken.
            EXPECT_EQ(book.record(request, shift.id).currency,
                      request.currency.isEmpty() ? QStringLiteral("MXN") : request.currency);
            ++written;
        } else {
            // Caught by hand rather than with EXPECT_THROW because the message shown to the user,
            // with the refused name in it, is checked too.
            try {
                book.record(request, shift.id);
                ADD_FAILURE() << "recorded";
            } catch (const ArgumentError &refused) {
                EXPECT_EQ(refused.userMessage(), QString::fromUtf8(row.refusal));
            }
        }
        EXPECT_EQ(scalar("SELECT count(*) FROM cash_movements"), written);
        EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), written);
    }

    const QString odd = QStringLiteral("Garrafón");
    // Written straight to the store, past the book and its currency check, to stand for a movement
    // already there. It has a balance of its own, from 0 to -700 and back to 0 once cancelled.
    const CashMovement older = reg->cashMovements().record(700, CashMovementReason::other, shift.id,
                                                           CashMovementType::withdrawal, odd);
    EXPECT_TRUE(reg->cashMovements().currenciesOf(shift.id).contains(odd));
    EXPECT_EQ(reg->cashMovements().balance(shift.id, odd), -700);
    EXPECT_TRUE(book.cancel(older.id).isCancelled());
    EXPECT_EQ(reg->cashMovements().balance(shift.id, odd), 0);
}

TEST_F(CashMovementBookTest, aShortageTakesOutOnlyWhatTheCountMissed)
{
    // The counted cash and the shortage expected from it; no value means nothing is to be
    // recorded.
    struct Row
    {
        const char *name;
        qint64 counted;
        std::optional<qint64> taken;
    };
    // The rows share one shift, so whatever one records is there for the next. The short count
    // comes last: 50000 expected less 45000 counted takes out 5000, and any row added after it
    // would start from that changed drawer.
    const Row rows[] = {{"exact", 50000, std::nullopt},
                        {"more than expected", 60000, std::nullopt},
                        {"short by 50.00", 45000, 5000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CashMovement> shortage = book.recordShortage(row.counted, shift.id);
        // Has to be an ASSERT: the loop body reads row.taken whenever a shortage came back, which
        // is valid only if both agree.
        ASSERT_EQ(shortage.has_value(), row.taken.has_value());
        if (shortage) {
            EXPECT_EQ(shortage->amount, *row.taken);
            EXPECT_EQ(shortage->reason, CashMovementReason::shortage);
            EXPECT_TRUE(shortage->eventId.has_value());
        }
    }
}
