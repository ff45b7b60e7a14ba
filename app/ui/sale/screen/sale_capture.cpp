// The roads by which products go into the cart: the capture field, the grid, the pills, and the
// operations on the cart's lines.
#include "checkout/charge_readiness.h"
#include "data/held_sales/price_overrides.h"
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/catalogue/catalogue_column.h"
#include "ui/sale/screen/capture_text.h"
#include "ui/sale/screen/sale_checkout.h"
#include "ui/sale/screen/sale_screen.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLineEdit>
#include <QPromise>

#include <algorithm>

// Tries the text in a fixed order: a sale by amount, a scale label, a catalogue lookup, then the
// unknown-code prompt. Each road that yields a product and a quantity ends in askThenAdd, so the
// age question cannot be passed by.
QCoro::Task<> SaleScreen::capture(QString submitted)
{
    const QString text = submitted.trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    if (_logic.blocked()) {
        _captureText->setText({});
        setNotice(QStringLiteral("Abre el turno para vender."), NoticeTone::info);
        co_return;
    }
    // The screen can be destroyed while a dialog is open. Members may be touched after a co_await
    // only once this pointer has been checked.
    QPointer<SaleScreen> alive{this};
    const CaptureRequest request = readCapture(text);
    // The field is not emptied here, so the cashier can correct the prefix instead of typing the
    // code again.
    if (!request.refusal.isEmpty()) {
        setNotice(request.refusal, NoticeTone::bad);
        co_return;
    }
    // For "$20*7501" the code 7501 is looked up and the amount goes to askAmount, whose answer is
    // the quantity to add. A code that is not found ends here with a notice and never reaches the
    // unknown-code prompt.
    if (request.amountCents) {
        const std::optional<Product> found = _needs.lookup(request.code);
        if (!found) {
            _captureText->setText({});
            setNotice(QStringLiteral("No encontrado: %1").arg(request.code), NoticeTone::bad);
            focusCapture();
            co_return;
        }
        const std::optional<Product> product = co_await priced(*found);
        if (!product || !alive) {
            co_return;
        }
        const std::optional<double> quantity = co_await askAmount(*product, request.amountCents);
        if (quantity && alive) {
            co_await askThenAdd(*product, *quantity);
        }
        co_return;
    }
    // A scale label brings its own product and quantity, so neither the price nor the weight is
    // asked. A typed prefix skips this step, because its quantity would compete with the one on
    // the label.
    if (!request.hasPrefix) {
        if (std::optional<CapturedProduct> label = _needs.scaleLabel(request.code)) {
            co_await askThenAdd(label->product, label->quantity);
            co_return;
        }
    }
    const std::optional<Product> found = _needs.lookup(request.code);
    if (!found) {
        // The typed quantity is handed to the prompt, but the quantity in its answer is the one
        // added. The product it returns goes to the cart without passing through priced().
        const std::optional<CapturedProduct> made =
            co_await _needs.unknownCode(_work, request.code, request.quantity);
        if (!alive) {
            co_return;
        }
        if (made) {
            co_await askThenAdd(made->product, made->quantity);
            co_return;
        }
        clearCaptureAndFocus();
        co_return;
    }
    const std::optional<Product> product = co_await priced(*found);
    if (!product || !alive) {
        co_return;
    }
    // The weight is asked only for a bulk product in grocery mode without a prefix: "2*7501" adds
    // 2 at once, while a plain "7501" for the same product opens the weight dialog.
    if (request.hasPrefix || !_inputs.groceryMode || !product->isBulk()) {
        co_await askThenAdd(*product, request.quantity);
        co_return;
    }
    const std::optional<double> weight = co_await askWeight(*product, true);
    if (!alive) {
        co_return;
    }
    if (weight) {
        co_await askThenAdd(*product, *weight);
    } else {
        clearCaptureAndFocus();
    }
}

// A price above zero passes straight through, and zero or less goes to the pricing prompt. None
// means that the prompt was declined or that the screen is gone, so callers stop on it without
// asking which.
QCoro::Task<std::optional<Product>> SaleScreen::priced(Product product)
{
    if (product.price > 0) {
        co_return product;
    }
    QPointer<SaleScreen> alive{this};
    std::optional<Product> answer = co_await _needs.pricingPrompt(_work, product);
    if (!alive) {
        co_return std::nullopt;
    }
    // A declined price empties the field here, which is why the callers simply return.
    if (!answer) {
        clearCaptureAndFocus();
    }
    co_return answer;
}

