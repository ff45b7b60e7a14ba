#pragma once

#include "data/held_sales/price_overrides.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Cart;
class CatalogSqlite;
class CheckoutController;
class CurrencyCatalog;
class QWidget;
class SaleScreen;

// A sale screen over the checkout in a 1280×800 window, wired as the shell wires quick cash; the
// scale answers 250 g for whatever is sold by weight. It keeps the screen's own types out of the
// test that holds the stores.
class SaleScreenDriver
{
public:
    SaleScreenDriver(Cart &cart, const CurrencyCatalog &currencies, CatalogSqlite &catalog,
                     CheckoutController &checkout);
    ~SaleScreenDriver();

    // Types into the capture field as a scanner does: the characters, then Enter.
    void scan(const QString &code);
    // Clicks the control with that key; false when there is none.
    bool tap(const QString &key);
    void pressF12();
    static void settle();

    QString chargeLabel() const;
    QStringList toasts() const;
    bool captureHasFocus() const;
    bool showsEmptyCart() const;
    std::optional<qint64> tender() const;
    std::optional<QString> notice() const;

private:
    PriceOverrides _overrides;
    std::unique_ptr<QWidget> _window;
    SaleScreen *_screen = nullptr;
};
