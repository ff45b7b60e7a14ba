#pragma once

#include "domain/business/business_settings.h"
#include "domain/cash/cash_rules.h"
#include "domain/cash/currency_setup.h"
#include "domain/sale/tax_rate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

// The panes of the settings screen, in menu order.
enum class SettingsPane {
    business,
    payments,
    cash,
    receipt,
    modules,
    intelligence,
    equipment,
    device,
};

// Everything the owner is editing, composed into the stored settings by one save. A dialog takes a
// copy when it opens and puts it back when it is cancelled.
struct SettingsWorkingCopy
{
    BusinessSettings draft;
    QString margin;
    QString taxId;
    QString phone;
    QString footer;
    std::optional<TaxSettings> tax;
    std::optional<CurrencySetup> currencies;
    CashRules cashRules;
    // By currency code: the most in the drawer and the most after the close, as typed.
    std::map<QString, std::pair<QString, QString>> limitFields;
    // By department name: its margin as typed.
    std::map<QString, QString> departmentFields;
    QString country;
    // The business name as typed here, on a register without a server; none while untouched.
    std::optional<QString> typedName;
    std::optional<QByteArray> logoPng;
    std::optional<QString> logoError;
};

// A row of the equipment pane: something the shell can open.
struct EquipmentAction
{
    QString id;
    QString label;
    std::optional<QString> keyLabel;
    std::function<void()> run;
};