// Answers the weight, or the quantity worked out by amount when the cashier switches dialogs. None
// means nothing is to be added or changed, or that the screen went away during the wait.
QCoro::Task<std::optional<double>> SaleScreen::askWeight(Product product, bool allowByAmount)
{
    QPointer<SaleScreen> alive{this};
    const WeightAnswer answer = co_await _needs.askWeight(_work, product, allowByAmount);
    if (!alive) {
        co_return std::nullopt;
    }
    // A switch is followed only where the caller allowed it. This test is what ends the exchange
    // between askWeight and askAmount.
    if (answer.switchToAmount && allowByAmount) {
        co_return co_await askAmount(product, std::nullopt);
    }
    co_return answer.quantity;
}

// The longest chain is weight, amount, weight: askWeight(true) can lead here, and from here only
// askWeight(false) follows. The amount is none when the cashier comes from the weight dialog, and
// the typed one when the capture started it.
QCoro::Task<std::optional<double>> SaleScreen::askAmount(Product product, std::optional<qint64> amount)
{
    QPointer<SaleScreen> alive{this};
    const AmountAnswer answer = co_await _needs.askAmount(_work, product, amount);
    if (!alive) {
        co_return std::nullopt;
    }
    // The weight dialog reached from here offers no way back, so the switching ends.
    if (answer.switchToWeight) {
        co_return co_await askWeight(product, false);
    }
    co_return answer.quantity;
}

// The age question is asked when a restricted product first enters the cart. While a line with the
// same product id is there, further units go in without asking; once that line is removed, the
// next one asks again.
QCoro::Task<> SaleScreen::askThenAdd(Product product, double quantity)
{
    const std::vector<SaleLine> &lines = _logic.cart().lines();
    const bool inCart = std::any_of(lines.begin(), lines.end(),
                                    [&](const SaleLine &line) { return line.product().id == product.id; });
    if (product.requiresId && !inCart) {
        co_await confirmAgeThenPut(product, quantity);
    } else {
        putInCart(product, quantity);
    }
}

// Product and quantity are taken by value, so they live in this coroutine's frame until the
// cashier answers, whatever happens to the caller's copies.
QCoro::Task<> SaleScreen::confirmAgeThenPut(Product product, double quantity)
{
    QPointer<SaleScreen> alive{this};
    // The question is built before the wait: a braced temporary inside a co_await expression is
    // destroyed twice by this compiler.
    const LConfirmSpec question{
        .title = QStringLiteral("Pide identificación"),
        .message =
            product.description
            + QStringLiteral(" es sólo para mayores de 18. Revisa la identificación antes de venderlo."),
        .confirmLabel = QStringLiteral("Es mayor de edad"),
        .cancelLabel = QStringLiteral("No se vende"),
        .cancelKey = QStringLiteral("edad-no"),
        .confirmKey = QStringLiteral("edad-si"),
        .icon = LIcons::key(),
        .key = QStringLiteral("confirmar-edad"),
        .tone = LTone::amber};
    const bool adult = co_await showLConfirmAsync(this, question);
    if (!alive) {
        co_return;
    }
    if (adult) {
        putInCart(product, quantity);
    } else {
        clearCaptureAndFocus();
    }
}

// The last step of captures and grid taps alike. The field is emptied only when the cart logic
// accepts the product; on a refusal the text stays, and the redraw and the focus happen either
// way.
void SaleScreen::putInCart(const Product &product, double quantity)
{
    const bool pooled =
        std::any_of(_pool.begin(), _pool.end(), [&](const Product &p) { return p.id == product.id; });
    // A product missing from the pool, matched by id, asks for a reload whether or not the cart
    // then accepts it.
    if (!pooled) {
        reloadPoolLater();
    }
    if (_logic.putInCart(product, quantity)) {
        // The column drops the text before the field is emptied, so emptying it starts no search, and
        // the redraw below shows the column once.
        if (_catalogue) {
            _catalogue->clearCapture();
            _shown.grid.reset();
        }
        _captureText->setText({});
    }
    redraw();
    focusCapture();
}

// The shared ending of a capture that was declined: the cart is left as it was and the field is
// ready for the next code.
void SaleScreen::clearCaptureAndFocus()
{
    _captureText->setText({});
    redraw();
    focusCapture();
}

// Follows the same steps as a captured code: price, weight if needed, age question, cart. With the
// sale blocked a tap does nothing and shows no notice.
QCoro::Task<> SaleScreen::addFromGrid(Product tapped)
{
    if (_logic.blocked()) {
        co_return;
    }
    QPointer<SaleScreen> alive{this};
    const std::optional<Product> product = co_await priced(tapped);
    if (!product || !alive) {
        co_return;
    }
    double quantity = 1;
    // The price is settled before this point, so the weight dialog, and the amount dialog it can
    // switch to, receive a product that already has one.
    if (_inputs.groceryMode && product->isBulk()) {
        const std::optional<double> weight = co_await askWeight(*product, true);
        if (!weight || !alive) {
            co_return;
        }
        quantity = *weight;
    }
    co_await askThenAdd(*product, quantity);
}

