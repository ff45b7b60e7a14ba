/*
 * Checks how the business settings are stored step by step, published as a business.settings_saved
 * event and overwritten by such events pulled from elsewhere. The tests write through the
 * repository and read back through it, or through SQL where the stored form itself matters. Two
 * rules run through them: read() gives nothing until the business steps are answered, and the time
 * stamp in the row decides whether a pulled event still applies. A save and a pulled event leave
 * the same kind of stamp, so either can later be weighed against the other.
 */
#include "data/settings/business_settings_repository.h"

#include "data/departments/department_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "support/pulled_event.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

// The order of the members matters: settings is built from registerDb, recorder and formatting, so
// it has to be declared after them. The constructor's body runs once they all exist, and migrate()
// there gives each test a database that already has the settings table.
class BusinessSettingsStore : public ::testing::Test
{
protected:
    BusinessSettingsStore() { settings.migrate(); }

    // Answers the three steps that read() waits for. The blanks around the name are deliberate,
    // since the repository trims them, and the empty modules leave those answers at their
    // defaults.
    void completeBusinessSteps()
    {
        settings.saveBusinessName(QStringLiteral("  Abarrotes Lupita "));
        settings.saveBusinessType(BusinessType::grocery);
        settings.saveModules({});
    }

    // Shows a column as SQLite holds it, so that a NULL, returned as none, can be told from an
    // empty text. The column name is joined into the SQL because a name can't be bound as a
    // parameter; pass literals only. Flags come back as the texts "0" and "1".
    std::optional<QString> storedText(const char *column)
    {
        SQLite::Statement query(registerDb.db(),
                                std::string("SELECT ") + column + " FROM business_settings WHERE id = 1");
        query.executeStep();
        return query.getColumn(0).isNull()
                   ? std::nullopt
                   : std::optional(QString::fromStdString(query.getColumn(0).getString()));
    }

    TestRegisterDatabase registerDb;
    CurrencyCatalog formatting;
    std::optional<EventRecorder> recorder{registerDb.recorder()};
    BusinessSettingsRepository settings{registerDb.database, recorder, formatting, registerDb.clock,
                                        registerDb.ids};
};

TEST_F(BusinessSettingsStore, newDatabaseHasNoAnswers)
{
    EXPECT_FALSE(settings.read());
    const OnboardingDraft draft = settings.readDraft();
    EXPECT_FALSE(draft.businessName);
    EXPECT_FALSE(draft.businessType);
    EXPECT_FALSE(draft.inventoryEnabled);
    EXPECT_FALSE(draft.shiftsEnabled);
    EXPECT_FALSE(draft.modulesConfirmed);
    EXPECT_FALSE(draft.onboardingDone);
    // The language has a value before anything was answered, while the country stays none until it
    // is saved.
    EXPECT_EQ(draft.locale, QStringLiteral("es"));
    EXPECT_EQ(settings.readCountry(), std::nullopt);
}

TEST_F(BusinessSettingsStore, readsSettingsOnceTheBusinessStepsAreDone)
{
    // The type and the modules are answered, so the blank name alone keeps read() empty.
    settings.saveBusinessName(QStringLiteral("   "));
    settings.saveBusinessType(BusinessType::grocery);
    settings.saveModules({});
    EXPECT_FALSE(settings.read()) << "a name of blanks is no name";

    settings.saveBusinessName(QStringLiteral(" Abarrotes Lupita "));
    // Writes NULL past the repository to show what read() puts in place of an unanswered module:
    // inventory, credit and wholesale count as off, but shifts count as on.
    SQLite::Statement unanswer(registerDb.db(),
                               "UPDATE business_settings SET inventory_enabled = NULL,"
                               " credit_enabled = NULL, wholesale_enabled = NULL, shifts_enabled = NULL");
    unanswer.exec();
    const std::optional<BusinessSettings> read = settings.read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->businessName, QStringLiteral("Abarrotes Lupita"));
    EXPECT_FALSE(read->inventoryEnabled);
    EXPECT_FALSE(read->creditEnabled);
    EXPECT_FALSE(read->wholesaleEnabled);
    EXPECT_TRUE(read->shiftsEnabled);
    EXPECT_TRUE(read->customersEnabled);
    EXPECT_FALSE(read->suppliersEnabled);
    EXPECT_EQ(read->defaultMarginPercent, 30);
    EXPECT_EQ(read->profile.receipt, ReceiptTemplate{});
    // Having readable settings doesn't end the onboarding; that is a separate mark in the row.
    EXPECT_FALSE(settings.readDraft().onboardingDone);
}

