/*
 * Runs a real sale screen in a shown window, feeds it synthetic keys and clicks, and reads back
 * what it displays. The constructor builds the screen over the caller's cart, currencies, catalog
 * and checkout, and answers its prompts with ready-made coroutines. Each action ends in settle(),
 * so a read that follows it sees the queued work done. The catalog lookup holds a reference, so
 * the catalog must outlive the driver.
 */
#include "sale_screen_driver.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/held_sales/price_overrides.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/screen/sale_checkout.h"
#include "ui/sale/screen/sale_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Nothing is awaited here, so the weight is ready without a dialog or a turn of the event loop.
QCoro::Task<WeightAnswer> weighs(double kilograms)
{
    co_return WeightAnswer{kilograms, false};
}

// What the quick-cash tests never reach: unknown codes, unpriced products, sales by amount and the
// payment panel.
QCoro::Task<std::optional<CapturedProduct>> nothingCaptured()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<Product>> nothingPriced()
{
    co_return std::nullopt;
}

QCoro::Task<AmountAnswer> noAmount()
{
    co_return AmountAnswer{};
}

QCoro::Task<> noPanel()
{
    co_return;
}

} // namespace

SaleScreenDriver::SaleScreenDriver(Cart &cart, const CurrencyCatalog &currencies, CatalogSqlite &catalog,
                                   CheckoutController &checkout)
    : _window(std::make_unique<QWidget>())
{
    SaleScreenInputs inputs;
    inputs.groceryMode = true;
    // Members die in reverse order of declaration, so _window takes the screen down while
    // _overrides still exists.
    SaleScreenNeeds needs{
        .cart = cart,
        .currencies = currencies,
        .priceOverrides = _overrides,
        .lookup = [&catalog](const QString &code) { return catalog.findByCode(code); },
        .scaleLabel = [](const QString &) { return std::optional<CapturedProduct>(); },
        .unknownCode = [](QWidget *, const QString &, double) { return nothingCaptured(); },
        .pricingPrompt = [](QWidget *, const Product &) { return nothingPriced(); },
        .askWeight = [](QWidget *, const Product &, bool) { return weighs(0.25); },
        .askAmount = [](QWidget *, const Product &, std::optional<qint64>) { return noAmount(); },
        .charge = [](QWidget *, const QString &) { return noPanel(); },
        .quickCharge = quickChargeThrough(checkout, {})};
    _window->resize(1280, 800);
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _screen = new SaleScreen(std::move(needs), std::move(inputs), _window.get());
    layout->addWidget(_screen);
    LOverlay::install(_window.get());
    _window->show();
    // QApplication::focusWidget() reports a widget only in an active window, and both
    // captureHasFocus() and pressF12() rely on it.
    _window->activateWindow();
    settle();
    _screen->focusCapture();
    settle();
}

SaleScreenDriver::~SaleScreenDriver() = default;

void SaleScreenDriver::settle()
{
    // One handled event can post others, hence several passes. processEvents() leaves
    // deleteLater() requests pending, so they are sent explicitly; otherwise findChild() could
    // still find a widget that is already on its way out.
    for (int pass = 0; pass < 4; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void SaleScreenDriver::scan(const QString &code)
{
    QLineEdit *capture = _screen->findChild<SField *>(QStringLiteral("captura"))->input();
    QTest::keyClicks(capture, code);
    QTest::keyClick(capture, Qt::Key_Return);
    settle();
}

bool SaleScreenDriver::tap(const QString &key)
{
    QWidget *control = _screen->findChild<QWidget *>(key);
    if (!control) {
        return false;
    }
    QTest::mouseClick(control, Qt::LeftButton);
    settle();
    return true;
}

void SaleScreenDriver::pressF12()
{
    // The key goes to the widget that holds the focus, as a real key press would, and to the
    // window when none does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : _window.get(), Qt::Key_F12);
    settle();
}

QString SaleScreenDriver::chargeLabel() const
{
    const auto *button = _screen->findChild<LPrimaryButton *>(QStringLiteral("cobrar"));
    return button ? button->spec().label : QString();
}

QStringList SaleScreenDriver::toasts() const
{
    QStringList texts;
    // Searched from the window, where the overlay is installed, and not from the screen.
    for (const LTextLabel *label : _window->findChildren<LTextLabel *>(QStringLiteral("toast-message"))) {
        texts << label->text();
    }
    return texts;
}

bool SaleScreenDriver::captureHasFocus() const
{
    // The focus sits on the line edit inside the field, so that is compared and not the field
    // itself.
    return QApplication::focusWidget() == _screen->findChild<SField *>(QStringLiteral("captura"))->input();
}

bool SaleScreenDriver::showsEmptyCart() const
{
    return _screen->findChild<QWidget *>(QStringLiteral("carrito-vacio")) != nullptr;
}

std::optional<qint64> SaleScreenDriver::tender() const
{
    return _screen->logic().quickTender();
}

std::optional<QString> SaleScreenDriver::notice() const
{
    return _screen->logic().notice().text;
}