// Replaces whatever the field holds: 3 leaves "3*", and a code entered after it is captured as
// "3*7501".
void SaleScreen::setQuantityPrefix(int quantity)
{
    _captureText->setText(QStringLiteral("%1*").arg(quantity));
    focusCapture();
}

void SaleScreen::toggleLine(int index)
{
    _logic.toggleLine(index);
    redraw();
}

void SaleScreen::removeSelected()
{
    // Nothing is redrawn when no line was removed.
    if (_logic.removeSelected()) {
        redraw();
    }
}

// A line counts as priced by hand when the override store has a record for it, not by comparing
// its price with the product's.
bool SaleScreen::pricedByHand(const SaleLine &line) const
{
    return _needs.priceOverrides.priceOverrideOf(line).has_value();
}

// For a bulk product in grocery mode the step is ignored and a new weight replaces the quantity;
// any other line moves by the step. An index outside the cart does nothing.
QCoro::Task<> SaleScreen::stepLine(int index, int step)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _logic.cart().lines().size()) {
        co_return;
    }
    // The product is copied because the cart's lines can change while the weight dialog is open,
    // and a reference into them could dangle.
    const Product product = _logic.cart().lines()[static_cast<std::size_t>(index)].product();
    if (_inputs.groceryMode && product.isBulk()) {
        QPointer<SaleScreen> alive{this};
        const std::optional<double> weight = co_await askWeight(product, false);
        // The size is tested again after the wait: if index 2 was tapped and two lines remain, the
        // answer is dropped. The line is fetched only after this test.
        if (!weight || !alive || static_cast<std::size_t>(index) >= _logic.cart().lines().size()) {
            co_return;
        }
        SaleLine &line = _logic.cart().lineAt(index);
        line.quantity = *weight;
        // The unit price can depend on the quantity, so it is worked out again for the new weight,
        // unless a hand-made price is on record for the line.
        if (!pricedByHand(line)) {
            line.unitPrice = line.product().unitPriceFor(*weight);
        }
        redraw();
        co_return;
    }
    // A price changed by hand stays with its record: a step changes only the quantity.
    _logic.stepLine(index, step, pricedByHand(_logic.cart().lines()[static_cast<std::size_t>(index)]));
    redraw();
    focusCapture();
}

QCoro::Task<> SaleScreen::clearCart()
{
    if (_logic.cart().isEmpty()) {
        co_return;
    }
    const int pieces = _logic.pieces();
    const QString products =
        pieces == 1 ? QStringLiteral("1 producto") : QStringLiteral("%1 productos").arg(pieces);
    QPointer<SaleScreen> alive{this};
    const LConfirmSpec question{
        .title = QStringLiteral("¿Vaciar el carrito?"),
        .message = QStringLiteral("Tienes %1 por %2. Se quitan todos y la venta empieza de cero.")
                       .arg(products, formatMoneyCode(_logic.cart().total(), _needs.currencies)),
        .confirmLabel = QStringLiteral("Vaciar"),
        .cancelKey = QStringLiteral("cancelar-vaciar"),
        .confirmKey = QStringLiteral("confirmar-vaciar"),
        .icon = DesignIcons::cart(),
        .tone = LTone::red};
    // The question is built from the pieces and the total as they stand now; the cart is not
    // touched until the answer is yes and the screen is still there.
    const bool clear = co_await showLConfirmAsync(this, question);
    if (!clear || !alive) {
        co_return;
    }
    _logic.cart().clear();
    // The selection refers to a line by its position, so it goes together with the lines.
    _logic.clearSelection();
    redraw();
}

// Each press carries out the one step the logic picks, so leaving several states takes several
// presses.
QCoro::Task<> SaleScreen::escape()
{
    switch (_logic.escapeStep()) {
    case EscapeStep::dropTender:
        _logic.dropQuickTender();
        redraw();
        break;
    case EscapeStep::closePhoneCart:
        setPhoneCartOpen(false);
        break;
    case EscapeStep::clearCart:
        co_await clearCart();
        break;
    }
}

