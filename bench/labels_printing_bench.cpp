// 99 copies of a shelf label sent to a network printer on this machine while a window asks to be
// drawn every 16 ms: the longest wait between two paints is how long the screen stood frozen.
// The printer is a raw TCP port read to its end by a thread of its own, so its reading takes
// nothing from the event loop; the console run is the register without a printer.
#include "domain/cash/currency_catalog.h"
#include "net/timer_factory.h"
#include "ticket/network_transport.h"
#include "ticket/printer_settings.h"
#include "ticket/shelf_label.h"
#include "ticket/thermal_printer.h"
#include "widget_bench_application.h"

#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int copies = 99;
using Clock = std::chrono::steady_clock;

// A raw printer port on 127.0.0.1 that takes every job to its end.
class LoopbackRawPrinter final
{
public:
    LoopbackRawPrinter()
        : _listening(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listening, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_listening, 128);
        socklen_t length = sizeof address;
        ::getsockname(_listening, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        _reader = std::thread([this] { serve(); });
    }
    ~LoopbackRawPrinter()
    {
        _stopping = true;
        ::shutdown(_listening, SHUT_RDWR);
        _reader.join();
        ::close(_listening);
    }
    LoopbackRawPrinter(const LoopbackRawPrinter &) = delete;
    LoopbackRawPrinter &operator=(const LoopbackRawPrinter &) = delete;

    quint16 port() const { return _port; }

private:
    void serve()
    {
        while (!_stopping) {
            const int job = ::accept(_listening, nullptr, nullptr);
            if (job < 0) {
                return;
            }
            char buffer[4096];
            while (::read(job, buffer, sizeof buffer) > 0) {
            }
            ::close(job);
        }
    }

    int _listening;
    quint16 _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _reader;
};

// A window that notes the time of each of its paints.
class PaintClock final : public QWidget
{
public:
    std::vector<Clock::time_point> paints;

protected:
    void paintEvent(QPaintEvent *) override { paints.push_back(Clock::now()); }
};

struct PrintingBench
{
    PrintingBench()
    {
        PrinterTransports transports;
        transports.emplace(PrinterLinkKind::network, std::make_unique<NetworkTransport>());
        printer = std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console);
        window.resize(1280, 800);
        window.show();
    }

    QtTimerFactory timers;
    CurrencyCatalog currencies;
    std::ostringstream console;
    std::unique_ptr<ThermalPrinter> printer;
    LoopbackRawPrinter port;
    PaintClock window;
};

enum class Target { network, networkRaster, console };

template <Target target> void sendNinetyNineCopies(benchmark::State &state)
{
    PrintingBench &bench = keptForTheRun<PrintingBench>();
    PrinterSettings settings;
    if (target != Target::console) {
        settings.link = PrinterLinkKind::network;
        settings.deviceId = NetworkTransport::deviceIdFor(QStringLiteral("127.0.0.1"), bench.port.port());
        settings.labelBarcode =
            target == Target::networkRaster ? LabelBarcodeMode::raster : LabelBarcodeMode::native;
    }
    bench.printer->setSettings(settings);
    const ShelfLabel label{QStringLiteral("Queso Oaxaca"), 12500, QStringLiteral("2900000000018"),
                           QStringLiteral("kg"), QStringLiteral("Abarrotes El Sol")};
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, &bench.window, [&bench] { bench.window.update(); });
    redraw.start(16);
    double longestGap = 0;
    double printed = 0;
    for (auto _ : state) {
        bench.window.paints.clear();
        const Clock::time_point start = Clock::now();
        const LabelPrintResult result =
            QCoro::waitFor(bench.printer->printLabels(std::vector<ShelfLabel>(copies, label)));
        const Clock::time_point end = Clock::now();
        printed = result.printed;
        // The gaps from the start, between paints, and from the last paint to the end.
        std::vector<Clock::time_point> marks{start};
        marks.insert(marks.end(), bench.window.paints.begin(), bench.window.paints.end());
        marks.push_back(end);
        for (std::size_t at = 1; at < marks.size(); ++at) {
            longestGap = std::max(
                longestGap, std::chrono::duration<double, std::milli>(marks[at] - marks[at - 1]).count());
        }
    }
    state.counters["longest_frozen_ms"] = longestGap;
    state.counters["printed"] = printed;
}
BENCHMARK(sendNinetyNineCopies<Target::network>)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(sendNinetyNineCopies<Target::networkRaster>)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(sendNinetyNineCopies<Target::console>)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