TEST_F(BusinessSettingsStore, absentCustomerAndSupplierAnswersKeepTheStoredOnes)
{
    // The last two answers are customers and suppliers. The second save gives neither, so 0 and 1
    // stay from the first, while credit goes from 1 to 0 and inventory from 0 to 1.
    settings.saveModules({true, false, true, false, false, true});
    settings.saveModules({false, true, false, true, std::nullopt, std::nullopt});
    EXPECT_EQ(storedText("customers_enabled"), QStringLiteral("0"));
    EXPECT_EQ(storedText("suppliers_enabled"), QStringLiteral("1"));
    EXPECT_EQ(storedText("credit_enabled"), QStringLiteral("0"));
    EXPECT_EQ(storedText("inventory_enabled"), QStringLiteral("1"));
}

TEST_F(BusinessSettingsStore, unreadableStoredTextsReadAsDefaults)
{
    completeBusinessSteps();
    // Two ways to be unreadable: '[1]' is valid JSON of the wrong shape, and '{not json' doesn't
    // parse at all. Either way the reader falls back to the default instead of throwing, so a
    // damaged column can't keep the register from its settings.
    SQLite::Statement garble(registerDb.db(), "UPDATE business_settings SET receipt_template = '[1]',"
                                              " cash_rules = '{not json'");
    garble.exec();
    EXPECT_EQ(settings.read()->profile.receipt, ReceiptTemplate{});
    EXPECT_FALSE(settings.readCashRules().blindCut);
    EXPECT_TRUE(settings.readCashRules().limits.empty());

    // A new save replaces the unreadable text, and the rules come back equal through their JSON
    // form.
    const CashRules rules{true, {{QStringLiteral("MXN"), CashLimitRule{500000, 100000}}}};
    settings.saveCashRules(rules);
    EXPECT_EQ(settings.readCashRules().toJson(), rules.toJson());
}

TEST_F(BusinessSettingsStore, savePublishesTheWholeConfigurationAndStampsTheRow)
{
    BusinessSettings business =
        BusinessSettings::defaultsFor(BusinessType::pharmacy, QStringLiteral("Farmacia Sol"));
    business.creditEnabled = true;
    // Cash is left out and the order is mixed on purpose: the event lists cash, card, check, so
    // cash is added and the set's own order is used.
    business.paymentMethods = {PaymentMethod::check, PaymentMethod::card};
    business.defaultMarginPercent = 35;
    business.marginByDepartment = {{QStringLiteral("Medicinas"), 20}};
    business.country = QStringLiteral(" México ");
    business.profile.taxId = QStringLiteral(" SOL010101AAA ");
    business.profile.logoPng = QByteArray("png-bytes");
    // save() doesn't write the branch address, so it reads back empty at the end although the
    // caller filled it in.
    business.profile.branchAddress = QStringLiteral("not written here");
    // Moves the clock away from the instant of the set-up, so that a stamp taken too early would
    // differ from the event's time.
    registerDb.clock.advanceSeconds(5);

    settings.save(business);

    SQLite::Statement event(registerDb.db(),
                            "SELECT payload, occurred_at FROM events WHERE type = 'business.settings_saved'");
    ASSERT_TRUE(event.executeStep());
    const Json payload = parseJson(event.getColumn(0).getString());
    std::vector<std::string> keys;
    for (const auto &item : payload.items()) {
        keys.push_back(item.key());
    }
    // The keys are compared as a list, so a key that is added, dropped or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"businessName", "businessType", "modules", "paymentMethods",
                                              "defaultMarginPercent", "marginByDepartment", "profile",
                                              "locale", "country", "currencies", "tax", "cashRules"}));
    EXPECT_EQ(payload["paymentMethods"], Json({"cash", "card", "check"}));
    EXPECT_EQ(payload["marginByDepartment"], Json({{"Medicinas", 20}}));
    EXPECT_EQ(payload["country"], "México");
    EXPECT_EQ(payload["profile"]["taxId"], "SOL010101AAA");
    // The logo stays out of the event but is kept in the row, as the read further down shows.
    EXPECT_FALSE(payload["profile"].contains("logo"));
    // Nothing was saved for currencies or tax, yet the event carries both with their defaults: it
    // describes the whole configuration, not just what changed.
    EXPECT_EQ(payload["currencies"], Json({{"primary", "MXN"}, {"additional", Json::array()}}));
    EXPECT_EQ(
        payload["tax"],
        Json({{"pricesIncludeTax", true}, {"showBreakdownOnReceipt", false}, {"defaultRate", "iva16"}}));
    // The row takes the event's own time. Were the two to differ, a pulled event would be compared
    // with a time that no event has.
    EXPECT_EQ(storedText("settings_updated_at"), QString::fromStdString(event.getColumn(1).getString()));
    EXPECT_EQ(storedText("settings_source"), QStringLiteral("register"));
    EXPECT_EQ(settings.read()->profile.logoPng, QByteArray("png-bytes"));
    EXPECT_EQ(settings.read()->profile.branchAddress, QString());
}