// The shell's refusal of a charge (credit without authorisation, a drawer over its limit) becomes
// the screen's notice. `context` is the working area the check is asked from.
// The check is held in this frame: the screen that owns it may go while the check waits.
static QCoro::Task<bool> passesPreChargeCheck(QPointer<SaleScreen> screen, QPointer<QWidget> context)
{
    // With no check configured the answer is whether the screen still exists, so a charge passes
    // by default but never for a screen that has gone.
    if (!screen || !screen->inputs().preChargeCheck) {
        co_return static_cast<bool>(screen);
    }
    const std::function<QCoro::Task<std::optional<QString>>(QWidget *)> check =
        screen->inputs().preChargeCheck;
    QCoro::Task<std::optional<QString>> checking = check(context);
    const std::optional<QString> refusal = co_await std::move(checking);
    if (!screen) {
        co_return false;
    }
    // The notice is shown here, so callers need only stop on false, which also covers a screen
    // that went away.
    if (refusal) {
        screen->setNotice(*refusal, NoticeTone::bad);
        co_return false;
    }
    co_return true;
}

// True means the charge must stop and its reason is already on the screen. For an empty cart the
// focus also returns to the capture field, where the next product is entered.
bool SaleScreen::refuseCharge()
{
    const std::optional<CheckoutMessage> refusal = chargeReadiness(_logic.cart(), _logic.blocked());
    if (!refusal) {
        return false;
    }
    setNotice(refusal->text, noticeToneOf(refusal->tone));
    if (_logic.cart().isEmpty()) {
        focusCapture();
    }
    return true;
}

QCoro::Task<> SaleScreen::oneChargeAtATime(std::function<QCoro::Task<>()> charge)
{
    // A charge runs until its sale is recorded and its ticket printed, well after its payment panel
    // has closed: a key pressed meanwhile would open a second panel over a cart about to be emptied.
    if (_charging) {
        co_return;
    }
    // Set before the first wait, so a second key press handled during the charge already finds it
    // true.
    _charging = true;
    QPointer<SaleScreen> alive{this};
    try {
        co_await charge();
    } catch (...) {
        // The flag is lowered on failure too; otherwise one charge that threw would block the
        // later ones on this screen. The exception still reaches the caller.
        if (alive) {
            _charging = false;
        }
        throw;
    }
    if (alive) {
        _charging = false;
    }
}

QCoro::Task<> SaleScreen::chargeWith(const QString &method)
{
    // The lambda copies the method, so the caller's string does not have to outlive this call.
    return oneChargeAtATime([this, method] { return chargeWithMethod(method); });
}

QCoro::Task<> SaleScreen::chargeButton()
{
    return oneChargeAtATime([this] { return chargeWithTender(); });
}

// The order matters: the cart's readiness is tested first, then the shell's check is awaited, and
// only then is the screen's state changed and the payment opened. A refusal at either test leaves
// the tender and the phone cart untouched.
QCoro::Task<> SaleScreen::chargeWithMethod(QString method)
{
    QPointer<SaleScreen> alive{this};
    if (refuseCharge()) {
        co_return;
    }
    QCoro::Task<bool> checking = passesPreChargeCheck(alive, _work);
    const bool passed = co_await std::move(checking);
    // The screen may have gone while the check waited (a sign-out over the withdrawal dialog).
    if (!alive || !passed) {
        co_return;
    }
    _logic.dropQuickTender();
    _logic.setPhoneCartOpen(true);
    // Held in this frame: the screen, and its needs, may go while the payment is taken.
    const std::function<QCoro::Task<>(QWidget *, QString)> charge = _needs.charge.function();
    QCoro::Task<> charging = charge(_work, method);
    co_await std::move(charging);
    if (alive) {
        resetAfterSale();
    }
}

namespace {

// Asked once the checkout has passed its checks. The question goes with the screen that asked and
// then answers nothing: the sale is not recorded and its cart, which the shell keeps, is charged
// on the next screen, so it is neither lost nor charged twice.
QCoro::Task<std::optional<bool>> askToPrintOver(QPointer<SaleScreen> screen)
{
    if (!screen) {
        co_return std::nullopt;
    }
    // Shared because this frame, the dialog's callback and the destroyed handler all use it, and
    // none of them is sure to outlive the others.
    auto promise = std::make_shared<QPromise<std::optional<bool>>>();
    QFuture<std::optional<bool>> answered = promise->future();
    promise->start();
    const auto settle = [promise](std::optional<bool> answer) {
        // The first answer wins. If the cashier presses "No" and the screen is destroyed
        // afterwards, the answer stays false, and a finished promise is not given a second result.
        if (promise->future().isFinished()) {
            return;
        }
        promise->addResult(answer);
        promise->finish();
    };
    const LConfirmSpec question{.title = QStringLiteral("¿Imprimir el ticket?"),
                                .confirmLabel = QStringLiteral("Imprimir"),
                                .cancelLabel = QStringLiteral("No"),
                                .cancelKey = QStringLiteral("no-imprimir"),
                                .confirmKey = QStringLiteral("si-imprimir"),
                                .icon = LIcons::printer(),
                                .tone = LTone::blue};
    LRoute *route = showLConfirm(screen, question, [settle](bool print) { settle(print); });
    if (route != nullptr) {
        const QPointer<LRoute> open(route);
        // The route is the connection's context, so the handler goes when the dialog does.
        // Settling comes before closing, so anything the closing dialog reports arrives too late
        // to be taken for an answer.
        QObject::connect(screen, &QObject::destroyed, route, [open, settle] {
            settle(std::nullopt);
            if (open) {
                open->close();
            }
        });
    }
    const std::optional<bool> answer = co_await answered;
    // The screen can also go between the answer and this resumption, so a yes or no is passed on
    // only while it exists.
    co_return screen ? answer : std::nullopt;
}

} // namespace

