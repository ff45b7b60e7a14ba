// The sales dashboard over three registers of a branch that each sold 500 tickets a day for 100 days
// (150,000 sales of 8 lines, 20,000 products): its first drawing, a period switch, and a resize,
// which lays the kept figures out again without computing them.
#include "data/database/app_database.h"
#include "data/intelligence/si_actions.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/json.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "ui/panorama/panorama_screen.h"
#include "ui/shell/panorama_page.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int productCount = 20000;
constexpr int registerCount = 3;
constexpr int salesPerDay = 500;
constexpr int dayCount = 100;
constexpr int linesPerSale = 8;

Json panoramaBenchSale(int index)
{
    Json lines = Json::array();
    qint64 total = 0;
    for (int line = 0; line < linesPerSale; ++line) {
        // The eight products of a sale differ, since 7 times 977 is 6,839, below the 20,000 of the
        // catalogue: sale 1 has p13, p990, p1967 and so on.
        const int product = (index * 13 + line * 977) % productCount;
        lines.push_back(Json{{"productId", "p" + std::to_string(product)},
                             {"description", "Producto " + std::to_string(product)},
                             {"quantity", 1.0 + line % 3},
                             {"unitPrice", 2000},
                             {"unitCost", 1300},
                             {"discount", 0},
                             {"tax", 0},
                             {"taxRate", 0}});
        // Summed in integers, apart from the fractional type of the quantity. Quantities 1, 2, 3,
        // 1, 2, 3, 1, 2 add up to 15, which makes each sale 30,000.
        total += 2000 * (1 + line % 3);
    }
    return Json{{"receiptNumber", "A-" + std::to_string(index)},
                {"lines", lines},
                {"payments",
                 Json::array({Json{
                     {"method", index % 3 == 0 ? "card" : "cash"}, {"amount", total}, {"currency", "MXN"}}})},
                {"total", total},
                {"cashierId", "c" + std::to_string(index % 4)},
                {"cashierName", "Cajero " + std::to_string(index % 4)}};
}

// This register's sales go to `events` (and from there to the history), the other two registers'
// come straight into the history, as the branch's pull writes them.
struct PanoramaShop
{
    PanoramaShop()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
        // Midnight in local time; the clock and the shop's opening hours are both counted from it.
        const QDateTime today(QDate(2026, 3, 30), QTime(0, 0));
        // A running register's clock has microseconds.
        clock.set(Timestamp::fromDateTime(today.addSecs(10 * 3600 + 1800)).plusMicros(123));
        SQLite::Database &db = reg->database().connection();
        SQLite::Transaction filling(db);
        SQLite::Statement product(db, "INSERT INTO products (id, code, description, normalized_description, "
                                      "price, cost, updated_at) VALUES (?, ?, 'Producto', 'producto', 2000, "
                                      "1300, '2026-01-01T00:00:00.000Z')");
        for (int index = 0; index < productCount; ++index) {
            product.bind(1, "p" + std::to_string(index));
            product.bind(2, std::to_string(7500000000000 + index));
            product.exec();
            product.reset();
        }
        SQLite::Statement own(db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                  "user_id, sequence, occurred_at, payload) "
                                  "VALUES (?, 'sale.recorded', 'org', 'b1', 'r1', 'u', ?, ?, ?)");
        SQLite::Statement others(db, "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, "
                                     "payload) VALUES (?, 'sale.recorded', ?, 'u', ?, ?)");
        int index = 0;
        for (int day = dayCount - 1; day >= 0; --day) {
            const QDateTime opening = today.addDays(-day).addSecs(8 * 3600);
            for (int sale = 0; sale < salesPerDay; ++sale) {
                // Twelve hours of trade; today's stop at 10:30, the clock's time.
                const QDateTime at = opening.addSecs(qint64{sale} * 12 * 3600 / salesPerDay);
                // Today gets 105 of the 500 slots: number 104 falls at 10:29:45 and number 105 at
                // 10:31:12, which would lie in the clock's future.
                if (day == 0 && at > today.addSecs(10 * 3600 + 1800)) {
                    break;
                }
                const std::string when = Timestamp::fromDateTime(at).toIso().toStdString();
                for (int registerIndex = 0; registerIndex < registerCount; ++registerIndex) {
                    // The index goes up once per register, so the registers take turns: r1 has 1,
                    // 4, 7, r2 has 2, 5, 8 and r3 has 3, 6, 9. As panoramaBenchSale pays multiples
                    // of three by card, r3's sales are all by card and the others' all in cash.
                    const std::string id = "s" + std::to_string(++index);
                    const std::string payload = dumpJson(panoramaBenchSale(index));
                    // Both statements take the id first, the time third and the payload fourth, so
                    // those binds are shared. The second value differs: the sequence in `events`,
                    // the register's id in `si_history`.
                    SQLite::Statement &insert = registerIndex == 0 ? own : others;
                    insert.bind(1, id);
                    if (registerIndex == 0) {
                        insert.bind(2, index);
                    } else {
                        insert.bind(2, "r" + std::to_string(registerIndex + 1));
                    }
                    insert.bind(3, when);
                    insert.bind(4, payload);
                    insert.exec();
                    insert.reset();
                }
            }
        }
        filling.commit();
    }

    // The order of these members matters: they are built from top to bottom and destroyed from
    // bottom to top. `ids` needs the clock and the random source, and `reg` is opened with the
    // others, so it comes last; it is also the first to go, before `dir` removes the folder with
    // the database file.
    QTemporaryDir dir;
    FakeClock clock;
    SecureRandomSource random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
};

