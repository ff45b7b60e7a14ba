#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "domain/cash/currency.h"
#include "ui/onboarding/onboarding_types.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class AppDatabase;
class BusinessSettingsRepository;
class CurrencyRepository;

// The business as the register's account names it; absent parts are asked or left out.
struct OnboardingAccount
{
    std::optional<QString> businessName;
    std::optional<QString> registerLabel;
    std::optional<QString> branchName;
};

// One line of the summary step; a line with a step offers "Cambiar".
struct OnboardingSummaryRow
{
    QString label;
    QString value;
    std::optional<OnboardingStep> changeStep;
};

// What the catalogue step's primary button asks of the screen.
enum class CatalogAction {
    nothing,
    preview,
    carryOut,
};

// The decisions of the first-run wizard: the answers, the step shown, what each step stores and
// the texts that follow from them. Each step's writes are one unit: a failure stores none of
// them, keeps the step and leaves its message in `problem`.
class OnboardingFlow final
{
public:
    OnboardingFlow(AppDatabase &database, BusinessSettingsRepository &settings,
                   CurrencyRepository &currencies, OnboardingAccount account);

    OnboardingStep current() const { return _current; }
    int stepNumber() const { return static_cast<int>(_current) + 1; }
    bool canGoBack() const;
    void goBack();
    // A "Cambiar" link of the summary: the owner walks forward from there again.
    void goTo(OnboardingStep step);

    bool nameFromAccount() const;
    const OnboardingAccount &account() const { return _account; }
    const QString &name() const { return _name; }
    void setName(const QString &name);
    const std::optional<QString> &nameError() const { return _nameError; }
    const QString &country() const { return _country; }
    void setCountry(const QString &country) { _country = country; }
    const QString &locale() const { return _locale; }
    void setLocale(const QString &locale) { _locale = locale; }
    // The starter catalogue is Mexican: only offered for "México".
    bool hasBaseCatalog() const { return _country == QStringLiteral("México"); }

    const std::optional<BusinessType> &businessType() const { return _businessType; }
    // Resets the six switches to the type's defaults, overwriting earlier choices.
    void chooseBusinessType(BusinessType type);
    const OnboardingModules &modules() const { return _modules; }
    void setModules(const OnboardingModules &modules) { _modules = modules; }

    const Currency &primary() const { return _primary; }
    void choosePrimary(const QString &code);
    // The built-in currencies other than the primary, in catalogue order.
    std::vector<Currency> others() const;
    bool accepts(const QString &code) const { return _accepted.contains(code); }
    void toggleAccepted(const QString &code);

    CatalogStart catalogStart() const { return _catalogStart; }
    void chooseCatalogStart(CatalogStart start);
    // Whether a server can bring the panel's catalogue down; without one it is not offered and
    // nothing is said to be on its way.
    bool panelReachable() const { return _panelReachable; }
    void setPanelReachable(bool reachable) { _panelReachable = reachable; }
    bool isPreviewing() const { return _previewing; }
    bool isSaving() const { return _saving; }
    const std::optional<qint64> &baseCatalogCount() const { return _baseCatalogCount; }
    void setBaseCatalogCount(std::optional<qint64> count) { _baseCatalogCount = count; }
    const std::optional<qint64> &defaultSetCount() const { return _defaultSetCount; }
    void setDefaultSetCount(std::optional<qint64> count) { _defaultSetCount = count; }
    const std::optional<BaseCatalogSummary> &defaultSetSummary() const { return _defaultSetSummary; }
    void setDefaultSetSummary(BaseCatalogSummary summary) { _defaultSetSummary = std::move(summary); }
    // The starter catalogue's products for the picker; none until they are read.
    const std::optional<std::vector<BaseCatalogEntry>> &entries() const { return _entries; }
    void setEntries(std::vector<BaseCatalogEntry> entries) { _entries = std::move(entries); }
    // The codes the owner took out in the picker; the seeding leaves them out.
    const QSet<QString> &excluded() const { return _excluded; }
    void setExcluded(QSet<QString> excluded) { _excluded = std::move(excluded); }
    // The products the starter catalogue will bring; none while its entries are unknown.
    std::optional<int> selectedCount() const;
    // The preview's line under its title.
    QString previewBody() const;
    // The catalogue tile's line: how many products it brings, or that it is still on its way.
    QString baseCatalogSubtitle() const;
    const std::optional<CatalogStart> &chosenStart() const { return _chosenStart; }
    const std::optional<qint64> &productCount() const { return _productCount; }
    void setProductCount(qint64 count) { _productCount = count; }

    // The primary button: its label and whether it (and Enter) does anything.
    QString nextLabel() const;
    bool canGoNext() const;
    // Steps 1 to 4 and the last one: stores the step and moves on; false when it stayed.
    bool confirm();
    // The catalogue step's press: a first press on the starter catalogue only opens its preview.
    CatalogAction beginCatalog();
    // The catalogue action the screen ran has ended.
    void endCatalog(bool succeeded);

    const std::optional<QString> &problem() const { return _problem; }
    QString titleText() const;
    QString businessHint() const;
    std::vector<OnboardingSummaryRow> summary() const;
    QString productCountText() const;
    OnboardingResult result() const;

private:
    void advance(OnboardingStep step);
    // Runs `writes` as one unit; a failure keeps its message for the screen.
    bool stored(const std::function<void()> &writes);
    bool saveBusinessInfo();
    bool saveCurrencies();
    // The starter catalogue is the choice but could not be brought: no count of it came back.
    bool starterCatalogueUnavailable() const;

    AppDatabase &_database;
    BusinessSettingsRepository &_settings;
    CurrencyRepository &_currencies;
    OnboardingAccount _account;
    QString _name;
    std::optional<QString> _nameError;
    QString _country;
    QString _locale;
    std::optional<BusinessType> _businessType;
    OnboardingModules _modules;
    Currency _primary;
    QStringList _accepted;
    CatalogStart _catalogStart = CatalogStart::baseCatalog;
    std::optional<CatalogStart> _chosenStart;
    std::optional<qint64> _baseCatalogCount;
    std::optional<qint64> _productCount;
    std::optional<qint64> _defaultSetCount;
    std::optional<BaseCatalogSummary> _defaultSetSummary;
    std::optional<std::vector<BaseCatalogEntry>> _entries;
    QSet<QString> _excluded;
    bool _previewing = false;
    bool _saving = false;
    bool _panelReachable = true;
    OnboardingStep _current = OnboardingStep::businessInfo;
    std::vector<OnboardingStep> _history;
    std::optional<QString> _problem;
};

// The bills and coins of a currency: "MXN · billetes de $1,000 a $20 y monedas de $20 a 10 centavos".
QString currencyDescription(const Currency &currency);
