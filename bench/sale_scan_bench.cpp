// From a scanner's first digit to the cart on screen, in the real shell: an owner signed in with a
// shift open, a catalogue of 100,000 products, 200 promotions and 50 kits, a 100-line cart. Each
// digit is a key typed into the capture with the catalogue column searching as it does at the
// counter, then Enter looks the code up, adds it, and the screen redraws with everything the shell
// hands it (the product pool, the suggestions' ranking, the tax, the held sales, the notices).
//
// Two figures per scan: `p50_ms`/`p99_ms` stop once the window's repaint that draws the new total
// is over (the scan shows); `busy_*` stop once nothing is left for the interface
// thread to do, including what the screen leaves for after that paint. Scans that raise a line's quantity and
// scans that add a new line are timed apart, each scan alone; the median and the 99th percentile are
// reported.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/kits/kit_service.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/events/event.h"
#include "domain/sale/cart.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/shell_screens.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int productCount = 100000;
constexpr int cartLines = 100;

QString codeOf(int index)
{
    return QString::number(7500000000000LL + index);
}

Event productEvent(int index)
{
    Json payload{{"productId", QStringLiteral("p%1").arg(index).toStdString()},
                 {"code", codeOf(index).toStdString()},
                 {"description", QStringLiteral("Producto número %1").arg(index).toStdString()},
                 {"price", 1000 + index % 5000},
                 {"cost", 700}};
    return Event(QStringLiteral("e%1").arg(index), EventType::productSaved, QStringLiteral("org"),
                 QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("u"), QStringLiteral("register"),
                 index, Timestamp::fromMicros(1741370645120000), std::move(payload));
}

