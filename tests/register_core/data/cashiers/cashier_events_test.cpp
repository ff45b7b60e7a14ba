/*
 * Checks both directions of the cashier events: the payloads the store publishes for local
 * changes, and what applyEvent does with payloads made elsewhere. Many tests take a payload from
 * payloadFor or basePayload, alter some keys, wrap it with incoming and apply it at an offset from
 * the fixture clock, because the time stamp helps decide whether the event wins. The last tests
 * are about recording: a change whose event cannot be recorded stays saved with publish_pending
 * set, and goes out with a later change, through publishPending or when a new repository is built.
 */
#include "cashier_store_fixture.h"
#include "data/cashiers/cashier_repository.h"

namespace {

class CashierEvents : public CashierStoreTest
{
protected:
    // Holds just the keys applyEvent insists on. Other keys are absent, not null, and that
    // difference decides whether a stored value is kept or cleared.
    Json basePayload(const QString &id, const char *name = "Ana")
    {
        return Json{
            {"cashierId", id.toStdString()}, {"name", name}, {"createdAt", "2025-03-01T10:00:00.000Z"}};
    }

    // Works on its own copy of the payload, adding the key or replacing its value, so the caller's
    // payload can be used again.
    Json withKey(Json payload, const char *key, Json value)
    {
        payload[key] = std::move(value);
        return payload;
    }

    // Gives -1 when the settings row does not exist, so a missing row cannot pass for a flag of 0
    // or 1.
    qint64 businessOnboarding()
    {
        SQLite::Statement query(db(), "SELECT onboarding_done FROM business_settings WHERE id = 1");
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }
};

// Keeps the order in which the payload yields its keys; comparing the result with a list therefore
// checks the order of the keys as well as their presence.
std::vector<std::string> keysOf(const Json &payload)
{
    std::vector<std::string> keys;
    for (auto item = payload.begin(); item != payload.end(); ++item) {
        keys.push_back(item.key());
    }
    return keys;
}

} // namespace

TEST_F(CashierEvents, carriesTheWholePersonButNeverTheFastHashOrTheIndex)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222", "",
                             NewCashier{CashierRole::cashier,
                                        {CashierPermission::viewReports, CashierPermission::refund},
                                        std::nullopt});
    Json remote = *store().payloadFor(ana.id);
    remote["personNumber"] = 12;
    remote["branchIds"] = Json::array({"branch-1"});
    remote["registerIds"] = Json::array({"register-1", "register-3"});
    remote["mustChangePin"] = true;
    // One second ahead of the clock makes the event newer than the row just created, so it is
    // applied.
    store().applyEvent(incoming(remote, clock.now().plusSeconds(1)));

    const Json payload = *store().payloadFor(ana.id);
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"cashierId", "name", "givenNames", "surnames", "role", "permissions",
                                        "locale", "active", "createdAt", "pinVerifier", "mustChangePin",
                                        "personNumber", "branchIds", "registerIds"}));
    EXPECT_EQ(payload["surnames"], "");
    // Ana was given viewReports before refund, yet the payload lists refund first: the order in
    // which permissions were granted is not what is written.
    EXPECT_EQ(payload["permissions"], Json::array({"refund", "viewReports"}));
    EXPECT_TRUE(payload["locale"].is_null());
    EXPECT_EQ(payload["createdAt"], clock.now().toIso().toStdString());
    EXPECT_EQ(payload["personNumber"], 12);
    EXPECT_EQ(payload["registerIds"], Json::array({"register-1", "register-3"}));
    EXPECT_EQ(payload["mustChangePin"], true);
    EXPECT_EQ(payload.dump().find("clerk-token"), std::string::npos);

    // Empties the optional columns behind the store's back. Their keys then disappear from the
    // payload, and surnames goes with given_names although its own column is untouched, while
    // locale stays as a key. The creation time, written here with +00:00, comes out in the form
    // with milliseconds and Z.
    db().exec("UPDATE cashiers SET given_names = NULL, person_number = NULL, branch_ids = NULL, register_ids "
              "= NULL, "
              "pin_verifier = NULL, role = 'owner', created_at = '2025-03-07T12:04:05+00:00'");
    const Json bare = *store().payloadFor(ana.id);
    EXPECT_EQ(keysOf(bare), (std::vector<std::string>{"cashierId", "name", "role", "permissions", "locale",
                                                      "active", "createdAt", "mustChangePin"}));
    EXPECT_EQ(bare["mustChangePin"], false) << "the owner never has to change the PIN";
    EXPECT_EQ(bare["createdAt"], "2025-03-07T12:04:05.000Z");
    EXPECT_FALSE(store().payloadFor(QStringLiteral("nobody")));
}

