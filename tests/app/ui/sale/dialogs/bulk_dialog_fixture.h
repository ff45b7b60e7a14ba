/*
 * Gives dialog tests a real window with an overlay installed, and helpers to type, press keys and
 * read labels by object name. A test calls openWindow() first, shows its dialog over the window
 * and then lets settle() run the queued work; type() and press() settle by themselves. All lookups
 * go through the current window, so they see nothing of one that was replaced.
 */
#pragma once

#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

// A window with its overlay, over which the weight and amount dialogs open.
class BulkDialogFixture : public ::testing::Test
{
protected:
    void openWindow(QSize size = {1024, 768})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        LOverlay::install(window.get());
        window->show();
        // Activation lets widgets in the window take keyboard focus, which press() relies on to
        // find its target.
        window->activateWindow();
        QApplication::processEvents();
    }

    // Processing events by hand outside an event loop leaves deleteLater() objects alive, so their
    // deletion is sent explicitly. Otherwise a closed dialog's widgets could still be found.
    // Several passes are made because handling one event may post others.
    static void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QLineEdit *field(const QString &key) const { return window->findChild<QLineEdit *>(key); }
    // A missing label and a hidden one both read as an empty string, so an error that has been
    // cleared compares equal to QString().
    QString text(const QString &key) const
    {
        const auto *label = window->findChild<LTextLabel *>(key);
        return label && label->isVisible() ? label->text() : QString();
    }
    // Replaces the content instead of adding to it. The field must exist, since the pointer is
    // used unchecked.
    void type(const QString &key, const QString &typed)
    {
        field(key)->clear();
        QTest::keyClicks(field(key), typed);
        settle();
    }
    void press(Qt::Key key)
    {
        // Keys go where a user's would, to the focused widget, and to the window itself when
        // nothing has focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        settle();
    }
    // A picture of the window for a look by eye, when LUMARO_SHEETS_DIR names a folder.
    void sheet(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!dir.isEmpty())
            window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    static Product bulk(qint64 price, const QString &unit = QStringLiteral("kg"))
    {
        Product made;
        made.id = QStringLiteral("p-jamon");
        made.code = QStringLiteral("300");
        made.description = QStringLiteral("Jamón de pierna");
        made.price = price;
        made.unit = unit;
        return made;
    }

    CurrencyCatalog currencies;
    std::unique_ptr<QWidget> window;
};
