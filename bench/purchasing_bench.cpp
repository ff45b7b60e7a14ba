// The purchase-order tabs over a shop of 10,000 products, a dozen suppliers and 2,000 deliveries:
// a stepper click in "Por pedir" and a keystroke in "Precios" (400 rows with their purchases), each
// redrawn on real widgets.
#include "bench_register.h"
#include "data/database/app_database.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "session/register_groups.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/purchasing/prices_tab.h"
#include "ui/purchasing/purchase_orders_screen.h"
#include "ui/purchasing/purchase_orders_shopping.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Together these give 10,000 delivery lines over the first 1,000 products, exactly ten purchases
// each. Changing one of them changes how much history a row has.
constexpr int purchasingProducts = 10000;
constexpr int purchasingSuppliers = 12;
constexpr int purchasingDeliveries = 2000;
constexpr int linesPerDelivery = 5;
// The deliveries spread over the first products listed, so that every row of "Precios" has history.
constexpr int deliveredProducts = 1000;

struct PurchasingShop : BenchRegister
{
    // The base is constructed first, so reg is already open here. Products go in before the
    // suppliers that name them, and suppliers before their deliveries.
    PurchasingShop()
    {
        SQLite::Database &db = reg->database().connection();
        {
            // The inner scope finalises the statement and ends the transaction before the supplier
            // repository writes. SQLite refuses a BEGIN inside an open transaction.
            SQLite::Transaction filling(db);
            // Every product below its minimum, so all of them are on the shopping list.
            SQLite::Statement product(
                db, "INSERT INTO products (id, code, description, normalized_description, "
                    "price, cost, min_stock, updated_at) VALUES (?, ?, ?, ?, 2000, 1200, 5, "
                    "'2025-01-01T00:00:00.000Z')");
            for (int index = 0; index < purchasingProducts; ++index) {
                // Starting at 100000 gives every description six digits beginning with 1, so the
                // search "producto 1" still matches all 10,000. The text is lower case without
                // accents, and the same string fills the normalised column.
                const std::string description = "producto " + std::to_string(100000 + index);
                product.bind(1, "p" + std::to_string(index));
                product.bind(2, std::to_string(7500000000000 + index));
                product.bind(3, description);
                product.bind(4, description);
                product.exec();
                // A statement must be reset before it can be bound and run again. Its old bindings
                // survive the reset, so each pass has to bind all four values.
                product.reset();
            }
            filling.commit();
        }
        SupplierRepository &suppliers = reg->suppliers();
        for (int index = 0; index < purchasingSuppliers; ++index) {
            Supplier supplier;
            supplier.id = QStringLiteral("s%1").arg(index);
            supplier.name = QStringLiteral("Proveedor %1").arg(index);
            // Stepping by the number of suppliers deals the products out like cards: supplier 3
            // gets p3, p15, p27 and so on. Each product has exactly one supplier, and each
            // supplier 833 or 834 products.
            for (int product = index; product < purchasingProducts; product += purchasingSuppliers) {
                supplier.productIds.append(QStringLiteral("p%1").arg(product));
            }
            suppliers.save(supplier);
        }
        // Only the call matters here, as its result is dropped. It has to stay ahead of the two
        // statements below, because SQLite cannot prepare an insert into a table that does not
        // exist.
        reg->purchaseOrders();
        SQLite::Transaction filling(db);
        SQLite::Statement delivery(db,
                                   "INSERT INTO supplier_deliveries (id, supplier_id, total, occurred_at) "
                                   "VALUES (?, ?, 0, ?)");
        SQLite::Statement line(db,
                               "INSERT INTO supplier_delivery_lines (delivery_id, product_id, description, "
                               "quantity, unit_cost) VALUES (?, ?, 'producto', 3, ?)");
        for (int index = 0; index < purchasingDeliveries; ++index) {
            const std::string id = "d" + std::to_string(index);
            delivery.bind(1, id);
            delivery.bind(2, "s" + std::to_string(index % purchasingSuppliers));
            // Delivery 13 gets 2025-02-14. Days stop at 28 so that every month has them, and the
            // zero padding makes the text sort in order of time. Dates repeat every 84 deliveries,
            // but those of one product lie 200 apart, so its ten purchases all fall on different
            // dates.
            delivery.bind(3, QStringLiteral("2025-%1-%2T10:00:00.000Z")
                                 .arg(1 + index % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + index % 28, 2, 10, QLatin1Char('0'))
                                 .toStdString());
            delivery.exec();
            delivery.reset();
            for (int k = 0; k < linesPerDelivery; ++k) {
                line.bind(1, id);
                // Delivery 0 covers p0 to p4, and delivery 200 comes round to p0 again.
                line.bind(2, "p" + std::to_string((index * linesPerDelivery + k) % deliveredProducts));
                // Costs stay between 1000 and 1399. For p0 they alternate, 1000 in delivery 0 and
                // 1200 in delivery 200, so its history shows changing prices.
                line.bind(3, 1000 + (index * 7 + k) % 400);
                line.exec();
                line.reset();
            }
        }
        filling.commit();
    }
};