TEST_F(CashierEvents, letsTheLastWriterWin)
{
    const QString id = QStringLiteral("01remote");
    const Timestamp stamp = clock.now();
    store().applyEvent(incoming(basePayload(id, "Primero"), stamp));

    // The row's name is both the trace label and the name carried by the event, so an applied
    // event can be recognised by the name left in the table. With equal stamps the source decides:
    // "cloud" replaces the row, "register" does not.
    struct Row
    {
        const char *name;
        Timestamp occurredAt;
        const char *source;
        bool applies;
    };
    const Row rows[] = {{"older", stamp.plusSeconds(-1), "cloud", false},
                        {"same instant from a register", stamp, "register", false},
                        {"same instant from the server", stamp, "cloud", true},
                        {"newer", stamp.plusSeconds(1), "register", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        store().applyEvent(incoming(basePayload(id, "Primero"), stamp, "register"));
        // Puts name and stamp back directly, because an event from a register with the same stamp
        // would not replace what the previous row left behind. Every row thus starts from
        // "Primero" at the same instant.
        db().exec("UPDATE cashiers SET name = 'Primero', updated_at = '" + stamp.toIso().toStdString() + "'");
        store().applyEvent(incoming(basePayload(id, row.name), row.occurredAt, row.source));
        EXPECT_EQ(store().findById(id)->name, QString::fromLatin1(row.applies ? row.name : "Primero"));
    }
    db().exec("UPDATE cashiers SET updated_at = NULL");
    // A hundred seconds before the stamp would lose against the row as it stood; the erased
    // updated_at is what lets it in.
    store().applyEvent(incoming(basePayload(id, "Sin sello"), stamp.plusSeconds(-100)));
    EXPECT_EQ(store().findById(id)->name, QStringLiteral("Sin sello"))
        << "a row without a stamp takes any event";
}

TEST_F(CashierEvents, keepsTheOlderOwnerAndKeepsTheOwnerActive)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");

    // A second owner does not make the event fail. It is applied with the role lowered to admin,
    // which keeps a single owner.
    store().applyEvent(
        incoming(withKey(*store().payloadFor(ana.id), "role", "owner"), clock.now().plusSeconds(1)));
    EXPECT_EQ(store().findById(ana.id)->role, CashierRole::admin);
    EXPECT_EQ(store().findById(owner.id)->role, CashierRole::owner);

    // By its stamp this event would win, being newer than the owner's row. The role and the active
    // flag are held back all the same, so the business is not left without an active owner.
    Json demotion = withKey(*store().payloadFor(owner.id), "role", "cashier");
    demotion["active"] = false;
    store().applyEvent(incoming(demotion, clock.now().plusSeconds(2)));
    EXPECT_EQ(store().findById(owner.id)->role, CashierRole::owner);
    EXPECT_TRUE(store().findById(owner.id)->active);

    const QString newcomer = QStringLiteral("00newcomer");
    Json older = withKey(basePayload(newcomer, "Fundadora"), "role", "owner");
    // Between two owners the creation date decides, not the arrival of the event: 2020 is earlier
    // than the local owner's creation, so the newcomer keeps the role and the local owner becomes
    // admin.
    older["createdAt"] = "2020-01-01T00:00:00.000Z";
    store().applyEvent(incoming(older, clock.now().plusSeconds(3)));
    EXPECT_EQ(store().findById(newcomer)->role, CashierRole::owner) << "the oldest owner stays owner";
    EXPECT_EQ(store().findById(owner.id)->role, CashierRole::admin);
}

