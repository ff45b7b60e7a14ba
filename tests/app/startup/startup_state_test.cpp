/*
 * Runs StartupState through whole start-ups against real files and databases in a temporary
 * folder, with the sync replaced by a recorder. A typical test prepares the folder, awaits
 * bootstrap(), enrols without a server if no credentials exist, and then checks the screen, the
 * stage reached and the calls made. What persists between two starts is tested by letting one
 * state go out of scope and building another on the same fixture. The failing cases check which
 * stage is blamed and whether recovery is offered.
 */
#include "data/catalog/product_saving.h"
#include "data/currencies/currency_repository.h"
#include "data/database/app_database.h"
#include "data/identity/credentials_repository.h"
#include "data/intelligence/si_actions.h"
#include "data/settings/business_settings_repository.h"
#include "domain/catalog/product_draft.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "startup_fixture.h"
#include "support/fake_timers.h"
#include "ticket/printer_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>
#include <iostream>

namespace {

// Reads through the open register's own connection, so a register must have been handed over
// already. With no stored row it returns default credentials, and the comparison in the test then
// fails instead of the read.
Credentials storedInDatabase(StartupState &state)
{
    std::optional<Credentials> stored =
        CredentialsRepository(state.handedOver()->database().connection()).read();
    return stored.value_or(Credentials{});
}

} // namespace

TEST(StartupState, aFreshDataFolderWaitsForEnrolment)
{
    StartupFixture fixture;
    auto state = fixture.makeState();
    EXPECT_EQ(state->screen(), StartupScreenKind::splash);
    QCoro::waitFor(state->bootstrap());
    EXPECT_EQ(state->screen(), StartupScreenKind::enrolment);
    EXPECT_EQ(state->stage(), StartupStage::readCredentials);
    // A database without credentials would belong to nobody, so waiting for enrolment must not
    // create one.
    EXPECT_FALSE(QFile::exists(fixture.dataFile(QStringLiteral("caja.db"))));
}

TEST(StartupState, workingWithoutAServerOpensALocalRegisterAndTheNextStartGoesStraightToIt)
{
    StartupFixture fixture;
    {
        // The scope destroys the first state, and with it the open register, before the second
        // state opens the same folder.
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        QCoro::waitFor(state->enrolWithoutServer());
        ASSERT_EQ(state->screen(), StartupScreenKind::shell);
        const StoredCredentials &credentials = *state->credentials();
        EXPECT_TRUE(credentials.token.isEmpty());
        // A ULID is written with 26 characters, so the length shows that an identifier was really
        // generated.
        EXPECT_EQ(credentials.identity.registerId.size(), 26);
        EXPECT_NE(credentials.identity.organizationId, credentials.identity.branchId);
        EXPECT_FALSE(credentials.identity.receiptPrefix.isEmpty());
        // Without a token nothing of the server side is built or started.
        EXPECT_TRUE(fixture.sync.calls.isEmpty());
        EXPECT_FALSE(state->syncNow());
        EXPECT_EQ(storedInDatabase(*state).pullCursor, QStringLiteral("0"));
        EXPECT_EQ(storedInDatabase(*state).identity, credentials.identity);
    }
    // The credentials file can hold a token, so neither the group nor others may read or write it.
    const QFile::Permissions permissions =
        QFile::permissions(fixture.dataFile(QStringLiteral("credencial.json")));
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    auto second = fixture.makeState();
    QCoro::waitFor(second->bootstrap());
    EXPECT_EQ(second->screen(), StartupScreenKind::shell);
    // The stage moves on to startSync even when there is no token and nothing to start, so this is
    // where a successful opening ends.
    EXPECT_EQ(second->stage(), StartupStage::startSync);
}

TEST(StartupState, openingAppliesTheBusinessCurrencyAndLanguage)
{
    StartupFixture fixture;
    {
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        QCoro::waitFor(state->enrolWithoutServer());
        Register &reg = *state->handedOver();
        reg.currencies().saveCurrencies(CurrencySetup{CurrencyCatalog::usd(), {}});
        reg.settings().saveLocale(QStringLiteral("en"));
    }
    // The catalogue and the locale belong to the fixture and outlive the first state. Setting them
    // to other values makes sure that usd and en below come from the second opening and are not
    // left over from the first.
    fixture.currencies.usePrimary(QStringLiteral("mxn"));
    fixture.locale.setBusinessLocale(QStringLiteral("es"));

    auto second = fixture.makeState();
    QCoro::waitFor(second->bootstrap());
    ASSERT_EQ(second->screen(), StartupScreenKind::shell);
    EXPECT_EQ(fixture.currencies.primary().code, CurrencyCatalog::usd().code);
    EXPECT_EQ(fixture.locale.businessLocale(), QStringLiteral("en"));
}

