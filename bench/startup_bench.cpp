// From launch to the hand-over of the open register: the data folder, the stored credentials, the
// database with its housekeeping, the computer's settings and the sync credentials, on a shop of
// 50,000 to 200,000 products and a log of 200,000 events. Two starts on a register that ran
// yesterday: a normal later one, and the first start after an update, on the same file as a version
// without the catalogue's and the stores' indexes left it, which that start builds. Everything else
// a start does (the purge, the history check, the stores' tables) finds the same work in both.
#include "data/database/app_database.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/locale_controller.h"
#include "platform/platform_folders.h"
#include "services/data_location.h"
#include "startup/startup_state.h"
#include "startup/stored_credentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int eventCount = 200000;
constexpr int pendingCount = 3000;

class FolderAt final : public PlatformFolders
{
public:
    explicit FolderAt(QString folder)
        : _folder(std::move(folder))
    {
    }
    QString applicationSupport() const override { return _folder; }
    QString documents() const override { return _folder + QStringLiteral("/documentos"); }

private:
    QString _folder;
};

void fillProducts(SQLite::Database &db, UlidGenerator &ids, int productCount)
{
    SQLite::Statement product(db,
                              "INSERT INTO products (id, code, description, normalized_description, price, "
                              "cost, updated_at) VALUES (?, ?, ?, ?, ?, ?, '2025-05-01T10:00:00.000Z')");
    SQLite::Statement word(db, "INSERT INTO product_word (product_id, word) VALUES (?, ?)");
    SQLite::Statement stock(db, "INSERT INTO stock (product_id, quantity) VALUES (?, ?)");
    for (int index = 0; index < productCount; ++index) {
        const std::string id = ids.next().toStdString();
        const std::string description = "Producto de prueba " + std::to_string(index) + " 600 ml";
        product.bind(1, id);
        product.bind(2, std::to_string(7500000000000LL + index));
        product.bind(3, description);
        product.bind(4, "producto de prueba " + std::to_string(index) + " 600 ml");
        product.bind(5, 1000 + index % 5000);
        product.bind(6, 700 + index % 3000);
        product.exec();
        product.reset();
        for (const std::string &text : {std::string("producto"), std::to_string(index)}) {
            word.bind(1, id);
            word.bind(2, text);
            word.exec();
            word.reset();
        }
        stock.bind(1, id);
        stock.bind(2, static_cast<double>(index % 40));
        stock.exec();
        stock.reset();
    }
}

// About three months of sales up to now, so the start purges only the few that just aged out.
void fillEvents(SQLite::Database &db, UlidGenerator &ids, const Identity &identity, Timestamp now)
{
    SQLite::Statement insert(
        db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
            "sequence, occurred_at, payload, sent, sent_at, failed) "
            "VALUES (?, 'sale.recorded', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    constexpr qint64 secondsApart = 40;
    const Timestamp start = now.plusSeconds(-static_cast<qint64>(eventCount) * secondsApart);
    for (int index = 0; index < eventCount; ++index) {
        const bool pending = index >= eventCount - pendingCount;
        const Timestamp occurred = start.plusSeconds(static_cast<qint64>(index) * secondsApart);
        insert.bind(1, ids.next().toStdString());
        insert.bind(2, identity.organizationId.toStdString());
        insert.bind(3, identity.branchId.toStdString());
        insert.bind(4, identity.registerId.toStdString());
        insert.bind(5, identity.userId.toStdString());
        insert.bind(6, index + 1);
        insert.bind(7, occurred.toIso().toStdString());
        insert.bind(8,
                    R"({"receiptNumber":"A1-)" + std::to_string(index)
                        + R"(","lines":[{"productId":"p","quantity":1.0,"unitPrice":2000}],"total":2000})");
        insert.bind(9, pending ? 0 : 1);
        if (pending) {
            insert.bind(10);
        } else {
            insert.bind(10, occurred.plusSeconds(30).toIso().toStdString());
        }
        insert.exec();
        insert.reset();
    }
    db.exec("UPDATE sequence_counter SET value = " + std::to_string(eventCount));
}

