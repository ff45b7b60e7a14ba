/*
 * Keeps the business configuration in a single row of business_settings, with id 1, and reads it
 * back as an onboarding draft or as complete settings. Each setter makes sure the row exists and
 * updates its own columns, so onboarding can save one step at a time. A full save groups the
 * setters in a savepoint, stamps time and source, and then publishes the result as an event if
 * there is a recorder. The stamp is what an event from another register is later compared with.
 * Department margins and currencies are stored through their own helpers on the same connection.
 */
#include "business_settings_repository.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/departments/department_catalog.h"
#include "data/departments/department_repository.h"
#include "data/sql_values.h"
#include "domain/base/app_locales.h"
#include "domain/base/clock.h"
#include "domain/base/ulid.h"
#include "domain/catalog/department.h"
#include "domain/events/department_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

struct ColumnDefinition
{
    const char *name;
    const char *type;
};

// Columns that migrate adds to an existing table. SQLite refuses to add a NOT NULL column without
// a default, hence the one on settings_source; the others are null in older rows, and readers turn
// that null into a default or an empty value.
const ColumnDefinition laterColumns[] = {
    {"default_margin_percent", "INTEGER"},
    {"payment_methods", "TEXT"},
    {"locale", "TEXT"},
    {"tax_id", "TEXT"},
    {"address", "TEXT"},
    {"phone", "TEXT"},
    {"logo_png", "BLOB"},
    {"ticket_footer", "TEXT"},
    {"receipt_template", "TEXT"},
    {"customers_enabled", "INTEGER"},
    {"suppliers_enabled", "INTEGER"},
    {"settings_updated_at", "TEXT"},
    {"settings_source", "TEXT NOT NULL DEFAULT 'register'"},
    {"country", "TEXT"},
    {"cash_rules", "TEXT"},
};

std::optional<bool> optionalFlag(const SQLite::Column &column)
{
    // Null means the question was never answered, 1 is yes, and any other number is no.
    return column.isNull() ? std::nullopt : std::optional(column.getInt() == 1);
}

QString textOrEmpty(const SQLite::Column &column)
{
    return column.isNull() ? QString() : textOf(column);
}

// A JSON object stored as text, or absent when the text is blank, not JSON or not an object.
std::optional<Json> storedObject(const SQLite::Column &column)
{
    const QString text = textOrEmpty(column);
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        Json value = parseJson(text.toStdString());
        return value.is_object() ? std::optional(std::move(value)) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void bindFlag(SQLite::Statement &statement, int index, const std::optional<bool> &flag)
{
    // An unset flag is bound as null, which the COALESCE in saveModules turns into keeping the
    // stored value.
    if (flag) {
        statement.bind(index, *flag ? 1 : 0);
    } else {
        statement.bind(index);
    }
}

} // namespace

BusinessSettingsRepository::BusinessSettingsRepository(AppDatabase &database,
                                                       std::optional<EventRecorder> record,
                                                       CurrencyCatalog &formatting, const Clock &clock,
                                                       UlidGenerator &ids)
    : _database(database)
    , _record(std::move(record))
    , _clock(clock)
    , _ids(ids)
    , _currencies(database.connection(), formatting, clock)
{
}

SQLite::Database &BusinessSettingsRepository::connection() const
{
    return _database.connection();
}

void BusinessSettingsRepository::migrate()
{
    for (const ColumnDefinition &column : laterColumns) {
        AppDatabase::migrateAddColumnIfMissing(connection(), "business_settings", column.name, column.type);
    }
    // migrate can run again on a database that already has this table: an existing one keeps its
    // rows.
    connection().exec("CREATE TABLE IF NOT EXISTS department_margin ("
                      "department TEXT PRIMARY KEY, percent INTEGER NOT NULL)");
    ensureDepartmentCatalog(connection(), _clock, _ids);
    _currencies.migrate();
}

void BusinessSettingsRepository::ensureRow() const
{
    // An existing row with id 1 is left untouched. The method is const but may write, and so may
    // readDraft, read and readLocale, which reach it; they need a connection that accepts writes.
    connection().exec("INSERT OR IGNORE INTO business_settings (id, modules_confirmed) VALUES (1, 0)");
}

