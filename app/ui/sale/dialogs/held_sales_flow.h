#pragma once

#include "data/held_sales/held_sale.h"

#include <QCoro/QCoroTask>

#include <optional>

class Clock;
class CurrencyCatalog;
class HeldSalesRepository;
class QWidget;

// Parks the cart under the label the cashier types (a blank label takes the next "Espera N") and
// empties it. None for an empty cart, without asking, or when cancelled.
QCoro::Task<std::optional<HeldSale>> holdCurrentSale(QWidget *context, Cart &cart, HeldSalesRepository &store,
                                                     std::optional<QString> shiftId,
                                                     const CurrencyCatalog &currencies);

// Lets the cashier pick a parked ticket and swaps it with the cart: a cart with lines is parked
// first. A failed swap keeps the cart as it was and the ticket parked, and says so.
QCoro::Task<std::optional<HeldSale>> resumeHeldSale(QWidget *context, Cart &cart, Cart::ProductLookup lookup,
                                                    HeldSalesRepository &store,
                                                    std::optional<QString> shiftId,
                                                    const CurrencyCatalog &currencies, const Clock &clock);

// Whether the shift may close while tickets are parked: true at once when none are.
QCoro::Task<bool> confirmCloseWithHeldSales(QWidget *context, HeldSalesRepository &store);
