/*
 * Turns values of the domain's enums into the text people read. Each public function goes the same
 * way: the labelOf overload for its enum gives a pair of texts, and pick takes one of them by the
 * catalogue's locale name. The texts live here and not in the catalogue classes, so a new
 * enumerator needs a case in its labelOf, and a third language needs another field in Label and
 * another choice in pick.
 */
#include "l10n/domain_labels.h"

#include "domain/business/business_type.h"
#include "domain/business/cashier.h"
#include "domain/sale/payment_method.h"
#include "l10n/app_localizations.h"

namespace {

// Points at string literals, which last for the whole run, so a Label can be returned by value
// without owning anything.
struct Label
{
    const char *spanish;
    const char *english;
};

QString pick(const AppLocalizations &l10n, const Label &label)
{
    // Only "en" selects English; any other locale name falls back to Spanish. The literals are
    // read as UTF-8 because some carry accents, as in "Dueño".
    return QString::fromUtf8(l10n.localeName() == QStringLiteral("en") ? label.english : label.spanish);
}

Label labelOf(CashierPermission permission)
{
    // The switch has no default, so a compiler that checks enum switches can point out a
    // permission added without a label.
    switch (permission) {
    case CashierPermission::voidSale:
        return {"Cancelar una venta cobrada", "Void a completed sale"};
    case CashierPermission::refund:
        return {"Hacer devoluciones", "Issue refunds"};
    case CashierPermission::cashWithdrawal:
        return {"Sacar dinero de caja", "Take cash out of the drawer"};
    case CashierPermission::changePrice:
        return {"Cambiar precios", "Change prices"};
    case CashierPermission::createProduct:
        return {"Dar de alta productos al escanear", "Add products while scanning"};
    case CashierPermission::sellOnCredit:
        return {"Fiar", "Sell on credit"};
    case CashierPermission::applyDiscount:
        return {"Hacer descuentos", "Give discounts"};
    case CashierPermission::sellCommonProduct:
        return {"Vender producto común (sin clave)", "Sell unlisted items"};
    case CashierPermission::adjustInventory:
        return {"Ajustar existencias (mermas y conteos)", "Adjust stock (shrinkage and counts)"};
    case CashierPermission::viewReports:
        return {"Ver reportes y ganancias", "View reports and profit"};
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum.
    return {"", ""};
}

Label labelOf(PaymentMethod method)
{
    // These are the names of the methods themselves, so credit reads "Fiado" here, while the
    // permission to sell that way reads "Fiar".
    switch (method) {
    case PaymentMethod::cash:
        return {"Efectivo", "Cash"};
    case PaymentMethod::card:
        return {"Tarjeta", "Card"};
    case PaymentMethod::transfer:
        return {"Transferencia", "Bank transfer"};
    case PaymentMethod::credit:
        return {"Fiado", "Store credit"};
    case PaymentMethod::voucher:
        return {"Vales", "Vouchers"};
    case PaymentMethod::check:
        return {"Cheque", "Check"};
    }
    return {"", ""};
}

Label labelOf(BusinessType type)
{
    switch (type) {
    case BusinessType::grocery:
        return {"Abarrotes", "Grocery"};
    case BusinessType::stationery:
        return {"Papelería", "Stationery"};
    case BusinessType::pharmacy:
        return {"Farmacia", "Pharmacy"};
    case BusinessType::clothing:
        return {"Ropa y calzado", "Clothing and shoes"};
    case BusinessType::other:
        return {"Otro", "Other"};
    }
    return {"", ""};
}

Label labelOf(CashierRole role)
{
    switch (role) {
    case CashierRole::owner:
        return {"Dueño", "Owner"};
    case CashierRole::admin:
        return {"Administrador", "Administrator"};
    case CashierRole::cashier:
        return {"Cajero", "Cashier"};
    }
    return {"", ""};
}

} // namespace

QString permissionLabel(const AppLocalizations &l10n, CashierPermission permission)
{
    // The type of the argument alone selects the overload of labelOf.
    return pick(l10n, labelOf(permission));
}

QString paymentMethodLabel(const AppLocalizations &l10n, PaymentMethod method)
{
    return pick(l10n, labelOf(method));
}

QString businessTypeLabel(const AppLocalizations &l10n, BusinessType type)
{
    return pick(l10n, labelOf(type));
}

QString roleLabel(const AppLocalizations &l10n, CashierRole role)
{
    return pick(l10n, labelOf(role));
}
