/*
 * Keeps the server's last invoicing answer in one database row and serves it whenever no usable
 * newer one arrives. A refresh awaits the getter and hands the outcome to the synchronous half,
 * which parses, saves and returns it, or falls back to the stored row. Parsing finishes before the
 * save starts, so a malformed answer never touches what was stored.
 */
#include "data/settings/invoicing_settings_store.h"

#include "data/database/app_database.h"
#include "data/settings/server_settings_tables.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

Q_LOGGING_CATEGORY(invoicingSettingsLog, "lumaro.invoicing.settings")

} // namespace

InvoicingSettings InvoicingSettings::fromJson(const Json &json)
{
    InvoicingSettings settings;
    const auto enabled = json.find("enabled");
    // A missing key reads as off, and the type is tested first because get<bool> throws on a value
    // that is not a boolean.
    settings.enabled = enabled != json.end() && enabled->is_boolean() && enabled->get<bool>();
    const auto legend = json.find("ticketLegend");
    if (legend != json.end() && !legend->is_null()) {
        if (!legend->is_string()) {
            throw TypeError(QStringLiteral("ticketLegend"),
                            QStringLiteral("La leyenda de facturación del servidor no es un texto."));
        }
        // A blank legend becomes empty text, not an absent one: only a missing or null key leaves
        // the field unset.
        settings.ticketLegend = QString::fromStdString(legend->get<std::string>()).trimmed();
    }
    return settings;
}

InvoicingSettingsStore::InvoicingSettingsStore(AppDatabase &database, const Clock &clock)
    : _database(database)
    , _clock(clock)
{
    ensureInvoicingSettingsTable(_database);
}

InvoicingSettings InvoicingSettingsStore::load()
{
    SQLite::Statement query(_database.connection(),
                            "SELECT enabled, ticket_legend FROM invoicing_settings WHERE id = 1");
    InvoicingSettings settings;
    // Before the first save there is no row, and the defaults stand: disabled, no legend.
    if (query.executeStep()) {
        settings.enabled = query.getColumn(0).getInt() == 1;
        if (!query.getColumn(1).isNull()) {
            settings.ticketLegend = QString::fromStdString(query.getColumn(1).getString());
        }
    }
    return settings;
}

void InvoicingSettingsStore::save(const InvoicingSettings &settings)
{
    SQLite::Statement upsert(_database.connection(),
                             "INSERT INTO invoicing_settings (id, enabled, ticket_legend, fetched_at) "
                             "VALUES (1, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET enabled = excluded.enabled, "
                             "ticket_legend = excluded.ticket_legend, fetched_at = excluded.fetched_at");
    upsert.bind(1, settings.enabled ? 1 : 0);
    if (settings.ticketLegend) {
        upsert.bind(2, settings.ticketLegend->toStdString());
    } else {
        // Binds NULL, so a legend saved earlier is cleared and load reads it back as absent.
        upsert.bind(2);
    }
    upsert.bind(3, _clock.now().toIso().toStdString());
    upsert.exec();
}

QCoro::Task<InvoicingSettings> InvoicingSettingsStore::refresh(InvoicingJsonGetter getter)
{
    std::optional<Json> answer;
    try {
        answer = co_await getter(QString::fromLatin1(serverPath));
    } catch (const std::exception &error) {
        // A failed request ends here with the answer still empty, which apply treats like a getter
        // that returned none.
        qCInfo(invoicingSettingsLog) << "no invoicing settings from the server:" << error.what();
    }
    co_return apply(answer);
}

InvoicingSettings InvoicingSettingsStore::apply(const std::optional<Json> &answer)
{
    // An empty object passes this test and is saved as disabled without a legend; an array or a
    // bare value leaves the row as it was.
    if (!answer || !answer->is_object()) {
        return load();
    }
    try {
        InvoicingSettings settings = InvoicingSettings::fromJson(*answer);
        save(settings);
        return settings;
    } catch (const std::exception &error) {
        qCWarning(invoicingSettingsLog) << "invoicing settings kept as stored:" << error.what();
    }
    return load();
}
