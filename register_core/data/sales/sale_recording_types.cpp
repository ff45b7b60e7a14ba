/*
 * Keeps one table with the key, projection store and Spanish label of each follow-up step, and
 * answers lookups in both directions from it. Going back from an unknown key or store throws
 * StateError, so a stray value is reported instead of being taken for another step.
 */
#include "data/sales/sale_recording_types.h"

#include "domain/base/errors.h"

#include <array>
#include <utility>

namespace {

struct StepNames
{
    SaleFollowUpStep step;
    const char *key;
    // The follow-up route of the projection table; none for the card terminal's own journal.
    const char *store;
    const char *label;
};

constexpr std::array<StepNames, 5> stepNames{{
    {SaleFollowUpStep::customerCredit, "customer_credit", "customers", "crédito del cliente"},
    {SaleFollowUpStep::stock, "stock", "stock", "inventario"},
    {SaleFollowUpStep::cashJournal, "cash_journal", "cashJournal", "caja del turno"},
    {SaleFollowUpStep::foreignCash, "foreign_cash", "foreignCash", "efectivo en otra moneda"},
    {SaleFollowUpStep::cardCharge, "card_charge", nullptr, "cobro con tarjeta"},
}};

const StepNames &namesOf(SaleFollowUpStep step)
{
    for (const StepNames &names : stepNames) {
        if (names.step == step) {
            return names;
        }
    }
    // Q_ASSERT_X is compiled out of release builds, where a step without a row would read as
    // customerCredit; a new enum value therefore needs its row in the table.
    Q_ASSERT_X(false, "namesOf", "every step has names");
    return stepNames.front();
}

} // namespace

QString saleFollowUpStepKey(SaleFollowUpStep step)
{
    return QString::fromLatin1(namesOf(step).key);
}

SaleFollowUpStep saleFollowUpStepFromKey(const QString &key)
{
    for (const StepNames &names : stepNames) {
        if (key == QLatin1String(names.key)) {
            return names.step;
        }
    }
    throw StateError(QStringLiteral("Paso pendiente de venta desconocido: ") + key);
}

std::optional<QString> saleFollowUpStore(SaleFollowUpStep step)
{
    const char *store = namesOf(step).store;
    return store ? std::optional(QString::fromLatin1(store)) : std::nullopt;
}

SaleFollowUpStep saleFollowUpStepOfStore(const QString &store)
{
    for (const StepNames &names : stepNames) {
        // The card charge row has a null store and is skipped before the comparison, so no route
        // ever resolves to cardCharge.
        if (names.store && store == QLatin1String(names.store)) {
            return names.step;
        }
    }
    throw StateError(QStringLiteral("Una venta no sabe esperar lo que «%1» le aplica.").arg(store));
}

QString saleFollowUpStepLabel(std::optional<SaleFollowUpStep> step)
{
    // The labels carry accents and are read as UTF-8; the keys and stores are plain ASCII, for
    // which Latin-1 is enough.
    return step ? QString::fromUtf8(namesOf(*step).label) : QStringLiteral("registros locales");
}
