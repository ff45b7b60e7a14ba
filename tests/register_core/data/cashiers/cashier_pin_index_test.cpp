/*
 * Follows how a typed PIN finds its person through a keyed index, and what happens to people whose
 * PIN reached this register as a verifier alone. They start with no pin_index and with pin_pending
 * set. Either indexIncomingPins matches their verifier against the PINs already indexed here, or
 * the first typing finds them by verifier and writes the index. The helpers produce these states
 * through events, and setColumn imitates older rows. The last two tests look at the table that
 * leads from an index back to its PIN.
 */
#include "cashier_store_fixture.h"
#include "data/cashiers/cashier_pin_matcher.h"
#include "data/cashiers/cashier_publisher.h"
#include "data/cashiers/pin_index_key.h"
#include "data/cashiers/pin_index_table.h"
#include "data/pin/sha256.h"

#include <QTimer>

namespace {

// Whether the calling thread's event loop got to run while incoming PINs were being matched.
QCoro::Task<bool> loopRanDuringIndexing(CashierRepository &store, const bool *timerFired)
{
    co_await store.indexIncomingPins();
    // Read at the moment the matching resumes. Reading it in the test after waitForTask could also
    // count a turn of the event loop that came later.
    co_return *timerFired;
}

class PinIndex : public CashierStoreTest
{
protected:
    // A person created on another register: only the verifier of the PIN travels.
    Cashier arriving(const char *name, const char *pin, Timestamp createdAt)
    {
        const QString id = ids.next();
        store().applyEvent(incoming(Json{{"cashierId", id.toStdString()},
                                         {"name", name},
                                         {"createdAt", createdAt.toIso().toStdString()},
                                         {"pinVerifier", verifierOf(pin).toStdString()}},
                                    clock.now()));
        return *store().findById(id);
    }

    // Another register changed the person's PIN.
    void pinChangedElsewhere(const Cashier &person, const char *pin)
    {
        Json payload = *store().payloadFor(person.id);
        payload["pinVerifier"] = verifierOf(pin).toStdString();
        // Moves time on so that the event is newer than the person's row and is applied.
        clock.advanceSeconds(1);
        store().applyEvent(incoming(payload, clock.now()));
    }

    // Goes through findByPin, which also writes a missing index when it finds somebody, so calling
    // this helper can change the columns a test checks next.
    std::optional<QString> found(const char *pin)
    {
        const std::optional<Cashier> person = waitForTask(store().findByPin(QString::fromLatin1(pin)));
        return person ? std::optional<QString>(person->id) : std::nullopt;
    }

    // The key comes from the same database the store uses, so its tag is the prefix expected on
    // every index written here.
    QString tag()
    {
        PinIndexKey key(db());
        return key.tag();
    }
};

} // namespace

TEST_F(PinIndex, findsAPersonFromAnotherRegisterAtTheFirstTypingAndIndexesThem)
{
    make("Dueña", "1111");
    const Cashier ana = arriving("Ana", "2468", clock.now());
    EXPECT_EQ(column(ana.id, "pin_index"), std::nullopt);
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("1"));

    EXPECT_EQ(found("2468"), ana.id);
    const std::optional<QString> index = column(ana.id, "pin_index");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->startsWith(tag()));
    EXPECT_EQ(column(ana.id, "pin_hash"), QString()) << "no fast hash is written for a PIN found here";
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("0"));
    EXPECT_EQ(found("2468"), ana.id);
}

TEST_F(PinIndex, givesAPersonWithOnlyAnOldFastHashAVerifierAndAnIndex)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2468");
    // Rebuilds a row that has nothing but the old hash. The person's id is part of the hashed
    // text, so the value has to be computed for Ana and cannot be a constant.
    setColumn(ana.id, "pin_verifier", std::nullopt);
    setColumn(ana.id, "pin_index", std::nullopt);
    setColumn(ana.id, "pin_hash",
              sha256HexSync(QStringLiteral("clerk-token:") + ana.id + QStringLiteral(":2468")));
    const std::size_t before = published().size();

    // One digit off: a wrong PIN must not upgrade the row, and so must publish nothing.
    EXPECT_EQ(found("2469"), std::nullopt);
    EXPECT_EQ(published().size(), before);

    // The right PIN proves itself against the old hash, which is then replaced by a verifier and
    // an index. The verifier is published once, so that other registers receive it.
    EXPECT_EQ(found("2468"), ana.id);
    const std::optional<QString> verifier = column(ana.id, "pin_verifier");
    ASSERT_TRUE(verifier);
    EXPECT_TRUE(waitForTask(hasher.verify(QStringLiteral("2468"), *verifier)));
    EXPECT_EQ(column(ana.id, "pin_hash"), QString());
    EXPECT_TRUE(column(ana.id, "pin_index")->startsWith(tag()));
    ASSERT_EQ(published().size(), before + 1);
    EXPECT_EQ(published().back()["pinVerifier"], verifier->toStdString());
}

