#include "data/intelligence/si_window_sales.h"

#include "data/database/summary_catch_up.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_rounding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

using Figures = std::map<std::string, std::vector<double>, std::less<>>;

// The element at half the length, so the upper of two middle ones, rounded to whole centavos.
std::map<std::string, std::int64_t, std::less<>> mediansOf(Figures &figures)
{
    std::map<std::string, std::int64_t, std::less<>> medians;
    for (auto &[productId, values] : figures) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        medians.emplace(productId, roundHalfAwayFromZero(*middle).value_or(0));
    }
    return medians;
}

// One row per sold line of a product named by a text, in time order, the sales of one time in the
// order they were stored: the sale's row, id and time, the product, quantity, unit price, discount,
// whether a promotion priced it, whether it carries a unit price at all, and unit cost; a figure that
// is not a number reads 0. SQLite reads the payloads itself, far faster than decoding each one here,
// and passes over any that is not a sale.
const char *const spanLines =
    "SELECT h.rowid, h.id, h.occurred_at, json_extract(l.value, '$.productId'),"
    " CASE WHEN json_type(l.value, '$.quantity') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.quantity')"
    " ELSE 0 END,"
    " CASE WHEN json_type(l.value, '$.unitPrice') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.unitPrice')"
    " ELSE 0 END,"
    " CASE WHEN json_type(l.value, '$.discount') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.discount')"
    " ELSE 0 END,"
    " COALESCE(json_type(l.value, '$.promotion'), 'null') <> 'null',"
    " json_type(l.value, '$.unitPrice') IS NOT NULL,"
    " CASE WHEN json_type(l.value, '$.unitCost') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.unitCost')"
    " ELSE 0 END"
    " FROM si_history h, json_each(CASE WHEN json_valid(h.payload) THEN CASE WHEN"
    " json_type(h.payload, '$.lines') = 'array' THEN h.payload END END, '$.lines') l"
    " WHERE h.type = 'sale.recorded' AND h.occurred_at >= ? AND h.occurred_at < ? AND l.type = 'object'"
    " AND (CASE WHEN l.type = 'object' THEN json_type(l.value, '$.productId') END) = 'text'"
    " ORDER BY h.occurred_at, h.rowid";

