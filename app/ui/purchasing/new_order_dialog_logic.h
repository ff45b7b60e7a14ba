#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_delivery.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the new-order dialog starts from: the suppliers to choose from, one chosen already or none,
// quantities to fill in (in their order), what the reorder rule suggests of a supplier, and how a
// product and its last cost at a supplier are found.
struct NewOrderInputs
{
    std::vector<Supplier> suppliers{};
    std::optional<QString> preselected{};
    std::vector<std::pair<QString, qint64>> initialQuantities{};
    std::function<QHash<QString, qint64>(const QString &supplierId)> suggestionsFor{};
    std::function<std::optional<Product>(const QString &productId)> product{};
    std::function<std::optional<qint64>(const QString &supplierId, const QString &productId)> lastCost{};
};

// One product of the order being written and the quantity typed for it.
struct NewOrderRow
{
    QString productId;
    QString text;
};

// A row as the dialog shows it: the cost is the supplier's last, else the catalogue's, else 0; a
// text that is no positive number counts as nothing.
struct NewOrderFigures
{
    QString description;
    qint64 unitCost = 0;
    double quantity = 0;
    qint64 amount = 0;
};

struct NewOrderResult
{
    std::vector<SupplierDeliveryLine> lines;
    QString supplierId;
};

// The decisions of the new-order dialog: picking a supplier lists its products with the suggested
// or given quantities; the order takes every row with a quantity above zero.
class NewOrderLogic final
{
public:
    explicit NewOrderLogic(NewOrderInputs inputs);

    const std::vector<Supplier> &suppliers() const { return _inputs.suppliers; }
    const std::optional<Supplier> &picked() const { return _picked; }
    const std::vector<NewOrderRow> &rows() const { return _rows; }
    bool hasLinkedProducts() const { return _picked && !_picked->productIds.isEmpty(); }

    void pick(const QString &supplierId);
    void type(std::size_t row, const QString &text);
    NewOrderFigures figures(std::size_t row) const;
    qint64 total() const;
    // None while no supplier is picked or no row has a quantity.
    std::optional<NewOrderResult> submit() const;

private:
    NewOrderInputs _inputs;
    std::optional<Supplier> _picked;
    std::vector<NewOrderRow> _rows;
};

// A typed quantity of an order: a finite number above zero, else nothing ordered.
double orderedQuantity(const QString &text);