TEST_F(PinIndex, replacesAnIndexMadeWithAnotherKey)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2468");
    // The tag is eight characters and a colon, hence mid(9). The rest of the index stays correct,
    // so it is the foreign tag alone that gets it replaced.
    const QString foreign = QStringLiteral("zzzzzzzz:") + column(ana.id, "pin_index")->mid(9);
    setColumn(ana.id, "pin_index", foreign);

    EXPECT_EQ(found("2468"), ana.id);
    EXPECT_NE(column(ana.id, "pin_index"), foreign);
    EXPECT_TRUE(column(ana.id, "pin_index")->startsWith(tag()));
}

TEST_F(PinIndex, matchesAPinChangedElsewhereAgainstThePinsKnownHere)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    const Cashier beto = make("Beto", "3333");
    const QString owners = *column(store().list().front().id, "pin_index");

    // Ana now has the owner's PIN, which is indexed here; Beto has one that no index on this
    // register covers.
    pinChangedElsewhere(ana, "1111");
    pinChangedElsewhere(beto, "9876");
    EXPECT_EQ(column(ana.id, "pin_index"), std::nullopt);
    EXPECT_EQ(column(ana.id, "pin_hash"), QString());

    waitForTask(store().indexIncomingPins());
    // An index depends on the key and the PIN, not on the person, so Ana's must equal the owner's
    // text.
    EXPECT_EQ(column(ana.id, "pin_index"), owners) << "indexed without anyone typing it";
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("0"));
    EXPECT_EQ(column(beto.id, "pin_index"), std::nullopt) << "a PIN nobody here has stays unindexed";
    // The flag is cleared even without a match: Beto has been examined, and his PIN waits for its
    // first typing.
    EXPECT_EQ(column(beto.id, "pin_pending"), QStringLiteral("0"));
    EXPECT_EQ(found("9876"), beto.id) << "and is indexed at its first typing";
}

TEST_F(PinIndex, clearsPendingFlagsWhenNoPinIsIndexedHere)
{
    // No make here: both people arrive by event, so there is no index to compare with, and the
    // flags must be cleared nevertheless.
    const Cashier ana = arriving("Ana", "2468", clock.now());
    const Cashier beto = arriving("Beto", "1357", clock.now().plusSeconds(1));

    waitForTask(store().indexIncomingPins());
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("0"));
    EXPECT_EQ(column(beto.id, "pin_pending"), QStringLiteral("0"));
    EXPECT_EQ(column(ana.id, "pin_index"), std::nullopt);
}

TEST_F(PinIndex, returnsEveryActiveHolderOfAPinIndexedFirstAndNeverAnInactiveOne)
{
    const Cashier owner = make("Dueña", "1111");
    clock.advanceSeconds(1);
    const Cashier ana = arriving("Ana", "1111", clock.now());
    clock.advanceSeconds(1);
    const Cashier gone = arriving("Beto", "1111", clock.now());
    store().deactivate(gone.id);
    waitForTask(store().indexIncomingPins());
    // Leaves the owner to be found by index and Ana by her verifier alone, so the search must not
    // stop at the first indexed holder.
    setColumn(ana.id, "pin_index", std::nullopt);

    PinIndexKey key(db());
    CashierPublisher publisher(db(), {});
    // The matcher is used directly because findByPin answers nobody for a shared PIN and would
    // hide the list of holders.
    CashierPinMatcher matcher(database, hasher, key, publisher, clock);
    const std::vector<Cashier> matches = waitForTask(matcher.matchesForPin(QStringLiteral("1111")));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].id, owner.id);
    EXPECT_EQ(matches[1].id, ana.id);
    EXPECT_TRUE(waitForTask(matcher.matchesForPin(QStringLiteral("1112"))).empty());
    EXPECT_TRUE(waitForTask(matcher.matchesForPin(QStringLiteral("11111"))).empty());
}

TEST_F(PinIndex, buildsTheTableOfAllPinsOffTheCallingThread)
{
    make("Dueña", "1111");
    // A verifier the hasher refuses without deriving anything: the table is the only slow work.
    const Cashier ana = arriving("Ana", "2222", clock.now().plusSeconds(1));
    setColumn(ana.id, "pin_verifier", QStringLiteral("pbkdf2-sha256$0$$"));

    bool timerFired = false;
    // A zero timer fires as soon as the event loop turns. If the table were built on this thread,
    // the loop would be blocked and the flag still false when the matching resumes.
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    EXPECT_TRUE(waitForTask(loopRanDuringIndexing(store(), &timerFired)));
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("0"));
}

TEST_F(PinIndex, buildsTheTableOfAllTenThousandPins)
{
    const QByteArray key(32, '\x07');
    const QHash<QString, QString> table = buildPinIndexTable(key, QStringLiteral("abcdefgh:"));
    // Four digits give 10 × 10 × 10 × 10 = 10000 PINs. The exact size also shows that no two share
    // an index, as a clash would leave fewer entries.
    EXPECT_EQ(table.size(), 10000);
    // "0042" checks that leading zeros are kept, and "9999" that the last PIN is included.
    EXPECT_EQ(table.value(QStringLiteral("abcdefgh:") + PinHasher::index(key, QStringLiteral("0042"))),
              QStringLiteral("0042"));
    EXPECT_EQ(table.value(QStringLiteral("abcdefgh:") + PinHasher::index(key, QStringLiteral("9999"))),
              QStringLiteral("9999"));
}
