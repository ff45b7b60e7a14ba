#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/supplier.h"
#include "session/products_stores.h"
#include "ui/products/product_drawer_logic.h"
#include "ui/products/product_si.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

struct InventoryMovement;
struct Kit;
// Kept out of this header: the sale screen declares a type of the same name as one beside it.
struct StockLot;

// One line of a product's stock card as the drawer shows it.
struct ProductMovementLine
{
    Timestamp at;
    double balance = 0;
    double delta = 0;
    QString what;
};

struct SupplierOfProduct
{
    QString detail;
    QString id;
    QString name;
};

struct SupplierChoice
{
    QString id;
    QString name;
};

struct KitOfProduct
{
    QString kitProductId;
    QString label;
};

// The read callbacks of the product table and drawer that stand on the register's stock and
// promotions: what runs out, what expires, and the figures of one product.
struct ProductInsights
{
    std::function<double(const Product &)> minimumFor{};
    std::function<QHash<QString, double>()> dailyRates{};
    // Products running out, fewest days of cover first, kept when their description holds the text.
    std::function<std::vector<Product>(const QString &text)> runningOut{};
    // Products with a lot expiring within 15 days, each once, by the expiry of its first lot.
    std::function<std::vector<Product>(const QString &text)> expiring{};
    std::function<qint64(const Product &)> costFor{};
    // Lots with something left.
    std::function<std::vector<StockLot>(const Product &)> lotsOf{};
    // The labels of the promotions active now; those the suggestions made are marked "⚡ ".
    std::function<QStringList(const Product &)> promotionLabels{};
    // Units sold per product on each of the last 14 days, oldest first.
    std::function<DailySales()> salesByDay{};
    std::function<std::optional<SiProductCell>(const Product &)> siCell{};
    // Approves the product's pending suggestion and returns its message; nothing when none waits.
    std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context, Product product)>
        approveSi{};
    // Pending markdown suggestions.
    std::function<int()> markdownCount{};
    // The latest five movements, newest first.
    std::function<std::vector<ProductMovementLine>(const Product &)> kardex{};
    // Kits sold as the product or holding it, labelled by the kit product's description.
    std::function<std::vector<KitOfProduct>(const Product &)> kitsOf{};
    // Starts a stock movement of the product and completes once it is recorded or abandoned.
    std::function<QCoro::Task<>(QPointer<QWidget> context, Product product, ProductStockAction action)>
        stockAction{};
    // The suppliers' members are absent while the suppliers module is off.
    std::function<std::vector<SupplierChoice>()> suppliers{};
    std::function<std::vector<SupplierOfProduct>(const Product &)> suppliersOf{};
    std::function<QCoro::Task<>(Product product, QString supplierId, bool linked)> linkSupplier{};
    std::function<QCoro::Task<>(QPointer<QWidget> context, Product product)> newSupplier{};
    std::function<QCoro::Task<>(QPointer<QWidget> context, Product product, QString supplierId)> orderFrom{};
    // The shelf label's outcome: its message and whether it is an error.
    std::function<QCoro::Task<std::pair<QString, bool>>(Product product)> printLabel{};
};

class ThermalPrinter;

// The supplier form, handed in by the shell, opened for a new supplier of the product: the supplier
// made (not yet saved), or none when it was dismissed.
using SupplierFormOpener =
    std::function<QCoro::Task<std::optional<Supplier>>(QPointer<QWidget> context, Product product)>;

// `suppliersOn` is the suppliers module's switch; `printer` prints the shelf labels (absent, the
// drawer offers none); `pending` and `approve` are the suggestion engine's (absent, nothing is
// pending and nothing is approved).
// The register's pending suggestions and their approval from a product's row; none where no
// suggestion engine is bound.
struct ProductSuggestions
{
    SiPendingSource pending{};
    std::function<QCoro::Task<std::pair<QString, bool>>(SiSuggestion suggestion)> approve{};
};

struct ProductInsightsServices
{
    bool suppliersOn = true;
    // Without inventory no stock is counted: the suggestion cells show no stock-out or expiry.
    bool inventoryOn = true;
    ThermalPrinter *printer = nullptr;
    QString businessName{};
    SiPendingSource pending{};
    std::function<QCoro::Task<std::pair<QString, bool>>(SiSuggestion suggestion)> approve{};
    // Without one, the drawer offers no new supplier.
    SupplierFormOpener supplierForm{};
};

ProductInsights productInsights(const ProductsStores &stores, const ProductInsightsServices &services = {});

// "Recibido de <proveedor>" for a purchase, else the movement's own description.
QString movementWhat(const InventoryMovement &movement, const std::optional<QString> &deliveredBy);

// Prints the product's shelf label: "Etiqueta de … impresa.", or the failure as an error.
QCoro::Task<std::pair<QString, bool>> printOneShelfLabel(QPointer<ThermalPrinter> printer, Product product,
                                                         QString businessName);
