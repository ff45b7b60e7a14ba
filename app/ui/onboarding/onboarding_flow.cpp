/*
 * Holds the state of the first-run setup and decides which step comes next, while the texts it
 * returns are worked out from that state on each call. The constructor restores a saved draft; the
 * setters then change memory only, until confirm() writes the current step as one unit and
 * advances if that succeeded. The catalogue step goes another way: beginCatalog() tells the caller
 * what to do, and endCatalog() reports how it went. Steps left behind go on _history, which
 * goBack() unwinds.
 */
#include "ui/onboarding/onboarding_flow.h"

#include "data/currencies/currency_repository.h"
#include "data/database/one_unit.h"
#include "data/settings/business_settings_repository.h"
#include "domain/business/business_settings.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/onboarding/onboarding_texts.h"

#include <algorithm>

namespace {

// Returns the first step the draft hasn't settled, so the order of the checks is the order of the
// steps. A draft with a name and a type but unconfirmed modules resumes at modules.
OnboardingStep resumeStep(const OnboardingDraft &draft)
{
    if (!draft.hasBusinessName()) {
        return OnboardingStep::businessInfo;
    }
    if (!draft.businessType) {
        return OnboardingStep::businessType;
    }
    return draft.modulesConfirmed ? OnboardingStep::currencies : OnboardingStep::modules;
}

OnboardingModules modulesOf(const BusinessSettings &settings)
{
    // The switches fill the struct by position, so a field moved in OnboardingModules would still
    // compile and turn on the wrong module.
    return {settings.inventoryEnabled, settings.creditEnabled,    settings.wholesaleEnabled,
            settings.shiftsEnabled,    settings.customersEnabled, settings.suppliersEnabled};
}

// Starts from the business type's defaults and lets the draft's own answers win: credit saved as
// off stays off even where the type turns it on. The empty name passed for the defaults is never
// read, as only the switches are kept.
OnboardingModules startingModules(const OnboardingDraft &draft)
{
    OnboardingModules modules;
    if (draft.businessType) {
        modules = modulesOf(BusinessSettings::defaultsFor(*draft.businessType, QString()));
    }
    modules.inventory = draft.inventoryEnabled.value_or(modules.inventory);
    modules.credit = draft.creditEnabled.value_or(modules.credit);
    modules.wholesale = draft.wholesaleEnabled.value_or(modules.wholesale);
    modules.shifts = draft.shiftsEnabled.value_or(modules.shifts);
    return modules;
}

QString denominationText(qint64 cents)
{
    // From 100 cents up the amount is shown in whole units, so 2000 reads "$20", while 50 reads
    // "50 centavos" and 1 reads "1 centavo". The integer division drops any remaining cents.
    if (cents > 99) {
        return QStringLiteral("$") + groupedCount(cents / 100);
    }
    return QString::number(cents) + (cents == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
}

// Reads only the two ends of the list, so the list must come sorted for the range to be true.
QString rangeText(const std::vector<Denomination> &list, const QString &word)
{
    if (list.empty()) {
        return {};
    }
    const qint64 first = list.front().value;
    const qint64 last = list.back().value;
    if (list.size() == 1) {
        return word + QStringLiteral(" de ") + denominationText(first);
    }
    // The unit is said once when both ends are below 100: 5 and 50 give "de 5 a 50 centavos", but
    // 50 and 1000 give "de 50 centavos a $10".
    const QString from = first < 100 && last < 100 ? QString::number(first) : denominationText(first);
    return word + QStringLiteral(" de ") + from + QStringLiteral(" a ") + denominationText(last);
}

} // namespace

QString currencyDescription(const Currency &currency)
{
    QStringList parts;
    for (const QString &part : {rangeText(currency.bills(), QStringLiteral("billetes")),
                                rangeText(currency.coins(), QStringLiteral("monedas"))}) {
        // A currency without bills or without coins leaves no empty part, so the joining " y "
        // appears only between two real ranges.
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return currency.code + QStringLiteral(" · ") + parts.join(QStringLiteral(" y "));
}

OnboardingFlow::OnboardingFlow(AppDatabase &database, BusinessSettingsRepository &settings,
                               CurrencyRepository &currencies, OnboardingAccount account)
    : _database(database)
    , _settings(settings)
    , _currencies(currencies)
    , _account(std::move(account))
{
    const OnboardingDraft draft = _settings.readDraft();
    // The account's name wins over one typed in an earlier, unfinished run.
    if (nameFromAccount()) {
        _name = _account.businessName->trimmed();
    } else {
        _name = draft.businessName.value_or(QString());
    }
    _businessType = draft.businessType;
    _modules = startingModules(draft);
    const CurrencySetup setup = _currencies.readCurrencies();
    _primary = setup.primary;
    for (const Currency &other : setup.additional) {
        _accepted.append(other.code);
    }
    _locale = _settings.readLocale();
    _current = resumeStep(draft);
    _country = _settings.readCountry().value_or(QStringLiteral("México"));
}

// An account name made only of spaces counts as none, and the cashier's own text is used instead.
bool OnboardingFlow::nameFromAccount() const
{
    return _account.businessName && !_account.businessName->trimmed().isEmpty();
}

// Keeps the text as typed, spaces included; the places that save or show it trim it. The old error
// goes away at the first change rather than at the next confirm().
void OnboardingFlow::setName(const QString &name)
{
    _name = name;
    _nameError.reset();
}

bool OnboardingFlow::canGoBack() const
{
    if (_saving) {
        return false;
    }
    // The preview is a state within the catalogue step and has no entry in _history, so it is
    // checked apart. Keep these conditions in line with goBack().
    return (_current == OnboardingStep::catalog && _previewing) || !_history.empty();
}

void OnboardingFlow::goBack()
{
    if (_saving) {
        return;
    }
    // Leaving the preview uses up one step back without touching _history: the first goBack()
    // returns to the catalogue choice, the second to the step before it.
    if (_current == OnboardingStep::catalog && _previewing) {
        _previewing = false;
        return;
    }
    if (!_history.empty()) {
        _current = _history.back();
        _history.pop_back();
        _problem.reset();
    }
}

// Jumps to a step without saving anything, and goBack() then returns to where the jump began. From
// there confirm() follows the usual order: after a jump from done to modules, it leads on to
// currencies, not back to done.
void OnboardingFlow::goTo(OnboardingStep step)
{
    _history.push_back(_current);
    _current = step;
    _previewing = false;
    _problem.reset();
}

// Unlike goTo(), this leaves _previewing alone, so endCatalog() has to clear it before calling
// here.
void OnboardingFlow::advance(OnboardingStep step)
{
    _history.push_back(_current);
    _current = step;
    _problem.reset();
}

void OnboardingFlow::chooseBusinessType(BusinessType type)
{
    _businessType = type;
    // Replaces all the switches, so changes made by hand for the previous type are lost when a
    // type is chosen.
    _modules = modulesOf(BusinessSettings::defaultsFor(type, _name.trimmed()));
}

void OnboardingFlow::choosePrimary(const QString &code)
{
    // A code the built-in catalogue doesn't know changes nothing. The new primary leaves the
    // accepted list, or the summary would name it twice, as in "USD + USD".
    if (const std::optional<Currency> currency = CurrencyCatalog::byCode(code)) {
        _primary = *currency;
        _accepted.removeAll(code);
    }
}

std::vector<Currency> OnboardingFlow::others() const
{
    std::vector<Currency> list;
    for (const Currency &currency : CurrencyCatalog::builtIn()) {
        if (currency.code != _primary.code) {
            list.push_back(currency);
        }
    }
    return list;
}

void OnboardingFlow::toggleAccepted(const QString &code)
{
    // removeAll() returns how many it removed; 0 means the code wasn't accepted yet, so it is
    // added.
    if (!_accepted.removeAll(code)) {
        _accepted.append(code);
    }
}

void OnboardingFlow::chooseCatalogStart(CatalogStart start)
{
    // Locked while the catalogue is being prepared, because endCatalog() records _catalogStart as
    // the way that was carried out.
    if (!_saving) {
        _catalogStart = start;
    }
}

QString OnboardingFlow::nextLabel() const
{
    if (_current == OnboardingStep::done) {
        return QStringLiteral("Empezar a vender");
    }
    if (_current == OnboardingStep::catalog && _previewing) {
        const std::optional<int> selected = selectedCount();
        if (_saving) {
            return QStringLiteral("Agregando…");
        }
        if (!selected) {
            return QStringLiteral("Sí, agrégalos");
        }
        if (*selected == 0) {
            return QStringLiteral("Elige al menos uno");
        }
        return QStringLiteral("Agregar ") + groupedCount(*selected);
    }
    return QStringLiteral("Continuar");
}

// No value means the entries haven't been read yet, which differs from 0, where every entry was
// excluded. Three entries with one of their codes in _excluded give 2.
std::optional<int> OnboardingFlow::selectedCount() const
{
    if (!_entries) {
        return std::nullopt;
    }
    return static_cast<int>(
        std::count_if(_entries->begin(), _entries->end(),
                      [this](const BaseCatalogEntry &entry) { return !_excluded.contains(entry.code); }));
}

// Speaks of the whole starter set, not of the selection, so excluding products doesn't change the
// number.
QString OnboardingFlow::previewBody() const
{
    // A summary or count read before the starter catalogue was at hand says 0: the entries read
    // since, which the picker below shows, then give the count.
    std::optional<qint64> count;
    if (_defaultSetSummary && _defaultSetSummary->entryCount > 0) {
        count = _defaultSetSummary->entryCount;
    } else if (_defaultSetCount && *_defaultSetCount > 0) {
        count = _defaultSetCount;
    } else if (_entries && !_entries->empty()) {
        count = static_cast<qint64>(_entries->size());
    }
    if (!count) {
        return QStringLiteral("Ninguno trae precio: se lo pones la primera vez que lo pasas por la caja.");
    }
    return QStringLiteral("Los ") + groupedCount(*count)
           + QStringLiteral(" traen su código y no traen precio: se lo pones la primera vez que lo vendes.");
}

QString OnboardingFlow::baseCatalogSubtitle() const
{
    if (_defaultSetCount) {
        return groupedCount(*_defaultSetCount) + QStringLiteral(" productos con código");
    }
    if (_baseCatalogCount) {
        return QStringLiteral("Productos mexicanos con código");
    }
    return QStringLiteral("Bajando de internet…");
}

bool OnboardingFlow::canGoNext() const
{
    switch (_current) {
    case OnboardingStep::businessType:
        return _businessType.has_value();
    // Comparing an empty optional with 0 is false, so a preview whose entries aren't read yet
    // doesn't block the way on; only a known selection of none does.
    case OnboardingStep::catalog:
        // A starter catalogue that could not be brought is no way to start: another must be chosen.
        return !_saving && !(_previewing && selectedCount() == 0) && !starterCatalogueUnavailable();
    default:
        return true;
    }
}

// Runs the writes as one unit and returns whether they were kept. A failure leaves its message in
// _problem, reworded only when it came from the storage, so callers must advance only after true.
bool OnboardingFlow::stored(const std::function<void()> &writes)
{
    const std::optional<UnitFailure> failure = storeAsOneUnit(_database, writes);
    if (!failure) {
        _problem.reset();
        return true;
    }
    _problem = failure->fromStorage ? onboardingStorageProblem(failure->message) : failure->message;
    // The currency store formats with the primary it wrote; the rolled-back one is back in force.
    try {
        _currencies.applyPrimarySymbol();
    } catch (const std::exception &) {
        // The storage that just failed may fail again; the message above already says so.
    }
    return false;
}

bool OnboardingFlow::confirm()
{
    switch (_current) {
    case OnboardingStep::businessInfo:
        return saveBusinessInfo();
    case OnboardingStep::businessType:
        // Without a type the || stops before stored(), so nothing is written and _problem stays as
        // it was.
        if (!_businessType || !stored([this] { _settings.saveBusinessType(*_businessType); })) {
            return false;
        }
        advance(OnboardingStep::modules);
        return true;
    case OnboardingStep::modules:
        if (!stored([this] {
                // The order here is not the one in modulesOf(): credit comes before inventory, and
                // shifts before wholesale. Check the positions when adding a module.
                _settings.saveModules({_modules.credit, _modules.inventory, _modules.shifts,
                                       _modules.wholesale, _modules.customers, _modules.suppliers});
            })) {
            return false;
        }
        advance(OnboardingStep::currencies);
        return true;
    case OnboardingStep::currencies:
        return saveCurrencies();
    // This step isn't settled by a single write: beginCatalog() and endCatalog() move it on.
    case OnboardingStep::catalog:
        return false;
    case OnboardingStep::done:
        // The last step has nowhere to advance to; the result alone tells the caller that the
        // setup is finished.
        return stored([this] { _settings.markOnboardingDone(); });
    }
    return false;
}

bool OnboardingFlow::saveBusinessInfo()
{
    // The account's name is saved even if setName() was given another one in the meantime.
    const QString trimmed = nameFromAccount() ? _account.businessName->trimmed() : _name.trimmed();
    if (trimmed.isEmpty()) {
        _nameError = QStringLiteral("Captura el nombre de tu tienda");
        return false;
    }
    if (!stored([&] {
            _settings.saveBusinessName(trimmed);
            _settings.saveLocale(_locale);
            _settings.saveCountry(_country);
        })) {
        return false;
    }
    _name = trimmed;
    // Without a starter catalogue that choice would have nothing to offer, so it moves to
    // importing a file before the catalogue step is reached.
    if (!hasBaseCatalog() && _catalogStart == CatalogStart::baseCatalog) {
        _catalogStart = CatalogStart::importFile;
    }
    advance(OnboardingStep::businessType);
    return true;
}

bool OnboardingFlow::saveCurrencies()
{
    // Going through others() puts the additional currencies in the built-in catalogue's order, not
    // the order they were tapped, and drops the primary and unknown codes.
    CurrencySetup setup{_primary, {}};
    for (const Currency &other : others()) {
        if (_accepted.contains(other.code)) {
            setup.additional.push_back(other);
        }
    }
    if (!stored([&] {
            _currencies.saveCurrencies(setup.restrictedToCatalog());
            _settings.publish();
        })) {
        return false;
    }
    advance(OnboardingStep::catalog);
    return true;
}

bool OnboardingFlow::starterCatalogueUnavailable() const
{
    // Only a known count of 0 makes it unavailable; a count not read yet compares unequal to 0 and
    // leaves the choice open.
    return _catalogStart == CatalogStart::baseCatalog && hasBaseCatalog() && _baseCatalogCount == 0;
}

// With the starter catalogue the first call opens the preview and the second returns carryOut; the
// other ways return carryOut at once. After carryOut the caller must call endCatalog(), also on
// failure, since _saving blocks going back, going on and changing the choice until then. A second
// press meanwhile gets nothing.
CatalogAction OnboardingFlow::beginCatalog()
{
    if (_saving || _current != OnboardingStep::catalog || starterCatalogueUnavailable()) {
        return CatalogAction::nothing;
    }
    if (_catalogStart == CatalogStart::baseCatalog && hasBaseCatalog() && !_previewing) {
        _previewing = true;
        return CatalogAction::preview;
    }
    _saving = true;
    return CatalogAction::carryOut;
}

void OnboardingFlow::endCatalog(bool succeeded)
{
    _saving = false;
    // A failure keeps the step, the choice and an open preview, so the same attempt can be
    // repeated or another way chosen.
    if (!succeeded) {
        _problem = QStringLiteral("No se pudo preparar el catálogo. Inténtalo de nuevo o elige otro camino.");
        return;
    }
    // Recorded only on success; the summary and productCountText() read this rather than the
    // choice still open to change.
    _chosenStart = _catalogStart;
    _previewing = false;
    advance(OnboardingStep::done);
}

QString OnboardingFlow::titleText() const
{
    const QString trimmed = _name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Configura tu caja") : trimmed;
}

QString OnboardingFlow::businessHint() const
{
    if (!hasBaseCatalog()) {
        return QStringLiteral("Para ") + _country
               + QStringLiteral(
                   " todavía no hay catálogo de arranque: lo traes de un archivo o das de alta cada "
                   "producto al venderlo.");
    }
    // A count that is unknown or 0 falls through to the sentence without a number.
    if (_baseCatalogCount && *_baseCatalogCount != 0) {
        return _country + QStringLiteral(" tiene catálogo de arranque: ") + groupedCount(*_baseCatalogCount)
               + QStringLiteral(" productos con código.");
    }
    return _country + QStringLiteral(" tiene catálogo de arranque: productos con su código de barras.");
}

std::vector<OnboardingSummaryRow> OnboardingFlow::summary() const
{
    std::vector<OnboardingSummaryRow> rows;
    // The third value is the step a row belongs to. A name from the account has none, because
    // saveBusinessInfo() would store the account's name again whatever was typed.
    rows.push_back({QStringLiteral("Tienda"), _name.trimmed() + QStringLiteral(" · ") + _country,
                    nameFromAccount() ? std::nullopt : std::optional(OnboardingStep::businessInfo)});
    QString type = QStringLiteral("—");
    if (_businessType) {
        type = *_businessType == BusinessType::other ? QStringLiteral("Otro giro")
                                                     : businessTypeLabel(*_businessType);
    }
    rows.push_back({QStringLiteral("Giro"), type, OnboardingStep::businessType});
    QStringList names;
    const std::pair<bool, const char *> switches[] = {
        {_modules.inventory, "Inventario"}, {_modules.credit, "Fiado"},
        {_modules.wholesale, "Mayoreo"},    {_modules.shifts, "Turnos"},
        {_modules.customers, "Clientes"},   {_modules.suppliers, "Proveedores"}};
    for (const auto &[on, label] : switches) {
        if (on) {
            names.append(QString::fromUtf8(label));
        }
    }
    rows.push_back({QStringLiteral("Módulos"),
                    names.isEmpty() ? QStringLiteral("Ninguno") : names.join(QStringLiteral(", ")),
                    OnboardingStep::modules});
    rows.push_back(
        {QStringLiteral("Monedas"),
         QStringList{_primary.code}.join(QString())
             + (_accepted.isEmpty() ? QString()
                                    : QStringLiteral(" + ") + _accepted.join(QStringLiteral(" + "))),
         OnboardingStep::currencies});
    rows.push_back({QStringLiteral("Catálogo"), catalogStartSummary(_chosenStart), std::nullopt});
    return rows;
}

// A positive count is shown whatever the chosen way, so 1 gives "1 producto ya en tu caja."
// Without one, an empty start or an unreachable panel says that the shop begins with no products.
// Otherwise no count yet and a count of 0 both say the catalogue is still coming down.
QString OnboardingFlow::productCountText() const
{
    // Without a server nothing comes down whatever way was chosen.
    const bool fromNothing =
        _chosenStart.value_or(CatalogStart::empty) == CatalogStart::empty || !_panelReachable;
    if (fromNothing && _productCount.value_or(0) <= 0) {
        // Nothing is coming down: saying the catalogue is on its way would have the owner wait.
        return QStringLiteral("Empiezas sin productos: das de alta cada uno al venderlo o desde Productos.");
    }
    if (!_productCount) {
        return QStringLiteral("Bajando tu catálogo…");
    }
    if (*_productCount > 0) {
        return groupedCount(*_productCount)
               + (*_productCount == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"))
               + QStringLiteral(" ya en tu caja.");
    }
    return QStringLiteral("Tu catálogo está bajando; puede tardar según tu conexión.");
}

OnboardingResult OnboardingFlow::result() const
{
    // Gives the values held in memory, with the name trimmed here because setName() keeps it as
    // typed.
    return {_name.trimmed(), _businessType, _modules};
}
