#pragma once

#include "data/events/events_types.h"
#include "data/terminal/terminal_checkout_types.h"
#include "domain/base/user_error.h"
#include "domain/business/cashier.h"
#include "domain/catalog/product.h"
#include "domain/catalog/product_draft.h"
#include "hardware/scale.h"
#include "ui/payment/payment_types.h"
#include "ui/sale/dialogs/customer_picker.h"
#include "ui/sale/dialogs/unknown_code_dialog.h"
#include "ui/sale/screen/sale_screen_inputs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BaseCatalog;
class CardTerminal;
class CatalogSqlite;
class Register;
class SaleHistoryRepository;
struct SaleRecord;

using StarterCatalogLoad = std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()>;

// What the card terminal made of one charge: approved with the journal's charge id and the payment
// it stands for; otherwise how it ended, with the checkout's message and the journal's note.
struct TerminalChargeOutcome
{
    TerminalOutcomeKind kind = TerminalOutcomeKind::unknown;
    QString chargeId{};
    Payment payment{};
    std::optional<QString> message{};
    std::optional<QString> note{};
};

// Charges the terminal, journalling the charge first. Throws UnresolvedChargesError while earlier
// charges still wait to be reconciled.
using TerminalChargeCall =
    std::function<QCoro::Task<TerminalChargeOutcome>(qint64 amount, QString description)>;

// Charges on the register's card terminal as it stands at each call (its checkout is rebuilt when
// the terminal settings are saved); without a checkout the answer is "No hay terminal configurada".
TerminalChargeCall terminalChargeThrough(CardTerminal &terminal);
// Whether the terminal charges card tenders now: only a provider the register drives has a
// checkout. Without one a card tender is typed in by hand with its voucher's reference.
bool chargesCards(const CardTerminal &terminal);

// Earlier terminal charges are still unresolved: no new charge starts until they are reconciled.
class UnresolvedChargesError final : public UserError
{
public:
    explicit UnresolvedChargesError(int count);
};

// The answer of the bounded wait: the loaded starter catalogue, or none when the time ran out. An
// answer that comes after the time is dropped.
QCoro::Task<std::shared_ptr<const BaseCatalog>> loadWithin(StarterCatalogLoad load,
                                                           std::chrono::milliseconds wait);

// Every active product of the department, in the catalogue's list order, however long the list.
std::vector<Product> productsInDepartment(const CatalogSqlite &catalog, const QString &department);

// The product a code names when it is read as a weight or price label of the scale's format.
std::optional<CapturedProduct> resolveScaleLabelIn(Register &reg, const ScaleSettingsRepository &settings,
                                                   const QString &code);

// The draft the catalogue would save for a code stated in the unknown-code dialog.
ProductDraft draftForCode(const QString &code, const UnknownCodeDraft &stated, const QString &productId);

// The tickets a customer may bring back: the four newest not voided.
std::vector<SaleRecord> refundCandidates(SaleHistoryRepository &history);

// The companion to suggest beside the cart: the first modelled product, not in the cart, whose
// lift against some cart product beats every earlier one and 1.5, and that can be sold.
std::optional<Product> companionFor(const QStringList &cartProductIds, const QStringList &modelledIds,
                                    const std::function<double(const QString &, const QString &)> &lift,
                                    // Active products only.
                                    const std::function<std::optional<Product>(const QString &)> &findById);

class Cart;
class Clock;
class CashierRepository;

// The "Producto común" tool: the right to sell common products first, then the dialog; its line
// goes into the cart. A refusal or a dismissed dialog leaves the cart as it was.
QCoro::Task<> sellCommonProduct(QPointer<QWidget> context, Cashier cashier, CashierRepository &cashiers,
                                Cart &cart, const Clock &clock);

// The "Cliente" tool: a choice puts its customer on the ticket or takes it off; no choice changes
// nothing.
QCoro::Task<> pickTicketCustomer(QPointer<QWidget> context, Cart &cart, CustomerPickerInputs inputs);

struct SaleServicesInputs
{
    Register &reg;
    std::shared_ptr<const BaseCatalog> baseCatalog{};
    StarterCatalogLoad loadBaseCatalog{};
    std::chrono::milliseconds baseCatalogWait{4000};
    DepartmentFieldFactory departmentField{};
    // The shell's recording of this register's events.
    EventRecorder record{};
    TerminalChargeCall terminal{};
    // Keeps an approved charge until the sale it paid is recorded (the checkout's card charges).
    std::function<void(const QString &chargeId)> addPendingCharge{};
    // Forgets a kept charge whose card tender was taken off the payment.
    std::function<void(const QString &chargeId)> dropPendingCharge{};
    SaleHistoryRepository *history = nullptr;
    // Opens the refund of the chosen receipt.
    std::function<void(QWidget *context, QString receiptNumber)> openRefund{};
    // Opens the sales-history module.
    std::function<void(QWidget *context)> openHistory{};
    bool wholesale = false;
    bool inventory = false;
    // The shell's, read once; without it the services read the stored settings once themselves.
    std::optional<ScaleSettingsRepository> scaleSettings{};
};

// The operations the shell hands the sale screen and the payment panel while a sale is in
// progress, over the open register's data.
class SaleServices final
{
public:
    explicit SaleServices(SaleServicesInputs inputs);

    QCoro::Task<CardChargeResult> chargeCard(qint64 amount);
    // The approved charge behind a card tender taken off the payment is no longer kept for the sale.
    void cardTenderRemoved(const Payment &payment);
    std::vector<Product> productsIn(const QString &department) const;
    std::optional<CapturedProduct> resolveScaleLabel(const QString &code) const;
    // Selling a stated product once needs the right to sell common products; adding it to the
    // catalogue needs the right to create products, and without it the product is sold once.
    QCoro::Task<std::optional<CapturedProduct>> unknownCode(QPointer<QWidget> context, Cashier cashier,
                                                            QString code, double quantity);
    // Pricing an unpriced catalogue product at the register is a price change.
    QCoro::Task<std::optional<Product>> priceUnpriced(QPointer<QWidget> context, Cashier cashier,
                                                      Product product);
    QCoro::Task<> pickRefundTicket(QPointer<QWidget> context);

    // The sale screen's unknown-code, unpriced-product and scale-label answers for the signed-in
    // cashier. The services must outlive the screen.
    std::function<QCoro::Task<std::optional<CapturedProduct>>(QWidget *context, QString code,
                                                              double quantity)>
    unknownCodeFor(const Cashier &cashier);
    std::function<QCoro::Task<std::optional<Product>>(QWidget *context, Product product)>
    pricingPromptFor(const Cashier &cashier);
    std::function<std::optional<CapturedProduct>(const QString &code)> scaleLabels();

private:
    QCoro::Task<std::optional<Product>> settleStated(QPointer<QWidget> context, Cashier cashier, QString code,
                                                     UnknownCodeResult answer);
    QCoro::Task<bool> allows(QPointer<QWidget> context, Cashier cashier, CashierPermission permission);
    Product saveStated(const ProductDraft &draft);

    SaleServicesInputs _inputs;
    // The approved charges of this sale, with the tender each became.
    std::vector<std::pair<Payment, QString>> _charged;
};

// The services' card charge, holding them until the terminal answers.
QCoro::Task<CardChargeResult> chargeCardHeld(std::shared_ptr<SaleServices> services, qint64 amount);
