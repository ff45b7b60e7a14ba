#pragma once

#include "domain/cash/cash_rounding.h"
#include "ui/settings/settings_types.h"

#include <QString>
#include <QStringList>

#include <optional>

class AppDatabase;
class BusinessSettingsRepository;
class CurrencyRepository;

// The decisions of the settings screen without its pixels: the working copy, how it is read into
// the stored settings, the one save, and the texts its rows show.
class SettingsLogic final
{
public:
    SettingsLogic(AppDatabase &database, BusinessSettingsRepository &settings,
                  CurrencyRepository &currencies);

    const SettingsWorkingCopy &copy() const { return _copy; }
    SettingsWorkingCopy &edit() { return _copy; }
    const QString &businessName() const { return _name; }
    bool english() const { return _english; }
    void setEnglish(bool english) { _english = english; }
    // The Spanish text, or the English one when the screen speaks English.
    QString tr(const QString &spanish, const QString &english) const { return _english ? english : spanish; }

    // The settings the working copy stands for, as the next save would store them.
    BusinessSettings composed() const;
    // Tax, currencies, cash rules and the settings in one unit: a failure stores none of them and
    // leaves its message in `problem`.
    bool save();
    const std::optional<QString> &problem() const { return _problem; }
    // Runs other writes that are stored at once (a new department, the cash rounding) as one unit.
    bool storeAtOnce(const std::function<void()> &writes);

    // The fields of a currency's limits, made from the rules in force when first asked for.
    std::pair<QString, QString> &limitFieldsFor(const QString &code);
    CashRules cashRulesFromFields() const;
    // Typed cash limits: "$ 2,000" is 200000 cents; empty, zero, negative, not a number, not
    // finite or beyond what cents can hold is no limit.
    static std::optional<qint64> readLimit(const QString &text);
    // Whole percentages only: digits, nothing else.
    static std::optional<int> readPercent(const QString &text);

    QString &departmentField(const QString &name);
    void setDepartmentPercent(const QString &name, const QString &text);
    void removeDepartment(const QString &name);

    QString taxLine() const;
    QString contactLine() const;
    QString businessLine() const;
    QString languageLine() const;
    QString moneyNames() const;
    QString paymentsLine() const;
    QString marginLine() const;
    QString marginExample() const;
    // "Sin tope", or the limit in its own currency with its code.
    QString limitText(const QString &code, const std::optional<qint64> &cents) const;

private:
    void init();

    AppDatabase &_database;
    BusinessSettingsRepository &_settings;
    CurrencyRepository &_currencies;
    SettingsWorkingCopy _copy;
    QString _name;
    bool _english = false;
    std::optional<QString> _problem;
};

// The label of a tax rate by its code.
QString taxRateLabel(const TaxRate &rate, bool english);
// The grey line under the cash-rounding choices: what the choice does to a total of 22.70.
QString roundingExplanation(CashRounding rounding, const Currency &primary, bool english);
QString paymentMethodName(PaymentMethod method, bool english);
QString currencyLabel(const Currency &currency, bool english);
// Department names offered for a business type.
QStringList departmentSuggestions(BusinessType type);

// The outcome of a picked logo: the bytes to keep, or the message under the logo's title.
struct LogoCheck
{
    std::optional<QByteArray> png;
    std::optional<QString> error;
};
// A logo must be a PNG of at most 1 MB that really decodes, so that a damaged file never
// reaches the receipt, PDF or spreadsheet writers.
LogoCheck checkLogo(const QByteArray &bytes, bool english);