TEST_F(BusinessSettingsStore, nothingIsPublishedWithoutRecorderOrBeforeTheBusinessSteps)
{
    EXPECT_FALSE(settings.publish());
    BusinessSettingsRepository quiet(registerDb.database, std::nullopt, formatting, registerDb.clock,
                                     registerDb.ids);
    // These saves go through the repository that has a recorder, so the count of 0 at the end also
    // shows that answering single steps publishes nothing.
    completeBusinessSteps();
    EXPECT_FALSE(quiet.publish());
    quiet.markOnboardingDone();
    EXPECT_TRUE(quiet.readDraft().onboardingDone);
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM events"), 0);
}

TEST_F(BusinessSettingsStore, aFailedPublicationKeepsTheSavedRow)
{
    // The recorder's function throws on each event. save() must not let that out or undo the row,
    // and publish() reports it as false.
    BusinessSettingsRepository failing(
        registerDb.database, EventRecorder([](EventType, const Json &, const EventProjection &) -> Event {
            throw StateError(QStringLiteral("sin conexión"));
        }),
        formatting, registerDb.clock, registerDb.ids);
    failing.save(BusinessSettings::defaultsFor(BusinessType::clothing, QStringLiteral("Ropa Fina")));

    EXPECT_FALSE(failing.publish());
    EXPECT_EQ(failing.read()->businessName, QStringLiteral("Ropa Fina"));
    // With no event to share a time with, the stamp equals the register's clock.
    EXPECT_EQ(storedText("settings_updated_at"), registerDb.clock.now().toIso());
}

TEST_F(BusinessSettingsStore, addDepartmentCreatesOnceByFoldedName)
{
    // The name is stored trimmed and with its inner blanks reduced to one. Later names are
    // compared without regard to case or accents, so LACTEOS FRESCOS is the same department.
    EXPECT_TRUE(settings.addDepartment(QStringLiteral("  Lácteos  frescos "), std::nullopt));
    // False means that no department was created, not that nothing changed: the margin of 18 is
    // still stored for the existing one, which had none. A blank name is refused outright.
    EXPECT_FALSE(settings.addDepartment(QStringLiteral("LACTEOS FRESCOS"), 18));
    EXPECT_FALSE(settings.addDepartment(QStringLiteral("  "), 18));

    EXPECT_EQ(settings.readDepartments(),
              (DepartmentMarginChoices{{QStringLiteral("Lácteos frescos"), std::optional<qint64>(18)}}));
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM events WHERE type = 'department.saved'"), 1);
}

