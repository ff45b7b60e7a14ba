#pragma once

#include "data/settings/server_settings_tables.h"
#include "domain/base/json.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppDatabase;
class Register;

// GETs a path of the server with the register's token; none on any failure, a status outside
// 2xx or a body that is not a JSON object. It never throws.
using ServerJsonFetcher = std::function<QCoro::Task<std::optional<Json>>(QString path)>;

// Stores this branch's address from a "/sync/branches" reply: every element marked as mine that
// carries "address" writes it in turn (trimmed; null is the empty text), so the last one wins.
void applyBranchAddress(AppDatabase &database, const Json &reply);

// The housekeeping after each full pull. Every step starts at once and none waits for another;
// a failing step ends alone. Steps owned by other services join through `extraSteps`. Its owner
// destroys it before closing the register, so a reply that arrives later is dropped.
class PostPullHousekeeping final : public QObject
{
    Q_OBJECT

public:
    PostPullHousekeeping(Register &reg, ServerJsonFetcher fetchJson,
                         std::vector<std::function<QCoro::Task<>()>> extraSteps,
                         std::function<void()> rebuild, QObject *parent = nullptr);

    void run();

private:
    QCoro::Task<> refreshBranchAddress();
    QCoro::Task<> refreshInvoicingSettings();

    Register &_register;
    ServerJsonFetcher _fetchJson;
    std::vector<std::function<QCoro::Task<>()>> _extraSteps;
    std::function<void()> _rebuild;
};
