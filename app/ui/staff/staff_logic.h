#pragma once

#include "domain/business/cashier.h"
#include "domain/business/cashier_rule.h"

#include <QString>

#include <optional>
#include <vector>

class AppLocalizations;

// The staff screen's texts in the language in force: Spanish, or English.
class StaffTexts final
{
public:
    explicit StaffTexts(bool spanish)
        : _spanish(spanish)
    {
    }

    bool isSpanish() const { return _spanish; }
    QString pick(const char *spanish, const char *english) const
    {
        return QString::fromUtf8(_spanish ? spanish : english);
    }

private:
    bool _spanish;
};

enum class PermissionState {
    off,
    on,
    mixed,
};

// One switch of the permission card: what it shows for every cashier below the administrators.
struct PermissionRow
{
    CashierPermission permission = CashierPermission::voidSale;
    QString name;
    QString detail;
    PermissionState state = PermissionState::off;
    bool enabled = false;
};

// The decisions of the staff screen, read from the people as stored; no pixels.
namespace staff {

bool isAdministrator(const Cashier &person);
// Active people below the administrators: the ones the permission card speaks of.
std::vector<Cashier> gridCashiers(const std::vector<Cashier> &people);
// "? " for no name, the first two characters of a single word, else the first letters of two words.
QString initialsOf(const QString &name);
QString countLine(const std::vector<Cashier> &people, const StaffTexts &texts);
QString tileLine(const Cashier &person, const std::optional<QString> &ownerName, const AppLocalizations &l10n,
                 const StaffTexts &texts);
PermissionRow permissionRow(CashierPermission permission, const std::vector<Cashier> &people,
                            const AppLocalizations &l10n, const StaffTexts &texts);
// What a new cashier starts with: the permissions every cashier already holds.
CashierPermissionSet sharedPermissions(const std::vector<Cashier> &people);
// The set with the permission added or taken away, order kept.
CashierPermissionSet withPermission(CashierPermissionSet permissions, CashierPermission permission, bool on);
QString ruleText(CashierRule rule, const StaffTexts &texts);
QString editorTitle(const std::optional<Cashier> &person, CashierRole role, const StaffTexts &texts);

} // namespace staff
