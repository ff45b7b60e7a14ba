/*
 * Gives the cart dialog tests a window to open in and short helpers that act as the cashier. A
 * test passes page() and the cart to a dialog, then works it through press, fill and key, which
 * let the interface settle before returning so the next check sees the outcome.
 */
#pragma once

#include "app/ui/access/access_fixture.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>

// A shown window over a cashier store, a cart and the default currencies, for the dialogs of the
// cart. The dialogs open from a page with the cashier acting above it, as the shell has them.
class CartToolsTest : public AccessTest
{
protected:
    // The code and description derive from the id: "1" gives "C-1" and "Producto 1".
    static Product productOf(const char *id, qint64 price, const char *unit = "unit")
    {
        Product product;
        product.id = QString::fromLatin1(id);
        product.code = QStringLiteral("C-") + product.id;
        product.description = QStringLiteral("Producto ") + product.id;
        product.price = price;
        product.unit = QString::fromLatin1(unit);
        return product;
    }

    // Opens the window on the first call and returns the same page afterwards.
    QWidget *page()
    {
        if (_page == nullptr) {
            _page = new QWidget(openWindow());
        }
        return _page;
    }

    void press(const char *key)
    {
        auto *button = find<QAbstractButton>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // A hidden label reads as empty, just like a missing one.
    QString textOf(const char *key) const
    {
        auto *label = find<LTextLabel>(QString::fromLatin1(key));
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }

    void fill(const char *key, const QString &text)
    {
        QLineEdit *input = field(key);
        ASSERT_TRUE(input) << key;
        input->setFocus();
        input->selectAll();
        // Clears the old text first, so the field ends up with the new text alone.
        QTest::keyClick(input, Qt::Key_Backspace);
        typeInto(input, text);
        settle();
    }

    void key(Qt::Key pressed)
    {
        // Without a focused widget the key goes to the window itself.
        QWidget *target = focused() != nullptr ? focused() : _window.get();
        QTest::keyClick(target, pressed);
        settle();
    }

    QStringList toasts() const
    {
        QStringList shown;
        for (LToast *toast : _window->findChildren<LToast *>()) {
            if (toast->isVisible()) {
                shown << toast->message();
            }
        }
        return shown;
    }

    bool isOpen(const char *dialogKey) const { return find(QString::fromLatin1(dialogKey)) != nullptr; }

    Cart cart;
    CurrencyCatalog currencies;
    // Owned by its parent window, so it is not deleted here.
    QWidget *_page = nullptr;
};
