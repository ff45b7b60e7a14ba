#include "data/sales/sale_recorder.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/held_sales/price_change_marks.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "domain/sale/cart.h"
#include "domain/sale/sale_taxes.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

namespace {

Q_LOGGING_CATEGORY(recorderLog, "lumaro.sales")

} // namespace

SaleRecorder::SaleRecorder(SaleRecorderStores stores, CardChargeSettler *cards)
    : _stores(std::move(stores))
    , _followUps(_stores.database.connection(), _stores.events, _stores.eventLog.projections(), cards)
{
}

RecordedSale SaleRecorder::record(const SaleToRecord &sale)
{
    Q_ASSERT_X(sale.cart, "SaleRecorder::record", "a sale needs its cart");
    // The settings' own answer, without the profile, logo and margins a whole read brings along.
    const OnboardingDraft settings = _stores.settings.readDraft();
    const bool inventoryEnabled =
        settings.businessStepsComplete() && settings.inventoryEnabled.value_or(false);
    const TaxRate defaultRate = _stores.currencies.readTax().defaultRate;

    // One unit: the number drawn, the event, its projections and the list of follow-ups owed.
    SQLite::Transaction unit(_stores.database.connection());
    const QString receiptNumber = _stores.receipts.next();
    PricedSaleDraft priced = sale.cart->toSaleDraft(sale.change, sale.payments, receiptNumber, sale.shiftId);
    SaleRecordedDraft &draft = priced.sale;
    draft.cashierId = sale.cashier.id;
    draft.cashierName = sale.cashier.name;
    addSaleTaxes(draft, priced.pricing, defaultRate);
    const std::size_t marked = std::min(draft.lines.size(), sale.cart->lines().size());
    const std::optional<CostingMethod> costing =
        inventoryEnabled ? std::optional(_stores.stock.costingMethod()) : std::nullopt;
    for (std::size_t index = 0; index < marked; ++index) {
        const SaleLine &line = sale.cart->lines()[index];
        SaleRecordedLineDraft &written = draft.lines[index];
        if (costing) {
            // A line of a product the catalogue no longer sells (or never knew) carries no cost.
            const std::optional<qint64> stockCost = _stores.stock.costOfActive(line.product().id, *costing);
            if (stockCost.value_or(0) > 0) {
                written.unitCost = *stockCost;
            }
        }
        if (sale.priceMarks) {
            if (const auto change = sale.priceMarks->heldPriceChangeOf(*sale.cart, static_cast<int>(index))) {
                written.originalUnitPrice = change->originalUnitPrice;
                written.priceChangedBy = change->priceChangedBy;
            }
        }
    }
    TaxBreakdown breakdown = draft.taxBreakdown;
    const Event event =
        _stores.record(EventType::saleRecorded, saleRecordedPayload(draft),
                       [&](const Event &stored) { _followUps.plan(stored, sale.cardChargeIds); });
    // The projections run inside the same commit, each in a savepoint of its own: the cashier
    // waits for the disk once, and a step that fails leaves the sale and the other steps standing,
    // owed to a later try from the log.
    std::vector<SaleFollowUpFailure> failures = _followUps.run(event, SaleFollowUps::Steps::projections);
    unit.commit();

    // The sale stands from here on: nothing below may throw.
    RecordedSale recorded{event, receiptNumber, std::move(priced.pricing), std::move(breakdown), {}, {}};
    for (SaleFollowUpFailure &failure : _followUps.run(event, SaleFollowUps::Steps::cardCharges)) {
        failures.push_back(std::move(failure));
    }
    recorded.failures = std::move(failures);
    recorded.overLimit = overLimit(sale.shiftId);
    return recorded;
}

std::optional<CashLimitStatus> SaleRecorder::overLimit(const std::optional<QString> &shiftId)
{
    if (!shiftId) {
        return std::nullopt;
    }
    try {
        const CashLimitStatus status = _stores.cashMovements.limitStatus(*shiftId);
        return status.exceeded() ? std::optional(status) : std::nullopt;
    } catch (const std::exception &error) {
        qCWarning(recorderLog) << "no se pudo leer el tope del cajón" << error.what();
        return std::nullopt;
    }
}
