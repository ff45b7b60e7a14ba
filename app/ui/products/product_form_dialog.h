#pragma once

#include "ui/products/department_picker.h"
#include "ui/products/product_form_logic.h"
#include "ui/products/product_image_picker.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FileSelectorPlugin;
class LTextController;
class QVBoxLayout;

// What the form offers beyond its fields; each absent member hides what it serves.
struct ProductFormExtras
{
    DepartmentCreator createDepartment{};
    // Opens another product for editing ("Editar ése").
    std::function<void(const Product &)> editAnother{};
    // The photo picker stands only when the register's photos are given.
    std::optional<ProductPhotoLookups> photos{};
    FileSelectorPlugin *files = nullptr;
    // The product's promotions, shown inside the form of an existing product.
    std::function<QWidget *(const Product &)> promotionsEditor{};
};

// The content of the product form: the general column and the price column, and its actions. It
// saves nothing: `onDone` receives the result of "Guardar" or "Continuar", or none on "Cancelar".
class ProductFormView final : public QObject
{
    Q_OBJECT

public:
    ProductFormView(ProductFormInputs inputs, ProductFormExtras extras,
                    std::function<void(std::optional<ProductFormResult>)> onDone);

    ProductFormLogic &logic() { return _logic; }
    // Handed to the dialog frame, which takes them over.
    QWidget *general() const { return _general; }
    QWidget *prices() const { return _prices; }
    QList<QWidget *> actions() const { return _actions; }
    QString title() const;
    // The form's keys, whichever control has the focus: whether the key was used.
    bool answerKey(int key, Qt::KeyboardModifiers modifiers);

private:
    QWidget *buildPriceColumn();
    QWidget *textField(const QString &key, LTextController *&controller, const QString &text,
                       std::optional<QString> label, std::optional<QString> hint,
                       std::function<void(const QString &)> edit, bool autofocus);
    QWidget *moneyField(const QString &key, LTextController *&controller, const QString &text,
                        const QString &label, std::optional<QString> prefix, std::optional<QString> suffix,
                        std::optional<QString> hint, std::function<void(const QString &)> edit);
    // Writes what the form changed back into the fields and redraws the parts that depend on it.
    void refresh();
    void rebuildDetails();
    QWidget *buildTaxRow();
    void finish(bool continueToStock);

    ProductFormLogic _logic;
    ProductFormExtras _extras;
    std::function<void(std::optional<ProductFormResult>)> _onDone;
    bool _promotionsShown = false;
    QWidget *_general;
    QWidget *_prices;
    QVBoxLayout *_detailsColumn = nullptr;
    QWidget *_details = nullptr;
    QWidget *_photoSlot = nullptr;
    QString _photoId;
    QVBoxLayout *_taxSlot = nullptr;
    QWidget *_taxRow = nullptr;
    QWidget *_continue = nullptr;
    QList<QWidget *> _actions;
    LTextController *_code = nullptr;
    LTextController *_description = nullptr;
    LTextController *_cost = nullptr;
    LTextController *_margin = nullptr;
    LTextController *_price = nullptr;
    LTextController *_wholesale = nullptr;
    LTextController *_wholesaleFrom = nullptr;
    LTextController *_minStock = nullptr;
};

// Shows the product form over the context's window; none when it was cancelled.
QCoro::Task<std::optional<ProductFormResult>> showProductForm(QWidget *context, ProductFormInputs inputs,
                                                              ProductFormExtras extras);
