#pragma once

#include "ui/sale/rail/rail_logic.h"
#include "ui/sale/screen/sale_actions.h"
#include "ui/sale/screen/sale_keys.h"
#include "ui/sale/screen/sale_screen_inputs.h"
#include "ui/sale/screen/sale_screen_logic.h"
#include "ui/sale/screen/sale_screen_parts.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class SaleCartPanel;
class CartPricing;
class CatalogueColumn;
class LTextController;
class QKeyEvent;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;
class RailFrame;
class SaleLine;
struct RailSpec;
class SField;
class SToolsButton;
struct SaleActionRunner;

// The shell's lists of what the cashier can start, as `SaleScreenInputs` holds them.
struct SaleActionLists
{
    std::vector<SaleAction> rail{};
    QStringList phoneBarIds{};
    std::vector<SaleAction> functions{};
    std::vector<SaleAction> tools{};
    std::vector<SaleAction> saleTools{};
    std::optional<SaleAction> settings{};
};

// Says once that an open section has closed, to the one opener waiting for it.
class SectionClosing final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void closed();
};

// The register's main screen while a cashier sells: the capture field, the notices, the cart
// panel and the section area in which modules open. The screen persists nothing: the cart is the
// shell's, and every record is written by the shell's callbacks.
class SaleScreen final : public QWidget, public SaleActions
{
    Q_OBJECT

public:
    using PageBuilder = std::function<QWidget *()>;

    SaleScreen(SaleScreenNeeds needs, SaleScreenInputs inputs, QWidget *parent = nullptr);
    ~SaleScreen() override;

    SaleScreenLogic &logic() { return _logic; }
    const SaleScreenLogic &logic() const override { return _logic; }
    const SaleScreenNeeds &needs() const { return _needs; }
    const CurrencyCatalog &currencies() const override { return _needs.currencies; }
    const SaleScreenInputs &inputs() const override { return _inputs; }
    const SaleAction &noteAction() const { return _noteAction; }
    std::vector<SaleAction> functions() const override;
    QSize windowSize() const override;
    // New lists from the shell after a settings change: keys, rail, menus and quick actions follow
    // at once; the cart, the typed text and the open sections stay.
    void setActionLists(SaleActionLists lists);

    // Runs an action with the working area as its context and the selected line; a failure
    // becomes a notice. Completes when the action does.
    QCoro::Task<> run(SaleAction action);
    void runDetachedAction(const SaleAction &action) override;
    // Opens a module page in the section area; completes with its result when it closes.
    QCoro::Task<QVariant> openSection(PageBuilder builder, std::optional<QString> section);
    // Closes the top section; the page may leave a result in its "sectionResult" property.
    void closeTopSection();
    void backToSale();
    std::optional<QString> section() const;
    bool sectionOpen() const { return !_sections.empty(); }

    // The roads into the cart besides the capture field.
    QCoro::Task<> capture(QString text);
    QCoro::Task<> addFromGrid(Product product) override;
    void setQuantityPrefix(int quantity);
    CatalogueColumn *catalogue() const { return _catalogue; }
    // Opens the sale-tools menu of the capture row, or closes it when open.
    void toggleSaleTools();

    void toggleLine(int index) override;
    void removeSelected() override;
    QCoro::Task<> stepLine(int index, int step) override;
    QCoro::Task<> clearCart() override;
    QCoro::Task<> chargeWith(const QString &method) override;
    // F12 and the footer's charge button: the payment panel on cash without a chosen cash amount,
    // else the sale recorded at once as one cash payment of that amount.
    QCoro::Task<> chargeButton() override;
    // A cash chip: the amount handed over; the same amount again clears the choice. Never charges.
    void chooseTender(qint64 amount) override;
    // The action of a cart tool button, or none when the button is not shown.
    std::function<void()> cartTool(const QString &id, bool needsLine, bool needsLines) override;
    QCoro::Task<> closeShift();
    // The phone's "Más" screen, as a section of its own.
    void openPhoneMore();
    const RailChoice &railChoice() const { return _railChoice; }

    void setPaymentMode(bool on);
    void setPhoneCartOpen(bool open) override;
    void setNotice(const QString &text, NoticeTone tone);
    // Draws the screen again from the cart and the kept state.
    void redraw();
    // The quick list's order was learned anew: the suggestions and the idle grid are ranked and
    // drawn again, once.
    void rankAgain();
    // The cart's pricing as of the last redraw: the panel's parts all read this one.
    const CartPricing &pricing() const override { return *_pricing; }
    void focusCapture();
    // A dialog or another page stands above the screen.
    bool isCovered() const;

signals:
    // A section's page has been taken off; its result was read first.
    void sectionClosed(QObject *page);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct OpenSection
    {
        std::optional<QString> id;
        QPointer<QWidget> page;
        std::shared_ptr<QVariant> result;
        // Its opener waits on this one rather than on `sectionClosed`: a signal awaited again is
        // delivered queued, so two sections closed in one turn would wake a waiter that is gone.
        QPointer<SectionClosing> closing;
    };

