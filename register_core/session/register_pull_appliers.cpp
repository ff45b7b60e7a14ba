#include "session/register_pull_appliers.h"

#include "data/branches/branch_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/customers/customer_repository.h"
#include "data/departments/department_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/kits/kit_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/settings/onboarding_draft.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/pull_appliers.h"

namespace {

// Each type to the store that keeps its records; the routes live as long as the applier.
PullApplier businessDispatcher(Register &reg)
{
    auto routes = std::make_shared<PullEventRoutes>();
    routeCustomerEvents(*routes, reg.customers());
    SupplierRepository &suppliers = reg.suppliers();
    for (EventType type :
         {EventType::supplierSaved, EventType::supplierDelivery, EventType::supplierPayment}) {
        routes->on(type, [&suppliers](const Event &event) { suppliers.applyEvent(event); });
    }
    PurchaseOrderRepository &orders = reg.purchaseOrders();
    routes->on(EventType::purchaseOrderSaved, [&orders](const Event &event) { orders.applyEvent(event); });
    PromotionRepository &promotions = reg.promotions();
    for (EventType type : {EventType::promotionSaved, EventType::pricingSettingsSaved}) {
        routes->on(type, [&promotions](const Event &event) { promotions.applyEvent(event); });
    }
    DepartmentRepository &departments = reg.departments();
    routes->on(EventType::departmentSaved,
               [&departments](const Event &event) { departments.applyDepartmentEvent(event); });
    KitRepository &kits = reg.kits();
    routes->on(EventType::kitSaved, [&kits](const Event &event) { kits.applyKitEvent(event); });
    CashierRepository &cashiers = reg.cashiers();
    routes->on(EventType::cashierSaved, [&cashiers](const Event &event) { cashiers.applyEvent(event); });
    BusinessSettingsRepository &settings = reg.settings();
    routes->on(EventType::businessSettingsSaved,
               [&settings](const Event &event) { settings.applyEvent(event); });
    SiDecisionRepository &decisions = reg.siDecisions();
    routes->on(EventType::siDecision, [&decisions](const Event &event) { decisions.applyEvent(event); });
    return [routes](const Event &event) { routes->apply(event); };
}

} // namespace

std::vector<PullApplier> registerPullAppliers(Register &reg)
{
    BusinessSettingsRepository &settings = reg.settings();
    // Stock follows sales only while the business keeps inventory; a business without settings yet
    // does. The wizard's answers say the same as the whole settings at a fraction of the reading,
    // which matters once per pulled event.
    auto inventoryEnabled = [&settings] {
        const OnboardingDraft draft = settings.readDraft();
        return !draft.businessStepsComplete() || draft.inventoryEnabled.value_or(false);
    };
    return {businessDispatcher(reg),
            stockPullApplier(reg.stock(), reg.branches(), reg.identity().branchId, reg.identity().registerId,
                             inventoryEnabled, reg.recorder())};
}

std::vector<PullApplier> Register::pullAppliers()
{
    std::vector<PullApplier> appliers = registerPullAppliers(*this);
    // The intelligence store is created by the first event that reaches it, not by this list.
    appliers.push_back(salesIntelligencePullApplier(
        [this](const Event &event, const QString &branchId, const QString &registerId) {
            intelligence().applyFromBranch(event, branchId, registerId);
        },
        branches(), _identity.branchId, _identity.registerId));
    return appliers;
}
