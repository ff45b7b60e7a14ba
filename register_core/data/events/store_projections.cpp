/*
 * Registers the handlers that carry events into the local stores: catalogue, customer credit,
 * stock, cash and branch history. A route gives EventProjections a name, a reach, a handler and,
 * in most cases, a step that makes the stores beforehand. The reach tells sales recorded here from
 * events pulled from other registers, so stock registers twice for a sale without taking it twice,
 * while cash listens to recorded sales alone. Handlers run after the route function has returned,
 * so they hold copies of the store accessors.
 */
#include "data/events/store_projections.h"

#include "data/branches/branch_repository.h"
#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_units.h"
#include "data/settings/business_settings_repository.h"
#include "data/settings/onboarding_draft.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/ulid.h"
#include "domain/business/business_settings.h"
#include "domain/events/sale_recorded.h"

namespace {

// The condition of both cash follow-ups. Their handlers dereference the sale's shift id without
// checking it, so they depend on this filter.
bool recordedWithShift(const Event &sale)
{
    return SaleRecorded::shiftIdOf(sale.payload()).has_value();
}

} // namespace

void routeCatalogEvents(EventProjections &projections, StoreAccess<CatalogSqlite> catalog)
{
    projections.on(
        {EventType::productSaved, EventType::productBranchPrice}, QStringLiteral("catalog"),
        ProjectionReach::pulled, [catalog](const Event &event) { catalog().applyPulledEvent(event); },
        [catalog] { catalog(); });
    projections.onPulledPageEnd([catalog] { catalog().finishPulledPage(); });
    // The two callbacks belong together: the first puts the search indexes aside before the first
    // pull, and the second builds the missing ones when it finishes, reporting its progress.
    projections.aroundFirstPull([catalog] { catalog().setSearchIndexesAside(); },
                                [catalog](const EventProjections::FirstPullFinishProgress &progress) {
                                    catalog().buildMissingIndexes(progress);
                                });
}

void routeCustomerEvents(EventProjections &projections, StoreAccess<CustomerRepository> customers)
{
    routePulledEvents(projections, QStringLiteral("customers"), {EventType::customerSaved}, customers);
    // Reach both makes this one registration serve the register's own sales and pulled ones, so
    // saleRecorded must stay out of the pulled lists around it.
    projections.onFollowUp(
        EventType::saleRecorded, QStringLiteral("customers"), ProjectionReach::both,
        [customers](const Event &sale) { customers().applyEvent(sale); },
        [](const Event &sale) { return SaleRecorded::customerIdOf(sale.payload()).has_value(); },
        [customers] { customers(); });
    // The accessor may be moved here because this is its last use; the registrations above hold
    // their own copies.
    routePulledEvents(projections, QStringLiteral("customers"),
                      {EventType::creditPayment, EventType::saleVoided, EventType::saleRefunded},
                      std::move(customers));
}

QString myBranchId(const BranchRepository &branches, const QString &identityBranchId)
{
    const std::optional<Branch> mine = branches.mine();
    return mine ? mine->id : identityBranchId;
}

std::function<bool()> pulledStockSwitch(const BusinessSettingsRepository &settings)
{
    // Holds a reference, so the settings repository must outlive the returned function. The draft
    // is read again at each call, and a changed answer counts from the next event on.
    return [&settings] {
        const OnboardingDraft draft = settings.readDraft();
        // Unfinished steps give true whatever the inventory answer is; finished steps with no
        // inventory answer give false.
        return !draft.businessStepsComplete() || draft.inventoryEnabled.value_or(false);
    };
}

std::function<bool()> ownSaleStockSwitch(const BusinessSettingsRepository &settings)
{
    return [&settings] {
        const OnboardingDraft draft = settings.readDraft();
        // Unfinished steps give false here, the opposite of pulledStockSwitch; once the steps are
        // complete both give the same result.
        return draft.businessStepsComplete() && draft.inventoryEnabled.value_or(false);
    };
}

