/*
 * Gives the start-up tests a throwaway data folder and a sync service that only keeps a log.
 * StartupFixture owns the folder, the fakes and the recorder, and hands them to a StartupState
 * through dependencies(). Tests put files in the folder first, then build a state, run it and
 * compare sync.calls with the calls they expect. The states borrow what the fixture owns, so the
 * fixture is declared before them and outlives them.
 */
#pragma once

#include "data/database/app_database.h"
#include "data/sync/sync_client.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/locale_controller.h"
#include "services/data_location.h"
#include "startup/startup_state.h"
#include "startup/stored_credentials.h"
#include "startup/sync_starter.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fixed_platform_folders.h"

#include <QDir>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// Stands in for the synchronisation services and writes down what start-up asked of them.
class RecordingSyncStarter final : public SyncStarter
{
public:
    class SilentClient final : public SyncClient
    {
    public:
        QCoro::Task<PushResult> push(std::vector<Event>) override { co_return PushResult{}; }
    };

    std::unique_ptr<SyncClient> clientFor(const StoredCredentials &credentials) override
    {
        calls.append(QStringLiteral("client ") + credentials.token);
        return std::make_unique<SilentClient>();
    }
    void installHeaders(SyncExtraHeaders provider) override { headers = std::move(provider); }
    QCoro::Task<> start(Register &, const StoredCredentials &) override
    {
        // The call is logged before the failure, so a refused start still shows up in calls. The
        // exception is thrown inside a coroutine and reaches the caller when the task is awaited.
        calls.append(QStringLiteral("start"));
        if (failStart) {
            throw std::runtime_error("stream refused");
        }
        co_return;
    }
    std::function<void()> syncNow() override
    {
        // The returned function captures this recorder, so it may be called later, but not after
        // the fixture is gone.
        return [this] { calls.append(QStringLiteral("sync now")); };
    }
    void stop() override { calls.append(QStringLiteral("stop")); }

    QStringList calls;
    SyncExtraHeaders headers;
    bool failStart = false;
};

// A data folder in a temporary directory and everything start-up borrows from the application.
struct StartupFixture
{
    StartupFixture()
        : folders(dir.path())
    {
    }

    StartupDependencies dependencies()
    {
        StartupDependencies made{folders, locale, currencies, clock, random};
        made.appVersion = QStringLiteral("0.6.1");
        made.sync = &sync;
        return made;
    }

    std::unique_ptr<StartupState> makeState() { return std::make_unique<StartupState>(dependencies()); }

    // A file of the data folder, which this creates when missing.
    QString dataFile(const QString &name) const { return DataLocation(folders).archivo(name); }

    void writeDataFile(const QString &name, const QByteArray &bytes) const
    {
        // Truncating lets a test replace a file that writeRegister made, for instance to damage
        // the credentials.
        QFile file(dataFile(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    // A register that joined before: its credentials and its (empty) database.
    void writeRegister(const StoredCredentials &credentials) const
    {
        StoredCredentialsFile(dataFile(QStringLiteral("credencial.json"))).write(credentials);
        AppDatabase::open(dataFile(QStringLiteral("caja.db"))).close();
    }

    StoredCredentials serverCredentials(const QString &token) const
    {
        StoredCredentials credentials;
        credentials.organizationName = QStringLiteral("Abarrotes Luz");
        credentials.branchName = QStringLiteral("Centro");
        credentials.registerName = QStringLiteral("Caja 2");
        credentials.token = token;
        credentials.serverUrl = QStringLiteral("https://servidor.ejemplo.com");
        credentials.identity =
            Identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                     QStringLiteral("user"), QStringLiteral("B2")};
        return credentials;
    }

    // Declared before folders because members are built in this order and folders takes its path
    // from dir. Destruction runs backwards, so the directory is removed last.
    QTemporaryDir dir;
    FixedPlatformFolders folders;
    LocaleController locale;
    CurrencyCatalog currencies;
    FakeClock clock;
    FakeRandom random;
    RecordingSyncStarter sync;
};