class PulledBusinessSettings : public BusinessSettingsStore
{
protected:
    // A payload that is accepted as a whole but has parts that can't be used as they stand: an
    // unknown payment method, fractions where whole percents are kept, a blank country, and
    // additional currencies that are unknown or not even text. The tax part leaves out
    // pricesIncludeTax.
    Json payload(const QString &name = QStringLiteral("Tienda Norte"))
    {
        return Json{
            {"businessName", name.toStdString()},
            {"businessType", "stationery"},
            {"modules", {{"inventory", true}, {"credit", true}, {"wholesale", false}, {"shifts", false}}},
            {"paymentMethods", {"transfer", "bitcoin", "card"}},
            {"defaultMarginPercent", 42.9},
            {"marginByDepartment", {{"Cuadernos", 25.7}}},
            {"profile", {{"taxId", "TNO990101"}, {"receipt", {{"logo", false}}}}},
            {"locale", "en"},
            {"country", "  "},
            {"currencies", {{"primary", "USD"}, {"additional", {"MXN", "XXX", 5}}}},
            {"tax", {{"showBreakdownOnReceipt", true}, {"defaultRate", "iva8"}}},
            {"cashRules", {{"blindCut", true}, {"limits", Json::array()}}}};
    }

    // The source matters only when the event's time equals the stamp in the row; the default,
    // register, loses such a tie.
    void pull(const Json &json, Timestamp at, const char *source = "register")
    {
        settings.applyEvent(
            pulledEvent(EventType::businessSettingsSaved, json, at, QString::fromLatin1(source)));
    }

    const Timestamp at = Timestamp::parseIso(QStringLiteral("2025-03-07T10:00:00Z"));
};

TEST_F(PulledBusinessSettings, writesEveryFieldOfThePayload)
{
    // Seeds three values to show what a pull keeps and what it replaces. The country survives
    // because the payload's is blank, and the logo because the profile doesn't mention it. The
    // margin for Plumas goes, since the payload's list of margins replaces the old one whole.
    settings.saveCountry(QStringLiteral("México"));
    settings.saveProfile(BusinessProfile{{}, {}, {}, {}, {}, QByteArray("logo"), {}});
    settings.setDepartmentMargin(QStringLiteral("Plumas"), 15);

    pull(payload(), at);

    const BusinessSettings read = *settings.read();
    EXPECT_EQ(read.businessName, QStringLiteral("Tienda Norte"));
    EXPECT_EQ(read.businessType, BusinessType::stationery);
    EXPECT_TRUE(read.creditEnabled);
    EXPECT_FALSE(read.shiftsEnabled);
    // The unknown method is dropped and cash is added, though the payload doesn't name it.
    EXPECT_EQ(read.paymentMethods,
              (PaymentMethodSet{PaymentMethod::cash, PaymentMethod::card, PaymentMethod::transfer}));
    // Fractions are cut, not rounded: 42.9 becomes 42, and 25.7 becomes 25.
    EXPECT_EQ(read.defaultMarginPercent, 42);
    EXPECT_EQ(read.marginByDepartment, (DepartmentMargins{{QStringLiteral("Cuadernos"), 25}}));
    EXPECT_EQ(read.profile.taxId, QStringLiteral("TNO990101"));
    EXPECT_EQ(read.profile.logoPng, QByteArray("logo"));
    EXPECT_FALSE(read.profile.receipt.showLogo);
    EXPECT_EQ(read.locale, QStringLiteral("en"));
    EXPECT_EQ(read.country, QStringLiteral("México"));
    // The pull also has to reach the catalog in memory, which this test shares with the
    // repository, or amounts would go on being formatted in the old currency.
    EXPECT_EQ(formatting.primary().code, QStringLiteral("USD"));
    EXPECT_TRUE(settings.readCashRules().blindCut);
    EXPECT_EQ(storedText("settings_updated_at"), at.toIso());
    EXPECT_EQ(storedText("settings_source"), QStringLiteral("register"));

    CurrencyRepository currencies(registerDb.db(), formatting, registerDb.clock);
    // Of MXN, XXX and 5 only the first is a known currency, and the others are skipped without
    // failing the event.
    EXPECT_EQ(currencies.readCurrencies().additional, std::vector<Currency>{CurrencyCatalog::mxn()});
    EXPECT_TRUE(currencies.readTax().pricesIncludeTax);
    EXPECT_TRUE(currencies.readTax().showBreakdownOnReceipt);
    EXPECT_EQ(currencies.readTax().defaultRate.code, QStringLiteral("iva8"));
}

