/*
 * Keeps an editable copy of the business settings, taxes, currencies and cash limits, and stores
 * it as a whole. The copy is loaded once on construction; screens then change its text fields and
 * its draft, and nothing reaches the stores until a save composes the fields into settings and
 * cash rules and writes them in one unit. Only a save that succeeds makes the composed settings
 * the new draft, so a failed one leaves what was typed in place. The summary lines read the same
 * unsaved copy. The free functions at the end turn codes and types into labels and check a logo
 * before it is taken.
 */
#include "ui/settings/settings_logic.h"

#include "data/currencies/currency_repository.h"
#include "data/database/one_unit.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/app_locales.h"
#include "domain/base/typed_number.h"
#include "domain/cash/currency_catalog.h"

#include <QImage>

#include <algorithm>

namespace {

// The eight bytes every PNG file starts with.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
// 1024 × 1024 bytes, compared with the size of the encoded file and not with that of the decoded
// image.
constexpr qsizetype largestLogo = 1048576;

// Whole units and the remainder padded to two digits, so 1205 becomes "12.05" and not "12.5".
QString twoDecimals(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

SettingsLogic::SettingsLogic(AppDatabase &database, BusinessSettingsRepository &settings,
                             CurrencyRepository &currencies)
    : _database(database)
    , _settings(settings)
    , _currencies(currencies)
{
    init();
}

// Fills the copy from the stores. Values edited as text get their own field beside the draft, and
// composed() later folds those fields back in, so a new field has to be added in both places.
void SettingsLogic::init()
{
    if (std::optional<BusinessSettings> stored = _settings.read()) {
        _copy.draft = *stored;
    } else {
        // With nothing stored yet the draft starts from the defaults of a general business. The
        // locale is read on its own, because it can be known before any settings have been saved.
        _copy.draft = BusinessSettings::defaultsFor(BusinessType::other, QString());
        _copy.draft.locale = _settings.readLocale();
    }
    const BusinessProfile &profile = _copy.draft.profile;
    _copy.margin = QString::number(_copy.draft.defaultMarginPercent);
    _name = _copy.draft.businessName;
    _copy.taxId = profile.taxId;
    _copy.phone = profile.phone;
    _copy.footer = profile.ticketFooter;
    _copy.logoPng = profile.logoPng;
    _copy.tax = _currencies.readTax();
    _copy.currencies = _currencies.readCurrencies();
    _copy.cashRules = _settings.readCashRules();
    // The country comes from the settings, else from the separately stored one, else it is
    // "México"; the copy therefore has a country to show from the start.
    _copy.country = _copy.draft.country.value_or(_settings.readCountry().value_or(QStringLiteral("México")));
}

// Builds the settings a save would write, without changing the copy. It starts from the draft, so
// whatever has no text field of its own, such as the locale or the department margins, passes
// through as it stands there.
BusinessSettings SettingsLogic::composed() const
{
    BusinessSettings settings = _copy.draft;
    // An absent typedName means the name was not edited, and the stored one is used. A blank name
    // never replaces the draft's; save() refuses a blank typed one before coming here.
    const QString trimmed = _copy.typedName.value_or(_name).trimmed();
    if (!trimmed.isEmpty()) {
        settings.businessName = trimmed;
    }
    // Text that is no whole percentage falls back to the draft's margin: with 30 in the draft, an
    // emptied field still composes 30.
    settings.defaultMarginPercent = readPercent(_copy.margin).value_or(_copy.draft.defaultMarginPercent);
    settings.country = _copy.country;
    // The profile is built from empty and replaces the draft's whole. A field added to
    // BusinessProfile must be copied here too, or each save would reset it to its default.
    BusinessProfile profile;
    profile.taxId = _copy.taxId;
    profile.address = _copy.draft.profile.address.trimmed();
    profile.branchAddress = _copy.draft.profile.branchAddress.trimmed();
    profile.phone = _copy.phone;
    profile.ticketFooter = _copy.footer;
    profile.logoPng = _copy.logoPng;
    profile.receipt = _copy.draft.profile.receipt;
    settings.profile = profile;
    return settings;
}

// Runs the writes as one unit and turns a failure into the message kept in _problem. A success
// clears any earlier message, so _problem speaks of the last attempt only.
bool SettingsLogic::storeAtOnce(const std::function<void()> &writes)
{
    const std::optional<UnitFailure> failure = storeAsOneUnit(_database, writes);
    if (!failure) {
        _problem.reset();
        return true;
    }
    _problem = failure->message;
    // A storage failure gets advice the cashier can act on, with the technical message in
    // parentheses. Any other failure already carries its own text and is shown unchanged.
    if (failure->fromStorage) {
        _problem =
            tr(QStringLiteral("No se pudo guardar la configuración; no se cambió nada. Revisa el espacio "
                              "del disco e inténtalo de nuevo."),
               QStringLiteral("The settings could not be saved; nothing was changed. Check the disk space "
                              "and try again."))
            + QStringLiteral(" (") + failure->message + QStringLiteral(")");
    }
    // Money is formatted with the primary the currency store wrote; the rolled-back one is in force.
    try {
        _currencies.applyPrimarySymbol();
    } catch (const std::exception &) {
        // The storage that just failed may fail again; the message above already says so.
    }
    return false;
}

// Returns false with _problem set, either because the name was blanked or because storing failed;
// in both cases the typed fields stay as they were for another try.
bool SettingsLogic::save()
{
    // Checked before anything is written, since composed() would quietly keep the old name in
    // place of the blank one.
    if (_copy.typedName && _copy.typedName->trimmed().isEmpty()) {
        _problem =
            tr(QStringLiteral("Captura el nombre del negocio"), QStringLiteral("Type the business name"));
        return false;
    }
    // Both values are worked out before the unit starts, so what is written and what becomes the
    // draft afterwards are the same settings.
    const BusinessSettings settings = composed();
    const CashRules rules = cashRulesFromFields();
    const bool stored = storeAtOnce([&] {
        // Tax and currencies that were never loaded are skipped, so their absence here does not
        // overwrite what is stored.
        if (_copy.tax) {
            _currencies.saveTax(*_copy.tax);
        }
        if (_copy.currencies) {
            _currencies.saveCurrencies(*_copy.currencies);
        }
        _settings.saveCashRules(rules);
        _settings.save(settings);
    });
    if (stored) {
        // Only now do the composed settings become the base for later edits. Resetting typedName
        // marks the name as unedited again, and _name takes the trimmed one.
        _copy.draft = settings;
        _name = settings.businessName;
        _copy.typedName.reset();
    }
    return stored;
}

// The two texts of a currency's limits, in the order most in the drawer, then most after a cut.
// The first call creates them from the loaded rule, where 500000 cents reads "5000.00" and no
// limit reads as empty; later calls return what was typed since, so the caller edits the stored
// text directly.
std::pair<QString, QString> &SettingsLogic::limitFieldsFor(const QString &code)
{
    auto found = _copy.limitFields.find(code);
    if (found == _copy.limitFields.end()) {
        const CashLimitRule rule = _copy.cashRules.limitFor(code);
        const auto text = [](const std::optional<qint64> &cents) {
            return cents ? twoDecimals(*cents) : QString();
        };
        found =
            _copy.limitFields.emplace(code, std::pair(text(rule.maxInDrawer), text(rule.maxAfterCut))).first;
    }
    return found->second;
}

// Lays the typed limits over the loaded rules. Currencies whose fields were never asked for keep
// their rule untouched.
CashRules SettingsLogic::cashRulesFromFields() const
{
    CashRules rules = _copy.cashRules;
    for (const auto &[typedCode, fields] : _copy.limitFields) {
        // A plain reference for the lambda below: before C++20 a structured binding cannot be
        // captured.
        const QString &code = typedCode;
        const CashLimitRule rule{readLimit(fields.first), readLimit(fields.second)};
        const auto entry = std::find_if(rules.limits.begin(), rules.limits.end(),
                                        [&code](const auto &pair) { return pair.first == code; });
        if (entry != rules.limits.end()) {
            entry->second = rule;
        } else {
            rules.limits.emplace_back(code, rule);
        }
    }
    return rules;
}

std::optional<qint64> SettingsLogic::readLimit(const QString &text)
{
    return parseMoneyInput(text);
}

// Accepts only the digits 0 to 9, with no sign, space or decimal point: "30" gives 30, while
// "30.5" and " 30" give none. Nine digits at most keep the value within an int, as 999999999 still
// fits.
std::optional<int> SettingsLogic::readPercent(const QString &text)
{
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    return text.toInt();
}

// The text being edited for a department, created on first use from its margin in the draft, or
// empty when it has none. After that the typed text wins over the draft.
QString &SettingsLogic::departmentField(const QString &name)
{
    auto found = _copy.departmentFields.find(name);
    if (found == _copy.departmentFields.end()) {
        QString text;
        for (const auto &[department, margin] : _copy.draft.marginByDepartment) {
            if (department == name) {
                text = QString::number(margin);
            }
        }
        found = _copy.departmentFields.emplace(name, text).first;
    }
    return found->second;
}

// Keeps the text as typed in every case, but moves the draft's margin only when the text reads as
// a percentage. Typing "25" and then "25x" shows "25x" while the margin stays 25.
void SettingsLogic::setDepartmentPercent(const QString &name, const QString &text)
{
    departmentField(name) = text;
    const std::optional<int> percent = readPercent(text);
    if (!percent) {
        return;
    }
    DepartmentMargins &margins = _copy.draft.marginByDepartment;
    const auto entry = std::find_if(margins.begin(), margins.end(),
                                    [&name](const auto &pair) { return pair.first == name; });
    if (entry != margins.end()) {
        entry->second = *percent;
    } else {
        margins.emplace_back(name, *percent);
    }
}

// The margin and the typed text go together: if the text stayed, adding the same department again
// would show the old figure instead of an empty field.
void SettingsLogic::removeDepartment(const QString &name)
{
    DepartmentMargins &margins = _copy.draft.marginByDepartment;
    margins.erase(std::remove_if(margins.begin(), margins.end(),
                                 [&name](const auto &pair) { return pair.first == name; }),
                  margins.end());
    _copy.departmentFields.erase(name);
}

QString SettingsLogic::taxLine() const
{
    if (!_copy.tax) {
        return {};
    }
    return taxRateLabel(_copy.tax->defaultRate, _english) + QStringLiteral(" · ")
           + (_copy.tax->pricesIncludeTax ? QStringLiteral("incluido en el precio")
                                          : QStringLiteral("se suma al precio"));
}

// A blank phone is left out, but the address part is always there, so the line is never empty.
QString SettingsLogic::contactLine() const
{
    QStringList parts;
    const QString phone = _copy.phone.trimmed();
    if (!phone.isEmpty()) {
        parts.append(phone);
    }
    const QString address = _copy.draft.profile.printedAddress().trimmed();
    parts.append(address.isEmpty() ? QStringLiteral("Sin dirección") : address);
    return parts.join(QStringLiteral(" · "));
}

QString SettingsLogic::businessLine() const
{
    // Indexed by the numeric value of BusinessType, so the order must follow the enum's and a new
    // type needs its entry here.
    static const QStringList english{QStringLiteral("Grocery"), QStringLiteral("Stationery"),
                                     QStringLiteral("Pharmacy"), QStringLiteral("Clothing and shoes"),
                                     QStringLiteral("Other")};
    const BusinessType type = _copy.draft.businessType;
    QStringList parts{_english ? english[static_cast<int>(type)] : businessTypeLabel(type), _copy.country};
    if (!_copy.taxId.trimmed().isEmpty()) {
        parts.append(_copy.taxId.trimmed());
    }
    return parts.join(QStringLiteral(" · "));
}

QString SettingsLogic::languageLine() const
{
    return AppLocales::normalize(_copy.draft.locale) == QStringLiteral("en")
               ? QStringLiteral("English")
               : QStringLiteral("Español · México");
}

QString SettingsLogic::moneyNames() const
{
    if (!_copy.currencies) {
        return {};
    }
    QStringList entries;
    for (const Currency &currency : _copy.currencies->all()) {
        QString name = currency.plural;
        if (currency.code == QStringLiteral("MXN")) {
            name = QStringLiteral("Pesos");
        } else if (currency.code == QStringLiteral("USD")) {
            name = QStringLiteral("Dólares");
        }
        entries.append(name + QStringLiteral(" (") + currency.code + QStringLiteral(")"));
    }
    // Returning here for none or one keeps takeLast() off an empty list and avoids a line that
    // starts with " y ".
    if (entries.size() <= 1) {
        return entries.join(QString());
    }
    const QString last = entries.takeLast();
    // Commas between all but the last, as in "Pesos (MXN), Dólares (USD) y Euros (EUR)" for a
    // third currency whose plural is "Euros".
    return entries.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

QString SettingsLogic::paymentsLine() const
{
    QStringList labels;
    const PaymentMethodSet accepted = _copy.draft.acceptedPaymentMethods();
    // Walks the fixed list of methods and not the accepted set, so the labels keep the same order
    // whatever was chosen.
    for (PaymentMethod method : paymentMethods) {
        if (containsPaymentMethod(accepted, method)) {
            labels.append(paymentMethodName(method, _english));
        }
    }
    return labels.join(QStringLiteral(", "));
}

// Shows the margin exactly as typed, even while it cannot be read as a number; marginExample()
// falls back to the draft's margin in that case.
QString SettingsLogic::marginLine() const
{
    return tr(QStringLiteral("Ganancia general"), QStringLiteral("General margin")) + QStringLiteral(": ")
           + _copy.margin + QStringLiteral(" %");
}

QString SettingsLogic::marginExample() const
{
    const int margin = readPercent(_copy.margin).value_or(_copy.draft.defaultMarginPercent);
    const Currency primary = _copy.currencies ? _copy.currencies->primary : CurrencyCatalog::mxn();
    const QString cost = primary.formatWithCode(1000);
    // The cost is 1000 cents, so adding a margin of m percent gives 10 × (m + 100) cents with no
    // division or rounding: 30 gives 1300, that is 13.00. The 64-bit cast matters because a
    // nine-digit margin times ten would overflow an int.
    const QString price = primary.formatWithCode(10 * (static_cast<qint64>(margin) + 100));
    return tr(QStringLiteral("Un producto que cuesta ") + cost + QStringLiteral(" se propone en ") + price
                  + QStringLiteral("."),
              QStringLiteral("A product costing ") + cost + QStringLiteral(" is suggested at ") + price
                  + QStringLiteral("."));
}

QString SettingsLogic::limitText(const QString &code, const std::optional<qint64> &cents) const
{
    // No value means no limit, which is not the same as a limit of zero: zero is formatted as an
    // amount.
    if (!cents) {
        return QStringLiteral("Sin tope");
    }
    // Each limit in its own currency: a dollar limit never reads as pesos.
    return CurrencyCatalog::resolve(code).formatWithCode(*cents);
}

QString roundingExplanation(CashRounding rounding, const Currency &primary, bool english)
{
    const qint64 step = cashRoundingStep(rounding);
    // A step of 0 or 1 cannot change a total in cents. Leaving here also keeps the remainder below
    // from dividing by zero.
    if (step < 2) {
        return english ? QStringLiteral("The exact total is charged, to the cent.")
                       : QStringLiteral("Se cobra el total exacto, al centavo.");
    }
    constexpr qint64 example = 2270;
    const QString from = primary.formatWithCode(example);
    // Taking off the remainder rounds down to a multiple of the step: with a step of 50, 2270 % 50
    // is 20 and the customer is charged 2250 cents.
    const QString to = primary.formatWithCode(example - example % step);
    if (english) {
        return QStringLiteral(
                   "Always down, in the customer's favor. It shows on the receipt as a \"Rounding\" line "
                   "and balances in the cash count. Example: ")
               + from + QStringLiteral(" is charged ") + to + QStringLiteral(".");
    }
    return QStringLiteral(
               "Siempre hacia abajo, a favor del cliente. Sale en el ticket como renglón «Redondeo» y "
               "cuadra en el corte. Ejemplo: ")
           + from + QStringLiteral(" se cobra ") + to + QStringLiteral(".");
}

// Known rates are recognised by code, never by their percentage, and worded in the chosen
// language. A rate with any other code shows its own label in both languages.
QString taxRateLabel(const TaxRate &rate, bool english)
{
    if (rate.code == QStringLiteral("iva16")) {
        return english ? QStringLiteral("16%") : QStringLiteral("16 %");
    }
    if (rate.code == QStringLiteral("iva8")) {
        return english ? QStringLiteral("8% (border region)") : QStringLiteral("8 % (región fronteriza)");
    }
    if (rate.code == QStringLiteral("iva0")) {
        return english ? QStringLiteral("0% rate") : QStringLiteral("Tasa 0 %");
    }
    if (rate.code == QStringLiteral("exempt")) {
        return english ? QStringLiteral("Exempt") : QStringLiteral("Exento");
    }
    return rate.label;
}

QString paymentMethodName(PaymentMethod method, bool english)
{
    switch (method) {
    case PaymentMethod::cash:
        return english ? QStringLiteral("Cash") : QStringLiteral("Efectivo");
    case PaymentMethod::card:
        return english ? QStringLiteral("Card") : QStringLiteral("Tarjeta");
    case PaymentMethod::transfer:
        return english ? QStringLiteral("Bank transfer") : QStringLiteral("Transferencia");
    case PaymentMethod::credit:
        return english ? QStringLiteral("Store credit") : QStringLiteral("Fiado");
    case PaymentMethod::voucher:
        return english ? QStringLiteral("Food vouchers") : QStringLiteral("Vales de despensa");
    // Leaves the switch so that the last return serves it and every path returns a text. A method
    // added to the enum without a case here would also read as a check.
    case PaymentMethod::check:
        break;
    }
    return english ? QStringLiteral("Check") : QStringLiteral("Cheque");
}

QString currencyLabel(const Currency &currency, bool english)
{
    if (currency.code == QStringLiteral("MXN")) {
        return english ? QStringLiteral("Mexican peso (MXN)") : QStringLiteral("Peso mexicano (MXN)");
    }
    if (currency.code == QStringLiteral("USD")) {
        return english ? QStringLiteral("US dollar (USD)") : QStringLiteral("Dólar estadounidense (USD)");
    }
    return currency.name + QStringLiteral(" (") + currency.code + QStringLiteral(")");
}

QStringList departmentSuggestions(BusinessType type)
{
    switch (type) {
    case BusinessType::grocery:
        return {QStringLiteral("Bebidas"), QStringLiteral("Abarrotes"), QStringLiteral("Lácteos"),
                QStringLiteral("Limpieza"), QStringLiteral("Botanas")};
    case BusinessType::stationery:
        return {QStringLiteral("Escolar"), QStringLiteral("Oficina"), QStringLiteral("Arte"),
                QStringLiteral("Regalos")};
    case BusinessType::pharmacy:
        return {QStringLiteral("Medicamentos"), QStringLiteral("Cuidado personal"), QStringLiteral("Bebés"),
                QStringLiteral("Suplementos")};
    case BusinessType::clothing:
        return {QStringLiteral("Ropa"), QStringLiteral("Calzado"), QStringLiteral("Accesorios")};
    // No suggestions for a business of another kind: callers must expect an empty list.
    case BusinessType::other:
        break;
    }
    return {};
}

// Gives either the bytes to keep or the message to show, never both. The cheap checks on signature
// and size come first, so a large or foreign file is turned away before it is decoded.
LogoCheck checkLogo(const QByteArray &bytes, bool english)
{
    const QString notPng = english ? QStringLiteral("The logo must be a PNG image")
                                   : QStringLiteral("El logotipo tiene que ser una imagen PNG");
    // Eight bytes or fewer hold at most the signature itself and no image.
    if (bytes.size() <= 8 || !bytes.startsWith(pngSignature)) {
        return {std::nullopt, notPng};
    }
    if (bytes.size() > largestLogo) {
        return {std::nullopt, english ? QStringLiteral("The logo must be under 1 MB")
                                      : QStringLiteral("El logotipo debe pesar menos de 1 MB")};
    }
    QImage image;
    // The right signature does not prove a whole image, so a trial decode catches a cut or corrupt
    // file. The decoded image is then dropped, and the original bytes are returned without being
    // encoded again.
    if (!image.loadFromData(bytes, "PNG") || image.isNull()) {
        return {std::nullopt,
                english ? QStringLiteral("The logo file is damaged: it could not be read as an image")
                        : QStringLiteral("El archivo del logotipo está dañado: no se pudo leer como imagen")};
    }
    return {bytes, std::nullopt};
}