TEST(StartupState, theOpenedRegisterFindsAProductSoldBelowItsCost)
{
    StartupFixture fixture;
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    QCoro::waitFor(state->enrolWithoutServer());
    Register &reg = *state->handedOver();
    ProductDraft beans;
    beans.id = QStringLiteral("p-frijol");
    beans.code = QStringLiteral("7502");
    beans.description = QStringLiteral("Frijol");
    // The price of 900 lies 100 below the cost of 1000, which is the loss the suggestion has to
    // find.
    beans.price = 900;
    beans.cost = 1000;
    // The callback applies the saved event to the catalogue of the open register, so the product
    // is there when the suggestions are worked out.
    saveProduct(reg.eventLog(), beans, std::nullopt, reg.recorder(),
                [&reg](const Event &event) { reg.catalog().applyProductEvent(event); });

    const SiSuggestionList pending = SiActions(siActionStoresOf(reg), SiRights::decide)
                                         .pending(reg.clock().now().toDateTime().toLocalTime());
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.front().insight.title, "Pierdes dinero con Frijol");
}

// The shell is made the moment the register is handed over, before the sync starts: the sync it is
// given then (the rail's button, "Sincronizar ahora", "Traer mis productos") reaches the sync once
// it runs. It was empty, and every one of those buttons did nothing in the running register.
TEST(StartupState, theSyncHandedToTheShellAsItOpensReachesTheSyncOnceStarted)
{
    StartupFixture fixture;
    fixture.writeRegister(fixture.serverCredentials(QStringLiteral("primero")));
    auto state = fixture.makeState();
    std::function<void()> handed;
    bool seen = false;
    // The signal can fire more than once, so seen keeps the function from the first time the shell
    // shows. That is the moment a real shell would take it, with the sync still to be started.
    QObject::connect(state.get(), &StartupState::changed, [&] {
        if (!seen && state->screen() == StartupScreenKind::shell) {
            seen = true;
            handed = state->syncNow();
        }
    });
    QCoro::waitFor(state->bootstrap());
    ASSERT_TRUE(seen);
    ASSERT_TRUE(handed) << "the shell gets a sync to ask for";
    // The function was obtained before the start but is called after it, so it must look up the
    // running sync when called and not when it was made.
    handed();
    EXPECT_EQ(fixture.sync.calls.last(), QStringLiteral("sync now"));
}

TEST(StartupState, aRegisterWithATokenSyncsAndKeepsItsPullCursorWhenTheTokenChanges)
{
    StartupFixture fixture;
    StoredCredentialsFile file(fixture.dataFile(QStringLiteral("credencial.json")));
    fixture.writeRegister(fixture.serverCredentials(QStringLiteral("primero")));
    {
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        ASSERT_EQ(state->screen(), StartupScreenKind::shell);
        // The client is built with the stored token before the sync starts, and the list also
        // proves that neither happens twice.
        EXPECT_EQ(fixture.sync.calls,
                  (QStringList{QStringLiteral("client primero"), QStringLiteral("start")}));
        ASSERT_TRUE(state->syncNow());
        // Moves the cursor off its initial value, so that a reset by the next start would be
        // noticed.
        CredentialsRepository(state->handedOver()->database().connection())
            .updateCursor(QStringLiteral("812"));

        const SyncHeaders headers = fixture.sync.headers();
        // The headers come in a fixed order: version, platform, pending, failed. Index 0 is
        // therefore the version given by the fixture, and index 2 the pending count of an empty
        // outbox.
        ASSERT_EQ(headers.size(), 4U);
        EXPECT_EQ(headers.at(0).second, QByteArrayLiteral("0.6.1"));
        EXPECT_EQ(headers.at(2).second, QByteArrayLiteral("0"));
    }
    EXPECT_EQ(fixture.sync.calls.last(), QStringLiteral("stop"));
    // The header provider outlives the opening; with the register gone it adds nothing.
    EXPECT_TRUE(fixture.sync.headers().empty());

    // Only the file gets the new token. The database still holds the old one together with the
    // cursor 812, so the next start has to replace the token and leave the cursor alone.
    file.write(fixture.serverCredentials(QStringLiteral("segundo")));
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    const Credentials stored = storedInDatabase(*state);
    EXPECT_EQ(stored.token, QStringLiteral("segundo"));
    EXPECT_EQ(stored.pullCursor, QStringLiteral("812"));
}