TEST_F(PulledBusinessSettings, laterWinsAndEqualTimeOnlyFromTheServer)
{
    struct Row
    {
        const char *name;
        qint64 secondsAfter;
        const char *source;
        bool applies;
    };
    const Row rows[] = {{"older", -1, "cloud", false},
                        {"same instant, register", 0, "register", false},
                        {"same instant, cloud", 0, "cloud", true},
                        {"later", 1, "register", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own database, because the stamp left by one row would decide the
        // next. The first event meets no stamp and applies; the second is then later, earlier or
        // level with it.
        TestRegisterDatabase fresh;
        BusinessSettingsRepository store(fresh.database, std::nullopt, formatting, fresh.clock, fresh.ids);
        store.migrate();
        EXPECT_NO_THROW(store.applyEvent(pulledEvent(EventType::businessSettingsSaved, payload(), at)));
        store.applyEvent(pulledEvent(EventType::businessSettingsSaved, payload(QStringLiteral("Nueva")),
                                     at.plusSeconds(row.secondsAfter), QString::fromLatin1(row.source)));
        EXPECT_EQ(store.read()->businessName == QStringLiteral("Nueva"), row.applies);
    }
}

TEST_F(PulledBusinessSettings, aMalformedPayloadLeavesTheOldSettingsWhole)
{
    pull(payload(), at);
    // The name, margin and currency of this payload are good and differ from the stored ones, so
    // any of them written before the bad tax value is met would show below.
    Json broken = payload(QStringLiteral("A medias"));
    broken["defaultMarginPercent"] = 10;
    broken["currencies"] = Json{{"primary", "MXN"}};
    broken["tax"] = Json{{"pricesIncludeTax", "sí"}};

    EXPECT_THROW(pull(broken, at.plusSeconds(1)), TypeError);

    const BusinessSettings read = *settings.read();
    EXPECT_EQ(read.businessName, QStringLiteral("Tienda Norte"));
    EXPECT_EQ(read.defaultMarginPercent, 42);
    // The catalog in memory must stay as it was too, not only the row.
    EXPECT_EQ(formatting.primary().code, QStringLiteral("USD"));
    EXPECT_EQ(storedText("settings_updated_at"), at.toIso());

    // Uses the same time as the refused event. Had that one left its stamp, this would be a tie
    // from a register and would be ignored.
    pull(payload(QStringLiteral("Completa")), at.plusSeconds(1));
    EXPECT_EQ(settings.read()->businessName, QStringLiteral("Completa"));
}

TEST_F(PulledBusinessSettings, finishesOnboardingWhenAnActiveCashierExists)
{
    pull(payload(), at);
    EXPECT_FALSE(settings.readDraft().onboardingDone);

    registerDb.db().exec("INSERT INTO cashiers (id, name, pin_hash, created_at, active)"
                         " VALUES ('c1', 'Ana', 'x', '2025-01-01T00:00:00Z', 1)");
    // One second later, because the same instant from a register wouldn't apply. This time the
    // pull finds an active cashier and marks the onboarding done.
    pull(payload(), at.plusSeconds(1));
    EXPECT_TRUE(settings.readDraft().onboardingDone);
}

TEST_F(PulledBusinessSettings, otherEventTypesAreIgnored)
{
    settings.applyEvent(pulledEvent(EventType::promotionSaved, Json::object(), at));
    // An applied event stamps the row, so no stamp means that nothing was written.
    EXPECT_EQ(
        registerDb.scalar("SELECT COUNT(*) FROM business_settings WHERE settings_updated_at IS NOT NULL"), 0);
}

} // namespace
