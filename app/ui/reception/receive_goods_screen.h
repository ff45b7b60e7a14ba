#pragma once

#include "ui/reception/receive_goods_logic.h"
#include "ui/reception/receive_goods_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class CurrencyCatalog;
class LPrimaryButton;
class LTextController;
class LTextLabel;
class QBoxLayout;
class QVBoxLayout;
class SField;

// Asks for cash leaving the drawer the right to withdraw (or another person's PIN).
using ReceptionWithdrawalGate = std::function<QCoro::Task<bool>(QPointer<QWidget> place)>;

// What the shell hands the reception page besides its stores.
struct ReceptionInputs
{
    // Received against this order: its missing lines start the delivery.
    std::optional<PurchaseOrder> order{};
    // Without it a cash payment on the spot is refused.
    ReceptionWithdrawalGate requireWithdrawal{};
    // Creates a product for a code the catalogue does not know; without it none is offered.
    std::function<QCoro::Task<std::optional<Product>>(QPointer<QWidget> place, QString code)> createProduct{};
};

// The page on which a supplier's delivery is counted in: products found by code or description,
// the quantity and unit cost of each line, the total, and one recording of the whole delivery.
// It closes with the supplier as stored afterwards once recorded, and with nothing when left.
class ReceiveGoodsScreen final : public QWidget
{
    Q_OBJECT
    // Typed lines are not dropped by a page stack's own keys: the screen asks first.
    Q_PROPERTY(bool refusesClose READ refusesClose)

public:
    using Closed = std::function<void(const std::optional<Supplier> &recorded)>;

    ReceiveGoodsScreen(const ReceptionStores &stores, const Supplier &supplier, ReceptionInputs inputs,
                       Closed onClosed, QWidget *parent = nullptr);

    const ReceiveGoodsLogic &logic() const { return _logic; }
    // Lines typed and not yet recorded or dropped.
    bool refusesClose() const { return _logic.hasLines() && !_closed; }

    // "Pagar después" and F12: records the delivery as owed and closes with the supplier.
    void confirm();
    // "Recibir y pagar": asks what is paid now, the right to withdraw for cash, then records.
    void payNow();
    // Back and Esc: leaves without recording, asking first when lines would be dropped.
    void leave();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scanChanged(const QString &text);
    void scanSubmitted(const QString &text);
    void add(const Product &product);
    void rebuildSuggestions(const std::vector<Product> &products);
    void rebuildLines();
    ReceptionColumns columns() const;
    // "LO QUE TE SURTE": the supplier's products to tap in while nothing is counted or suggested.
    void showSupplied();
    QWidget *buildLine(std::size_t index);
    void stepLine(std::size_t index, int delta);
    void editExpiry(std::size_t index);
    QCoro::Task<> createProductAsync(QString code);
    QCoro::Task<> editExpiryAsync(std::size_t index);
    QCoro::Task<> payNowAsync();
    void record(const DeliveryPayment &payment);
    void showConfirmable();
    void showFigures();
    // Total and buttons side by side where they fit; else stacked, the buttons sharing the width.
    void layoutFooter();
    void close(const std::optional<Supplier> &recorded);

    ReceiveGoodsLogic _logic;
    const CurrencyCatalog &_currencies;
    const Clock &_clock;
    ReceptionWithdrawalGate _requireWithdrawal;
    std::function<QCoro::Task<std::optional<Product>>(QPointer<QWidget>, QString)> _createProduct;
    Closed _onClosed;
    bool _closed = false;
    // A pay-now dialog or its permission question is open: one at a time.
    bool _asking = false;
    std::optional<ReceptionWidth> _width{};
    bool _suggestionsShown = false;
    LTextController *_scan;
    LTextController *_reference;
    SField *_scanField = nullptr;
    QVBoxLayout *_pageColumn = nullptr;
    QBoxLayout *_fieldsRow = nullptr;
    LTextLabel *_error = nullptr;
    QVBoxLayout *_offer = nullptr;
    QVBoxLayout *_suggestions = nullptr;
    QVBoxLayout *_lines = nullptr;
    QVBoxLayout *_supplied = nullptr;
    std::vector<LTextLabel *> _amounts;
    QBoxLayout *_footerRow = nullptr;
    QBoxLayout *_buttonsRow = nullptr;
    LTextLabel *_totalCaption = nullptr;
    LTextLabel *_total = nullptr;
    LPrimaryButton *_confirmButton = nullptr;
    LPrimaryButton *_payButton = nullptr;
};