OnboardingDraft BusinessSettingsRepository::readDraft() const
{
    ensureRow();
    SQLite::Statement row(connection(), "SELECT * FROM business_settings WHERE id = 1");
    // The step result goes unchecked because ensureRow has just made sure of the row.
    row.executeStep();
    OnboardingDraft draft;
    draft.businessName = optionalText(row.getColumn("business_name"));
    if (const std::optional<QString> type = optionalText(row.getColumn("business_type"))) {
        draft.businessType = businessTypeFromKey(*type);
    }
    draft.inventoryEnabled = optionalFlag(row.getColumn("inventory_enabled"));
    draft.creditEnabled = optionalFlag(row.getColumn("credit_enabled"));
    draft.wholesaleEnabled = optionalFlag(row.getColumn("wholesale_enabled"));
    draft.shiftsEnabled = optionalFlag(row.getColumn("shifts_enabled"));
    draft.modulesConfirmed = row.getColumn("modules_confirmed").getInt() == 1;
    draft.onboardingDone = row.getColumn("onboarding_done").getInt() == 1;
    // A null locale reaches normalize as empty text, so the draft carries whatever that yields,
    // not a missing value.
    draft.locale = AppLocales::normalize(textOrEmpty(row.getColumn("locale")));
    return draft;
}

std::optional<BusinessSettings> BusinessSettingsRepository::read() const
{
    const OnboardingDraft draft = readDraft();
    // The dereferences of name and type below rely on this test, so completeness must go on
    // requiring both.
    if (!draft.businessStepsComplete()) {
        return std::nullopt;
    }
    SQLite::Statement row(connection(), "SELECT * FROM business_settings WHERE id = 1");
    row.executeStep();
    BusinessSettings settings;
    settings.businessName = *draft.businessName;
    settings.businessType = *draft.businessType;
    // Defaults for answers never given: shifts and customers count as on; inventory, credit,
    // wholesale and suppliers as off; the margin is 30 percent.
    settings.inventoryEnabled = draft.inventoryEnabled.value_or(false);
    settings.creditEnabled = draft.creditEnabled.value_or(false);
    settings.wholesaleEnabled = draft.wholesaleEnabled.value_or(false);
    settings.shiftsEnabled = draft.shiftsEnabled.value_or(true);
    settings.customersEnabled = optionalFlag(row.getColumn("customers_enabled")).value_or(true);
    settings.suppliersEnabled = optionalFlag(row.getColumn("suppliers_enabled")).value_or(false);
    settings.defaultMarginPercent =
        static_cast<int>(optionalInt(row.getColumn("default_margin_percent")).value_or(30));
    settings.marginByDepartment = readDepartmentMargins();
    settings.paymentMethods = decodePaymentMethods(textOrEmpty(row.getColumn("payment_methods")));
    settings.locale = draft.locale;
    BusinessProfile &profile = settings.profile;
    profile.taxId = textOrEmpty(row.getColumn("tax_id"));
    profile.address = textOrEmpty(row.getColumn("address"));
    profile.branchAddress = textOrEmpty(row.getColumn("branch_address"));
    profile.phone = textOrEmpty(row.getColumn("phone"));
    profile.ticketFooter = textOrEmpty(row.getColumn("ticket_footer"));
    const SQLite::Column logo = row.getColumn("logo_png");
    if (!logo.isNull()) {
        // QByteArray copies the bytes here, which matters because the blob pointer belongs to the
        // statement and ends with it.
        profile.logoPng = QByteArray(static_cast<const char *>(logo.getBlob()), logo.getBytes());
    }
    // A missing or unreadable template leaves the profile's default receipt in place instead of
    // failing the whole read.
    if (const std::optional<Json> receipt = storedObject(row.getColumn("receipt_template"))) {
        profile.receipt = ReceiptTemplate::fromJson(*receipt);
    }
    settings.country = optionalText(row.getColumn("country"));
    return settings;
}

QString BusinessSettingsRepository::readLocale() const
{
    return readDraft().locale;
}

std::optional<QString> BusinessSettingsRepository::readCountry() const
{
    // Unlike readLocale, this does not create the row; without one the country is simply absent.
    SQLite::Statement query(connection(), "SELECT country FROM business_settings WHERE id = 1");
    return query.executeStep() ? optionalText(query.getColumn("country")) : std::nullopt;
}

CashRules BusinessSettingsRepository::readCashRules() const
{
    SQLite::Statement query(connection(), "SELECT cash_rules FROM business_settings WHERE id = 1");
    // A missing row, a blank column and text that is not a JSON object all end in the default
    // rules.
    if (!query.executeStep()) {
        return {};
    }
    const std::optional<Json> rules = storedObject(query.getColumn("cash_rules"));
    return rules ? CashRules::fromJson(*rules) : CashRules{};
}

DepartmentMargins BusinessSettingsRepository::readDepartmentMargins() const
{
    return readDepartmentMarginsFrom(connection());
}

DepartmentMarginChoices BusinessSettingsRepository::readDepartments() const
{
    SQLite::Statement query(
        connection(),
        "SELECT name, margin_percent FROM departments WHERE active = 1 ORDER BY normalized_name");
    DepartmentMarginChoices departments;
    while (query.executeStep()) {
        // A null margin stays empty and is not turned into 0, so a department without its own
        // margin can be told from one set to 0 percent.
        departments.emplace_back(textOf(query.getColumn("name")),
                                 optionalInt(query.getColumn("margin_percent")));
    }
    return departments;
}

