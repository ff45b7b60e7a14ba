#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "domain/catalog/product.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/tax_rate.h"
#include "services/product_image.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the product form is opened with; the functions are the caller's look-ups.
struct ProductFormInputs
{
    // The product being edited; none creates a new one.
    std::optional<Product> product{};
    std::optional<QString> initialCode{};
    // The starter catalogue's entry of a code; absent means no filling from it.
    std::function<std::optional<BaseCatalogEntry>(const QString &code)> starterEntry{};
    QStringList departments{};
    // The margin in percent of a department; absent means 30 %.
    std::function<qint64(const QString &department)> marginFor{};
    bool allUnits = true;
    bool wholesaleOffered = true;
    bool stockTracked = true;
    bool offerContinue = true;
    std::function<bool(const QString &code)> codeExists{};
    // The active product with this code; absent means no duplicate notice and no taking over.
    std::function<std::optional<Product>(const QString &code)> productByCode{};
    TaxRate storeTax = TaxRate::of(1600);
    // A fresh product id for a new product.
    std::function<QString()> newProductId{};
};

// What a saved form hands back: the draft, and the photo picked in it, which is kept (stored and
// uploaded) only when the caller saves the draft.
struct ProductFormResult
{
    ProductDraft draft;
    std::optional<EncodedProductImage> photo{};
};

// The product form's decisions: cost, margin and price kept in step, the filling of a new product
// from the starter catalogue or from an unpriced product of the same code, and the checks before
// a draft is handed over. It reads and writes field texts only; the dialog shows them.
class ProductFormLogic final
{
public:
    struct Fields
    {
        QString code, description, cost, margin, price, wholesale, wholesaleFrom, minStock, note;
    };

    explicit ProductFormLogic(ProductFormInputs inputs);

    const Fields &fields() const { return _fields; }
    bool isNew() const { return !_inputs.product.has_value(); }
    const ProductFormInputs &inputs() const { return _inputs; }

    // A person's edits. Each one reacts only when the text really changed, so a cursor that moves
    // from one field to another never rewrites a typed price.
    void editCode(const QString &text);
    void editDescription(const QString &text);
    void editCost(const QString &text);
    void editMargin(const QString &text);
    void editPrice(const QString &text);
    void editWholesale(const QString &text) { _fields.wholesale = text; }
    void editWholesaleFrom(const QString &text) { _fields.wholesaleFrom = text; }
    void editMinStock(const QString &text) { _fields.minStock = text; }
    void editNote(const QString &text) { _fields.note = text; }

    const QString &unit() const { return _unit; }
    void chooseUnit(const QString &unit) { _unit = unit; }
    // The units offered, as (key, label), in their order.
    QList<std::pair<QString, QString>> units() const;
    const std::optional<QString> &department() const { return _department; }
    void chooseDepartment(const std::optional<QString> &department) { _department = department; }
    // None is the store's rate.
    const std::optional<TaxRate> &taxChoice() const { return _taxChoice; }
    void chooseTax(const std::optional<TaxRate> &rate) { _taxChoice = rate; }
    bool requiresId() const { return _requiresId; }
    void setRequiresId(bool value) { _requiresId = value; }
    bool moreOptionsOpen() const { return _moreOpen; }
    void toggleMoreOptions() { _moreOpen = !_moreOpen; }

    // The id the product will be saved with: that of a taken-over unpriced product, else its own.
    QString productId() const { return _takenOverId.value_or(_ownId); }
    bool autoFilled() const { return _autoFilled; }
    // The description of the priced product that already has the typed code (new products only).
    std::optional<QString> duplicateOf() const;
    std::optional<Product> duplicateProduct() const;
    bool offersContinue() const;

    // A photo picked in the form, held until the form is saved.
    void pickPhoto(EncodedProductImage photo);
    void removePhoto();
    // The digest the form will save: set by a pick, "" after a removal, none while untouched.
    const std::optional<QString> &pickedDigest() const { return _pickedDigest; }
    const std::optional<EncodedProductImage> &pickedPhoto() const { return _pickedPhoto; }

    const std::optional<QString> &error() const { return _error; }
    // The draft, or none with the error text set.
    std::optional<ProductFormResult> save(bool continueToStock);

    static QString moneyText(qint64 cents);
    static QString quantityText(double quantity);
    // Cents of a positive typed amount, else 0.
    static qint64 moneyOf(const QString &text);
    // A typed quantity, else 0.
    static double quantityOf(const QString &text);
    // A whole number of percent; "30.5" is none.
    static std::optional<qint64> marginOf(const QString &text);

private:
    void fillFromCode();
    void recomputePriceFromCost();
    void recomputeMargin();

    ProductFormInputs _inputs;
    Fields _fields;
    QString _unit = QStringLiteral("unit");
    std::optional<QString> _department;
    std::optional<TaxRate> _taxChoice;
    bool _requiresId = false;
    bool _moreOpen = false;
    QString _ownId;
    std::optional<QString> _takenOverId;
    std::optional<QString> _pickedDigest;
    std::optional<EncodedProductImage> _pickedPhoto;
    bool _autoFilled = false;
    std::optional<QString> _error;
};
