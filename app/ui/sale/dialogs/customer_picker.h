#pragma once

#include "ui/sale/dialogs/customer_picker_logic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CurrencyCatalog;
class LRoute;
class LTextController;
class QVBoxLayout;

// Opens the customer form with a starting name; the saved customer, or none when cancelled.
using QuickAddCustomer = std::function<QCoro::Task<std::optional<Customer>>(QWidget *context, QString name)>;

struct CustomerPickerInputs
{
    CustomerSearch search{};
    std::optional<QString> currentId{};
    const CurrencyCatalog *currencies = nullptr;
    QuickAddCustomer quickAdd{};
};

// The state of one customer's credit account.
class CustomerBalance final : public QWidget
{
    Q_OBJECT

public:
    CustomerBalance(const Customer &customer, const CurrencyCatalog &currencies, QWidget *parent = nullptr);
};

// Names the customer of the ticket in progress: search by name or phone, quick add, or take the
// customer off for a general sale.
class CustomerPicker final : public QObject
{
    Q_OBJECT

public:
    // None when closed without a choice (Esc, "Cancelar", a tap outside).
    static QCoro::Task<std::optional<CustomerChoice>> show(QWidget *context, CustomerPickerInputs inputs);

    CustomerPicker(CustomerPickerInputs inputs, LRoute &route);
    QWidget *build(QWidget *parent);

private:
    void refresh();
    void submit();
    void choose(const std::optional<Customer> &customer);
    QCoro::Task<> quickAdd(QString name);

    CustomerPickerInputs _inputs;
    CustomerPickerLogic _logic;
    QPointer<LRoute> _route;
    LTextController *_query;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
};