void BusinessSettingsRepository::writeText(const char *sql, const QString &value)
{
    // An UPDATE on a missing row changes nothing and reports no error, so the row is created
    // first. The statement passed in must have the value as its first placeholder.
    ensureRow();
    SQLite::Statement update(connection(), sql);
    update.bind(1, utf8(value));
    update.exec();
}

void BusinessSettingsRepository::saveBusinessName(const QString &name)
{
    writeText("UPDATE business_settings SET business_name = ? WHERE id = 1", name.trimmed());
}

void BusinessSettingsRepository::saveBusinessType(BusinessType type)
{
    writeText("UPDATE business_settings SET business_type = ? WHERE id = 1", businessTypeKey(type));
}

void BusinessSettingsRepository::saveModules(const ModuleAnswers &modules)
{
    ensureRow();
    // The first four answers are overwritten and the modules marked as confirmed in the same
    // statement. Customers and suppliers are optional: if suppliers is stored as 1 and the answer
    // is unset, COALESCE(null, 1) keeps 1.
    SQLite::Statement update(connection(),
                             "UPDATE business_settings SET inventory_enabled = ?, credit_enabled = ?,"
                             " wholesale_enabled = ?, shifts_enabled = ?, modules_confirmed = 1,"
                             " customers_enabled = COALESCE(?, customers_enabled),"
                             " suppliers_enabled = COALESCE(?, suppliers_enabled) WHERE id = 1");
    update.bind(1, modules.inventory ? 1 : 0);
    update.bind(2, modules.credit ? 1 : 0);
    update.bind(3, modules.wholesale ? 1 : 0);
    update.bind(4, modules.shifts ? 1 : 0);
    bindFlag(update, 5, modules.customers);
    bindFlag(update, 6, modules.suppliers);
    update.exec();
}

void BusinessSettingsRepository::saveLocale(const QString &locale)
{
    writeText("UPDATE business_settings SET locale = ? WHERE id = 1", AppLocales::normalize(locale));
}

void BusinessSettingsRepository::saveCountry(const QString &country)
{
    writeText("UPDATE business_settings SET country = ? WHERE id = 1", country.trimmed());
}

void BusinessSettingsRepository::saveDefaultMargin(qint64 percent)
{
    ensureRow();
    SQLite::Statement update(connection(),
                             "UPDATE business_settings SET default_margin_percent = ? WHERE id = 1");
    // qint64 and int64_t can be different types of equal width, long long and long on 64-bit
    // Linux; the cast picks the matching bind overload.
    update.bind(1, static_cast<int64_t>(percent));
    update.exec();
}

void BusinessSettingsRepository::savePaymentMethods(const PaymentMethodSet &methods)
{
    writeText("UPDATE business_settings SET payment_methods = ? WHERE id = 1", encodePaymentMethods(methods));
}

void BusinessSettingsRepository::saveProfile(const BusinessProfile &profile)
{
    // Replaces the profile columns listed here as a whole. A profile without a logo clears the
    // stored one, so a caller that wants to keep it must pass it in.
    ensureRow();
    SQLite::Statement update(connection(),
                             "UPDATE business_settings SET tax_id = ?, address = ?, phone = ?,"
                             " ticket_footer = ?, logo_png = ?, receipt_template = ? WHERE id = 1");
    update.bind(1, utf8(profile.taxId.trimmed()));
    update.bind(2, utf8(profile.address.trimmed()));
    update.bind(3, utf8(profile.phone.trimmed()));
    update.bind(4, utf8(profile.ticketFooter.trimmed()));
    if (profile.logoPng) {
        update.bind(5, profile.logoPng->constData(), static_cast<int>(profile.logoPng->size()));
    } else {
        update.bind(5);
    }
    update.bind(6, dumpJson(profile.receipt.toJson()));
    update.exec();
}

void BusinessSettingsRepository::saveCashRules(const CashRules &rules)
{
    writeText("UPDATE business_settings SET cash_rules = ? WHERE id = 1",
              QString::fromStdString(dumpJson(rules.toJson())));
}

void BusinessSettingsRepository::setDepartmentMargin(const QString &department,
                                                     std::optional<qint64> marginPercent)
{
    upsertDepartmentMarginByName(connection(), department, marginPercent, _clock, _ids);
}

