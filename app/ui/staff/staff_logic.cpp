/*
 * Turns the stored people into the texts, lists and switch states that the staff screens show. The
 * functions keep no state: each works from its arguments, and those with wording take the language
 * as a StaffTexts. gridCashiers() decides who counts as a cashier, and permissionRow() and
 * sharedPermissions() both start from it, so that the switches and a new cashier's permissions
 * rest on the same people.
 */
#include "ui/staff/staff_logic.h"

#include "l10n/domain_labels.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace staff {

namespace {

bool holds(const Cashier &person, CashierPermission permission)
{
    const CashierPermissionSet &set = person.permissions;
    return std::find(set.begin(), set.end(), permission) != set.end();
}

// The first `count` user-perceived characters: an accented letter typed as two code points stays whole.
QString firstCharacters(const QString &word, int count)
{
    // For an É typed as E plus a combining accent, the first boundary is 2, so asking for one
    // character takes both code units. The finder answers -1 when no boundary is left, and then
    // the whole word is used.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int taken = 0; taken < count && end >= 0 && end < word.size(); ++taken) {
        end = finder.toNextBoundary();
    }
    return word.left(end < 0 ? word.size() : end);
}

QString counted(qsizetype count, const QString &one, const QString &many)
{
    // The singular text already contains its number, while the plural starts with a space: 1 gives
    // "1 person", 3 gives "3 people" and 0 gives "0 people".
    return count == 1 ? one : QString::number(count) + many;
}

QString gridName(CashierPermission permission, const AppLocalizations &l10n, const StaffTexts &texts)
{
    // These four have wording of their own on the card; the others use the catalogue's label,
    // which the editor's switches show too.
    switch (permission) {
    case CashierPermission::voidSale:
        return texts.pick("Cancelar una venta ya cobrada", "Void a completed sale");
    case CashierPermission::cashWithdrawal:
        return texts.pick("Sacar dinero de la caja", "Take cash out of the drawer");
    case CashierPermission::changePrice:
        return texts.pick("Cambiar precios de productos", "Change prices");
    case CashierPermission::sellOnCredit:
        return texts.pick("Fiar a clientes", "Sell on credit");
    default:
        return permissionLabel(l10n, permission);
    }
}

QString allowedDetail(CashierPermission permission, const StaffTexts &texts)
{
    switch (permission) {
    case CashierPermission::cashWithdrawal:
        return texts.pick("Hoy: puede, y queda anotado con su nombre",
                          "Today: allowed, logged with their name");
    case CashierPermission::createProduct:
        return texts.pick("Hoy: puede, es lo que evita parar la fila",
                          "Today: allowed, so the line keeps moving");
    case CashierPermission::sellOnCredit:
        return texts.pick("Hoy: puede, hasta el límite de cada cliente",
                          "Today: allowed, up to each customer's limit");
    default:
        return texts.pick("Hoy: puede", "Today: allowed");
    }
}

} // namespace

bool isAdministrator(const Cashier &person)
{
    return person.role == CashierRole::owner || person.role == CashierRole::admin;
}

std::vector<Cashier> gridCashiers(const std::vector<Cashier> &people)
{
    std::vector<Cashier> cashiers;
    // Inactive people are left out, so a permission held only by someone deactivated does not
    // count on the card.
    std::copy_if(people.begin(), people.end(), std::back_inserter(cashiers),
                 [](const Cashier &person) { return person.active && !isAdministrator(person); });
    return cashiers;
}

// "ana" gives "AN", "Ana María López" gives "AM" (the third word is ignored), and a blank name
// gives "?".
QString initialsOf(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    if (words.size() == 1) {
        return firstCharacters(words.front(), 2).toUpper();
    }
    return (firstCharacters(words.at(0), 1) + firstCharacters(words.at(1), 1)).toUpper();
}

// Only active people count, and administrators are included in the first number: an owner and two
// cashiers give "3 people · 1 administrator", followed by the closing remark.
QString countLine(const std::vector<Cashier> &people, const StaffTexts &texts)
{
    const auto active =
        std::count_if(people.begin(), people.end(), [](const Cashier &p) { return p.active; });
    const auto administrators = std::count_if(
        people.begin(), people.end(), [](const Cashier &p) { return p.active && isAdministrator(p); });
    return counted(active, texts.pick("1 persona", "1 person"), texts.pick(" personas", " people"))
           + QStringLiteral(" · ")
           + counted(administrators, texts.pick("1 administrador", "1 administrator"),
                     texts.pick(" administradores", " administrators"))
           + QStringLiteral(" · ")
           + texts.pick("sólo un administrador ve esta pantalla", "only an administrator makes changes here");
}