// Notes when the window's repaint that first draws the cart's new total is over: every scan
// changes it, while the scanned line's own row may lie out of view. The repaint is run from here,
// so that its end can be read.
class RowPaintWatch final : public QObject
{
public:
    void watch(const QString &key, const QElapsedTimer &timer)
    {
        _key = key;
        _timer = &timer;
        _painted = false;
        _shownAt.reset();
    }
    double shownAt() const { return _shownAt.value_or(0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (_shownAt || !watched->isWidgetType()) {
            return false;
        }
        if (event->type() == QEvent::Paint && watched->objectName() == _key) {
            _painted = true;
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() != QEvent::UpdateRequest || !widget->isWindow()) {
            return false;
        }
        static_cast<QObject *>(widget)->event(event);
        if (_painted) {
            _shownAt = static_cast<double>(_timer->nsecsElapsed()) / 1e6;
        }
        return true;
    }

private:
    QString _key;
    const QElapsedTimer *_timer = nullptr;
    bool _painted = false;
    std::optional<double> _shownAt;
};

struct Shop : BenchRegister
{
    Shop()
    {
        SQLite::Database &db = reg->database().connection();
        db.exec("BEGIN");
        for (int index = 0; index < productCount; ++index) {
            reg->catalog().applyProductEvent(productEvent(index));
        }
        db.exec("COMMIT");
        for (int number = 0; number < 200; ++number) {
            Promotion promotion;
            promotion.id = QStringLiteral("promo-%1").arg(number);
            promotion.productId = QStringLiteral("p%1").arg(number * 3);
            promotion.kind = number % 2 == 0 ? PromotionKind::bundle : PromotionKind::fromQuantity;
            promotion.quantity = number % 2 == 0 ? 2 : 3;
            promotion.price = 900;
            reg->promotions().save(promotion);
        }
        // The kits are products of their own, sold as a combo of three lines of the cart.
        for (int combo = 0; combo < 50; ++combo) {
            Kit kit{.productId = QStringLiteral("p%1").arg(productCount - 1 - combo), .components = {}};
            for (int component = 0; component < 3; ++component) {
                kit.components.push_back(
                    {.productId = QStringLiteral("p%1").arg((combo * 7 + component * 11) % cartLines),
                     .quantity = 1});
            }
            reg->kitService().save(kit);
        }
        reg->settings().save(
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes")));
        reg->settings().markOnboardingDone();
        cashier.id = QStringLiteral("c1");
        cashier.name = QStringLiteral("Ana");
        cashier.role = CashierRole::owner;
        reg->shifts().open(cashier.id, cashier.name, 50000);
        for (int index = 0; index < cartLines; ++index) {
            cart.add(*reg->catalog().findByCode(codeOf(index)), 1);
        }
        shell = std::make_unique<RegisterShell>(ShellInputs{.reg = *reg, .cart = cart}, wiring.screens());
        shell->resize(1280, 800);
        shell->show();
        shell->signIn(cashier);
        settle();
        screen = shell->findChild<SaleScreen *>();
        input = screen->findChild<SField *>(QStringLiteral("captura"))->input();
    }

    ~Shop()
    {
        shell.reset();
        settle();
    }

    // Turns the event loop until what the scan set off is done: a new row is shown, laid out and
    // painted over several turns, each handling what the one before posted.
    static void settle()
    {
        for (int turn = 0; turn < 8; ++turn) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    Cart cart;
    Cashier cashier;
    ShellWiring wiring{ShellAccount{}};
    std::unique_ptr<RegisterShell> shell;
    SaleScreen *screen = nullptr;
    QLineEdit *input = nullptr;
    RowPaintWatch painted;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

struct ScanTimes
{
    std::vector<double> shown;
    std::vector<double> busy;
};

// One scan as the scanner types it: every digit a key of its own, then Enter; the event loop then
// turns until nothing is left, as it would before the next code.
void timedScan(Shop &shop, const QString &code, ScanTimes &times)
{
    shop.input->setFocus();
    QElapsedTimer timer;
    shop.painted.watch(QStringLiteral("carrito-total-monto"), timer);
    qApp->installEventFilter(&shop.painted);
    timer.start();
    for (const QChar digit : code) {
        QTest::keyClick(shop.input, digit.toLatin1());
    }
    QTest::keyClick(shop.input, Qt::Key_Return);
    Shop::settle();
    times.busy.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    qApp->removeEventFilter(&shop.painted);
    times.shown.push_back(shop.painted.shownAt());
}

void report(benchmark::State &state, const Shop &shop, const ScanTimes &times)
{
    state.counters["p50_ms"] = percentile(times.shown, 0.5);
    state.counters["p99_ms"] = percentile(times.shown, 0.99);
    state.counters["busy_p50_ms"] = percentile(times.busy, 0.5);
    state.counters["busy_p99_ms"] = percentile(times.busy, 0.99);
    state.counters["lines"] = static_cast<double>(shop.cart.lines().size());
}

// A code already in the cart: its line's quantity goes up.
void scanRaisingAQuantity(benchmark::State &state)
{
    Shop &shop = keptForTheRun<Shop>();
    std::mt19937 random(9);
    ScanTimes times;
    for (auto _ : state) {
        timedScan(shop, codeOf(static_cast<int>(random() % cartLines)), times);
    }
    report(state, shop, times);
}

// A code not yet in the cart: a new line; it is taken out again untimed, so the cart stays at 100 lines.
void scanAddingALine(benchmark::State &state)
{
    Shop &shop = keptForTheRun<Shop>();
    std::mt19937 random(11);
    ScanTimes times;
    for (auto _ : state) {
        timedScan(shop, codeOf(cartLines + static_cast<int>(random() % (productCount - 2 * cartLines))),
                  times);
        state.PauseTiming();
        shop.cart.remove(static_cast<int>(shop.cart.lines().size()) - 1);
        shop.screen->redraw();
        Shop::settle();
        state.ResumeTiming();
    }
    report(state, shop, times);
}

} // namespace

BENCHMARK(scanRaisingAQuantity)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(scanAddingALine)->Unit(benchmark::kMillisecond)->Iterations(300);
