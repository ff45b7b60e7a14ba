/*
 * Builds the set of callbacks through which the product table and drawer read stock, promotions,
 * kits, suppliers and suggestions, and start actions on them. The callbacks keep pointers or
 * references to the stores, not copies of their data, so the stores must outlive them. Most query
 * afresh when called; daily sales and suggestion cells go through a memo and a cache that copies
 * of the result share. A callback is left empty when its printer, form or module is absent, so
 * callers test it before use. The coroutine helpers take their arguments by value, so what they
 * need after a suspension lives in their own frame and not in a lambda's captures.
 */
#include "ui/products/product_insights.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_units.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/stock/stock_types.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/clock.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/kit.h"
#include "domain/catalog/promotion.h"
#include "domain/suppliers/supplier.h"
#include "l10n/money_format.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/products/order_from_supplier.h"
#include "ui/products/stock_adjust_logic.h"
#include "ui/products/stock_adjustment.h"

#include <QSet>

namespace {

// The `expiring` callback's description in the header promises the same number, so the two change
// together.
constexpr int expiringDays = 15;

// A case-insensitive part of the description; the code never counts.
bool describedBy(const Product &product, const QString &text)
{
    // An empty search text keeps the product, so the lists are unfiltered until something is
    // typed.
    return text.isEmpty() || product.description.toLower().contains(text.toLower());
}

// Only `count` maps to an adjustment; the action named `adjust` opens an outbound movement, stock
// leaving the shelf.
InventoryMovementType movementTypeFor(ProductStockAction action)
{
    switch (action) {
    case ProductStockAction::adjust:
        return InventoryMovementType::outbound;
    case ProductStockAction::receive:
        return InventoryMovementType::inbound;
    case ProductStockAction::count:
        return InventoryMovementType::adjustment;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new action is left without a case.
    return InventoryMovementType::adjustment;
}

QCoro::Task<> runStockAction(QPointer<QWidget> context, ProductsStores stores, Product product,
                             ProductStockAction action)
{
    co_await adjustStock(context, stores, std::move(product), movementTypeFor(action));
}

// Links or unlinks by rewriting the supplier's product list and saving the whole supplier. An id
// that no longer resolves ends the task with nothing saved.
QCoro::Task<> linkSupplierTo(SupplierRepository *suppliers, Product product, QString supplierId, bool linked)
{
    std::optional<Supplier> supplier = suppliers->findById(supplierId);
    if (!supplier) {
        co_return;
    }
    // Removing first makes linking repeatable without duplicates: with products A, B, A, linking A
    // gives B, A and unlinking it gives B. A product that was already linked therefore moves to
    // the end of the list.
    supplier->productIds.removeAll(product.id);
    if (linked) {
        supplier->productIds.append(product.id);
    }
    suppliers->save(*supplier);
    co_return;
}

// A dismissed form records nothing.
QCoro::Task<> newSupplierFor(QPointer<QWidget> context, SupplierRepository *suppliers,
                             SupplierFormOpener form, Product product)
{
    // `context` is copied into the call, not moved, because it is tested again after the wait: the
    // widget may be destroyed while the form is open, and then a failed save shows no toast.
    QCoro::Task<std::optional<Supplier>> asking = form(context, std::move(product));
    const std::optional<Supplier> made = co_await std::move(asking);
    if (!made) {
        co_return;
    }
    try {
        suppliers->save(*made);
    } catch (const std::exception &) {
        // The recording is all or nothing: nothing was kept, so the user may simply try again.
        if (context) {
            showLToast(
                context,
                QStringLiteral("No se pudo guardar el proveedor; no se anotó nada. Inténtalo otra vez."),
                LTone::red);
        }
    }
}

// Scans the whole kit list and gives one entry per matching kit, even when the product is both the
// kit's own product and one of its components, or appears as several components.
std::vector<KitOfProduct> kitsHolding(KitRepository &kitStore, CatalogSqlite &catalog, const Product &product)
{
    std::vector<KitOfProduct> kits;
    for (const Kit &kit : kitStore.list()) {
        bool holds = kit.productId == product.id;
        for (const KitComponent &component : kit.components) {
            holds = holds || component.productId == product.id;
        }
        if (holds) {
            const std::optional<Product> own = catalog.findById(kit.productId);
            // A kit whose product is no longer in the catalogue is still listed, with the product
            // id as its label.
            kits.push_back({kit.productId, own ? own->description : kit.productId});
        }
    }
    return kits;
}

// Looks the suggestion up again at the moment of approval, so one that has meanwhile gone from the
// pending list is not approved. An empty result means that nothing was attempted; a message means
// that `approve` ran, whether or not it succeeded.
QCoro::Task<std::optional<QString>>
approvePending(SiPendingSource pending,
               std::function<QCoro::Task<std::pair<QString, bool>>(SiSuggestion)> approve, Timestamp now,
               QString productId)
{
    if (!pending || !approve) {
        co_return std::nullopt;
    }
    const std::optional<SiSuggestion> suggestion = pendingSuggestionFor(pending(now), productId);
    if (!suggestion) {
        co_return std::nullopt;
    }
    // The message is shown also when the approval did not go through: it says why.
    const std::pair<QString, bool> outcome = co_await approve(*suggestion);
    co_return outcome.first;
}

} // namespace

// Sends a batch of one label and turns the result into a message and an error flag. The printer is
// held weakly, so one destroyed before the call gives an error message instead of a dangling
// pointer.
QCoro::Task<std::pair<QString, bool>> printOneShelfLabel(QPointer<ThermalPrinter> printer, Product product,
                                                         QString businessName)
{
    const QString description = product.description;
    if (!printer) {
        co_return std::pair{QStringLiteral("No se imprimió la etiqueta."), true};
    }
    std::vector<ShelfLabel> labels{
        ShelfLabel{product.description, product.price, product.code, product.unit, businessName}};
    QCoro::Task<LabelPrintResult> printing = printer->printLabels(std::move(labels));
    const LabelPrintResult result = co_await std::move(printing);
    // Tested before the error and the counts: output that went to the console is reported as a
    // plain notice, not as a failure, whatever the other fields hold.
    if (result.toConsole) {
        co_return std::pair{QStringLiteral("Sin impresora: la etiqueta se escribió en la consola."), false};
    }
    if (result.error) {
        co_return std::pair{QStringLiteral("No se imprimió la etiqueta: ") + *result.error, true};
    }
    // Catches a print that came up short without giving a reason, for example 0 printed of 1.
    if (result.printed < result.total) {
        co_return std::pair{QStringLiteral("No se imprimió la etiqueta."), true};
    }
    co_return std::pair{QStringLiteral("Etiqueta de ") + description + QStringLiteral(" impresa."), false};
}

// The reason is decoded from the movement's reference. `deliveredBy` matters only for a purchase;
// without a supplier the text is just "Recibido".
QString movementWhat(const InventoryMovement &movement, const std::optional<QString> &deliveredBy)
{
    if (inventoryReasonFromKey(movement.reference) == InventoryReason::purchase) {
        return deliveredBy ? QStringLiteral("Recibido de ") + *deliveredBy : QStringLiteral("Recibido");
    }
    return movementDescription(movement);
}

ProductInsights productInsights(const ProductsStores &stores, const ProductInsightsServices &services)
{
    // Plain pointers are taken here so that the lambdas below do not capture `stores`, a reference
    // parameter that may be gone by the time they run.
    CatalogSqlite *catalog = &stores.catalog;
    StockSqlite *stock = &stores.stock;
    const CurrencyCatalog *currencies = &stores.currencyCatalog;
    ProductInsights insights;
    insights.minimumFor = [stock](const Product &product) { return stock->minimumFor(product.id); };
    insights.dailyRates = [stock] { return stock->dailyRates(); };
    // Keeps the order in which the stock store lists the items, and skips those whose product the
    // catalogue no longer has.
    insights.runningOut = [catalog, stock](const QString &text) {
        std::vector<Product> products;
        for (const RunningOutItem &item : stock->runningOut()) {
            const std::optional<Product> product = catalog->findById(item.productId);
            if (product && describedBy(*product, text)) {
                products.push_back(*product);
            }
        }
        return products;
    };
    insights.expiring = [catalog, stock](const QString &text) {
        std::vector<Product> products;
        QSet<QString> seen;
        for (const StockLot &lot : stock->expiringWithin(expiringDays)) {
            if (seen.contains(lot.productId)) {
                continue;
            }
            // Marked before the catalogue lookup, so a product that is missing or does not match
            // the text is not looked up again for its later lots. Lots of A, B, A give A, B.
            seen.insert(lot.productId);
            const std::optional<Product> product = catalog->findById(lot.productId);
            if (product && describedBy(*product, text)) {
                products.push_back(*product);
            }
        }
        return products;
    };
    insights.costFor = [stock](const Product &product) { return stock->costFor(product.id); };
    insights.lotsOf = [stock](const Product &product) {
        std::vector<StockLot> lots;
        for (const StockLot &lot : stock->lotsOf(product.id)) {
            if (lot.remaining > 0) {
                lots.push_back(lot);
            }
        }
        return lots;
    };
    insights.promotionLabels = [currencies, promotions = &stores.promotions](const Product &product) {
        // Read on each call, so labels follow a change of the primary currency.
        const QString code = currencies->primary().code;
        QStringList labels;
        for (const Promotion &promotion : promotions->activeFor(product.id)) {
            const QString label = promotion.labelWithCode(code);
            labels.append(promotion.origin.value_or(QString()) == QLatin1String("si")
                              ? QStringLiteral("⚡ ") + label
                              : label);
        }
        return labels;
    };
    insights.kardex = [stock, suppliers = &stores.suppliers](const Product &product) {
        std::vector<ProductMovementLine> lines;
        for (const InventoryMovement &movement : stock->kardex(product.id)) {
            // Checked before the supplier lookup, so at most five movements cost one.
            if (lines.size() == 5) {
                break;
            }
            // Only purchases are asked about; for other movements the supplier stays empty and the
            // lookup is saved.
            const bool purchase = inventoryReasonFromKey(movement.reference) == InventoryReason::purchase;
            const std::optional<QString> supplier =
                purchase ? suppliers->deliveredBy(product.id, movement.occurredAt) : std::nullopt;
            lines.push_back(
                {movement.occurredAt, movement.balance, movement.delta, movementWhat(movement, supplier)});
        }
        return lines;
    };
    insights.kitsOf = [kits = &stores.kits, catalog](const Product &product) {
        return kitsHolding(*kits, *catalog, product);
    };
    // Captures the whole set of stores by copy, since the adjustment needs more than one of them.
    // The copy still refers to the same stores.
    insights.stockAction = [stores](QPointer<QWidget> context, Product product, ProductStockAction action) {
        return runStockAction(std::move(context), stores, std::move(product), action);
    };
    const Clock *clock = &stores.clock;
    SalesIntelligenceStore *history = &stores.intelligence;
    // Held by shared pointer because a `std::function` copies its captures: copies of the insights
    // then use one memo instead of each starting their own.
    auto salesMemo = std::make_shared<SalesByDayMemo>(
        [history](Timestamp now) { return history->dailySales(now); }, *clock);
    insights.salesByDay = [salesMemo] { return (*salesMemo)(); };
    SiCacheSources cellSources{.pending = services.pending, .moneyCode = [currencies](qint64 cents) {
                                   return formatMoneyCode(cents, *currencies);
                               }};
    // With inventory off both sources stay empty. When on, the cells get the lots unfiltered,
    // unlike the `lotsOf` callback above, which drops those with nothing remaining.
    if (services.inventoryOn) {
        cellSources.stockOf = shelfStock(stores.catalog, stores.stock, stores.kits);
        cellSources.lotsOf = [stock](const QString &productId) { return stock->lotsOf(productId); };
    }
    // Must come after the inventory branch: the sources are moved into the cache here, and
    // anything set on `cellSources` later would not reach it.
    auto cells = std::make_shared<SiCache>(std::move(cellSources), *clock);
    insights.siCell = [cells](const Product &product) { return cells->cell(product); };
    // The clock is read when the user approves, not when the insights are built. The context
    // widget is not used.
    insights.approveSi = [pending = services.pending, approve = services.approve,
                          clock](const QPointer<QWidget> &, const Product &product) {
        return approvePending(pending, approve, clock->now(), product.id);
    };
    insights.markdownCount = [pending = services.pending, clock] {
        return pending ? markdownCountIn(pending(clock->now())) : 0;
    };
    if (services.printer != nullptr) {
        // The raw pointer becomes a weak one here, so the callback may outlive the printer; it
        // then answers with the "not printed" message.
        insights.printLabel = [printer = QPointer<ThermalPrinter>(services.printer),
                               businessName = services.businessName](Product product) {
            return printOneShelfLabel(printer, std::move(product), businessName);
        };
    }
    // Callbacks assigned below this return exist only with the suppliers module on, so one that
    // does not depend on the module belongs above it. The stock card above still names the
    // supplier of a purchase when the module is off.
    if (!services.suppliersOn) {
        return insights;
    }
    SupplierRepository *suppliers = &stores.suppliers;
    insights.suppliers = [suppliers] {
        std::vector<SupplierChoice> choices;
        for (const Supplier &supplier : suppliers->list()) {
            choices.push_back({supplier.id, supplier.name});
        }
        return choices;
    };
    // The detail line shows the unit cost of this supplier's last delivery of this product, or
    // says that nothing has been received from them yet. Each supplier costs one further query.
    insights.suppliersOf = [suppliers, currencies](const Product &product) {
        std::vector<SupplierOfProduct> rows;
        for (const Supplier &supplier : suppliers->suppliersOf(product.id)) {
            const std::optional<SupplierDeliveryLine> last = suppliers->lastDelivery(supplier.id, product.id);
            const QString detail = last ? QStringLiteral("Último pedido · ")
                                              + formatMoneyCode(last->unitCost, *currencies)
                                              + QStringLiteral(" c/u")
                                        : QStringLiteral("Todavía no se le ha recibido");
            rows.push_back({detail, supplier.id, supplier.name});
        }
        return rows;
    };
    insights.orderFrom = [suppliers, stock, orders = &stores.purchaseOrders](
                             QPointer<QWidget> context, Product product, QString supplierId) {
        return orderProductFrom(std::move(context), *suppliers, *stock, *orders, std::move(supplierId),
                                std::move(product));
    };
    // The form opens with the product already in the new supplier's list.
    if (services.supplierForm) {
        insights.newSupplier = [suppliers, form = services.supplierForm](QPointer<QWidget> context,
                                                                         Product product) {
            return newSupplierFor(std::move(context), suppliers, form, std::move(product));
        };
    }
    insights.linkSupplier = [suppliers](Product product, QString supplierId, bool linked) {
        return linkSupplierTo(suppliers, std::move(product), std::move(supplierId), linked);
    };
    return insights;
}