// The voids' own times are compared without their trailing 'Z', as `voidedSalesSince` does.
std::string withoutZ(std::string text)
{
    while (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    return text;
}

std::string storedText(const SQLite::Column &column)
{
    return {column.getText(), static_cast<std::size_t>(column.getBytes())};
}

using LastVoids = std::unordered_map<std::string, std::string>;

// Each sale voided since `from` and the time of its latest void, without the trailing 'Z'.
LastVoids lastVoidsSince(SQLite::Database &connection, const Timestamp &from)
{
    catchUpSummaries(connection);
    SQLite::Statement voids(
        connection, "SELECT CASE WHEN json_valid(payload) THEN json_extract(payload, '$.saleEventId') END,"
                    " rtrim(occurred_at, 'Z') FROM si_history"
                    " WHERE type = 'sale.voided' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    voids.bind(1, utf8(from.toIso()));
    LastVoids lastVoid;
    while (voids.executeStep()) {
        const SQLite::Column id = voids.getColumn(0);
        if (id.isText()) {
            std::string &last = lastVoid[id.getString()];
            last = std::max(last, storedText(voids.getColumn(1)));
        }
    }
    return lastVoid;
}

qint64 millisecondOf(const Timestamp &at)
{
    constexpr qint64 microsPerMillisecond = 1000;
    const qint64 micros = at.micros();
    return micros / microsPerMillisecond - (micros % microsPerMillisecond < 0 ? 1 : 0);
}

} // namespace

double SiWindowSales::unitsOf(const std::string &productId) const
{
    const auto found = units.find(productId);
    return found == units.end() ? 0.0 : found->second;
}

double SiWindowSales::unitsOfAllBut(const std::string &productId) const
{
    double total = 0.0;
    for (const auto &[id, sold] : units) {
        if (id != productId) {
            total += sold;
        }
    }
    return total;
}

SiSalesSpan::SiSalesSpan(const Timestamp &from, const Timestamp &to)
    : _from(from)
    , _to(std::max(from, to))
    , _readTo(from)
{
}

SiSalesSpan::SiSalesSpan(SQLite::Database &connection, const Timestamp &from, const Timestamp &to)
    : SiSalesSpan(from, to)
{
    readUntil(connection, _to);
}

bool SiSalesSpan::isRead() const
{
    return _readTo == _to;
}

bool SiSalesSpan::readNext(SQLite::Database &connection, int days)
{
    Q_ASSERT_X(days > 0, "SiSalesSpan::readNext", "a piece is one day or more");
    readUntil(connection, _readTo.plusDays(days));
    return !isRead();
}

void SiSalesSpan::readUntil(SQLite::Database &connection, const Timestamp &until)
{
    if (!(_readTo < until)) {
        return;
    }
    // Stored times compare as text, and within one millisecond the text does not sort as the time
    // does: a piece ends a millisecond or more from where it starts and from the span's end, so the
    // pieces cut the sales exactly as one read of the whole span does.
    if (!(until < _to) || millisecondOf(until) == millisecondOf(_to)) {
        readPiece(connection, _to);
    } else if (millisecondOf(_readTo) < millisecondOf(until)) {
        readPiece(connection, until);
    }
}

void SiSalesSpan::readPiece(SQLite::Database &connection, const Timestamp &until)
{
    catchUpSummaries(connection);
    // Read with the first piece and kept with it.
    std::optional<LastVoids> voids;
    if (!_voidsRead) {
        voids = lastVoidsSince(connection, _from);
    }
    const std::size_t salesBefore = _sales.size();
    const std::size_t linesBefore = _lines.size();
    const std::size_t productsBefore = _productIds.size();
    try {
        // The register stores every time in one text form, so the index on the time answers the range.
        SQLite::Statement query(connection, spanLines);
        query.bind(1, utf8(_readTo.toIso()));
        query.bind(2, utf8(until.toIso()));
        std::int64_t lastRow = 0;
        while (query.executeStep()) {
            // A sale's lines are never split between two pieces: they share its one time.
            if (const std::int64_t row = query.getColumn(0).getInt64();
                _sales.size() == salesBefore || row != lastRow) {
                lastRow = row;
                _sales.push_back(
                    {storedText(query.getColumn(1)), storedText(query.getColumn(2)), _lines.size()});
            }
            const auto [product, isNew] =
                _productIndex.try_emplace(storedText(query.getColumn(3)), _productIds.size());
            if (isNew) {
                _productIds.push_back(product->first);
            }
            _lines.push_back({product->second, query.getColumn(4).getDouble(), query.getColumn(5).getDouble(),
                              query.getColumn(6).getDouble(), query.getColumn(7).getInt() == 1,
                              query.getColumn(8).getInt() == 1, query.getColumn(9).getDouble()});
        }
    } catch (...) {
        for (std::size_t index = productsBefore; index < _productIds.size(); ++index) {
            _productIndex.erase(_productIds[index]);
        }
        _productIds.resize(productsBefore);
        _lines.resize(linesBefore);
        _sales.resize(salesBefore);
        throw;
    }
    if (voids) {
        _lastVoid = std::move(*voids);
        _voidsRead = true;
    }
    _readTo = until;
}

SiWindowSales SiSalesSpan::window(const Timestamp &from, const Timestamp &to) const
{
    const std::string fromText = utf8(from.toIso());
    const std::string toText = utf8(to.toIso());
    const std::string voidedSince = withoutZ(fromText);
    const auto byTime = [](const Sale &sale, const std::string &at) { return sale.occurredAt < at; };
    const auto first = std::lower_bound(_sales.begin(), _sales.end(), fromText, byTime);
    const auto last = std::lower_bound(first, _sales.end(), toText, byTime);
    // Summed per product in the lines' order, then keyed by id: the figures of adding each line to the
    // maps, without a look-up per line.
    const std::size_t productCount = _productIds.size();
    std::vector<bool> sold(productCount, false);
    std::vector<bool> promoted(productCount, false);
    std::vector<double> units(productCount, 0.0);
    std::vector<std::int64_t> revenue(productCount, 0);
    std::vector<std::vector<double>> prices(productCount);
    std::vector<std::vector<double>> costs(productCount);
    for (auto sale = first; sale != last; ++sale) {
        if (const auto voided = _lastVoid.find(sale->id);
            voided != _lastVoid.end() && voided->second >= voidedSince) {
            continue;
        }
        const std::size_t end = sale + 1 == _sales.end() ? _lines.size() : (sale + 1)->firstLine;
        for (std::size_t index = sale->firstLine; index < end; ++index) {
            const Line &line = _lines[index];
            sold[line.product] = true;
            units[line.product] += line.quantity;
            revenue[line.product] +=
                roundHalfAwayFromZero(line.unitPrice * line.quantity - line.discount).value_or(0);
            if (line.promoted) {
                promoted[line.product] = true;
            } else if (line.priced && line.quantity > 0) {
                prices[line.product].push_back(line.unitPrice);
            }
            if (line.unitCost > 0) {
                costs[line.product].push_back(line.unitCost);
            }
        }
    }
    SiWindowSales window;
    Figures priceFigures;
    Figures costFigures;
    for (std::size_t product = 0; product < productCount; ++product) {
        if (!sold[product]) {
            continue;
        }
        const std::string &id = _productIds[product];
        window.units.emplace(id, units[product]);
        window.revenue.emplace(id, revenue[product]);
        if (promoted[product]) {
            window.promo.insert(id);
        }
        if (!prices[product].empty()) {
            priceFigures.emplace(id, std::move(prices[product]));
        }
        if (!costs[product].empty()) {
            costFigures.emplace(id, std::move(costs[product]));
        }
    }
    window.price = mediansOf(priceFigures);
    window.cost = mediansOf(costFigures);
    return window;
}
