#pragma once

#include "data/held_sales/price_overrides.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/sale/screen/sale_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

// The value is taken by copy because a coroutine keeps its parameters in its own frame, whereas a
// reference could outlive what it points to. Nothing is awaited, so the task is complete when it
// is returned.
template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

inline QCoro::Task<> done()
{
    co_return;
}

// The co_return after the throw is never reached, but it makes this a coroutine. The exception is
// therefore kept in the task and thrown at whoever awaits it, not at the call itself.
inline QCoro::Task<> fails()
{
    throw std::runtime_error("no se pudo");
    co_return;
}

inline Product product(const QString &id, const QString &code, const QString &description, qint64 price,
                       const QString &unit = QStringLiteral("unit"))
{
    Product made;
    made.id = id;
    made.code = code;
    made.description = description;
    made.price = price;
    made.unit = unit;
    return made;
}

// A small catalogue, a window with its overlay, and a sale screen over a cart. Inputs can be
// changed before `open()` builds the screen.
class SaleFixture : public ::testing::Test
{
protected:
    SaleFixture()
    {
        catalogue[QStringLiteral("7501")] = product(QStringLiteral("p-leche"), QStringLiteral("7501"),
                                                    QStringLiteral("Leche entera 1 l"), 2850);
        catalogue[QStringLiteral("7502")] = product(QStringLiteral("p-arroz"), QStringLiteral("7502"),
                                                    QStringLiteral("Arroz blanco 1 kg"), 3200);
        // This code differs from the milk's only by its leading asterisk, so a test can tell
        // whether the asterisk was kept as part of the code or taken for something else.
        catalogue[QStringLiteral("*7501")] = product(QStringLiteral("p-estrella"), QStringLiteral("*7501"),
                                                     QStringLiteral("Código con estrella"), 1000);
        catalogue[QStringLiteral("200")] =
            product(QStringLiteral("p-queso"), QStringLiteral("200"), QStringLiteral("Queso fresco"), 16000,
                    QStringLiteral("kg"));
        // An exact code wins; otherwise the first product whose description contains the text is
        // given, ignoring case. The map runs in key order, so "co" finds "*7501" before "200" and
        // "7502", which contain it too. The counter goes up for failed searches as well.
        needs.lookup = [this](const QString &code) -> std::optional<Product> {
            ++lookups;
            if (catalogue.contains(code))
                return catalogue.value(code);
            for (const Product &p : catalogue) {
                // An empty text is contained in any description, so without this guard an empty
                // code would find the first product.
                if (!code.isEmpty() && p.description.contains(code, Qt::CaseInsensitive))
                    return p;
            }
            return std::nullopt;
        };
        // Notes the code and answers with no product, as if the question had been cancelled.
        needs.unknownCode = [this](QWidget *, QString code, double) {
            unknownCodes << code;
            return ready(std::optional<CapturedProduct>());
        };
        inputs.errorReport = [this](const QString &what, std::exception_ptr) { reported << what; };
    }

    ~SaleFixture() override
    {
        // The window owns the screen as its child, so the plain pointer is cleared first. The
        // window then goes while the cart and the other members the screen was built over still
        // exist.
        screen = nullptr;
        window.reset();
    }

    SaleScreen *open(QSize size = {1280, 800})
    {
        // The new window is made first and the assignment then deletes the old one with its
        // screen, so pointers to controls from an earlier open() are no longer valid.
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new SaleScreen(SaleScreenNeeds{.cart = cart,
                                                .currencies = currencies,
                                                .priceOverrides = overrides,
                                                .lookup = needs.lookup,
                                                .scaleLabel = needs.scaleLabel,
                                                .unknownCode = needs.unknownCode,
                                                .pricingPrompt = needs.pricingPrompt,
                                                .askWeight = needs.askWeight,
                                                .askAmount = needs.askAmount,
                                                .charge = needs.charge,
                                                .quickCharge = needs.quickCharge},
                                inputs, window.get());
        layout->addWidget(screen);
        LOverlay::install(window.get());
        window->show();
        window->activateWindow();
        // Lets the showing and the layout take effect before the screen is redrawn and the capture
        // field is given the focus.
        QApplication::processEvents();
        screen->redraw();
        screen->focusCapture();
        QApplication::processEvents();
        return screen;
    }

    // Needs an open screen, because neither the screen nor the field is checked for null.
    QLineEdit *captureInput() const
    {
        return screen->findChild<SField *>(QStringLiteral("captura"))->input();
    }

    // Types into the capture field as a scanner does: the characters, then Enter.
    void scan(const QString &text)
    {
        QTest::keyClicks(captureInput(), text);
        QTest::keyClick(captureInput(), Qt::Key_Return);
        QApplication::processEvents();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sends the key where a real keyboard would: to the focused widget, which may be in a
        // dialog, or to the window when nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // Lets queued work run and closed dialogs and pages go.
    static void settle()
    {
        // Events are processed first and the postponed deletions then sent by hand, since
        // processEvents() alone may leave those waiting. Either step can queue more work, hence
        // several passes.
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A picture of the screen for review by eye, when a folder is named for them.
    void sheet(const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // Closed dialogs and pending repaints are dealt with first, so they don't end up in the
        // picture.
        settle();
        window->grab().save(folder + QStringLiteral("/venta-") + name + QStringLiteral(".png"));
    }

    // Adds up all lines with that product, as it may stand on more than one, and gives 0 when it
    // is on none.
    double quantityOf(const QString &productId) const
    {
        double sum = 0;
        for (const SaleLine &line : cart.lines()) {
            if (line.product().id == productId)
                sum += line.quantity;
        }
        return sum;
    }

    // The screen's needs as a test sets them before `open()`. Unless a test says otherwise no code
    // is a scale label, every question is cancelled and a charge does nothing.
    struct Needs
    {
        // Has no default here, like the answer for unknown codes, because both write to the
        // fixture's members and are set in its constructor.
        std::function<std::optional<Product>(const QString &code)> lookup;
        std::function<std::optional<CapturedProduct>(const QString &code)> scaleLabel = [](const QString &) {
            return std::optional<CapturedProduct>();
        };
        std::function<QCoro::Task<std::optional<CapturedProduct>>(QWidget *, QString, double)> unknownCode;
        std::function<QCoro::Task<std::optional<Product>>(QWidget *, Product)> pricingPrompt =
            [](QWidget *, const Product &) { return ready(std::optional<Product>()); };
        std::function<QCoro::Task<WeightAnswer>(QWidget *, Product, bool)> askWeight =
            [](QWidget *, const Product &, bool) { return ready(WeightAnswer{}); };
        std::function<QCoro::Task<AmountAnswer>(QWidget *, Product, std::optional<qint64>)> askAmount =
            [](QWidget *, const Product &, std::optional<qint64>) { return ready(AmountAnswer{}); };
        std::function<QCoro::Task<>(QWidget *, QString)> charge = [](QWidget *, const QString &) {
            return done();
        };
        std::function<QuickCharge> quickCharge = [](QWidget *, qint64, const PrintQuestion &) {
            return ready(std::optional<SaleNotice>());
        };
    };

    QMap<QString, Product> catalogue;
    Cart cart;
    CurrencyCatalog currencies;
    PriceOverrides overrides;
    Needs needs;
    SaleScreenInputs inputs;
    std::unique_ptr<QWidget> window;
    // Not an owner: it is null before the first open() and replaced by the next.
    SaleScreen *screen = nullptr;
    int lookups = 0;
    QStringList unknownCodes;
    QStringList reported;
};