TEST_F(CashierEvents, marksAPinChangedElsewhereForMatching)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    // A recognisable value, planted to show whether an event wipes the column or leaves it alone.
    setColumn(ana.id, "pin_hash", QStringLiteral("old-fast-hash"));
    const QString index = *column(ana.id, "pin_index");

    store().applyEvent(incoming(*store().payloadFor(ana.id), clock.now().plusSeconds(1)));
    EXPECT_EQ(column(ana.id, "pin_hash"), QStringLiteral("old-fast-hash"))
        << "the same verifier changes nothing";
    EXPECT_EQ(column(ana.id, "pin_index"), index);
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("0"));

    const QString verifier = verifierOf("3333");
    // A different verifier makes the stored fast hash and index describe a PIN that is no longer
    // valid, so both are dropped: the hash becomes an empty string, the index NULL. The pending
    // flag then marks Ana for matching, since a verifier alone does not tell which index belongs
    // to it.
    store().applyEvent(incoming(withKey(*store().payloadFor(ana.id), "pinVerifier", verifier.toStdString()),
                                clock.now().plusSeconds(2)));
    EXPECT_EQ(column(ana.id, "pin_hash"), QString());
    EXPECT_EQ(column(ana.id, "pin_index"), std::nullopt);
    EXPECT_EQ(column(ana.id, "pin_pending"), QStringLiteral("1"));
    EXPECT_EQ(column(ana.id, "pin_verifier"), verifier);
}

TEST_F(CashierEvents, keepsWhatAnOlderSenderLeavesOut)
{
    const QString id = QStringLiteral("01remote");
    Json full = basePayload(id);
    full["givenNames"] = " Ana María ";
    full["surnames"] = "Paz";
    full["personNumber"] = 4;
    full["branchIds"] = Json::array({"branch-2"});
    full["registerIds"] = Json::array({"register-9"});
    store().applyEvent(incoming(full, clock.now()));
    EXPECT_EQ(column(id, "given_names"), QStringLiteral("Ana María"));

    // The second event lacks the optional keys. Absent keys leave the stored values as they are,
    // while name, which is present, is replaced.
    store().applyEvent(incoming(basePayload(id, "Ana P."), clock.now().plusSeconds(1)));
    const Cashier kept = *store().findById(id);
    EXPECT_EQ(kept.name, QStringLiteral("Ana P."));
    EXPECT_EQ(kept.givenNames, QStringLiteral("Ana María"));
    EXPECT_EQ(kept.surnames, QStringLiteral("Paz"));
    EXPECT_EQ(kept.personNumber, 4);
    EXPECT_EQ(kept.branchIds, QStringList{QStringLiteral("branch-2")});
    EXPECT_EQ(kept.registerIds, QStringList{QStringLiteral("register-9")});

    // Null is an explicit value, unlike an absent key: the stored list ["branch-2"] survived the
    // previous event but is removed by this one.
    Json cleared = basePayload(id);
    cleared["branchIds"] = nullptr;
    cleared["registerIds"] = nullptr;
    store().applyEvent(incoming(cleared, clock.now().plusSeconds(2)));
    EXPECT_FALSE(store().findById(id)->branchIds) << "null means every branch";
    EXPECT_FALSE(store().findById(id)->registerIds);
}

