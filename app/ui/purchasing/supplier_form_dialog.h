#pragma once

#include "ui/purchasing/supplier_form_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class CurrencyCatalog;
class LRoute;
class LTextLabel;
class LTextController;
class QVBoxLayout;

// Creates or edits one supplier: name (with suggestions for a new one), contact, phone, e-mail,
// notes, the days it comes and the products it brings. It records nothing: the caller saves.
class SupplierFormDialog final : public QWidget
{
    Q_OBJECT

public:
    SupplierFormDialog(SupplierFormInputs inputs, const CurrencyCatalog &currencies, LRoute &route,
                       std::optional<Supplier> &result);

    const SupplierFormLogic &logic() const { return _logic; }
    QWidget *frame();
    void submit();

private:
    void refreshSuggestions();
    void refreshErrors();
    void refreshSchedule();
    void refreshProducts();
    void addProducts(const std::vector<Product> &products);
    QWidget *productRow(const QString &productId, const std::optional<Product> &product, QWidget *end);

    SupplierFormLogic _logic;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    std::optional<Supplier> &_result;
    LTextController *_name;
    LTextController *_every;
    LTextController *_search;
    QWidget *_nameInput = nullptr;
    QWidget *_emailInput = nullptr;
    QWidget *_everyInput = nullptr;
    QVBoxLayout *_suggestions;
    QVBoxLayout *_nameError;
    QVBoxLayout *_emailError;
    QVBoxLayout *_schedule;
    QVBoxLayout *_products;
    LTextLabel *_productsHeading = nullptr;
};

// Opens the form; the supplier made (not yet saved), or none when it was dismissed.
QCoro::Task<std::optional<Supplier>> showSupplierFormDialog(QWidget *context, SupplierFormInputs inputs,
                                                            const CurrencyCatalog &currencies);
