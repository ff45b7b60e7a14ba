#pragma once

#include "checkout/checkout_types.h"
#include "data/sales/sale_recorder.h"
#include "domain/business/cashier.h"
#include "session/checkout_stores.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class Cart;
class CurrencyCatalog;
class PriceChangeMarks;
class ThermalPrinter;
struct Ticket;

// The one road from a paid cart to a printed ticket and an empty cart. It holds the only
// in-flight flag of the checkout: while one completion runs (recording, printing), every other
// way in — F12, the payment panel, quick cash — is turned away instead of recording the cart twice.
class CheckoutController final : public QObject
{
    Q_OBJECT

public:
    // What the shell knows at each build of the sale screen.
    struct Context
    {
        std::optional<Cashier> cashier;
        // The open shift; none when shifts are off.
        std::optional<QString> shiftId;
        // Shifts are in use and the cashier chose to work without one: nothing can be charged.
        bool noShiftState = false;
        // The shell's own refusals (credit without authorisation, a drawer over its limit): a
        // message, or none to go on.
        std::function<QCoro::Task<std::optional<QString>>()> preChargeCheck;
        // The invoicing legend printed under a new sale's ticket, read when the ticket is made so
        // that the server's latest word is the one printed; none while invoicing is off.
        std::function<std::optional<QString>()> invoiceLegend{};
    };

    // Projections owed by earlier sales are tried again here, at every start of the checkout.
    // `priceMarks` are the hand-changed prices of the cart's lines, recorded with the sale; `cards`
    // is none on a register without a card terminal.
    CheckoutController(const CheckoutStores &stores, Cart &cart, ThermalPrinter &printer,
                       const CurrencyCatalog &currencies, const PriceChangeMarks &priceMarks,
                       CardChargeSettler *cards, QObject *parent = nullptr);
    ~CheckoutController() override;

    void setContext(Context context) { _context = std::move(context); }
    bool isCompleting() const { return _completing; }

    // None when the cart may be charged; otherwise the notice that says why not.
    QCoro::Task<std::optional<CheckoutMessage>> readiness();
    // Receipt number and recording in one commit, then the print (when asked), then the reset of
    // the cart. Never throws: a refusal before recording comes back as `failed` with its message.
    QCoro::Task<CheckoutCompletion> complete(CheckoutPayment payment);

    // F12 or the charge button with a chosen cash amount: readiness, the drawer's cash block, the
    // print question when the print mode asks, then one cash payment of the whole amount handed
    // over. `cashBlocked` and `askPrint` may be empty (no limit; print without asking). A question
    // left without an answer records nothing: the outcome then has neither notice nor completion.
    QCoro::Task<QuickCashOutcome> chargeQuickCash(qint64 tender, std::function<bool()> cashBlocked,
                                                  PrintQuestion askPrint);

    // An approved card charge of the sale being paid; it is settled with the sale that records it.
    void addCardCharge(const QString &chargeId) { _cardCharges.push_back(chargeId); }
    // A card tender taken off the payment: its charge stays approved in the journal, to be
    // reconciled, and is never applied to this or a later sale.
    void dropCardCharge(const QString &chargeId);
    // The payment was abandoned: no kept charge may be settled against the next sale.
    void clearCardCharges() { _cardCharges.clear(); }
    const std::vector<QString> &cardCharges() const { return _cardCharges; }

    std::vector<SaleFollowUpFailure> retryFollowUps();
    int pendingFollowUps() { return _recorder.pendingFollowUps(); }

    // "Cobrado A-000001 · Cambio $14.50 MXN", "Cobrado A-000001 · Sin cambio".
    static QString chargedText(const QString &receiptNumber, qint64 change,
                               const CurrencyCatalog &currencies);

signals:
    // The cart was emptied after a sale: the screen drops its selection, tender, payment mode and
    // notice, and gives the focus back to the capture field.
    void cartReset();

private:
    QCoro::Task<CheckoutCompletion> completeGuarded(CheckoutPayment payment);
    QCoro::Task<QuickCashOutcome> chargeQuickCashGuarded(qint64 tender, std::function<bool()> cashBlocked,
                                                         PrintQuestion askPrint);
    Ticket ticketFor(const RecordedSale &sale, const CheckoutPayment &payment);

    BusinessSettingsRepository &_settings;
    CurrencyRepository &_taxes;
    const Clock &_clock;
    Cart &_cart;
    ThermalPrinter &_printer;
    const CurrencyCatalog &_currencies;
    const PriceChangeMarks &_priceMarks;
    SaleRecorder _recorder;
    Context _context;
    std::vector<QString> _cardCharges;
    bool _completing = false;
};
