/*
 * Turns sales into the dashboard's ranked lists. Sale lines are first grouped into one total per
 * product, and those totals feed both the best sellers and the departments, with names, units and
 * departments looked up through a product cache tied to one connection. Payment methods are summed
 * straight from the sales, and cashiers come from a finished report. Rows are gathered in the
 * order they are first met and then sorted stably by amount, which is what keeps ties in that
 * order. The last functions turn ranked rows into percentages and bar lengths, and quantities into
 * text.
 */
#include "data/panorama/panorama_rankings.h"

#include "data/panorama/panorama_values.h"
#include "data/sql_values.h"
#include "domain/sale/payment_method_label.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace {

const QString withoutDepartment = QStringLiteral("Sin departamento");

// From this many products on, one pass over the active catalogue costs less than a look-up each.
constexpr size_t wholeCatalogueReadFrom = 2000;

// Searches the rows one by one, which suits a short list of labels, and appends new ones at the
// end so first-met order is kept for the sort.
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
    : _connection(connection)
    , _query(std::make_unique<SQLite::Statement>(
          connection, "SELECT description, department, unit FROM products WHERE id = ? AND active = 1"))
{
}

PanoramaProducts::~PanoramaProducts() = default;

void PanoramaProducts::prepare(const std::vector<QString> &ids)
{
    // Ids already looked up are left out and repeated ones collapse, so the size compared below is
    // the number of distinct products still to read.
    std::unordered_set<std::string, PanoramaTextHash, std::equal_to<>> wanted;
    for (const QString &id : ids) {
        if (!_known.contains(id)) {
            wanted.insert(utf8(id));
        }
    }
    // Below the threshold nothing is loaded here; find() then reads each product when it is asked
    // for.
    if (wanted.size() < wholeCatalogueReadFrom) {
        return;
    }
    SQLite::Statement rows(_connection,
                           "SELECT id, description, department, unit FROM products WHERE active = 1");
    while (rows.executeStep()) {
        const SQLite::Column id = rows.getColumn(0);
        // Looks up a view of SQLite's own text, so no string is built for catalogue rows nobody
        // asked for. The view is only good until the next step.
        const auto found = wanted.find(std::string_view(id.getText(), static_cast<size_t>(id.getBytes())));
        if (found == wanted.end()) {
            continue;
        }
        _known.insert(textOf(id),
                      Product{textOf(rows.getColumn(1)),
                              rows.getColumn(2).isNull() ? std::nullopt
                                                         : std::optional<QString>(textOf(rows.getColumn(2))),
                              textOf(rows.getColumn(3))});
        // Removing each match leaves exactly the ids without an active product once the pass ends.
        wanted.erase(found);
    }
    // The rest are not active products.
    for (const std::string &id : wanted) {
        // An empty entry is stored so that find() answers from memory and does not query for a
        // product already known to be absent.
        _known.insert(QString::fromStdString(id), std::nullopt);
    }
}

std::optional<PanoramaProducts::Product> PanoramaProducts::find(const QString &id)
{

    const auto known = _known.constFind(id);
    // A known entry may itself be empty: misses are remembered like hits, so a missing id costs
    // one query. A change to the catalogue after that is not seen by this object.
    if (known != _known.constEnd()) {
        return known.value();
    }
    // The statement is reused, and SQLite refuses new bindings on one that has been stepped and
    // not reset.
    _query->reset();
    _query->bind(1, utf8(id));
    std::optional<Product> product;
    if (_query->executeStep()) {
        product =
            Product{textOf(_query->getColumn(0)),
                    _query->getColumn(1).isNull() ? std::nullopt
                                                  : std::optional<QString>(textOf(_query->getColumn(1))),
                    textOf(_query->getColumn(2))};
    }
    _known.insert(id, product);
    return product;
}

qint64 panoramaLineAmount(const Json &line)
{
    return panoramaLineOf(line).amount;
}

std::vector<PanoramaProductSales> panoramaProductSales(const PanoramaSalesInRange &sales)
{
    std::vector<PanoramaProductSales> products;
    QHash<QString, int> byId;
    // Lines read together number their products: those are found again without hashing their text.
    std::vector<int> byKey;
    for (const PanoramaSale *sale : sales) {
        sale->forEachLine([&](const PanoramaLine &line) {
            const auto key = static_cast<size_t>(line.productKey);
            // `byKey` maps a line's product number to its place in `products`, with -1 for numbers
            // not yet met. A negative number means the line has none and must go by its id.
            int slot = line.productKey >= 0 && key < byKey.size() ? byKey[key] : -1;
            if (slot < 0) {
                // The id decides in the end, so lines of one product with different numbers, or
                // with none, still meet in one total.
                const auto found = byId.constFind(line.productId);
                if (found != byId.constEnd()) {
                    slot = found.value();
                } else {
                    slot = static_cast<int>(products.size());
                    byId.insert(line.productId, slot);
                    products.push_back({line.productId, line.description, 0, 0});
                }
                if (line.productKey >= 0) {
                    if (key >= byKey.size()) {
                        // Grows just far enough: a first line with number 3 makes four places, -1,
                        // -1, -1 and then 0 for the first product.
                        byKey.resize(key + 1, -1);
                    }
                    byKey[key] = slot;
                }
            }
            // Taken only after a possible push_back, which can move the elements and would leave
            // an earlier reference dangling.
            PanoramaProductSales &product = products[static_cast<size_t>(slot)];
            product.quantity += line.quantity;
            product.amount += line.amount;
        });
    }
    return products;
}

