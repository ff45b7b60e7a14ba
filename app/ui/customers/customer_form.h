#pragma once

#include "ui/customers/customer_form_logic.h"
#include "ui/design/overlay/l_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class CustomerService;
class LRoute;

// Creates a credit customer or edits one; only the names are required.
class CustomerFormDialog final : public LFormDialog
{
    Q_OBJECT

public:
    CustomerFormDialog(CustomerService &service, std::optional<Customer> customer,
                       std::optional<QString> initialName, LRoute &route, std::optional<Customer> &saved);

    const CustomerFormLogic &logic() const { return _logic; }
    QWidget *frame();
    void save();

private:
    void failSave(const QString &message);

    CustomerService &_service;
    CustomerFormLogic _logic;
    std::optional<Customer> &_saved;
    bool _saving = false;
};

// Opens the form; the saved customer, or none when it was cancelled.
QCoro::Task<std::optional<Customer>> showCustomerForm(QWidget *context, CustomerService &service,
                                                      std::optional<Customer> customer = std::nullopt,
                                                      std::optional<QString> initialName = std::nullopt);