PanoramaShop &panoramaShop()
{
    // The three benchmarks share this shop and ask for it before their timed loops, so filling it
    // is not in their figures.
    return keptForTheRun<PanoramaShop>();
}

// The dashboard opened and painted once: the sales read, the figures computed, the cards drawn.
void firstDrawing(benchmark::State &state)
{
    PanoramaShop &shop = panoramaShop();
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 900);
        QWidget *page = panoramaPage(*shop.reg, nullptr, SiRights::decide);
        // The window now owns the page and deletes it at the end of the pass, which is timed too.
        // It has no layout, so the page is sized by hand.
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(firstDrawing)->Unit(benchmark::kMillisecond);

// The dashboard open and drawn once on a window of 1280.
struct OpenPanorama
{
    // `window` is declared first and so exists before the screen is made. panoramaPage has to
    // return the PanoramaScreen itself, as qobject_cast gives null for another type of widget.
    // After setParent the window owns the screen and deletes it.
    OpenPanorama()
        : screen(qobject_cast<PanoramaScreen *>(panoramaPage(*panoramaShop().reg, nullptr, SiRights::decide)))
    {
        window.resize(1280, 900);
        screen->setParent(&window);
        screen->resize(window.size());
        window.show();
        QApplication::processEvents();
    }

    QWidget window;
    PanoramaScreen *screen;
};

// Today, the last 7 days and the last 30 days in turn on an open dashboard.
void periodSwitch(benchmark::State &state)
{
    OpenPanorama open;
    PanoramaScreen *screen = open.screen;
    QWidget &window = open.window;
    int turn = 0;
    for (auto _ : state) {
        // Goes 1, 2, 0, 1 and so on, so no two passes in a row ask for the same period. redraw()
        // follows, so that the grab shows the period just set.
        screen->logic().setPeriod(static_cast<PanoramaPeriod>(++turn % 3));
        screen->redraw();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(periodSwitch)->Unit(benchmark::kMillisecond);

// A resize lays the kept figures out again: `computations` stays at the one of the opening.
void resizeRedraw(benchmark::State &state)
{
    OpenPanorama open;
    PanoramaScreen *screen = open.screen;
    QWidget &window = open.window;
    int turn = 0;
    for (auto _ : state) {
        // The first pass goes to 1200, away from the 1280 of the opening, and then the widths
        // alternate, so each pass is a real change of size.
        const int width = ++turn % 2 == 0 ? 1280 : 1200;
        window.resize(width, 900);
        screen->resize(width, 900);
        screen->redraw();
        benchmark::DoNotOptimize(window.grab());
    }
    state.counters["computations"] = screen->logic().computations();
}
BENCHMARK(resizeRedraw)->Unit(benchmark::kMillisecond);

} // namespace