QCoro::Task<> SaleScreen::chargeWithTender()
{
    const std::optional<qint64> tender = _logic.quickTender();
    // Without a chosen tender this is an ordinary cash payment. It branches off before the checks
    // because chargeWithMethod makes them itself; the other order would run them twice.
    if (!tender) {
        co_await chargeWithMethod(QStringLiteral("cash"));
        co_return;
    }
    QPointer<SaleScreen> alive{this};
    if (refuseCharge()) {
        co_return;
    }
    QCoro::Task<bool> checking = passesPreChargeCheck(alive, _work);
    const bool passed = co_await std::move(checking);
    // The screen may have gone while the check waited (a sign-out over the withdrawal dialog).
    if (!alive || !passed) {
        co_return;
    }
    // Left empty when the shell does not want the question. Otherwise it holds the guarded
    // pointer, not the bare screen, since the checkout may call it after the screen has gone.
    PrintQuestion askPrint;
    if (_inputs.askToPrint) {
        askPrint = [alive] { return askToPrintOver(alive); };
    }
    QCoro::Task<std::optional<SaleNotice>> charging = _needs.quickCharge(_work, *tender, std::move(askPrint));
    const std::optional<SaleNotice> refusal = co_await std::move(charging);
    if (!alive) {
        co_return;
    }
    // A notice with text keeps the cart and the tender in place for another try; a notice without
    // text counts as none.
    if (refusal && refusal->text) {
        setNotice(*refusal->text, refusal->tone);
        co_return;
    }
    resetAfterSale();
}

void SaleScreen::chooseTender(qint64 amount)
{
    _logic.chooseQuickTender(amount);
    redraw();
}

// An empty cart is the sign that the sale went through. After an abandoned payment the lines are
// still there, so the selection, the tender and the notice are left alone.
void SaleScreen::resetAfterSale()
{
    if (!_logic.cart().isEmpty()) {
        return;
    }
    _logic.clearSelection();
    _logic.dropQuickTender();
    _logic.setPaymentMode(false);
    _logic.setPhoneCartOpen(false);
    _logic.clearNotice();
    redraw();
    focusCapture();
}

// An empty function tells the panel to hide the button: the tool is unknown, cannot run now, or
// needs lines in an empty cart. A tool that only lacks a selected line stays visible and explains
// itself when tapped.
std::function<void()> SaleScreen::cartTool(const QString &id, bool needsLine, bool needsLines)
{
    const auto found = std::find_if(_inputs.tools.begin(), _inputs.tools.end(),
                                    [&](const SaleAction &action) { return action.id == id; });
    if (found == _inputs.tools.end() || !_logic.canRun(*found)) {
        return {};
    }
    if (needsLines && _logic.cart().isEmpty()) {
        return {};
    }
    // The action is copied so that the returned function does not depend on the tool list staying
    // as it is until the tap.
    SaleAction action = *found;
    if (needsLine && !_logic.validSelectedLine()) {
        return [this] {
            setNotice(QStringLiteral("Toca un producto del carrito para cambiarle el precio."),
                      NoticeTone::info);
        };
    }
    return [this, action] { runDetachedAction(action); };
}

QCoro::Task<> SaleScreen::closeShift()
{
    if (!_inputs.closeShift) {
        co_return;
    }
    QPointer<SaleScreen> alive{this};
    const bool closed = co_await _inputs.closeShift();
    // The toast needs both a shift that was really closed and a screen to show it over.
    if (closed && alive) {
        showLToast(this, QStringLiteral("Turno cerrado."), LTone::green);
    }
}
