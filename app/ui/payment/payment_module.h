#pragma once

#include "checkout/checkout_types.h"
#include "ui/payment/payment_types.h"

#include <QCoro/QCoroTask>

#include <optional>

class CurrencyCatalog;
class QWidget;

// Shows the payment panel over `context`, in place of the cart, and answers the payment the cashier
// took: its tenders, the change and whether to print; none when they went back or asked to choose
// the customer (`onPickCustomer` is told with the tenders taken, then the panel closes).
QCoro::Task<std::optional<CheckoutPayment>> askPayment(QWidget *context, PaymentPanelInputs panel,
                                                       const CurrencyCatalog &currencies);
