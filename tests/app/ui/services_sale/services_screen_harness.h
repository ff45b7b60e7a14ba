#pragma once

#include "../../../register_core/data/services_sale/services_sale_fixture.h"
#include "support/escpos_text.h"
#include "support/network_printer.h"
#include "support/window_keys.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"

#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <sstream>

// The printer at the end of the cable: it keeps every job it is sent.
class ServicesTicketLink final : public PrinterTransport
{
public:
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        jobs.push_back(bytes);
        co_return;
    }
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    std::vector<QByteArray> jobs;
};

// A services screen of the shop "Abarrotes Lupita" over the fake server, with a printer whose
// jobs are kept, driven through its keys.
template <typename Screen> struct ServicesScreenHarness : ServicesSaleFixture
{
    ServicesScreenHarness()
    {
        auto owned = std::make_unique<ServicesTicketLink>();
        link = owned.get();
        printer = networkPrinterOver(std::move(owned), timers, shop.currencies, console,
                                     QStringLiteral("10.0.0.9"));
    }

    // The screen at that width, shown, once its catalogue has loaded.
    Screen *open(int width = 1280, bool withPrinter = true)
    {
        screen.reset(new Screen({.service = service,
                                 .timers = timers,
                                 .currencies = shop.currencies,
                                 .businessName = QStringLiteral("Abarrotes Lupita"),
                                 .printer = withPrinter ? printer.get() : nullptr,
                                 .onClose = [this] { ++closed; }}));
        screen->resize(width, 800);
        screen->show();
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logic().isLoading(); })); }();
        return screen.get();
    }

    // The screen opened as the shell opens it over the sale: a layer of the window, whose keyboard
    // was on the sale's entry ("entrada"); returned once its catalogue has loaded.
    Screen *openOverTheSale(QWidget &window)
    {
        window.resize(1280, 800);
        auto *entry = new LSecondaryButton(
            {.key = QStringLiteral("entrada"), .label = QStringLiteral("Servicios"), .onPressed = [] {}},
            &window);
        window.show();
        activate(window);
        entry->setFocus(Qt::TabFocusReason);
        Screen *layered = nullptr;
        showLDialog(&window, [&](LRoute &route) -> QWidget * {
            layered = new Screen({.service = service,
                                  .timers = timers,
                                  .currencies = shop.currencies,
                                  .businessName = QStringLiteral("Abarrotes Lupita"),
                                  .printer = printer.get(),
                                  .onClose = [&route] { route.close(); }});
            layered->setMinimumSize(640, 520);
            return layered;
        });
        [&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return layered != nullptr && !layered->logic().isLoading(); }));
        }();
        QTest::qWait(60);
        return layered;
    }

    // Over the sale, once its catalogue has loaded, the keyboard is on `firstFocus`, Tab and
    // Shift+Tab stay inside, and Esc gives it back to the entry.
    void expectOverTheSaleItHoldsTheKeyboard(const QString &firstFocus)
    {
        QWidget window;
        ASSERT_NE(openOverTheSale(window), nullptr);
        expectTheLayerHoldsTheKeyboard(window, firstFocus, QStringLiteral("entrada"));
    }

    template <typename T = QWidget> T *find(const QString &key)
    {
        return screen->template findChild<T *>(key);
    }
    void press(const QString &key)
    {
        auto *button = find<LButtonBase>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Types into the input of that key as the cashier does, key by key.
    void typeInto(const QString &key, const QString &text)
    {
        QWidget *input = find(key);
        ASSERT_NE(input, nullptr) << key.toStdString();
        input->setFocus();
        QTest::keyClicks(input, text);
    }
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->logic().isBusy(); }));
    }
    // The text of the printed jobs, one line after another.
    QString printed() const
    {
        QStringList lines;
        for (const QByteArray &job : link->jobs) {
            lines.append(EscPosText::read(job).lines);
        }
        return lines.join(QLatin1Char('\n'));
    }
    // The window at that width once its layouts have followed, as the event loop leaves it.
    void resizeTo(int width)
    {
        screen->resize(width, 800);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Saves the screen at each width for a look.
    void picture(const QString &name)
    {
        for (const int width : {1280, 800, 500}) {
            resizeTo(width);
            screen->grab().save(QStringLiteral("/tmp/%1-%2.png").arg(name).arg(width));
        }
        resizeTo(1280);
    }

    std::unique_ptr<Screen> screen;
    ServicesTicketLink *link = nullptr;
    std::ostringstream console;
    std::unique_ptr<ThermalPrinter> printer;
    int closed = 0;
};
