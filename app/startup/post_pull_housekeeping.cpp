#include "startup/post_pull_housekeeping.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/settings/invoicing_settings_store.h"
#include "data/settings/server_settings_tables.h"
#include "services/detached_task.h"
#include "services/product_image_store.h"
#include "session/register.h"

#include <QPointer>

namespace {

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
    for (const Json &branch : *branches) {
        if (!branch.is_object() || branch.value("isMine", Json()) != Json(true)
            || !branch.contains("address")) {
            continue;
        }
        const Json &address = branch.at("address");
        const std::string text =
            address.is_string() ? QString::fromStdString(address.get<std::string>()).trimmed().toStdString()
                                : std::string();
        saveBranchAddress(database, text);
    }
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
    runDetached(refreshInvoicingSettings(), QStringLiteral("ajustes de facturación"));
    for (const auto &step : _extraSteps) {
        runDetached(step, QStringLiteral("paso tras la sincronización"));
    }
    if (_rebuild) {
        _rebuild();
    }
}

QCoro::Task<> PostPullHousekeeping::refreshInvoicingSettings()
{
    QPointer<PostPullHousekeeping> alive{this};
    ServerJsonFetcher fetch = _fetchJson;
    const std::optional<Json> reply = co_await fetch(QString::fromLatin1(InvoicingSettingsStore::serverPath));
    // The store is built after the wait: a reply that outlived the register is dropped.
    if (alive && _register.isOpen()) {
        InvoicingSettingsStore(_register.database(), _register.clock()).apply(reply);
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
