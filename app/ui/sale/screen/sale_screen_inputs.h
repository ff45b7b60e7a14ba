#pragma once

#include "checkout/checkout_types.h"
#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"
#include "services/detached_task.h"
#include "ui/sale/catalogue/catalogue_inputs.h"
#include "ui/sale/rail/quick_cash_logic.h"
#include "ui/sale/screen/chrome_types.h"
#include "ui/sale/screen/required.h"
#include "ui/sale/screen/sale_action.h"
#include "ui/sale/screen/sale_screen_logic.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class Cart;
class CartPricing;
class PriceOverrides;
class CatalogChanges;
class EventLog;
class CurrencyCatalog;
class QWidget;

// A product and how much of it to sell, as a scale label or the unknown-code dialog captured it.
struct CapturedProduct
{
    Product product;
    double quantity = 1;
};

// The weight dialog's answer: a quantity, a switch to the sale by amount, or nothing (cancelled).
struct WeightAnswer
{
    std::optional<double> quantity{};
    bool switchToAmount = false;
};

// The amount-sale dialog's answer: a quantity, a switch to weighing, or nothing (cancelled).
struct AmountAnswer
{
    std::optional<double> quantity{};
    bool switchToWeight = false;
};

struct CustomerBrief
{
    QString name;
    qint64 balance = 0;
};

// The quick-cash charge: records the cart as one cash payment of the amount handed over (asking
// `askPrint` first when given) and answers the notice to show when the charge did not start; the
// toast of a completed sale is the shell's.
using QuickCharge = QCoro::Task<std::optional<SaleNotice>>(QWidget *context, qint64 tender,
                                                           PrintQuestion askPrint);

// What every sale needs from the shell. Each one must be given: leaving one out does not compile.
struct SaleScreenNeeds
{
    Cart &cart;
    const CurrencyCatalog &currencies;
    // The manual price changes of the cart's lines (the register's one table, which the checkout
    // records): a catalogue refresh and a quantity step leave those lines at their changed price.
    const PriceOverrides &priceOverrides;
    // Exact code first, else the first product whose description matches.
    Required<std::optional<Product>(const QString &code)> lookup;
    // A code read as a weight or price label of the scale's format; none when it is not one.
    Required<std::optional<CapturedProduct>(const QString &code)> scaleLabel;
    Required<QCoro::Task<std::optional<CapturedProduct>>(QWidget *context, QString code, double quantity)>
        unknownCode;
    // Prices an unpriced product before it is sold; none when the cashier gave up.
    Required<QCoro::Task<std::optional<Product>>(QWidget *context, Product product)> pricingPrompt;
    Required<QCoro::Task<WeightAnswer>(QWidget *context, Product product, bool allowByAmount)> askWeight;
    Required<QCoro::Task<AmountAnswer>(QWidget *context, Product product, std::optional<qint64> amount)>
        askAmount;
    // Starts the payment of the cart with a method key, once the cart is ready to be charged. An
    // empty key ("Otro pago") opens on the tender the shop's customers most likely use.
    Required<QCoro::Task<>(QWidget *context, QString method)> charge;
    Required<QuickCharge> quickCharge;
};

