#pragma once

#include "ui/sale/screen/sale_action.h"

#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class CartPricing;
class CurrencyCatalog;
class SaleScreenLogic;
struct Product;
struct SaleScreenInputs;

// The door between the sale screen and the parts it builds (the cart panel and its lines): what a
// part reads to draw itself and what it asks for when tapped. The screen implements it; a part
// never sees the screen itself, so a test drives one through a fake.
class SaleActions
{
public:
    virtual ~SaleActions() = default;

    // What the parts draw from: the kept state, the last pricing and the shell's inputs.
    virtual const SaleScreenLogic &logic() const = 0;
    virtual const CurrencyCatalog &currencies() const = 0;
    virtual const SaleScreenInputs &inputs() const = 0;
    virtual const CartPricing &pricing() const = 0;
    virtual std::vector<SaleAction> functions() const = 0;
    virtual QSize windowSize() const = 0;

    // What the cashier starts from them.
    virtual void runDetachedAction(const SaleAction &action) = 0;
    // The action of a cart tool button, or none when the button is not shown.
    virtual std::function<void()> cartTool(const QString &id, bool needsLine, bool needsLines) = 0;
    virtual QCoro::Task<> chargeWith(const QString &method) = 0;
    virtual QCoro::Task<> chargeButton() = 0;
    virtual void chooseTender(qint64 amount) = 0;
    virtual QCoro::Task<> addFromGrid(Product product) = 0;
    virtual QCoro::Task<> clearCart() = 0;
    virtual void setPhoneCartOpen(bool open) = 0;
    virtual void toggleLine(int index) = 0;
    virtual QCoro::Task<> stepLine(int index, int step) = 0;
    virtual void removeSelected() = 0;
};
