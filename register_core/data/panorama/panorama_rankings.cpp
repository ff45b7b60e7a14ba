#include "data/panorama/panorama_rankings.h"

#include "data/panorama/panorama_values.h"
#include "data/sql_values.h"
#include "domain/sale/payment_method_label.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>

namespace {

const QString withoutDepartment = QStringLiteral("Sin departamento");

void addRanked(std::vector<PanoramaRanked> &rows, const QString &label, qint64 amount)
{
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&label](const PanoramaRanked &row) { return row.label == label; });
    if (found == rows.end()) {
        rows.push_back({label, amount});
    } else {
        found->amount += amount;
    }
}

void sortRanked(std::vector<PanoramaRanked> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PanoramaRanked &a, const PanoramaRanked &b) { return a.amount > b.amount; });
}

} // namespace

PanoramaProducts::PanoramaProducts(SQLite::Database &connection)
    : _query(std::make_unique<SQLite::Statement>(
        connection, "SELECT description, department FROM products WHERE id = ? AND active = 1"))
{
}

PanoramaProducts::~PanoramaProducts() = default;

std::optional<PanoramaProducts::Product> PanoramaProducts::find(const QString &id)
{
    const auto known = _known.constFind(id);
    if (known != _known.constEnd()) {
        return known.value();
    }
    _query->reset();
    _query->bind(1, utf8(id));
    std::optional<Product> product;
    if (_query->executeStep()) {
        product =
            Product{textOf(_query->getColumn(0)), _query->getColumn(1).isNull()
                                                      ? std::nullopt
                                                      : std::optional<QString>(textOf(_query->getColumn(1)))};
    }
    _known.insert(id, product);
    return product;
}

qint64 panoramaLineAmount(const Json &line)
{
    return std::llround(panoramaReal(line, "unitPrice") * panoramaReal(line, "quantity"))
           - panoramaWhole(line, "discount");
}

std::vector<PanoramaSeller> panoramaTopSellers(const PanoramaSalesInRange &sales, PanoramaProducts &products)
{
    std::vector<QString> keys;
    QHash<QString, PanoramaSeller> sellers;
    for (const PanoramaSale *sale : sales) {
        for (const Json *line : sale->lines()) {
            const QString key = panoramaText(*line, "productId").value_or(QString());
            auto seller = sellers.find(key);
            if (seller == sellers.end()) {
                std::optional<QString> name = panoramaText(*line, "description");
                if (!name) {
                    const std::optional<PanoramaProducts::Product> product = products.find(key);
                    name = product ? product->description : key;
                }
                keys.push_back(key);
                seller = sellers.insert(key, {*name, 0, 0});
            }
            seller->quantity += panoramaReal(*line, "quantity");
            seller->amount += panoramaLineAmount(*line);
        }
    }
    std::vector<PanoramaSeller> ranked;
    ranked.reserve(keys.size());
    for (const QString &key : keys) {
        ranked.push_back(sellers.value(key));
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const PanoramaSeller &a, const PanoramaSeller &b) { return a.amount > b.amount; });
    if (ranked.size() > 6) {
        ranked.resize(6);
    }
    return ranked;
}

std::vector<PanoramaRanked> panoramaMethods(const std::vector<PanoramaSale> &sales)
{
    PanoramaSalesInRange all;
    all.reserve(sales.size());
    for (const PanoramaSale &sale : sales) {
        all.push_back(&sale);
    }
    return panoramaMethods(all);
}

std::vector<PanoramaRanked> panoramaMethods(const PanoramaSalesInRange &sales)
{
    std::vector<PanoramaRanked> rows;
    for (const PanoramaSale *sale : sales) {
        for (const Json *payment : sale->payments()) {
            const QString method = panoramaText(*payment, "method").value_or(QStringLiteral("cash"));
            addRanked(rows, paymentMethodLabel(method), panoramaWhole(*payment, "amount"));
        }
    }
    sortRanked(rows);
    return rows;
}

std::vector<PanoramaRanked> panoramaDepartments(const PanoramaSalesInRange &sales, PanoramaProducts &products)
{
    std::vector<PanoramaRanked> rows;
    for (const PanoramaSale *sale : sales) {
        for (const Json *line : sale->lines()) {
            const std::optional<PanoramaProducts::Product> product =
                products.find(panoramaText(*line, "productId").value_or(QString()));
            const QString department = product && product->department && !product->department->isEmpty()
                                           ? *product->department
                                           : withoutDepartment;
            addRanked(rows, department, panoramaLineAmount(*line));
        }
    }
    sortRanked(rows);
    return rows;
}

std::vector<PanoramaRanked> panoramaCashierRanking(const PanoramaReport &report)
{
    std::vector<PanoramaRanked> rows;
    for (const PanoramaCashier &cashier : report.cashiers) {
        rows.push_back({cashier.name, cashier.sales});
    }
    sortRanked(rows);
    return rows;
}

std::vector<int> panoramaShares(const std::vector<PanoramaRanked> &rows)
{
    qint64 sum = 0;
    for (const PanoramaRanked &row : rows) {
        sum += row.amount;
    }
    std::vector<int> shares;
    for (const PanoramaRanked &row : rows) {
        shares.push_back(sum == 0 ? 0
                                  : static_cast<int>(std::lround(static_cast<double>(row.amount) * 100.0
                                                                 / static_cast<double>(sum))));
    }
    return shares;
}

std::vector<double> panoramaBarLengths(const std::vector<PanoramaRanked> &rows)
{
    qint64 max = 0;
    for (const PanoramaRanked &row : rows) {
        max = std::max(max, row.amount);
    }
    std::vector<double> lengths;
    for (const PanoramaRanked &row : rows) {
        lengths.push_back(
            max <= 0 ? 0.0
                     : std::clamp(static_cast<double>(row.amount) / static_cast<double>(max), 0.0, 1.0));
    }
    return lengths;
}

QString panoramaQuantityText(double quantity)
{
    return quantity == std::floor(quantity) ? QString::number(static_cast<qint64>(quantity))
                                            : QString::number(quantity, 'f', 2);
}