TEST(StartupState, aFailingStageShowsTheErrorWithTheStageInProgress)
{
    struct Row
    {
        const char *name;
        const char *file;
        QByteArray bytes;
        QString stage;
        bool recovery;
    };
    // The second row is valid JSON with no identity in it, which must fail just like broken JSON.
    // Recovery is offered for the database and not for the credentials, since restoring a database
    // would not mend the credentials file.
    const Row rows[] = {
        {"damaged credentials", "credencial.json", QByteArrayLiteral("{ no es json"),
         StartupStage::readCredentials, false},
        {"credentials without fields", "credencial.json", QByteArrayLiteral("{\"token\": \"\"}"),
         StartupStage::readCredentials, false},
        {"unreadable database", "caja.db", QByteArray(4096, 'x'), StartupStage::openDatabase, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StartupFixture fixture;
        // Good credentials are written first and the row's file after them. In the first two rows
        // that overwrites the credentials, while in the last it leaves them good, so start-up gets
        // as far as the database.
        StoredCredentialsFile(fixture.dataFile(QStringLiteral("credencial.json")))
            .write(fixture.serverCredentials(QString()));
        fixture.writeDataFile(QString::fromLatin1(row.file), row.bytes);
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        ASSERT_EQ(state->screen(), StartupScreenKind::error);
        EXPECT_EQ(state->failure()->stage, row.stage);
        EXPECT_FALSE(state->failure()->message.isEmpty());
        EXPECT_EQ(state->offersRecovery(), row.recovery);
        // A failed start must not leave a half-opened register for a screen to use.
        EXPECT_EQ(state->handedOver(), nullptr);
    }
}

TEST(StartupState, aFailingSyncStartEndsAtItsStageAndARetryOpensAgain)
{
    StartupFixture fixture;
    fixture.writeRegister(fixture.serverCredentials(QStringLiteral("token")));
    // Makes the recorder throw from start(), after the database has been opened, so the failure
    // belongs to the last stage.
    fixture.sync.failStart = true;
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::error);
    EXPECT_EQ(state->failure()->stage, StartupStage::startSync);
    EXPECT_TRUE(state->offersRecovery());

    // The same state is used again, which shows that a failure leaves nothing behind that blocks a
    // second opening.
    fixture.sync.failStart = false;
    state->retryAfterRecovery();
    QCoro::waitFor(state->open());
    EXPECT_EQ(state->screen(), StartupScreenKind::shell);
}

TEST(StartupState, theKioskFlagIsTrueOnlyForTheJsonValueTrue)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        StartupScreenKind expected;
    };
    // The string "true" does not count as the flag, and a file that cannot be read as an object
    // means no kiosk. None of these may stop the start, because a damaged preference is no reason
    // to keep the shop closed.
    const Row rows[] = {{"json true", QByteArrayLiteral("{\"kiosk\": true}"), StartupScreenKind::kiosk},
                        {"text true", QByteArrayLiteral("{\"kiosk\": \"true\"}"), StartupScreenKind::shell},
                        {"not an object", QByteArrayLiteral("[true]"), StartupScreenKind::shell},
                        {"garbage", QByteArrayLiteral("kiosk"), StartupScreenKind::shell}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StartupFixture fixture;
        fixture.writeRegister(fixture.serverCredentials(QString()));
        fixture.writeDataFile(QStringLiteral("equipo.json"), row.bytes);
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        EXPECT_EQ(state->screen(), row.expected);
    }
}

