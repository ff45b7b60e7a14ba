#pragma once

#include "data/database/app_database.h"
#include "domain/base/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <utility>

// The large register the backup and export benchmarks share, and the process's memory figures.
namespace large_register {

// The event loop the backup and export benchmarks wait on.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "lumaro_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Processor seconds of every thread of this process so far: work handed to a worker counts too,
// which a benchmark's own CPU figure, the calling thread's, leaves out.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor milliseconds of the calling thread so far.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The interface thread's longest stall while some work runs: the longest wait between two ticks of
// a 10 ms timer on it, and the longest of its own processor time between two ticks: what it did
// itself, apart from the time a loaded machine kept it waiting for a processor.
class StallWatch final
{
public:
    struct Stall
    {
        qint64 holdMs = 0;
        double busyMs = 0;
    };

    StallWatch()
    {
        QObject::connect(&_tick, &QTimer::timeout, [this] { note(_since.restart()); });
    }

    void start()
    {
        _tick.start(10);
        _since.start();
        _busySince = threadCpuMs();
    }

    Stall stop()
    {
        note(_since.elapsed());
        _tick.stop();
        return std::exchange(_longest, Stall{});
    }

private:
    void note(qint64 sinceTickMs)
    {
        const double busy = threadCpuMs();
        _longest.holdMs = std::max(_longest.holdMs, sinceTickMs);
        _longest.busyMs = std::max(_longest.busyMs, busy - _busySince);
        _busySince = busy;
    }

    QTimer _tick;
    QElapsedTimer _since;
    double _busySince = 0;
    Stall _longest;
};

// Kilobytes of one line of /proc/self/status ("VmRSS", "VmHWM").
inline long statusKb(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return 0;
}

inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A register database of 200,000 events and 100,000 products, made once.
struct LargeRegister
{
    LargeRegister()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
    {
        SQLite::Database &db = database.connection();
        SQLite::Transaction transaction(db);
        SQLite::Statement event(db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                    "user_id, sequence, occurred_at, payload) VALUES (?, ?, 'org', 'branch', "
                                    "'register', 'user', ?, '2025-03-07T18:04:05.120Z', ?)");
        const std::string payload =
            R"({"lines":[{"productId":"p-12345","quantity":"2","price":1550}],"total":3100,)"
            R"("payments":[{"method":"cash","amount":5000}],"folio":"A-000123"})";
        for (int index = 0; index < 200000; ++index) {
            event.bind(1, "ev-" + std::to_string(index));
            event.bind(2, index % 3 == 0 ? "sale.recorded" : "stock.adjusted");
            event.bind(3, index + 1);
            event.bind(4, payload);
            event.exec();
            event.reset();
        }
        SQLite::Statement product(db, "INSERT INTO products (id, code, description, normalized_description, "
                                      "price, cost, updated_at) VALUES (?, ?, ?, ?, 1550, 900, "
                                      "'2025-03-07T18:04:05.120Z')");
        for (int index = 0; index < 100000; ++index) {
            const std::string id = std::to_string(index);
            product.bind(1, "p-" + id);
            product.bind(2, "750100" + id);
            product.bind(3, "Producto de prueba número " + id);
            product.bind(4, "producto de prueba numero " + id);
            product.exec();
            product.reset();
        }
        transaction.commit();
    }

    QTemporaryDir dir;
    AppDatabase database;
    SystemClock clock;
};

inline LargeRegister &largeRegister()
{
    static LargeRegister instance;
    return instance;
}

} // namespace large_register
