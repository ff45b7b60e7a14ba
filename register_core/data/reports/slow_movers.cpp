// Products that did not sell in a period, the longest-idle first.
#include "data/reports/reports_repository.h"
#include "data/reports/sale_line_products.h"
#include "data/sql_values.h"
#include "domain/json.h"

#include <QByteArray>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

void lineProductIdsOf(const Json &payload, std::vector<QString> &productIds)
{
    const auto lines = payload.find("lines");
    if (lines == payload.end() || !lines->is_array()) {
        return;
    }
    for (const Json &line : *lines) {
        const auto productId = line.is_object() ? line.find("productId") : line.end();
        if (productId != line.end() && productId->is_string()) {
            productIds.push_back(QString::fromStdString(productId->get<std::string>()));
        }
    }
}

std::map<QString, double> stockLevels(SQLite::Database &db)
{
    SQLite::Statement rows(db, "SELECT product_id, quantity FROM stock");
    std::map<QString, double> levels;
    while (rows.executeStep()) {
        levels.emplace(textOf(rows.getColumn(0)), rows.getColumn(1).getDouble());
    }
    return levels;
}

} // namespace

std::vector<SlowMover> ReportsRepository::slowMovers(const QHash<QString, CatalogProduct> &catalog,
                                                     const QSet<QString> &soldIds, const QSet<QString> &voided,
                                                     Timestamp from, Timestamp to, int count)
{
    if (count <= 0) {
        return {};
    }
    QSet<QString> candidates;
    for (auto product = catalog.cbegin(); product != catalog.cend(); ++product) {
        if (product->active && product->unit != QStringLiteral("service") && !soldIds.contains(product.key())) {
            candidates.insert(product.key());
        }
    }
    // None of them sold in [from, to), so their last sale before `to` is their last before `from`.
    const QHash<QString, Timestamp> lastSold = lastSales(candidates, voided, std::min(from, to));
    const std::map<QString, double> stock = stockLevels(_db);
    std::vector<SlowMover> movers;
    for (const QString &productId : candidates) {
        const CatalogProduct &product = catalog[productId];
        const auto level = stock.find(productId);
        const auto last = lastSold.constFind(productId);
        movers.push_back({product.code, product.description, product.unit,
                          level == stock.end() ? 0 : level->second,
                          last == lastSold.cend() ? std::nullopt : std::optional(*last)});
    }
    std::sort(movers.begin(), movers.end(), [](const SlowMover &a, const SlowMover &b) {
        if (a.lastSoldAt.has_value() != b.lastSoldAt.has_value()) {
            return !a.lastSoldAt.has_value();
        }
        if (a.lastSoldAt != b.lastSoldAt) {
            return *a.lastSoldAt < *b.lastSoldAt;
        }
        if (a.stock != b.stock) {
            return a.stock > b.stock;
        }
        return a.description < b.description;
    });
    if (static_cast<int>(movers.size()) > count) {
        movers.resize(static_cast<std::size_t>(count));
    }
    return movers;
}

// Walks the sales newest first and stops once every wanted product has been seen. Payloads are
// read for their lines' product ids only, straight from the text.
QHash<QString, Timestamp> ReportsRepository::lastSales(const QSet<QString> &wanted, const QSet<QString> &voided,
                                                       Timestamp before)
{
    QHash<QString, Timestamp> last;
    if (wanted.isEmpty()) {
        return last;
    }
    QSet<QByteArray> wantedUtf8;
    for (const QString &productId : wanted) {
        wantedUtf8.insert(productId.toUtf8());
    }
    QSet<QByteArray> voidedUtf8;
    for (const QString &saleId : voided) {
        voidedUtf8.insert(saleId.toUtf8());
    }
    SQLite::Statement rows(_db, "SELECT id, occurred_at, payload FROM events WHERE type = 'sale.recorded' "
                                "AND occurred_at < ? ORDER BY occurred_at DESC, sequence DESC");
    rows.bind(1, utf8(before.toIso()));
    std::vector<std::string_view> ids;
    std::vector<QString> parsedIds;
    while (last.size() < wanted.size() && rows.executeStep()) {
        const SQLite::Column saleId = rows.getColumn(0);
        if (!voidedUtf8.isEmpty()
            && voidedUtf8.contains(QByteArray::fromRawData(saleId.getText(), saleId.getBytes()))) {
            continue;
        }
        const SQLite::Column payload = rows.getColumn(2);
        const std::string_view text(payload.getText(), static_cast<std::size_t>(payload.getBytes()));
        std::optional<Timestamp> at;
        const auto note = [&](const QString &productId) {
            if (!last.contains(productId)) {
                if (!at) {
                    at = Timestamp::parseIso(textOf(rows.getColumn(1)));
                }
                last.insert(productId, *at);
            }
        };
        if (lineProductIds(text, ids)) {
            for (const std::string_view id : ids) {
                const QByteArray key = QByteArray::fromRawData(id.data(), static_cast<qsizetype>(id.size()));
                if (wantedUtf8.contains(key)) {
                    note(QString::fromUtf8(key));
                }
            }
        } else {
            parsedIds.clear();
            lineProductIdsOf(parseJson(text), parsedIds);
            for (const QString &productId : parsedIds) {
                if (wanted.contains(productId)) {
                    note(productId);
                }
            }
        }
    }
    return last;
}
