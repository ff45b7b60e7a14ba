#include "startup/post_pull_housekeeping.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "services/detached_task.h"
#include "services/product_image_store.h"
#include "startup/register.h"

#include <QLoggingCategory>
#include <QPointer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

Q_LOGGING_CATEGORY(housekeepingLog, "lumaro.startup")

// People changed here while the server was out of reach go out now; people changed elsewhere
// get their PIN index without anyone typing the PIN.
QCoro::Task<> publishAndIndexPins(Register &reg)
{
    reg.cashiers().publishPending();
    co_await reg.cashiers().indexIncomingPins();
}

// A coroutine, so that building the photo store fails inside the task, not in the caller.
QCoro::Task<> uploadPendingPhotos(Register &reg)
{
    co_await reg.productImages().uploadPending();
}

} // namespace

void applyBranchAddress(AppDatabase &database, const Json &reply)
{
    const auto branches = reply.find("branches");
    if (branches == reply.end() || !branches->is_array()) {
        return;
    }
    SQLite::Database &db = database.connection();
    AppDatabase::migrateAddColumnIfMissing(db, "business_settings", "branch_address", "TEXT");
    for (const Json &branch : *branches) {
        if (!branch.is_object() || branch.value("isMine", Json()) != Json(true) || !branch.contains("address")) {
            continue;
        }
        const Json &address = branch.at("address");
        const std::string text = address.is_string() ? QString::fromStdString(address.get<std::string>())
                                                           .trimmed()
                                                           .toStdString()
                                                     : std::string();
        db.exec("INSERT OR IGNORE INTO business_settings (id) VALUES (1)");
        SQLite::Statement update(db, "UPDATE business_settings SET branch_address = ? WHERE id = 1");
        update.bind(1, text);
        update.exec();
    }
}

void ensureInvoicingSettingsTable(AppDatabase &database)
{
    database.connection().exec("CREATE TABLE IF NOT EXISTS invoicing_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
                               "enabled INTEGER NOT NULL DEFAULT 0, ticket_legend TEXT, fetched_at TEXT)");
}

PostPullHousekeeping::PostPullHousekeeping(Register &reg, ServerJsonFetcher fetchJson,
                                           std::vector<std::function<QCoro::Task<>()>> extraSteps,
                                           std::function<void()> rebuild, QObject *parent)
    : QObject(parent)
    , _register(reg)
    , _fetchJson(std::move(fetchJson))
    , _extraSteps(std::move(extraSteps))
    , _rebuild(std::move(rebuild))
{
}

void PostPullHousekeeping::run()
{
    Register &reg = _register;
    runDetached(publishAndIndexPins(reg), QStringLiteral("PIN de cajeros"));
    if (reg.hasProductImageStore()) {
        runDetached(uploadPendingPhotos(reg), QStringLiteral("subida de fotos"));
    }
    runDetached(refreshBranchAddress(), QStringLiteral("dirección de la sucursal"));
    try {
        ensureInvoicingSettingsTable(_register.database());
    } catch (const std::exception &error) {
        qCWarning(housekeepingLog) << "invoicing settings table:" << error.what();
    }
    for (const auto &step : _extraSteps) {
        runDetached(step, QStringLiteral("paso tras la sincronización"));
    }
    if (_rebuild) {
        _rebuild();
    }
}

QCoro::Task<> PostPullHousekeeping::refreshBranchAddress()
{
    QPointer<PostPullHousekeeping> alive{this};
    ServerJsonFetcher fetch = _fetchJson;
    const std::optional<Json> reply = co_await fetch(QStringLiteral("/sync/branches"));
    // The register may have closed while the reply travelled: a late reply is dropped.
    if (reply && alive && _register.isOpen()) {
        applyBranchAddress(_register.database(), *reply);
    }
}
