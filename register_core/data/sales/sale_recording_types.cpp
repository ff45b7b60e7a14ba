#include "data/sales/sale_recording_types.h"

#include "domain/base/errors.h"

#include <array>
#include <utility>

namespace {

struct StepNames
{
    SaleFollowUpStep step;
    const char *key;
    const char *label;
};

constexpr std::array<StepNames, 5> stepNames{{
    {SaleFollowUpStep::customerCredit, "customer_credit", "crédito del cliente"},
    {SaleFollowUpStep::stock, "stock", "inventario"},
    {SaleFollowUpStep::cashJournal, "cash_journal", "caja del turno"},
    {SaleFollowUpStep::foreignCash, "foreign_cash", "efectivo en otra moneda"},
    {SaleFollowUpStep::cardCharge, "card_charge", "cobro con tarjeta"},
}};

const StepNames &namesOf(SaleFollowUpStep step)
{
    for (const StepNames &names : stepNames) {
        if (names.step == step) {
            return names;
        }
    }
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

QString saleFollowUpStepLabel(std::optional<SaleFollowUpStep> step)
{
    return step ? QString::fromUtf8(namesOf(*step).label) : QStringLiteral("registros locales");
}
