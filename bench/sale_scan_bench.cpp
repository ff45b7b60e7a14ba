// From a scanner's first digit to the repainted cart: each digit typed into the capture with the
// catalogue column searching as it does in the shell, then Enter looks the code up in a catalogue of
// 100,000 products, adds it to a 100-line cart priced with 200 promotions and 50 kits, and the cart
// panel is rebuilt and painted. Scans that raise a line's quantity and scans that add a new line are
// timed apart, each scan alone; the median and the 99th percentile are reported.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/held_sales/price_overrides.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"
#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/sale/screen/sale_screen.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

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
    return Event(QStringLiteral("e%1").arg(index), EventType::productSaved, QStringLiteral("o"),
                 QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("u"), QStringLiteral("register"),
                 index, Timestamp::fromMicros(1741370645120000), std::move(payload));
}

// The scans of the bench are all known, priced and sold by the piece: nothing is ever asked.
template <typename Answer> QCoro::Task<Answer> unreached()
{
    co_return Answer{};
}

QCoro::Task<> nothingCharged()
{
    co_return;
}

struct Counter
{
    Counter()
        : database(filled(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
        std::vector<Promotion> promotions;
        for (int number = 0; number < 200; ++number) {
            Promotion promotion;
            promotion.id = QStringLiteral("promo-%1").arg(number);
            promotion.productId = QStringLiteral("p%1").arg(number * 3);
            promotion.kind = number % 2 == 0 ? PromotionKind::bundle : PromotionKind::fromQuantity;
            promotion.quantity = number % 2 == 0 ? 2 : 3;
            promotion.price = 1500;
            promotions.push_back(promotion);
        }
        std::vector<KitCombo> combos;
        for (int combo = 0; combo < 50; ++combo) {
            KitCombo kit{.name = QStringLiteral("Kit %1").arg(combo), .components = {}, .price = 2500};
            for (int component = 0; component < 3; ++component) {
                kit.components.emplace_back(
                    QStringLiteral("p%1").arg((combo * 7 + component * 11) % cartLines), 1.0);
            }
            combos.push_back(kit);
        }
        promotionTable = PromotionTable(promotions);
        comboList = KitComboList(std::move(combos));
        cart.setPromotions(promotionTable);
        cart.setKitCombos(comboList);
        for (int index = 0; index < cartLines; ++index) {
            cart.add(*catalog.findByCode(codeOf(index)), 1);
        }

        SaleScreenNeeds needs{
            .cart = cart,
            .currencies = currencies,
            .priceOverrides = overrides,
            .lookup = [this](const QString &code) -> std::optional<Product> {
                if (std::optional<Product> found = catalog.findByCode(code)) {
                    return found;
                }
                std::vector<Product> matches = catalog.findByDescription(code, 1);
                return matches.empty() ? std::nullopt : std::optional<Product>(matches.front());
            },
            .scaleLabel = [](const QString &) { return std::optional<CapturedProduct>(); },
            .unknownCode = [](QWidget *, const QString &,
                              double) { return unreached<std::optional<CapturedProduct>>(); },
            .pricingPrompt = [](QWidget *, const Product &) { return unreached<std::optional<Product>>(); },
            .askWeight = [](QWidget *, const Product &, bool) { return unreached<WeightAnswer>(); },
            .askAmount = [](QWidget *, const Product &,
                            std::optional<qint64>) { return unreached<AmountAnswer>(); },
            .charge = [](QWidget *, const QString &) { return nothingCharged(); },
            .quickCharge = [](QWidget *, qint64,
                              const PrintQuestion &) { return unreached<std::optional<SaleNotice>>(); }};
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        SaleScreenInputs inputs;
        inputs.catalogue.search = [this](QString text) -> QCoro::Task<std::vector<Product>> {
            co_return catalog.findByDescription(text, 24);
        };
        inputs.catalogue.catalogueEmpty = [this] { return !catalog.hasActiveProducts(); };
        inputs.catalogue.pauseTimers = eventLoopTimers();
        screen = new SaleScreen(std::move(needs), std::move(inputs), &window);
        layout->addWidget(screen);
        LOverlay::install(&window);
        window.show();
        QApplication::processEvents();
        input = screen->findChild<SField *>(QStringLiteral("captura"))->input();
    }

    static AppDatabase filled(const QString &path)
    {
        AppDatabase filling = AppDatabase::open(path);
        SQLite::Database &connection = filling.connection();
        CatalogSqlite::migrate(connection);
        {
            // The writer keeps prepared statements: they must be gone before the connection closes.
            CatalogSqlite writer(connection);
            connection.exec("BEGIN");
            for (int index = 0; index < productCount; ++index) {
                writer.applyProductEvent(productEvent(index));
            }
            connection.exec("COMMIT");
        }
        filling.close();
        return AppDatabase::open(path);
    }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
    PromotionTable promotionTable;
    KitComboList comboList;
    Cart cart;
    CurrencyCatalog currencies;
    PriceOverrides overrides;
    QWidget window;
    SaleScreen *screen = nullptr;
    QLineEdit *input = nullptr;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// One scan as the scanner types it: every digit a key of its own, then Enter, until the cart is painted.
double timedScan(Counter &counter, const QString &code)
{
    counter.input->setFocus();
    QElapsedTimer timer;
    timer.start();
    for (const QChar digit : code) {
        QTest::keyClick(counter.input, digit.toLatin1());
    }
    QTest::keyClick(counter.input, Qt::Key_Return);
    // The new panel's widgets show, lay out and paint, and the old ones go.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    counter.window.repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(benchmark::State &state, const Counter &counter, const std::vector<double> &millis)
{
    state.counters["p50_ms"] = percentile(millis, 0.5);
    state.counters["p99_ms"] = percentile(millis, 0.99);
    state.counters["lines"] = static_cast<double>(counter.cart.lines().size());
}

// A code already in the cart: its line's quantity goes up.
void scanRaisingAQuantity(benchmark::State &state)
{
    Counter &counter = keptForTheRun<Counter>();
    std::mt19937 random(9);
    std::vector<double> millis;
    for (auto _ : state) {
        millis.push_back(timedScan(counter, codeOf(static_cast<int>(random() % cartLines))));
    }
    report(state, counter, millis);
}

// A code not yet in the cart: a new line; it is taken out again untimed, so the cart stays at 100 lines.
void scanAddingALine(benchmark::State &state)
{
    Counter &counter = keptForTheRun<Counter>();
    std::mt19937 random(11);
    std::vector<double> millis;
    for (auto _ : state) {
        millis.push_back(
            timedScan(counter, codeOf(cartLines + static_cast<int>(random() % (productCount - cartLines)))));
        state.PauseTiming();
        counter.cart.remove(static_cast<int>(counter.cart.lines().size()) - 1);
        counter.screen->redraw();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    report(state, counter, millis);
}

} // namespace

BENCHMARK(scanRaisingAQuantity)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(scanAddingALine)->Unit(benchmark::kMillisecond)->Iterations(300);
