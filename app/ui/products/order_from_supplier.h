#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/supplier.h"
#include "ui/design/overlay/l_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LRoute;
class LTextController;
class LTextField;
class PurchaseOrderRepository;
class StockSqlite;
class SupplierRepository;

// What a new order proposes: what is missing under the minimum, rounded up, and at least one.
double proposedOrderQuantity(double stock, double minimum);
// A typed order quantity: a finite number above zero, with "," read as the decimal point.
std::optional<double> readOrderQuantity(const QString &text);

// For a known supplier: asks how much of the product to order, creates the purchase order and
// says so; nothing for an unknown supplier or a dismissed question.
QCoro::Task<> orderProductFrom(QPointer<QWidget> context, SupplierRepository &suppliers, StockSqlite &stock,
                               PurchaseOrderRepository &orders, QString supplierId, Product product);

class LRoute;
class LTextController;
class LTextField;

// What the new-supplier form starts from: the products the supplier already brings, the suppliers
// that exist (a second one with the same name is refused), how to name a product id and how to
// choose the new supplier's id.
struct SupplierFormInputs
{
    QStringList presetProductIds{};
    std::vector<Supplier> suppliers{};
    std::function<std::optional<Product>(const QString &productId)> lookup{};
    std::function<QString()> newId{};
};

// The texts of the form and what they make: the name is required and may not repeat an existing
// supplier's; phone and contact are optional; the preset products go with the supplier.
class SupplierFormLogic final
{
public:
    explicit SupplierFormLogic(SupplierFormInputs inputs);

    QString name;
    QString phone;
    QString contact;

    const QStringList &productIds() const { return _inputs.presetProductIds; }
    // The description of each preset product, or its id when the catalogue no longer has it.
    QStringList productNames() const;

    std::optional<QString> error() const { return _error; }
    void clearError() { _error.reset(); }
    // The new supplier, or none with the error set.
    std::optional<Supplier> supplier();

private:
    SupplierFormInputs _inputs;
    std::optional<QString> _error;
};

// The body of the form; `made` receives the supplier when the form is accepted.
class SupplierFormDialog final : public LFormDialog
{
public:
    SupplierFormDialog(SupplierFormInputs inputs, LRoute &route, std::optional<Supplier> &made);

    QWidget *frame();
    void accept();

private:
    SupplierFormLogic _logic;
    std::optional<Supplier> &_made;
};

// Opens the form; the new supplier (not yet saved), or none when it was dismissed.
QCoro::Task<std::optional<Supplier>> showSupplierForm(QWidget *context, SupplierFormInputs inputs);