TEST(StartupState, leavingTheKioskWritesTheFileAndShowsTheShellAtOnce)
{
    StartupFixture fixture;
    // The flag is in place before the register exists, so it is enrolment, and not bootstrap, that
    // ends in the kiosk here.
    fixture.writeDataFile(QStringLiteral("equipo.json"), QByteArrayLiteral("{\"kiosk\": true}"));
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    QCoro::waitFor(state->enrolWithoutServer());
    ASSERT_EQ(state->screen(), StartupScreenKind::kiosk);
    state->setKiosk(false);
    EXPECT_EQ(state->screen(), StartupScreenKind::shell);
    QFile file(fixture.dataFile(QStringLiteral("equipo.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exact bytes matter: the file now holds compact JSON, unlike the spaced text written
    // above, so it was really rewritten. The next start reads the flag from it.
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("{\"kiosk\":false}"));
}

TEST(StartupState, optionalTasksNeverStopStartUpAndStopInReverseOrderAtClose)
{
    StartupFixture fixture;
    QStringList log;
    QStringList reported;
    auto dependencies = fixture.dependencies();
    // Builds a task that logs its run and its stop under its key, and throws after logging if
    // asked to fail. The key is kept as a plain pointer, which is fine for the string literals
    // passed here.
    const auto task = [&log](const char *key, bool fails) {
        OptionalStartupTask made;
        made.key = QString::fromLatin1(key);
        made.run = [&log, key, fails]() -> QCoro::Task<> {
            // The coroutine takes what it needs as parameters because these are copied into its
            // frame. Captures would stay in the lambda object, which is a temporary here and could
            // be gone before the coroutine ends.
            return [](QStringList *into, QString name, bool failing) -> QCoro::Task<> {
                into->append(QStringLiteral("run ") + name);
                if (failing) {
                    throw std::runtime_error("no folder");
                }
                co_return;
            }(&log, QString::fromLatin1(key), fails);
        };
        made.stop = [&log, key] { log.append(QStringLiteral("stop ") + QString::fromLatin1(key)); };
        return made;
    };
    dependencies.optionalTasks = {task("respaldos", true), task("terminal", false),
                                  task("actualizaciones", false)};
    dependencies.reportError = [&reported](const QString &key, const std::exception_ptr &) {
        reported.append(key);
    };
    {
        // Leaving this scope destroys the state, and that is what calls the stops, so the log is
        // compared after it.
        StartupState state(std::move(dependencies));
        QCoro::waitFor(state.bootstrap());
        QCoro::waitFor(state.enrolWithoutServer());
        EXPECT_EQ(state.screen(), StartupScreenKind::shell);
    }
    // The task that threw is reported once and the two after it still run. Its stop is called as
    // well, so a stop function has to cope with a run that did not finish.
    EXPECT_EQ(reported, QStringList{QStringLiteral("respaldos")});
    EXPECT_EQ(log, (QStringList{QStringLiteral("run respaldos"), QStringLiteral("run terminal"),
                                QStringLiteral("run actualizaciones"), QStringLiteral("stop actualizaciones"),
                                QStringLiteral("stop terminal"), QStringLiteral("stop respaldos")}));
}

TEST(StartupState, thePrinterIsMadeOnceTheRegisterOpensFromTheSettingsFileAndADamagedFileIsReported)
{
    struct Row
    {
        const char *name;
        QByteArray file;
        QString device;
        bool problem;
    };
    // An empty array means that no file is written at all. Both the missing and the damaged file
    // lead to the defaults, but only the damaged one is a problem to tell the cashier about.
    const Row rows[] = {{"no file: the defaults", QByteArray(), QString(), false},
                        {"the stored settings", R"({"link":"network","deviceId":"192.168.1.50"})",
                         QStringLiteral("192.168.1.50"), false},
                        {"a damaged file: defaults and the cashier is told", "{no es json", QString(), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StartupFixture fixture;
        if (!row.file.isEmpty()) {
            fixture.writeDataFile(QString::fromLatin1(PrinterSettingsStore::fileName), row.file);
        }
        std::vector<PrinterSettings> made;
        FakeTimerFactory timers;
        StartupDependencies dependencies = fixture.dependencies();
        // The function borrows made, timers and the fixture. They are declared before the state,
        // so they still exist while the state destroys its printer.
        dependencies.makePrinter = [&made, &timers, &fixture](PrinterSettings settings) {
            // The copy is taken before the settings are moved into the printer.
            made.push_back(settings);
            return std::make_unique<ThermalPrinter>(PrinterTransports{}, timers, fixture.currencies,
                                                    std::cout, std::move(settings));
        };
        StartupState state(std::move(dependencies));
        QCoro::waitFor(state.bootstrap());
        EXPECT_EQ(state.printer(), nullptr) << "no printer before a register opens";
        QCoro::waitFor(state.enrolWithoutServer());
        // One opening makes one printer, which rules out a first one with defaults that is then
        // replaced by the stored settings.
        ASSERT_EQ(made.size(), 1U);
        ASSERT_NE(state.printer(), nullptr);
        EXPECT_EQ(state.printer()->settings().deviceId, row.device);
        EXPECT_EQ(state.printerProblem().has_value(), row.problem);
    }
}

TEST(StartupState, aRegisterWhoseDatabaseIsGoneOffersTheRecoveriesInsteadOfANewShop)
{
    struct Row
    {
        const char *name;
        std::optional<QByteArray> database;
    };
    // No value leaves the file deleted, while an empty array writes a file of zero bytes. SQLite
    // would accept such a file as a new database, so the empty file has to be caught as well as
    // the missing one.
    const Row rows[] = {{"no file", std::nullopt}, {"an empty file", QByteArray()}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StartupFixture fixture;
        fixture.writeRegister(fixture.serverCredentials(QStringLiteral("token")));
        const QString database = fixture.dataFile(QStringLiteral("caja.db"));
        QFile::remove(database);
        if (row.database) {
            fixture.writeDataFile(QStringLiteral("caja.db"), *row.database);
        }
        auto state = fixture.makeState();
        QCoro::waitFor(state->bootstrap());
        ASSERT_EQ(state->screen(), StartupScreenKind::error);
        EXPECT_EQ(state->failure()->stage, StartupStage::openDatabase);
        EXPECT_EQ(state->failure()->message,
                  QStringLiteral("No se encontró la base de datos de esta caja (caja.db). Restaura un "
                                 "respaldo o recupérala desde la nube."));
        EXPECT_TRUE(state->offersRecovery());
        // QFileInfo gives a size of 0 for a missing file too, so this one check covers both rows.
        EXPECT_EQ(QFileInfo(database).size(), 0) << "no new shop was made over the register's identity";
        // The register has a token, yet the sync must stay untouched until there is a database to
        // sync.
        EXPECT_TRUE(fixture.sync.calls.isEmpty());

        // A recovery puts a database in place: start-up opens the register on it.
        AppDatabase::open(database).close();
        state->retryAfterRecovery();
        // The retry does its work through the event loop and gives no task to await, so the test
        // runs the loop until the shell shows or ten seconds have passed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->screen() == StartupScreenKind::shell; }, 10000));
    }
}

TEST(StartupState, theStartRemovesThePlainCopiesAKilledBackupRestoreOrRebuildLeft)
{
    StartupFixture fixture;
    fixture.writeRegister(fixture.serverCredentials(QString()));
    const QString folder = fixture.dataFile(QStringLiteral("respaldos"));
    // Opening a file for writing does not create its parent folder, so the subfolder has to exist
    // before the files are written.
    QDir().mkpath(folder);
    // The leftovers are dot files with .tmp in the backup folder and copies named after the
    // database. The -wal and -shm entries are the side files SQLite keeps next to a database, and
    // they have to go along with it.
    const QStringList leftovers = {QStringLiteral("respaldos/.respaldo-1765900000000000-12.tmp"),
                                   QStringLiteral("respaldos/.restaurar-1765900000000000-13.tmp"),
                                   QStringLiteral("respaldos/.restaurar-1765900000000000-13.tmp-wal"),
                                   QStringLiteral("respaldos/.exportar-1765900000000000-14.tmp-shm"),
                                   QStringLiteral("respaldos/.nube-1765900000000000-15.tmp"),
                                   QStringLiteral("caja.db.nube-1765900000000000"),
                                   QStringLiteral("caja.db.nube-1765900000000000-wal")};
    const QStringList kept = {QStringLiteral("respaldos/lumaro-20251216-120000-auto.lbk"),
                              QStringLiteral("respaldos/ajustes.json")};
    for (const QString &name : leftovers + kept) {
        // Kept files and leftovers get the same bytes, so the clean-up can tell them apart by name
        // alone.
        fixture.writeDataFile(name, "SQLite format 3");
    }
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    // Reaching the shell also shows that the clean-up spared caja.db, whose name begins like two
    // of the leftovers.
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    for (const QString &name : leftovers) {
        EXPECT_FALSE(QFile::exists(fixture.dataFile(name))) << name.toStdString();
    }
    for (const QString &name : kept) {
        EXPECT_TRUE(QFile::exists(fixture.dataFile(name))) << name.toStdString();
    }
}

TEST(StartupState, aRestartedSessionLeavesTheScreensFirstThenOpensTheRegisterAgain)
{
    StartupFixture fixture;
    fixture.writeRegister(fixture.serverCredentials(QStringLiteral("token")));
    auto state = fixture.makeState();
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    // Drops the calls of the first opening, so the list at the end holds just those of the
    // restart.
    fixture.sync.calls.clear();

    state->restartSession();
    // The shell goes before the register it holds closes.
    EXPECT_EQ(state->screen(), StartupScreenKind::splash);
    EXPECT_TRUE(fixture.sync.calls.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->screen() == StartupScreenKind::shell; }, 10000));
    // The old sync stops before the new client is built, so two syncs never run on the same
    // register during the restart.
    EXPECT_EQ(fixture.sync.calls,
              (QStringList{QStringLiteral("stop"), QStringLiteral("client token"), QStringLiteral("start")}));
    EXPECT_TRUE(state->handedOver()->isOpen());
}