void BusinessSettingsRepository::replaceDepartmentMargins(const DepartmentMargins &margins)
{
    // A stored margin missing from the new list is cleared by an upsert with no percent. With
    // Bakery 20 and Dairy 30 stored and only Bakery 25 given, Dairy loses its margin and Bakery
    // becomes 25.
    for (const auto &[name, margin] : readDepartmentMargins()) {
        // The init-capture gives the lambda an ordinary reference, as not all compilers let a
        // structured binding be captured directly.
        const bool kept = std::any_of(margins.begin(), margins.end(),
                                      [&name = name](const auto &entry) { return entry.first == name; });
        if (!kept) {
            upsertDepartmentMarginByName(connection(), name, std::nullopt, _clock, _ids);
        }
    }
    for (const auto &[name, margin] : margins) {
        setDepartmentMargin(name, margin);
    }
}

void BusinessSettingsRepository::stamp(Timestamp time, const QString &source)
{
    // Time and source are written together because applyEvent weighs both when it decides whether
    // an incoming event is newer.
    SQLite::Statement update(
        connection(),
        "UPDATE business_settings SET settings_updated_at = ?, settings_source = ? WHERE id = 1");
    update.bind(1, utf8(time.toIso()));
    update.bind(2, utf8(source));
    update.exec();
}

void BusinessSettingsRepository::save(const BusinessSettings &settings)
{
    {
        // The inner block ends the savepoint before publish runs, so a failed publication cannot
        // undo the save. If a setter throws, release is not reached and nothing is published.
        ScopedSavepoint savepoint(connection(), "business_settings_save");
        saveBusinessName(settings.businessName);
        saveBusinessType(settings.businessType);
        // These values are positional and must follow the member order of ModuleAnswers, which is
        // not the order of the placeholders in saveModules. Swapped flags would still compile.
        saveModules({settings.creditEnabled, settings.inventoryEnabled, settings.shiftsEnabled,
                     settings.wholesaleEnabled, settings.customersEnabled, settings.suppliersEnabled});
        saveLocale(settings.locale);
        if (settings.country) {
            saveCountry(*settings.country);
        }
        saveDefaultMargin(settings.defaultMarginPercent);
        savePaymentMethods(settings.paymentMethods);
        saveProfile(settings.profile);
        replaceDepartmentMargins(settings.marginByDepartment);
        // Covers the case where no event gets recorded; a successful publish replaces this stamp
        // with the event's own time and source.
        stamp(_clock.now(), QStringLiteral("register"));
        savepoint.release();
    }
    publish();
}

std::optional<Event> BusinessSettingsRepository::publish()
{
    if (!_record) {
        return std::nullopt;
    }
    // Incomplete settings give no payload, so nothing is published while onboarding is still under
    // way.
    std::optional<Json> payload = settingsPayload();
    if (!payload) {
        return std::nullopt;
    }
    try {
        // The callback gives the row the same time and source as the event, so this register and
        // those that receive the event compare later changes against the same pair.
        return (*_record)(EventType::businessSettingsSaved, std::move(*payload),
                          [this](const Event &event) { stamp(event.occurredAt(), event.source()); });
    } catch (const std::exception &) {
        // The row stays saved and stamped; the next publication carries it.
        return std::nullopt;
    }
}

void BusinessSettingsRepository::markOnboardingDone()
{
    ensureRow();
    connection().exec("UPDATE business_settings SET onboarding_done = 1 WHERE id = 1");
    // Without a recorder the flag alone is set. With one, the row is stamped before publishing, so
    // it carries a fresh time even if the recording fails.
    if (_record) {
        stamp(_clock.now(), QStringLiteral("register"));
        publish();
    }
}

bool BusinessSettingsRepository::addDepartment(const QString &name, std::optional<qint64> marginPercent)
{
    // Trims the ends and collapses inner runs of whitespace, so "  Fresh   fruit " is looked up
    // and stored as "Fresh fruit".
    const QString cleaned = name.simplified();
    if (cleaned.isEmpty()) {
        return false;
    }
    ensureDepartmentCatalog(connection(), _clock, _ids);
    DepartmentRepository departments(connection());
    if (departments.findByName(cleaned)) {
        // An existing department gets the new margin only if one was given, since passing none on
        // would clear the stored margin. The result is false even when the margin changed: it
        // reports only whether a department was added.
        if (marginPercent) {
            setDepartmentMargin(cleaned, marginPercent);
        }
        return false;
    }
    const Department department{_ids.next(), cleaned, true, marginPercent};
    // With a recorder the row is written by the callback from the event itself, so the log and the
    // table share the department's id. Without one, the upsert works from the name and the id
    // drawn above goes unused.
    if (_record) {
        (*_record)(EventType::departmentSaved, departmentSavedPayload(department),
                   [&departments](const Event &event) { departments.applyEvent(event); });
    } else {
        upsertDepartmentMarginByName(connection(), cleaned, marginPercent, _clock, _ids);
    }
    return true;
}