// What the shell may give the sale screen besides its needs: this list is the one place that says
// what each one left empty takes away.
// - action lists and `settingsAction`: no rail, keys or menus for them (a screen built alone).
// - `poolLoader`, `catalogue`: no catalogue column or grid; the capture field still sells.
// - `catalogChanges`: null for a catalogue that announces nothing; the cart's prices and the grid
//   are then not refreshed after catalogue changes.
// - `recorded`: the grid's stock is not refreshed after refunds, voids and goods received.
// - `groceryMode`, `creditModule`, `askToPrint` (off): a product sold by weight goes in as 1 unless
//   a quantity is typed, no credit, quick cash prints the ticket without asking.
// - `sellingBlocked`, `openShift`, `closeShift`: with shifts off nothing blocks selling and there
//   is no shift to open or close.
// - `managedModules`: every module on.
// - `shellNotices`, `shellNoticeState`: no notices above the catalogue.
// - `preChargeCheck`: no refusal of the shell's own before a charge (credit, drawer limit).
// - `likelyTenders`, `acceptedMethods`: no amount chips; every payment method is offered.
// - `heldCount`, `taxTotal`, `pairFor`, `customerLookup`: no held-sale count, no tax in the cart's
//   figures (the recorded sale computes its own), no companion suggestion, no name or balance of
//   the cart's customer.
// - `registerLabel`, `cashierName`, `shiftStart`, `phoneBarIds`: the rail shows none of them.
// - `pendingSuggestions`, `syncIndicator`, `syncState`, `syncFailed`, `exit`: no suggestion count,
//   sync indicator or exit on the rail.
// - `errorReport`: a failure of a detached operation goes to the log only.
struct SaleScreenInputs
{
    std::vector<SaleAction> railActions{};
    std::vector<SaleAction> functionActions{};
    std::vector<SaleAction> tools{};
    std::vector<SaleAction> saleTools{};
    std::optional<SaleAction> settingsAction{};

    std::function<std::vector<Product>()> poolLoader{};
    // The catalogue column: search, departments, ranking, card texts and stock. The screen sets its
    // cards' currencies, grocery mode and whether they take taps from its own inputs.
    CatalogueColumnInputs catalogue{};
    CatalogChanges *catalogChanges = nullptr;
    // The register's event log: what moves stock besides a sale from this screen (refunds, voids,
    // goods received, counts) has the cards on show read their stock again.
    EventLog *recorded = nullptr;

    bool groceryMode = false;
    // Shifts are in use and none is open.
    bool sellingBlocked = false;
    // What the no-shift banner names as managed meanwhile.
    ManagedModules managedModules{};
    std::function<void()> openShift{};
    // The shell's notices above the catalogue (this register offline while others sell, the
    // drawer over its limit); null when there is none. `shellNoticeState` says what they would
    // show as one comparable text: the notices are made again only when it changes (without it,
    // at every redraw).
    std::function<QWidget *()> shellNotices{};
    std::function<QString()> shellNoticeState{};
    std::function<QCoro::Task<bool>()> closeShift{};

    // The shell's refusal of a charge, as a message, or none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> preChargeCheck{};

    // Quick cash in the cart footer: the ranking of the amounts customers hand over, the payment
    // methods the business takes (none: every one), the credit module, and whether the ticket print
    // is asked before a quick-cash sale.
    std::optional<LikelyTenders> likelyTenders{};
    std::optional<QSet<QString>> acceptedMethods{};
    bool creditModule = false;
    bool askToPrint = false;

    std::function<int()> heldCount{};
    // The tax within the cart as the screen priced it.
    std::function<qint64(const CartPricing &pricing)> taxTotal{};
    std::function<std::optional<Product>(const QStringList &productIds)> pairFor{};
    std::function<std::optional<CustomerBrief>(const QString &customerId)> customerLookup{};

    QString registerLabel{};

    // The navigation chrome: who sells and since when, which rail modules sit on the phone bar
    // (the rest go to its "Más" screen), and what the shell offers around the sale.
    QString cashierName{};
    std::optional<Timestamp> shiftStart{};
    QStringList phoneBarIds{};
    std::function<int()> pendingSuggestions{};
    // The shell builds the sync indicator: it owns the status stream and the sync-now flow.
    // `syncState` says what the indicator would show now as one comparable text: the rail that
    // carries it is made again only when it changes (without it, at every redraw).
    std::function<QWidget *(RailSyncStyle style)> syncIndicator{};
    std::function<QString()> syncState{};
    // The latest outbox status holds failed events.
    std::function<bool()> syncFailed{};
    std::function<void(SaleExit exit)> exit{};
    DetachedFailureReport errorReport{};
};
