#pragma once

#include "domain/base/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AppDatabase;
class Clock;

// Whether this register offers invoice requests and the legend its receipts print about them, as
// the business's server last said. Disabled with no legend until the server has answered once.
struct InvoicingSettings
{
    bool enabled = false;
    // May hold "{folio}", which the receipt replaces with its own folio.
    std::optional<QString> ticketLegend{};

    // Only a JSON true enables: 1 or "true" do not. A legend that is neither text nor null
    // throws TypeError.
    static InvoicingSettings fromJson(const Json &json);
};

// Asks the server for the JSON object at a path; none when it could not be had.
using InvoicingJsonGetter = std::function<QCoro::Task<std::optional<Json>>(QString path)>;

// The one stored answer of the server, kept so that the setting holds offline and across restarts.
// Building it creates its table when missing.
class InvoicingSettingsStore final
{
public:
    static constexpr const char *serverPath = "/invoicing/register-settings";

    InvoicingSettingsStore(AppDatabase &database, const Clock &clock);

    InvoicingSettings load();
    void save(const InvoicingSettings &settings);
    // Stores the server's answer and returns it; any failure of the server, of its answer or of the
    // saving keeps what was stored and returns that. The store must outlive the wait.
    QCoro::Task<InvoicingSettings> refresh(InvoicingJsonGetter getter);
    // The synchronous half of refresh, for a caller that did the waiting itself.
    InvoicingSettings apply(const std::optional<Json> &answer);

private:
    AppDatabase &_database;
    const Clock &_clock;
};
