#pragma once

#include "domain/sale/payment.h"
#include "ticket/printer_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// A foreign currency the drawer accepts as cash at the open shift's rate.
struct ForeignTender
{
    QString code{};
    QString symbol{};
    QString plural{};
    // Cents of the primary currency per whole unit of this currency; always above 0.
    qint64 rate = 0;
};

// The credit account of the cart's customer.
struct CreditInfo
{
    qint64 balance = 0;
    qint64 creditLimit = 0;
    QString name{};
};

// What the card terminal answered: a payment when the charge went through, otherwise why not.
struct CardChargeResult
{
    std::optional<Payment> payment{};
    std::optional<QString> error{};
};

// The tenders a payment has taken and those of them the card terminal charged: handed over when
// the customer is chosen from the payment, and taken again when it opens for the same sale.
struct TakenTenders
{
    std::vector<Payment> tenders{};
    std::vector<Payment> charged{};
};

// What the panel hands back once per sale. The payments are a copy: the panel's list stays its own.
struct PaymentResult
{
    std::vector<Payment> payments{};
    qint64 change = 0;
    bool print = false;
};

struct DrawerState
{
    qint64 cash = 0;
    std::optional<qint64> maximum{};
};

struct LikelyTender
{
    qint64 amount = 0;
    double probability = 0;
};

// The card terminal as the panel sees it: charge this many cents and answer. The shell hands one in
// only when a terminal is configured. It must not be a capturing lambda coroutine: the panel may
// close while the charge runs, and the closure goes with it.
using ChargeCard = std::function<QCoro::Task<CardChargeResult>(QObject *context, qint64 amount)>;
using CreditLookup = std::function<QCoro::Task<std::optional<CreditInfo>>(QString customerId)>;

// The denominations used to suggest tenders and to break down change, by currency code.
using BillTable = std::map<QString, std::vector<qint64>>;
BillTable defaultBills();

// What the shell knows of the signed-in cashier and the open shift that the checkout needs.
struct PaymentOptions
{
    bool intelligence = false;
    std::function<DrawerState()> drawer{};
    std::function<std::vector<LikelyTender>(qint64 amount)> likelyTenders{};
    BillTable bills = defaultBills();
    ReceiptPrintMode receiptPrintMode = ReceiptPrintMode::always;
    std::optional<std::vector<QString>> enabledMethods{};
    std::vector<ForeignTender> foreignTenders{};
    std::function<bool()> cashBlocked{};
    ChargeCard chargeCard{};
    // Told of a card tender charged on the terminal that was taken off the payment again.
    std::function<void(const Payment &)> cardTenderRemoved{};
};

// What the sale screen gives the panel.
struct PaymentPanelInputs
{
    qint64 total = 0;
    // Started once per sale with the result; the sale screen records and prints from it.
    std::function<void(const PaymentResult &)> onComplete{};
    std::function<void()> onBack{};
    PaymentOptions options{};
    bool creditEnabled = false;
    std::optional<QString> customerId{};
    CreditLookup creditLookup{};
    QString initialMethod = QStringLiteral("cash");
    // What the cart holds, as the amount due's caption says it: "3 piezas", "0.500 kg".
    QString cartCount = QStringLiteral("0 piezas");
    // Opens the customer choice; the tenders taken so far go with it.
    std::function<void(const TakenTenders &taken)> onPickCustomer{};
    // What this sale's payment had already taken when it closed to choose the customer.
    TakenTenders taken{};
    // The panel's keys work only while this answers true; absent means always.
    std::function<bool()> isActive{};
};

// The method keys the checkout knows, in the order it always offers them.
const std::vector<QString> &checkoutMethodKeys();
// The label of a method key on the panel; an unknown key is shown as it is.
QString checkoutMethodLabel(const QString &methodKey);
