#pragma once

#include "data/currencies/currency_repository.h"
#include "data/events/events_types.h"
#include "data/settings/onboarding_draft.h"
#include "domain/business/business_settings.h"
#include "domain/cash/cash_rules.h"

#include <optional>
#include <utility>
#include <vector>

class AppDatabase;
class Clock;
class CurrencyCatalog;
class UlidGenerator;

namespace SQLite {
class Database;
}

// Margins of every active department; absent where the general margin applies.
using DepartmentMarginChoices = std::vector<std::pair<QString, std::optional<qint64>>>;

// The one row of business settings: the wizard's answers, module switches, margins, payment
// methods, profile and cash rules. Field saves write the row only; `save`, `markOnboardingDone`
// and `publish` also send the whole configuration out as one `business.settings_saved` event.
class BusinessSettingsRepository final
{
public:
    // Without a recorder nothing is published and new departments are written directly.
    BusinessSettingsRepository(AppDatabase &database, std::optional<EventRecorder> record,
                               CurrencyCatalog &formatting, const Clock &clock, UlidGenerator &ids);

    // Adds the later columns and brings the department catalogue up; runs before any other use.
    void migrate();

    OnboardingDraft readDraft() const;
    // Absent until the business steps of the wizard are complete.
    std::optional<BusinessSettings> read() const;
    QString readLocale() const;
    std::optional<QString> readCountry() const;
    // Missing or unreadable rules read as no blind cut and no limits.
    CashRules readCashRules() const;
    DepartmentMargins readDepartmentMargins() const;
    DepartmentMarginChoices readDepartments() const;

    void saveBusinessName(const QString &name);
    void saveBusinessType(BusinessType type);
    void saveModules(const ModuleAnswers &modules);
    void saveLocale(const QString &locale);
    void saveCountry(const QString &country);
    void saveDefaultMargin(qint64 percent);
    void savePaymentMethods(const PaymentMethodSet &methods);
    // The branch address is not the business's to write.
    void saveProfile(const BusinessProfile &profile);
    void saveCashRules(const CashRules &rules);
    void setDepartmentMargin(const QString &department, std::optional<qint64> marginPercent);

    // Writes everything, stamps the row as this register's, then publishes. Currencies, tax and
    // cash rules are stored before calling it, so the publication carries them.
    void save(const BusinessSettings &settings);
    std::optional<Json> settingsPayload() const;
    // The recorded event, or absent without a recorder, before the business steps are complete,
    // or when recording fails (the row stays saved and goes out with the next publication).
    std::optional<Event> publish();
    void markOnboardingDone();
    // True when a department was created; an existing one only takes the margin given.
    bool addDepartment(const QString &name, std::optional<qint64> marginPercent);

    // Applies a pulled `business.settings_saved` by last writer wins, all fields or none; other
    // types are ignored. Throws TypeError for a malformed payload, leaving the old settings whole.
    void applyEvent(const Event &event);

private:
    SQLite::Database &connection() const;
    void ensureRow() const;
    // One text column of the row; `sql` is one of this store's own statements.
    void writeText(const char *sql, const QString &value);
    void stamp(Timestamp time, const QString &source);
    void replaceDepartmentMargins(const DepartmentMargins &margins);
    void writePayload(const Json &payload);
    void finishOnboardingIfStaffed();

    AppDatabase &_database;
    std::optional<EventRecorder> _record;
    const Clock &_clock;
    UlidGenerator &_ids;
    CurrencyRepository _currencies;
};