QString tileLine(const Cashier &person, const std::optional<QString> &ownerName, const AppLocalizations &l10n,
                 const StaffTexts &texts)
{
    switch (person.role) {
    case CashierRole::owner:
        return texts.pick("El primero de todos", "The very first one");
    case CashierRole::admin:
        return texts.pick("Puede todo menos quitar a ", "Can do everything except remove ")
               + ownerName.value_or(texts.pick("el dueño", "the owner"));
    // Only a cashier gets past the switch, because the line for an owner or administrator does not
    // depend on permissions held.
    case CashierRole::cashier:
        break;
    }
    QStringList held;
    // Walks the full list and not the person's own set, so two people with the same permissions
    // read alike, whatever order they were granted in.
    for (const CashierPermission permission : cashierPermissions) {
        if (holds(person, permission)) {
            held.append(permissionLabel(l10n, permission));
        }
    }
    return held.isEmpty()
               ? texts.pick("Todo lo extra pide administrador", "Everything extra asks for an administrator")
               : held.join(QStringLiteral(" · "));
}

PermissionRow permissionRow(CashierPermission permission, const std::vector<Cashier> &people,
                            const AppLocalizations &l10n, const StaffTexts &texts)
{
    const std::vector<Cashier> cashiers = gridCashiers(people);
    QStringList holders;
    for (const Cashier &cashier : cashiers) {
        if (holds(cashier, permission)) {
            holders.append(cashier.name);
        }
    }
    // Starts as off, and is enabled only if there is at least one active cashier for the switch to
    // act on.
    PermissionRow row{
        permission, gridName(permission, l10n, texts), {}, PermissionState::off, !cashiers.empty()};
    // With three cashiers, three holders give on, one gives mixed with "Today: only Ana", and none
    // leaves it off. The empty test matters because with no cashiers 0 equals 0, which would read
    // as on.
    if (!cashiers.empty() && holders.size() == static_cast<qsizetype>(cashiers.size())) {
        row.state = PermissionState::on;
        row.detail = allowedDetail(permission, texts);
    } else if (!holders.isEmpty()) {
        row.state = PermissionState::mixed;
        row.detail = texts.pick("Hoy: sólo ", "Today: only ") + holders.join(QStringLiteral(", "));
    } else {
        row.detail = texts.pick("Hoy: pide PIN del administrador", "Today: asks for the administrator PIN");
    }
    return row;
}

CashierPermissionSet sharedPermissions(const std::vector<Cashier> &people)
{
    const std::vector<Cashier> cashiers = gridCashiers(people);
    CashierPermissionSet shared;
    // all_of is true for an empty range, so without this return the first cashier would start with
    // every permission.
    if (cashiers.empty()) {
        return shared;
    }
    for (const CashierPermission permission : cashierPermissions) {
        if (std::all_of(cashiers.begin(), cashiers.end(),
                        [permission](const Cashier &cashier) { return cashier.can(permission); })) {
            shared.push_back(permission);
        }
    }
    return shared;
}

CashierPermissionSet withPermission(CashierPermissionSet permissions, CashierPermission permission, bool on)
{
    // The set came in by value, so the caller's own stays as it was. Searching first keeps a
    // permission from being added twice.
    const auto found = std::find(permissions.begin(), permissions.end(), permission);
    if (on && found == permissions.end()) {
        permissions.push_back(permission);
    } else if (!on && found != permissions.end()) {
        permissions.erase(found);
    }
    return permissions;
}

QString ruleText(CashierRule rule, const StaffTexts &texts)
{
    switch (rule) {
    case CashierRule::pinMustBeFourDigits:
        return texts.pick("El PIN son cuatro dígitos.", "The PIN is four digits.");
    case CashierRule::nameRequired:
        return texts.pick("Captura el nombre.", "Enter the name.");
    case CashierRule::ownerCannotBeDeactivated:
    case CashierRule::ownerIsFixed:
    case CashierRule::ownerIsUnique:
        // The three rules about the owner share the sentence after the switch.
        break;
    }
    return texts.pick("Al dueño no se le quitan permisos ni se le da de baja.",
                      "The owner cannot lose permissions or be deactivated.");
}

QString editorTitle(const std::optional<Cashier> &person, CashierRole role, const StaffTexts &texts)
{
    if (person) {
        return texts.pick("Editar a ", "Edit ") + person->name;
    }
    // The role matters only for a new person; any role but administrator is titled as a cashier.
    return role == CashierRole::admin ? texts.pick("Nuevo administrador", "New administrator")
                                      : texts.pick("Nuevo cajero", "New cashier");
}

} // namespace staff
