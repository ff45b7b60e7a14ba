// The `business.settings_saved` payload: built from the stored configuration, and applied when
// another register's configuration is pulled.
#include "business_settings_repository.h"
#include "data/catalog/last_writer_wins.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "domain/events/business_settings_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::optional<Json> BusinessSettingsRepository::settingsPayload() const
{
    // There is no payload until the business steps are complete. Currencies, tax and cash rules
    // are fetched separately because BusinessSettings is not filled with them by read.
    const std::optional<BusinessSettings> settings = read();
    if (!settings) {
        return std::nullopt;
    }
    return businessSettingsSavedPayload(*settings, _currencies.readCurrencies(), _currencies.readTax(),
                                        readCashRules());
}

void BusinessSettingsRepository::applyEvent(const Event &event)
{
    if (event.type() != EventType::businessSettingsSaved) {
        return;
    }
    // Guarantees that the select below finds a row, which is why its step result is not tested.
    ensureRow();
    SQLite::Statement stored(connection(), "SELECT settings_updated_at FROM business_settings WHERE id = 1");
    stored.executeStep();
    const std::optional<Timestamp> storedAt = optionalTime(stored.getColumn("settings_updated_at"));
    stored.reset();
    // A row never stamped accepts any event. Otherwise newWins decides by time and source, and a
    // losing event changes nothing.
    if (storedAt && !newWins(event.occurredAt(), event.source(), *storedAt)) {
        return;
    }
    try {
        // One unit: a payload that fails halfway leaves the previous configuration whole.
        ScopedSavepoint savepoint(connection(), "business_settings_apply");
        writePayload(event.payload());
        // Stamped with the event's own time and source, not the local clock, so the next event is
        // compared with the configuration really held.
        stamp(event.occurredAt(), event.source());
        finishOnboardingIfStaffed();
        savepoint.release();
    } catch (...) {
        // The formatting currency may already follow the rolled-back row.
        _currencies.applyPrimarySymbol();
        throw;
    }
}

void BusinessSettingsRepository::writePayload(const Json &payload)
{
    const BusinessSettingsSaved saved = BusinessSettingsSaved::fromJson(payload);
    saveBusinessName(saved.businessName);
    saveBusinessType(saved.businessType);
    saveModules(saved.modules);
    savePaymentMethods(saved.paymentMethods);
    saveDefaultMargin(saved.defaultMarginPercent);
    replaceDepartmentMargins(saved.marginByDepartment);
    BusinessProfile profile = saved.profile;
    // saveProfile overwrites the logo column whatever it is given, so the logo already on this
    // register is put into the incoming profile first.
    if (const std::optional<BusinessSettings> current = read()) {
        profile.logoPng = current->profile.logoPng;
    }
    saveProfile(profile);
    saveLocale(saved.locale);
    // These parts are optional in the payload; an absent one leaves the stored value as it is.
    if (saved.country) {
        saveCountry(*saved.country);
    }
    if (saved.currencies) {
        _currencies.saveCurrencies(*saved.currencies);
    }
    if (saved.tax) {
        _currencies.saveTax(*saved.tax);
    }
    if (saved.cashRules) {
        saveCashRules(*saved.cashRules);
    }
}

void BusinessSettingsRepository::finishOnboardingIfStaffed()
{
    if (!connection().tableExists("cashiers")) {
        return;
    }
    SQLite::Statement staffed(connection(), "SELECT 1 FROM cashiers WHERE active = 1 LIMIT 1");
    // Takes both an active cashier and complete business steps. The flag is only ever raised here,
    // so a pulled configuration cannot reopen onboarding.
    if (staffed.executeStep() && readDraft().businessStepsComplete()) {
        connection().exec("UPDATE business_settings SET onboarding_done = 1 WHERE id = 1");
    }
}