TEST_F(CashierEvents, rejectsAPayloadWithoutItsRequiredKeysAndIgnoresOtherEvents)
{
    const QString id = QStringLiteral("01remote");
    store().applyEvent(incoming(basePayload(id), clock.now()));
    for (const char *missing : {"cashierId", "name", "createdAt"}) {
        SCOPED_TRACE(missing);
        // The new name and the later stamp mean that the missing key alone can stop this payload;
        // finding "Ana" afterwards shows that a rejected payload leaves the stored person as it
        // was.
        Json payload = basePayload(id, "Cambiada");
        payload.erase(missing);
        const auto error =
            errorOf<TypeError>([&] { store().applyEvent(incoming(payload, clock.now().plusSeconds(5))); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->key(), QString::fromLatin1(missing));
        EXPECT_EQ(store().findById(id)->name, QStringLiteral("Ana"));
    }
    // A key of the wrong type is rejected like a missing one: branchIds has to be a list, not a
    // single string.
    EXPECT_TRUE(errorOf<TypeError>([&] {
        store().applyEvent(
            incoming(withKey(basePayload(id), "branchIds", "branch-1"), clock.now().plusSeconds(5)));
    }));

    // The payload is a valid cashier and the stamp is the newest so far, so the event type is the
    // one reason left for ignoring it.
    store().applyEvent(Event(ids.next(), EventType::customerSaved, identity.organizationId, identity.branchId,
                             identity.registerId, identity.userId, QStringLiteral("register"), 1,
                             clock.now().plusSeconds(9), basePayload(id, "Otra")));
    EXPECT_EQ(store().findById(id)->name, QStringLiteral("Ana"));
}

TEST_F(CashierEvents, completesTheFirstRunWhenAnActivePersonArrivesForADescribedBusiness)
{
    struct Row
    {
        const char *name;
        // An SQL fragment with the values for business_name, business_type and modules_confirmed,
        // in that order, pasted into the INSERT below.
        const char *settings;
        bool active;
        qint64 expected;
    };
    const Row rows[] = {
        {"described business", "'Abarrotes Luz', 'grocery', 1", true, 1},
        {"inactive person", "'Abarrotes Luz', 'grocery', 1", false, 0},
        {"modules not confirmed", "'Abarrotes Luz', 'grocery', 0", true, 0},
        {"no business type", "'Abarrotes Luz', NULL, 1", true, 0},
        {"blank name", "' \t ', 'grocery', 1", true, 0},
        {"no name", "NULL, 'grocery', 1", true, 0},
    };
    store();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        db().exec("DELETE FROM business_settings");
        db().exec("DELETE FROM cashiers");
        // Inserted with plain SQL so that no event has run before the one under test. This owner
        // is active, yet the "inactive person" row expects 0: it is the arriving person's own flag
        // that counts.
        db().exec("INSERT INTO cashiers (id, name, pin_hash, created_at, active, role) "
                  "VALUES ('00owner', 'Dueña', '', '2020-01-01T00:00:00.000Z', 1, 'owner')");
        // onboarding_done is left to its column default, which is the 0 expected where the first
        // run must stay open.
        db().exec(
            std::string("INSERT INTO business_settings (id, business_name, business_type, modules_confirmed) "
                        "VALUES (1, ")
            + row.settings + ")");
        // A fresh id in every round means the event meets no stored row and no older stamp.
        store().applyEvent(incoming(withKey(basePayload(ids.next()), "active", row.active), clock.now()));
        EXPECT_EQ(businessOnboarding(), row.expected);
    }
}