    bool onKey(QKeyEvent *event);
    // A printable key while a control of the selling screen, not a text, holds the focus.
    bool typesIntoCapture(const QKeyEvent *event) const;
    // Selling with nothing above or over the working area: the scanner guard and the hand-over of
    // typed keys apply.
    bool sellingUnguarded() const;
    void startOperation(SaleKeyOperation operation, const SaleAction *action);
    QCoro::Task<> escape();
    QCoro::Task<> askThenAdd(Product product, double quantity);
    QCoro::Task<std::optional<Product>> priced(Product product);
    QCoro::Task<std::optional<double>> askWeight(Product product, bool allowByAmount);
    QCoro::Task<std::optional<double>> askAmount(Product product, std::optional<qint64> amount);
    QCoro::Task<> confirmAgeThenPut(Product product, double quantity);
    void putInCart(const Product &product, double quantity);
    void clearCaptureAndFocus();
    // Runs the charge unless one is still running; the entry points of every charge go through it.
    QCoro::Task<> oneChargeAtATime(std::function<QCoro::Task<>()> charge);
    QCoro::Task<> chargeWithMethod(QString method);
    QCoro::Task<> chargeWithTender();
    // After a charge: when the cart was emptied by a completed sale the screen is back to selling.
    void resetAfterSale();
    // An empty cart or the no-shift state refuses a charge with a notice.
    bool refuseCharge();
    bool pricedByHand(const SaleLine &line) const;
    void guardScannerFocus();
    void scheduleCatalogRefresh();
    void refreshFromCatalog();
    void reloadPool();
    // The pool is read again once what the cashier waits for has been painted.
    void reloadPoolLater();
    void rebuildWorkingArea();
    QWidget *buildPhoneCartBar();
    QWidget *buildBanner(const SaleBannerView &view);
    void redrawBanners(int width);
    void redrawPhoneBar(bool phone);
    void detach(QCoro::Task<> task, const QString &what);
    void redrawChrome();
    SaleActionRunner actionRunner();
    QStringList cartProductIds() const;
    void mountCatalogue(QSize windowSize);
    void redrawCatalogueRows(QSize windowSize);
    void redrawSuggestions(const SaleSuggestionView &view);
    RailSpec railSpec(int width);

    SaleScreenNeeds _needs;
    SaleScreenInputs _inputs;
    SaleScreenLogic _logic;
    SaleAction _noteAction;
    LTextController *_captureText;
    SField *_captureField = nullptr;
    QStackedWidget *_sectionArea;
    QWidget *_work;
    QWidget *_columnWidget = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_banners = nullptr;
    QWidget *_phoneBar = nullptr;
    SaleCartPanel *_cartSide = nullptr;
    QHBoxLayout *_workRow = nullptr;
    std::vector<OpenSection> _sections;
    std::vector<Product> _pool;
    std::unique_ptr<CartPricing> _pricing;
    bool _refocusPending = false;
    bool _focusByTab = false;
    bool _tabPressed = false;
    bool _pointerDown = false;
    bool _refocusAfterRelease = false;
    bool _charging = false;
    bool _catalogRefreshQueued = false;
    bool _poolReloadQueued = false;
    int _widthClass = -1;
    RailFrame *_frame = nullptr;
    CatalogueColumn *_catalogue = nullptr;
    QPointer<SToolsButton> _saleTools;
    QWidget *_quickRow = nullptr;
    QWidget *_suggestions = nullptr;
    // Inside `_banners`: the screen's own banner and the shell's notices under it.
    QWidget *_banner = nullptr;
    QWidget *_shellNotices = nullptr;
    SaleScreenParts _shown;
    RailChoice _railChoice;
};

// The entry points by which other parts of the program reach the one sale screen on view. Each
// does nothing, answers none or opens an ordinary page when no sale screen is mounted.
void runSaleAction(const QString &id);
QCoro::Task<QVariant> openInShell(QWidget *context, SaleScreen::PageBuilder builder,
                                  std::optional<QString> section = std::nullopt);
void closeInShell();
void rankAgainInShell();
QCoro::Task<> closeShiftInShell();
std::function<void()> openShiftInShell();
std::optional<QString> registerLabelOf();
