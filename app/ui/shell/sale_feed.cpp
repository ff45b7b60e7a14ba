/*
 * Joins the open register's repositories into what the sale history, the reprints, the catalogue
 * column and the refund dialog take. Much of it is callbacks that read the repositories when
 * called, so their answers follow the stored data, while values such as the primary currency's
 * code are fixed when the object is built. The register is held by reference throughout and has to
 * outlive what is returned here. The refund of a receipt is the part that waits on a dialog and
 * then writes, through the history it is given.
 */
#include "ui/shell/sale_feed.h"

#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/history/sale_history_repository.h"
#include "data/kits/kit_units.h"
#include "data/promotions/promotion_repository.h"
#include "data/refunds/shift_cash_hooks.h"
#include "data/refunds/stock_sqlite_returns.h"
#include "data/settings/invoicing_settings_store.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/refund_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/sale/catalogue/catalogue_texts.h"
#include "ui/sale/catalogue/quick_list_ranking.h"
#include "ui/shell/sale_services.h"

namespace {

// How far back a receipt chosen at the register is looked for.
constexpr int refundReceiptReach = 500;

} // namespace

// Defined here and not in the header, which only forward-declares the two owned classes: deleting
// through a unique_ptr needs the complete type.
ShellSaleHistory::ShellSaleHistory() = default;
ShellSaleHistory::ShellSaleHistory(ShellSaleHistory &&) noexcept = default;
ShellSaleHistory &ShellSaleHistory::operator=(ShellSaleHistory &&) noexcept = default;
// Members go in reverse order of declaration, so the history is destroyed before the stock returns
// it points to. Swapping the two fields would break that.
ShellSaleHistory::~ShellSaleHistory() = default;

ShellSaleHistory saleHistoryFor(Register &reg, bool inventory)
{
    ShellSaleHistory made;
    if (inventory) {
        // Left null when the business keeps no inventory, and the history then receives a null
        // pointer for its stock returns.
        made.returns = std::make_unique<StockSqliteReturns>(reg.stock(), reg.database().connection());
    }
    SaleHistoryHooks hooks;
    bindShiftOpenAtEachReversal(hooks, reg.shifts(), reg.cashMovements(), reg.recorder());
    hooks.customerNameOf = [&reg](const QString &customerId) -> std::optional<QString> {
        const std::optional<Customer> customer = reg.customers().findById(customerId);
        if (!customer) {
            return std::nullopt;
        }
        return customer->displayName();
    };
    // The history is not handed the customer repository, so its events reach that repository
    // through this hook.
    hooks.customerEvents = [&reg](const Event &event) { reg.customers().applyEvent(event); };
    // The history gets a plain pointer to the returns, which the struct keeps alive. Moving the
    // struct moves only the owning pointers, so the address stays valid.
    made.history =
        std::make_unique<SaleHistoryRepository>(reg.database(), reg.recorder(), made.returns.get(),
                                                reg.currencyCatalog().primary().code, std::move(hooks));
    return made;
}

ReprintContext reprintContextFor(Register &reg, const std::optional<BusinessSettings> &settings)
{
    ReprintContext reprint;
    // Without settings the name and profile keep their default values and the rest is still
    // filled.
    if (settings) {
        reprint.businessName = settings->businessName;
        reprint.profile = settings->profile;
    }
    reprint.unitOf = productUnitOf(reg);
    reprint.showTaxBreakdown = reg.currencies().readTax().showBreakdownOnReceipt;
    // Read at every build: the server's latest word reaches the next page that opens.
    reprint.invoiceLegend = invoiceLegendOf(reg);
    return reprint;
}

std::function<std::optional<QString>(const QString &productId)> productUnitOf(Register &reg)
{
    CatalogSqlite &catalog = reg.catalog();
    return [&catalog](const QString &productId) -> std::optional<QString> {
        const std::optional<Product> product = catalog.findById(productId);
        // The explicit optional gives both branches of the conditional a common type; a plain
        // QString and nullopt have none.
        return product ? std::optional<QString>(product->unit) : std::nullopt;
    };
}

std::optional<QString> invoiceLegendOf(Register &reg)
{
    const InvoicingSettings invoicing = InvoicingSettingsStore(reg.database(), reg.clock()).load();
    // Two cases give none: invoicing is off, or it is on and no legend is set.
    return invoicing.enabled ? invoicing.ticketLegend : std::nullopt;
}