TEST_F(CashierEvents, publishesAChangeAgainWhenItsEventCouldNotBeRecorded)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    const std::size_t before = published().size();

    // From here the fixture's recorder fails. The deactivation is saved anyway and does not throw;
    // the flag in publish_pending remembers that its event is still owed.
    failRecording = true;
    store().deactivate(ana.id);
    EXPECT_FALSE(store().findById(ana.id)->active) << "the change stands";
    EXPECT_EQ(published().size(), before);
    EXPECT_EQ(column(ana.id, "publish_pending"), QStringLiteral("1"));
    EXPECT_EQ(column(ana.id, "source"), QStringLiteral("register"));

    failRecording = false;
    store().setLocale(owner.id, QStringLiteral("en"));
    const std::vector<Json> payloads = published();
    ASSERT_EQ(payloads.size(), before + 2) << "the next change carries the waiting one out too";
    // The change being made goes out first and the waiting one follows, so the owner is at
    // position before and Ana right after.
    EXPECT_EQ(payloads[before]["cashierId"], owner.id.toStdString());
    EXPECT_EQ(payloads[before + 1]["cashierId"], ana.id.toStdString());
    EXPECT_EQ(payloads[before + 1]["active"], false);
    EXPECT_EQ(column(ana.id, "publish_pending"), QStringLiteral("0"));

    // Repeats the failure with a PIN change, to show that the event sent late carries the verifier
    // held in the table.
    failRecording = true;
    waitForTask(store().changePin(ana.id, QStringLiteral("3333")));
    failRecording = false;
    store().publishPending();
    ASSERT_EQ(published().size(), before + 3);
    EXPECT_EQ(published().back()["pinVerifier"], column(ana.id, "pin_verifier")->toStdString());
    // The previous call cleared the flag, so a second one finds nothing waiting.
    store().publishPending();
    EXPECT_EQ(published().size(), before + 3) << "nothing is published twice";
}

TEST_F(CashierEvents, publishesAChangeLeftUnrecordedWhenTheRegisterOpensAgain)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    const std::size_t before = published().size();
    {
        // A repository whose recorder throws at every call imitates a register that closes with an
        // event unrecorded. The inner scope destroys it before the next one is built on the same
        // database.
        CashierRepository closedEarly(database, hasher, clock, ids,
                                      [](EventType, const Json &, const EventProjection &) -> Event {
                                          throw StateError(QStringLiteral("sin espacio"));
                                      });
        closedEarly.deactivate(ana.id);
    }
    EXPECT_EQ(published().size(), before);

    // No method is called on this object: building it with a working recorder is enough to send
    // the waiting event.
    CashierRepository reopened(database, hasher, clock, ids, recorder());
    ASSERT_EQ(published().size(), before + 1);
    EXPECT_EQ(published().back()["cashierId"], ana.id.toStdString());
    EXPECT_EQ(published().back()["active"], false);
    EXPECT_EQ(column(ana.id, "publish_pending"), QStringLiteral("0"));
}

TEST_F(CashierEvents, letsAnIncomingChangeReplaceAnUnpublishedOne)
{
    const Cashier ana = make("Ana", "2222");
    failRecording = true;
    store().setLocale(ana.id, QStringLiteral("en"));
    failRecording = false;

    // Stamped 30 seconds ahead, the event beats the local change to "en". The change that was
    // waiting no longer exists, so its flag is cleared and publishPending has nothing to send.
    store().applyEvent(
        incoming(withKey(*store().payloadFor(ana.id), "locale", "es"), clock.now().plusSeconds(30), "cloud"));
    EXPECT_EQ(column(ana.id, "publish_pending"), QStringLiteral("0"));
    const std::size_t before = published().size();
    store().publishPending();
    EXPECT_EQ(published().size(), before);
    EXPECT_EQ(store().findById(ana.id)->locale, QStringLiteral("es"));
}

TEST_F(CashierEvents, publishesNothingWithoutARecorder)
{
    // Built without a recorder, the store still saves but publishes nothing. The first person
    // created becomes the owner here too, and deactivating an unknown id is silently accepted.
    CashierRepository rebuilding(database, hasher, clock, ids);
    const Cashier ana =
        waitForTask(rebuilding.create(QStringLiteral("Ana"), QStringLiteral("2222"), QString()));
    rebuilding.deactivate(QStringLiteral("nobody"));
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(ana.role, CashierRole::owner);
}
