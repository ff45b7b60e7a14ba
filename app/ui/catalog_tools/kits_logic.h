#pragma once

#include "data/departments/product_saver.h"
#include "domain/catalog/kit.h"
#include "domain/catalog/product.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KitService;

// "1 producto compuesto", "3 productos compuestos".
QString kitsSubtitle(int count);
// A quantity without decimals when whole ("2"), else as a plain decimal ("0.5").
QString kitQuantityText(double quantity);
// A typed quantity by the one money-input rule ("0,5" is 0.5); text that does not read is 0.
double readKitQuantity(const QString &text);
// "Lleva: 2 × Arroz, 0.5 × ¿?": "¿?" for a component whose product is not active.
QString kitComponentsLine(const Kit &kit, const ProductById &products);
// "Costo $12.34 MXN · ganancia 25 % · alcanza para 3"; the parts that apply.
QString kitFiguresLine(const QString &cost, const std::optional<qint64> &margin,
                       const std::optional<qint64> &available);

// What the kit editor works with.
struct KitEditorInputs
{
    std::shared_ptr<KitService> service;
    ProductSaver save;
    // A new product sold as the kit, with an internal code, saved; throws when it cannot be made.
    std::function<Product(const QString &name, qint64 price)> create;
    // The active product with that id.
    ProductById product;
};

// One component line: its product and the quantity as typed.
struct KitLine
{
    Product product;
    QString quantity;
};

// The decisions of the kit editor: the sold product, the lines, the new-product form and "Guardar kit".
class KitEditorLogic final
{
public:
    // A kit to edit, or a new kit whose first component is `withComponent` when given.
    KitEditorLogic(KitEditorInputs inputs, std::optional<Kit> kit, std::optional<Product> withComponent);

    bool isNew() const { return !_editing; }
    const std::optional<Product> &sold() const { return _sold; }
    const std::vector<KitLine> &lines() const { return _lines; }
    bool newProductMode() const { return _newMode; }
    const std::optional<QString> &error() const { return _error; }

    void pickSold(const Product &product) { _sold = product; }
    void clearSold() { _sold.reset(); }
    void startNewProduct() { _newMode = true; }
    // Adds a line with quantity "1"; a product already on a line is not added again.
    void addComponent(const Product &product);
    void removeLine(int index);
    void setQuantity(int index, const QString &text);

    QString newName;
    QString newPrice;

    Kit kitUnderEdit() const;
    qint64 cost() const;
    std::optional<qint64> margin() const;
    // "Costo de lo que lleva: $12.34 MXN · ganancia 25 %"; `money` writes an amount.
    QString costLine(const std::function<QString(qint64)> &money) const;

    // "Guardar kit": true once the kit is saved. A refusal leaves its message in error(). While a
    // save runs, another press does nothing.
    bool save();

private:
    KitEditorInputs _inputs;
    bool _editing = false;
    std::optional<Product> _sold;
    std::vector<KitLine> _lines;
    bool _newMode = false;
    bool _saving = false;
    std::optional<QString> _error;
};
