/*
 * Holds the fixed texts and rules for cash going into or out of the drawer. One table covers the
 * two directions and another the reasons, where each row also says which directions it fits and
 * whether a person may pick it. The lookups read those tables, and signedAmount turns a movement
 * into its effect on the drawer's cash.
 */
#include "domain/cash/cash_movement.h"

#include "domain/base/errors.h"
#include "domain/base/keyed_enum.h"

namespace {

constexpr KeyedTable<CashMovementType, 2> types{{
    {CashMovementType::withdrawal, "withdrawal", "Retiro"},
    {CashMovementType::deposit, "deposit", "Ingreso"},
}};
static_assert(inDeclarationOrder(types));

} // namespace

QString cashMovementTypeKey(CashMovementType type)
{
    return keyIn(types, type);
}

CashMovementType cashMovementTypeFromKey(const QString &key)
{
    if (const std::optional<CashMovementType> type = valueOfKey(types, key)) {
        return *type;
    }
    throw StateError(QStringLiteral("Tipo de movimiento de caja desconocido: «%1»").arg(key));
}

QString cashMovementTypeVerb(CashMovementType type)
{
    return type == CashMovementType::withdrawal ? QStringLiteral("Sacar") : QStringLiteral("Meter");
}

QString cashMovementTypeLabel(CashMovementType type)
{
    return labelIn(types, type);
}

CashMovementType oppositeOf(CashMovementType type)
{
    return type == CashMovementType::withdrawal ? CashMovementType::deposit : CashMovementType::withdrawal;
}

namespace {

// One reason's texts and rules; allowedTypes is a bit mask built from the values typeBit returns.
struct ReasonRow
{
    CashMovementReason reason;
    const char *key;
    const char *label;
    int allowedTypes;
    bool selectable;
};

// Rows must stay in the enum's declaration order, because rowOf uses the enum value as the index.
// Loan has the value 4 and so reads the fifth row; a row out of place would give reasons each
// other's keys and rules.
constexpr std::array<ReasonRow, 9> reasonRows{{
    {CashMovementReason::safeDrop, "safe_drop", "Caja fuerte (fajilla)", 1, true},
    {CashMovementReason::supplierPayment, "supplier_payment", "Pago a proveedor", 1, true},
    {CashMovementReason::bankDeposit, "bank_deposit", "Retiro al banco", 1, true},
    {CashMovementReason::storeExpense, "store_expense", "Gasto de la tienda", 1, true},
    {CashMovementReason::loan, "loan", "Préstamo", 3, true},
    {CashMovementReason::changeFund, "change_fund", "Cambio para la caja", 2, true},
    {CashMovementReason::other, "other", "Otro", 3, true},
    {CashMovementReason::shortage, "shortage", "Faltante del corte", 1, false},
    {CashMovementReason::serviceSale, "service_sale", "Recarga / servicio", 2, false},
}};

const ReasonRow &rowOf(CashMovementReason reason)
{
    return reasonRows[static_cast<std::size_t>(reason)];
}

// The enum's own values are 0 and 1, and a 0 could not be tested in a mask, so each direction gets
// a bit of its own.
int typeBit(CashMovementType type)
{
    return type == CashMovementType::withdrawal ? 1 : 2;
}

} // namespace

QString cashMovementReasonKey(CashMovementReason reason)
{
    return QString::fromUtf8(rowOf(reason).key);
}

CashMovementReason cashMovementReasonFromKey(const QString &key)
{
    for (const ReasonRow &row : reasonRows) {
        if (key == QLatin1String(row.key)) {
            return row.reason;
        }
    }
    // Unlike an unknown type, an unknown reason does no harm to the sums: signedAmount looks at
    // the type alone.
    return CashMovementReason::other;
}

QString cashMovementReasonLabel(CashMovementReason reason)
{
    // Labels hold accented letters, as in "Préstamo", so they must be decoded as UTF-8.
    return QString::fromUtf8(rowOf(reason).label);
}

int cashMovementReasonAllowedTypes(CashMovementReason reason)
{
    return rowOf(reason).allowedTypes;
}

bool cashMovementReasonSelectable(CashMovementReason reason)
{
    return rowOf(reason).selectable;
}

std::vector<CashMovementReason> cashMovementReasonsFor(CashMovementType type)
{
    std::vector<CashMovementReason> result;
    for (const ReasonRow &row : reasonRows) {
        // For a deposit the bit is 2: loan (3), changeFund (2) and other (3) pass, while
        // serviceSale (2) fits but is held back as not selectable.
        if (row.selectable && (row.allowedTypes & typeBit(type)) != 0) {
            result.push_back(row.reason);
        }
    }
    return result;
}

qint64 CashMovement::signedAmount() const
{
    // Checked before the direction, so a cancelled movement of either type adds 0; a live
    // withdrawal of 5000 gives -5000.
    if (isCancelled()) {
        return 0;
    }
    return type == CashMovementType::deposit ? amount : -amount;
}