std::vector<PanoramaSeller> panoramaTopSellers(const std::vector<PanoramaProductSales> &sold,
                                               PanoramaProducts &products)
{
    // Sorts pointers to avoid copying the totals; they point into `sold`, which must stay
    // unchanged until the sellers are built.
    std::vector<const PanoramaProductSales *> ranked;
    ranked.reserve(sold.size());
    for (const PanoramaProductSales &product : sold) {
        ranked.push_back(&product);
    }
    std::stable_sort(
        ranked.begin(), ranked.end(),
        [](const PanoramaProductSales *a, const PanoramaProductSales *b) { return a->amount > b->amount; });
    if (ranked.size() > 6) {
        ranked.resize(6);
    }
    // Only the products shown are named.
    std::vector<PanoramaSeller> sellers;
    for (const PanoramaProductSales *seller : ranked) {
        // The catalogue gives the unit the quantity is counted in, and the name when the sale has none.
        const std::optional<PanoramaProducts::Product> product = products.find(seller->productId);
        // The sale's own description wins, even an empty one; next comes the catalogue's, and the
        // bare id when the product is not active there.
        QString name = seller->description.value_or(QString());
        if (!seller->description) {
            name = product ? product->description : seller->productId;
        }
        sellers.push_back({name, seller->quantity, seller->amount, product ? product->unit : QString()});
    }
    return sellers;
}

// Groups the lines anew on each call; when departments are wanted too, grouping once and passing
// the totals to both saves the second pass.
std::vector<PanoramaSeller> panoramaTopSellers(const PanoramaSalesInRange &sales, PanoramaProducts &products)
{
    return panoramaTopSellers(panoramaProductSales(sales), products);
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
        sale->forEachPayment([&rows](const PanoramaPayment &payment) {
            // Grouped by the label shown, so methods that share a label add up in one row.
            addRanked(rows, paymentMethodLabel(payment.method), payment.amount);
        });
    }
    sortRanked(rows);
    return rows;
}

std::vector<PanoramaRanked> panoramaDepartments(const std::vector<PanoramaProductSales> &sold,
                                                PanoramaProducts &products)
{
    std::vector<QString> ids;
    ids.reserve(sold.size());
    for (const PanoramaProductSales &product : sold) {
        ids.push_back(product.productId);
    }
    // Must come before the loop: for a large set it fills the cache in one pass, and the look-ups
    // below then need no query each.
    products.prepare(ids);
    // Products come in the order of their first line, so departments still meet in the order of
    // their first sale.
    std::vector<PanoramaRanked> rows;
    for (const PanoramaProductSales &product : sold) {
        const std::optional<PanoramaProducts::Product> found = products.find(product.productId);
        // A product no longer active, one with no department and one with an empty department all
        // fall under the same label, so their amounts still count.
        const QString department = found && found->department && !found->department->isEmpty()
                                       ? *found->department
                                       : withoutDepartment;
        addRanked(rows, department, product.amount);
    }
    sortRanked(rows);
    return rows;
}

std::vector<PanoramaRanked> panoramaDepartments(const PanoramaSalesInRange &sales, PanoramaProducts &products)
{
    return panoramaDepartments(panoramaProductSales(sales), products);
}

std::vector<PanoramaRanked> panoramaCashierRanking(const PanoramaReport &report)
{
    std::vector<PanoramaRanked> rows;
    for (const PanoramaCashier &cashier : report.cashiers) {
        // Rows are added without merging, so two cashiers with the same name keep separate rows.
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
    shares.reserve(rows.size());
    for (const PanoramaRanked &row : rows) {
        // Each share is rounded by itself, so they need not add up to 100: three equal amounts
        // give 33, 33 and 33. A zero sum gives 0 for each row instead of dividing by it.
        shares.push_back(sum == 0 ? 0
                                  : static_cast<int>(std::lround(static_cast<double>(row.amount) * 100.0
                                                                 / static_cast<double>(sum))));
    }
    return shares;
}

std::vector<double> panoramaBarLengths(const std::vector<PanoramaRanked> &rows)
{
    // Starting at zero means rows with no positive amount all get an empty bar.
    qint64 max = 0;
    for (const PanoramaRanked &row : rows) {
        max = std::max(max, row.amount);
    }
    std::vector<double> lengths;
    lengths.reserve(rows.size());
    for (const PanoramaRanked &row : rows) {
        // The clamp keeps negative amounts from giving a negative length: 200, 50 and -30 become
        // 1, 0.25 and 0.
        lengths.push_back(
            max <= 0 ? 0.0
                     : std::clamp(static_cast<double>(row.amount) / static_cast<double>(max), 0.0, 1.0));
    }
    return lengths;
}

QString panoramaQuantityText(double quantity)
{
    // Only a value with a fraction shows decimals, always two; a whole one is printed as an
    // integer, so -2.0 gives "-2".
    return quantity == std::floor(quantity) ? QString::number(static_cast<qint64>(quantity))
                                            : QString::number(quantity, 'f', 2);
}