// The column keeps references to `services` and `ranking`, so both must live as long as it does.
CatalogueColumnInputs catalogueColumnFor(Register &reg, const SaleServices &services,
                                         QuickListRanking &ranking, std::function<bool()> inventoryKept,
                                         std::function<void()> syncNow)
{
    CatalogueColumnInputs column;
    CatalogSqlite &catalog = reg.catalog();
    // The query runs without suspending, so it blocks the calling thread until the products are
    // read.
    column.search = [&catalog](QString text) -> QCoro::Task<std::vector<Product>> {
        co_return catalog.findByDescription(text, catalogueSearchLimit);
    };
    column.departmentLookup = [&services](QString department) -> QCoro::Task<std::vector<Product>> {
        co_return services.productsIn(department);
    };
    // A list read now for the start, beside a callback that reads the departments again later.
    column.departments = catalog.departments();
    column.readDepartments = [&catalog] { return catalog.departments(); };
    column.catalogueEmpty = [&catalog] { return !catalog.hasActiveProducts(); };
    column.pauseTimers = eventLoopTimers();
    column.ranker = [&ranking](const std::vector<Product> &candidates, const QStringList &cartProductIds) {
        return ranking.rank(candidates, cartProductIds);
    };
    const PromotionRepository &promotions = reg.promotions();
    const QString currency = reg.currencyCatalog().primary().code;
    column.cards.promotionTexts = [&promotions,
                                   currency](const Product &product) -> std::optional<PromoTexts> {
        const std::vector<Promotion> active = promotions.activeFor(product.id);
        if (active.empty()) {
            return std::nullopt;
        }
        // Only the first active promotion is put on the card, in the order the repository gives
        // them.
        return productPromoTexts(active.front(), product.price, currency);
    };
    // The switch is asked before the shelf, so no stock is looked up while inventory is off. An
    // empty answer means that stock is not kept, which differs from a stock of 0.
    column.cards.stock = [kept = std::move(inventoryKept),
                          shelf = shelfStock(catalog, reg.stock(), reg.kits())](
                             const Product &product) -> std::optional<double> {
        if (!kept()) {
            return std::nullopt;
        }
        return shelf(product.id);
    };
    // Without a sync the column's callback stays empty. With one, the task ends as soon as
    // `syncNow` returns, so awaiting it does not wait for work that `syncNow` merely sets going.
    if (syncNow) {
        column.syncNow = [syncNow = std::move(syncNow)]() -> QCoro::Task<> {
            syncNow();
            co_return;
        };
    }
    return column;
}

// `reg` and `history` are references held across the dialog's wait, so the caller must keep both
// alive until the task ends. The context may go at any time; after the dialog that ends the task
// with nothing recorded.
QCoro::Task<> refundReceipt(QPointer<QWidget> context, Register &reg, SaleHistoryRepository &history,
                            Cashier cashier, QString receiptNumber, bool restock)
{
    const std::optional<SaleRecord> sale = history.byReceiptNumber(receiptNumber, refundReceiptReach);
    if (!sale) {
        if (context) {
            showLToast(context,
                       QStringLiteral("No se encontró el ticket ") + receiptNumber + QStringLiteral("."),
                       LTone::red);
        }
        co_return;
    }
    RefundDialogInput input{.sale = *sale,
                            .authorization = SaleAuthorization::of(cashier, reg.cashiers()),
                            .restock = restock,
                            .unitOf = productUnitOf(reg)};
    QCoro::Task<std::optional<RefundRequest>> asking =
        RefundDialog::show(context, std::move(input), reg.currencyCatalog());
    const std::optional<RefundRequest> request = co_await std::move(asking);
    // No request means that the dialog gave no refund to record.
    if (!request || !context) {
        co_return;
    }
    // When someone else authorised the refund in the dialog, that person is recorded as allowing
    // it; otherwise it is the signed-in cashier.
    const Cashier allowedBy = request->authoriser.value_or(cashier);
    // Only a `UserError` becomes a toast; any other exception leaves through the task to whoever
    // awaits it. The green toast below is reached only after the history has accepted the refund.
    try {
        history.refund(*sale, request->lines, request->reason, SaleAuthoriser{allowedBy.id, allowedBy.name});
    } catch (const UserError &refused) {
        showLToast(context, refused.userMessage(), LTone::red);
        co_return;
    }
    showLToast(context,
               QStringLiteral("Devolución registrada del ticket ") + receiptNumber + QStringLiteral("."),
               LTone::green);
}
