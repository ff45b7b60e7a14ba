// The shell's refresh after an outbox status (the gates re-read, the sale screen kept) and its gate
// evaluation at start-up, on a shop of 100,000 products and 200,000 events with a 100-line cart.
#include "bench_register.h"
#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/sale/cart.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/shell/shell_screens.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QCoro/QCoroTask>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int productCount = 100000;
constexpr int eventCount = 200000;
constexpr int cartLines = 100;

// The base class is constructed first, so the register is already there when this constructor's
// body starts filling it.
struct Shop : BenchRegister
{
    Shop()
    {
        SQLite::Database &db = reg->database().connection();
        {
            // Products and events share one transaction, which avoids a commit per row. The inner
            // braces finish the statement and the transaction before the settings and the shift
            // are written.
            SQLite::Transaction filling(db);
            SQLite::Statement product(db, "INSERT INTO products (id, code, description, "
                                          "normalized_description, price, cost, updated_at) "
                                          "VALUES (?, ?, 'Producto de prueba', 'producto de prueba', 2000, "
                                          "1200, '2025-01-01T00:00:00.000Z')");
            for (int index = 0; index < productCount; ++index) {
                product.bind(1, "p" + std::to_string(index));
                // Row 42 gets id p42 and the 13-digit code 7500000000042. The cart below uses the
                // same formulas, so its lines match stored products.
                product.bind(2, std::to_string(7500000000000 + index));
                product.exec();
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                product.reset();
            }
            for (int index = 0; index < eventCount; ++index) {
                reg->record(EventType::productSaved,
                            Json{{"productId", "p" + std::to_string(index)}, {"n", index}});
            }
            filling.commit();
        }
        reg->settings().save(
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes")));
        reg->settings().markOnboardingDone();
        Cashier owner;
        owner.id = QStringLiteral("c1");
        owner.name = QStringLiteral("Ana");
        owner.role = CashierRole::owner;
        // Kept as a member because one benchmark signs this owner in and the other passes it to
        // the gate facts.
        cashier = owner;
        reg->shifts().open(owner.id, owner.name, 50000);
        // Each line has a product id of its own, so no two additions are for the same product.
        for (int line = 0; line < cartLines; ++line) {
            Product product;
            product.id = QStringLiteral("p%1").arg(line);
            product.code = QString::number(7500000000000 + line);
            product.description = QStringLiteral("Producto de prueba");
            product.price = 2000;
            cart.add(product, 1);
        }
    }

    Cart cart;
    Cashier cashier;
};

// Both benchmarks share this shop, so the long filling is paid once and outside their loops.
// Whatever one changes in the register or cart is there for the next.
Shop &shop()
{
    return keptForTheRun<Shop>();
}

void refreshAfterStatus(benchmark::State &state)
{
    Shop &open = shop();
    ShellWiring wiring(ShellAccount{});
    RegisterShell shell(ShellInputs{.reg = *open.reg, .cart = open.cart}, wiring.screens());
    shell.resize(1280, 800);
    shell.show();
    shell.signIn(open.cashier);
    // Handles the events from showing the window and signing in, which would otherwise be charged
    // to the first refresh.
    QApplication::processEvents();
    for (auto _ : state) {
        shell.refresh();
        // Counts the work a refresh leaves posted to the event loop as part of its cost.
        QApplication::processEvents();
    }
}
BENCHMARK(refreshAfterStatus)->Unit(benchmark::kMillisecond);

void gatesAtStart(benchmark::State &state)
{
    Shop &open = shop();
    for (auto _ : state) {
        // The facts are read anew in every iteration, so the time covers the reading as well as
        // the decision drawn from them.
        const ShellFacts facts =
            readShellFacts(*open.reg, open.clock.now(), open.cashier, false, std::nullopt);
        benchmark::DoNotOptimize(gateOf(facts));
    }
}
BENCHMARK(gatesAtStart)->Unit(benchmark::kMillisecond);

} // namespace