// A register that has run for months: its credentials, its database and its computer settings.
void buildTemplate(const QString &folder, const Clock &clock, RandomSource &random, int productCount)
{
    UlidGenerator ids(clock, random);
    QDir().mkpath(folder);
    const StoredCredentials credentials = newLocalCredentials(ids);
    StoredCredentialsFile(folder + QStringLiteral("/credencial.json")).write(credentials);
    AppDatabase database = AppDatabase::open(folder + QStringLiteral("/caja.db"));
    SQLite::Database &db = database.connection();
    db.exec("BEGIN");
    fillProducts(db, ids, productCount);
    fillEvents(db, ids, credentials.identity, clock.now());
    db.exec("COMMIT");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::vector<std::string> indexNames(SQLite::Database &db)
{
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    std::vector<std::string> names;
    while (query.executeStep()) {
        names.push_back(query.getColumn(0).getString());
    }
    return names;
}

// The file as the version before the update left it: without the indexes that the start added to
// the freshly written template, and compacted, as a file that never held them.
void dropIndexesAStartBuilt(const QString &written, const QString &started)
{
    std::vector<std::string> before;
    {
        SQLite::Database db((written + QStringLiteral("/caja.db")).toStdString());
        before = indexNames(db);
    }
    SQLite::Database db((started + QStringLiteral("/caja.db")).toStdString(), SQLite::OPEN_READWRITE);
    for (const std::string &name : indexNames(db)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            db.exec("DROP INDEX " + name);
        }
    }
    db.exec("VACUUM");
}

void copyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
    }
}

struct StartOutcome
{
    bool handedOver = false;
    QString failure = QStringLiteral("start-up did not hand the register over");
};

// The started state goes to `started`, so that the caller closes it outside the timed part.
StartOutcome startOnce(PlatformFolders &folders, LocaleController &locale, CurrencyCatalog &currencies,
                       const Clock &clock, RandomSource &random, std::unique_ptr<StartupState> &started)
{
    StartOutcome outcome;
    started = std::make_unique<StartupState>(StartupDependencies{folders, locale, currencies, clock, random});
    StartupState *startup = started.get();
    QCoro::waitFor(startup->bootstrap());
    outcome.handedOver = startup->screen() == StartupScreenKind::shell;
    if (startup->failure()) {
        outcome.failure = startup->failure()->stage + QStringLiteral(": ") + startup->failure()->message;
    }
    return outcome;
}

enum class StartKind { later, firstAfterUpdate };

void startUpToHandOver(benchmark::State &state)
{
    const int productCount = static_cast<int>(state.range(0));
    const StartKind kind = state.range(1) == 0 ? StartKind::later : StartKind::firstAfterUpdate;
    int argc = 1;
    char name[] = "startup_bench";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    const QString written = dir.filePath(QStringLiteral("plantilla"));
    buildTemplate(written, clock, random, productCount);
    const QString data = dir.filePath(QStringLiteral("datos"));
    FolderAt folders(data);
    CurrencyCatalog currencies;
    LocaleController locale;
    // One start brings the file up to date; every timed start runs on a copy of it.
    copyFolder(written, DataLocation(folders).base());
    std::unique_ptr<StartupState> first;
    startOnce(folders, locale, currencies, clock, random, first);
    first.reset();
    QString source = dir.filePath(QStringLiteral("abierta"));
    copyFolder(DataLocation(folders).base(), source);
    if (kind == StartKind::firstAfterUpdate) {
        dropIndexesAStartBuilt(written, source);
    }
    StartOutcome outcome;
    std::unique_ptr<StartupState> started;
    for (auto _ : state) {
        state.PauseTiming();
        started.reset();
        copyFolder(source, DataLocation(folders).base());
        state.ResumeTiming();
        outcome = startOnce(folders, locale, currencies, clock, random, started);
    }
    started.reset();
    if (!outcome.handedOver) {
        state.SkipWithError(outcome.failure.toStdString().c_str());
    }
}

} // namespace

BENCHMARK(startUpToHandOver)
    ->ArgsProduct({{50000, 100000, 200000}, {0, 1}})
    ->ArgNames({"products", "afterUpdate"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