struct PurchasingScreens
{
    // Declared before the window so that it is destroyed after it: the screen works on this shop's
    // register.
    PurchasingShop shop;
    std::unique_ptr<QWidget> window;
    PurchaseOrdersScreen *screen = nullptr;

    // Opens a new window on the given tab. Assigning the window deletes the previous one together
    // with its screen, so widgets found before this call must not be used after it. The layout
    // gives the screen to the window, and the member screen is only a plain pointer to it.
    QWidget *openTab(int tab)
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        screen = new PurchaseOrdersScreen(purchasingStoresOf(*shop.reg), {}, tab);
        layout->addWidget(screen);
        window->show();
        QApplication::processEvents();
        return screen;
    }
};

// Sorts in place and picks the value at size times share, rounded down: 36 values at 0.95 give
// index 34, the second slowest. The list must not be empty, since size() - 1 would wrap round; the
// caller checks that.
double purchasingShare(std::vector<double> &values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

void reportPurchasingMillis(benchmark::State &state, std::vector<double> &millis)
{
    if (!millis.empty()) {
        state.counters["median_ms"] = purchasingShare(millis, 0.5);
        state.counters["p95_ms"] = purchasingShare(millis, 0.95);
    }
}

// A click on "+" or "−" of a row's stepper: the quantity, its cost, the card totals and a paint.
void shoppingStepperClick(benchmark::State &state)
{
    PurchasingScreens &screens = keptForTheRun<PurchasingScreens>();
    screens.openTab(1);
    auto *tab = screens.screen->findChild<ShoppingListTab *>();
    state.counters["rows"] = double(tab->logic().rows().size());
    const QString productId = tab->logic().suggestion(0).productId;
    std::vector<double> millis;
    int click = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Alternating plus and minus keeps the quantity near its starting value, so late clicks do
        // the same work as early ones.
        tab->step(productId, click % 2 == 0 ? 1 : -1);
        // The paint is forced inside the sample, and the events the click queued are drained after
        // it, also on the clock.
        screens.window->repaint();
        QApplication::processEvents();
        millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++click;
    }
    reportPurchasingMillis(state, millis);
}
BENCHMARK(shoppingStepperClick)->Unit(benchmark::kMillisecond)->Iterations(60);

// Typing "producto 1" and clearing it: each keystroke lists up to 400 products with their last two
// purchases, rebuilds the table and paints the window.
void pricesKeystroke(benchmark::State &state)
{
    PurchasingScreens &screens = keptForTheRun<PurchasingScreens>();
    screens.openTab(2);
    // The field is looked up by its object name, so a rename in the tab has to be repeated here.
    QLineEdit *search = screens.screen->findChild<SField *>(QStringLiteral("prices-search"))->input();
    // Neighbouring entries differ, also from the empty last one back to "p". This matters because
    // setText reports no change when the text stays the same. The 36 passes go through the list
    // six times.
    const QStringList typed{QStringLiteral("p"),        QStringLiteral("pr"),         QStringLiteral("pro"),
                            QStringLiteral("producto"), QStringLiteral("producto 1"), QString()};
    std::vector<double> millis;
    int keystroke = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        search->setText(typed.at(keystroke % typed.size()));
        screens.window->repaint();
        QApplication::processEvents();
        millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++keystroke;
    }
    // Counted after the loop, so it describes the last text set, which is the empty search.
    state.counters["rows"] = double(screens.screen->findChild<PricesTab *>()->rows().size());
    reportPurchasingMillis(state, millis);
}
BENCHMARK(pricesKeystroke)->Unit(benchmark::kMillisecond)->Iterations(36);

} // namespace