void routeStockEvents(EventProjections &projections, const StockRouteStores &stores,
                      StockRouteContext context)
{
    // Calling an accessor is what makes its store, so the results are dropped. Both stock
    // registrations share this step.
    auto prepare = [stores] {
        stores.stock();
        stores.branches();
        stores.catalog();
        stores.kits();
    };
    // The one road of a sale's stock, whoever rang it up.
    projections.onFollowUp(
        EventType::saleRecorded, QStringLiteral("stock"), ProjectionReach::recorded,
        [stores](const Event &sale) {
            stores.stock().applySale(sale, true, unitsPerSold(stores.catalog(), stores.kits()));
        },
        [takes = context.ownSalesTakeStock](const Event &) { return !takes || takes(); }, prepare);

    auto project = [stores, context = std::move(context)](const Event &event) {
        StockSqlite &store = stores.stock();
        // Looked up per event rather than once at registration, so a branch flagged as mine later
        // is honoured.
        const QString branchId = myBranchId(stores.branches(), context.identityBranchId);
        const bool effects = context.inventoryEnabled ? context.inventoryEnabled() : true;
        store.applyEvent(event, effects, branchId, context.registerId,
                         unitsPerSold(stores.catalog(), stores.kits()));
        // A transfer can arrive only as an inventory movement; sales, voids and refunds are
        // finished here.
        if (event.type() != EventType::inventoryMovement) {
            return;
        }
        const std::optional<InventoryMovement> received = store.receiveTransferEvent(
            branchId, event.payload(), event.branchId(), eventTypeKey(EventType::inventoryMovement));
        if (received && context.record) {
            // The receipt's event has to be recorded first, because its id exists only then;
            // attachEvent ties the stored movement to it.
            const Event recorded =
                context.record(EventType::inventoryMovement, StockSqlite::payloadFor(*received), {});
            store.attachEvent(received->id, recorded.id());
        }
    };
    projections.on({EventType::saleRecorded, EventType::saleVoided, EventType::saleRefunded,
                    EventType::inventoryMovement},
                   QStringLiteral("stock"), ProjectionReach::pulled, project, prepare);
}

void routeSaleCashEvents(EventProjections &projections, const StoreAccess<ShiftRepository> &shifts,
                         const StoreAccess<CashMovementRepository> &movements)
{
    projections.onFollowUp(
        EventType::saleRecorded, QStringLiteral("cashJournal"), ProjectionReach::recorded,
        [shifts, movements](const Event &sale) {
            // The dereference relies on recordedWithShift having let the sale through.
            const QString shiftId = *SaleRecorded::shiftIdOf(sale.payload());
            const QString primary = movements().primaryCurrency();
            shifts().registerCashSale(shiftId, ShiftRepository::saleCashEffect(sale.payload(), primary),
                                      sale.id(), sale.occurredAt());
        },
        recordedWithShift, [movements] { movements(); });
    // The foreign drawer's own record of the bills taken; the sale's event already says it to others.
    projections.onFollowUp(
        EventType::saleRecorded, QStringLiteral("foreignCash"), ProjectionReach::recorded,
        [movements](const Event &sale) {
            const SaleRecorded payload = SaleRecorded::fromJson(sale.payload());
            CashMovementRepository &drawer = movements();
            const QString counterparty =
                QStringLiteral("Venta ") + payload.receiptNumber().value_or(QString());
            // Each payment's movement takes an id drawn from the sale and the payment's place in it.
            int part = 0;
            for (const SaleRecordedPayment &payment : payload.payments()) {
                // A payment without a currency counts as the primary one, and case is ignored, so
                // "usd" against "USD" is not foreign.
                const bool foreign =
                    payment.currency
                    && payment.currency->compare(drawer.primaryCurrency(), Qt::CaseInsensitive) != 0;
                // Cards, primary currency cash and foreign cash with a missing or zero amount
                // leave no movement in this drawer.
                if (payment.method == QLatin1String("cash") && foreign
                    && payment.amountInCurrency.value_or(0) > 0) {
                    drawer.recordAs(derivedUlid(sale.id(), part), *payment.amountInCurrency,
                                    CashMovementReason::other, *payload.shiftId(), CashMovementType::deposit,
                                    payment.currency, counterparty, sale.occurredAt());
                }
                // Counts skipped payments too, so the id depends on the place in the sale alone:
                // after a card payment, foreign cash in second place takes part 1.
                ++part;
            }
        },
        recordedWithShift, [movements] { movements(); });
}

void routeBranchHistoryEvents(EventProjections &projections,
                              const StoreAccess<SalesIntelligenceStore> &intelligence,
                              const StoreAccess<BranchRepository> &branches, const QString &identityBranchId,
                              const QString &registerId)
{
    // No preparing step is passed, so the store is first reached when an event arrives. The branch
    // is looked up again for each event, as in the stock route.
    projections.on(branchHistoryTypes, QStringLiteral("intelligence"), ProjectionReach::pulled,
                   [intelligence, branches, identityBranchId, registerId](const Event &event) {
                       intelligence().applyFromBranch(event, myBranchId(branches(), identityBranchId),
                                                      registerId);
                   });
}
