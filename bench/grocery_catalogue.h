// A grocery catalogue of 100,000 products whose names repeat the way a shop's do: sixteen kinds
// of goods, eight brands and a size, so the first letters typed reach tens of thousands.
#pragma once

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "domain/events/event.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

struct GroceryCatalogue
{
    static constexpr int productCount = 100000;

    GroceryCatalogue()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , catalog(database.connection())
    {
        static const char *const names[] = {"leche",  "lenteja",  "arroz", "atún", "aceite", "azúcar",
                                            "frijol", "galleta",  "jabón", "jugo", "pan",    "pasta",
                                            "queso",  "refresco", "sal",   "yogur"};
        static const char *const brands[] = {"lala",  "alpura", "verde", "sol",
                                             "norte", "real",   "costa", "prado"};
        SQLite::Database &connection = database.connection();
        CatalogSqlite::migrate(connection);
        connection.exec("BEGIN");
        for (int index = 0; index < productCount; ++index) {
            std::string description = names[index % std::size(names)];
            description.append(" ").append(brands[(index / 16) % std::size(brands)]);
            description.append(" ").append(std::to_string(index % 997)).append(" g");
            Json payload{{"productId", QStringLiteral("p%1").arg(index).toStdString()},
                         {"code", std::to_string(7500000000000LL + index)},
                         {"description", description},
                         {"price", 1000 + index % 5000},
                         {"cost", 700}};
            catalog.applyProductEvent(Event(QStringLiteral("e%1").arg(index), EventType::productSaved,
                                            QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("r"),
                                            QStringLiteral("u"), QStringLiteral("register"), index,
                                            Timestamp::fromMicros(1741370645120000), std::move(payload)));
        }
        connection.exec("COMMIT");
    }

    QTemporaryDir dir;
    AppDatabase database;
    CatalogSqlite catalog;
};

// What the capture field holds after each keystroke of several names a cashier types, each from
// its first letter.
inline std::vector<QString> typedKeystrokes()
{
    static const char *const typed[] = {
        "leche lala 12", "lenteja prado",  "galleta sol 9", "yogur costa", "g",
        "sal norte 5",   "queso verde 101"};
    std::vector<QString> keystrokes;
    for (const char *text : typed) {
        const QString name = QString::fromUtf8(text);
        for (qsizetype length = 1; length <= name.size(); ++length)
            keystrokes.push_back(name.left(length));
    }
    return keystrokes;
}

// The figure below which `share` of the sorted times fall.
inline double sortedShare(std::vector<double> &millis, double share)
{
    std::sort(millis.begin(), millis.end());
    return millis[std::min(millis.size() - 1,
                           static_cast<std::size_t>(static_cast<double>(millis.size()) * share))];
}

// Runs one answer per iteration, each for the next keystroke of `typedKeystrokes`, and reports the
// time the cashier waits: the median, the 99th percentile and the slowest.
template <typename Answer> void timeEachKeystroke(benchmark::State &state, Answer answer)
{
    const std::vector<QString> keystrokes = typedKeystrokes();
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString &keystroke = keystrokes[next++ % keystrokes.size()];
        const auto start = std::chrono::steady_clock::now();
        answer(keystroke);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_ms"] = sortedShare(millis, 0.5);
    state.counters["p99_ms"] = sortedShare(millis, 0.99);
    state.counters["max_ms"] = millis.back();
}
