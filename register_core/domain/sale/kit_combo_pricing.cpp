/*
 * Pools the free lines by product, then lets each combo in turn claim as many whole sets as the
 * pool can fill. A combo's saving is split over its components in proportion to their regular
 * prices, and the units it takes leave the pool, so later combos compete for the remainder.
 * Results gather in marks that run parallel to the lines and reach them in one last pass; when no
 * combo applies, the lines stay untouched.
 */
#include "domain/sale/kit_combo_pricing.h"

#include "domain/base/identifier_index.h"
#include "domain/base/money.h"
#include "domain/sale/sale_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What the free lines of one product offer to the combos.
struct FreeStock
{
    QStringView productId;
    double available = 0;
    // The line that lends the product its unit price and receives its share of the saving.
    std::size_t firstLine = 0;
};

// Free stock by product id, numbered by the index. The ids are views into the cart's lines.
class FreeStockIndex final
{
public:
    explicit FreeStockIndex(std::size_t lineCount)
        : _ids(lineCount)
    {
        _entries.reserve(lineCount);
    }

    void add(QStringView productId, double quantity, std::size_t line)
    {
        // A number equal to the entry count means the id is new, so ids and entries must be added
        // in step.
        const std::size_t number = _ids.add(productId);
        if (number == _entries.size()) {
            _entries.push_back({productId, 0, line});
        }
        _entries[number].available += quantity;
    }

    // Null for a product without a free line. The pointer goes into _entries, so every add must
    // come before the first find whose result is kept.
    FreeStock *find(QStringView productId)
    {
        const std::size_t number = _ids.find(productId);
        return number == IdentifierIndex::notFound ? nullptr : &_entries[number];
    }

private:
    IdentifierIndex _ids;
    std::vector<FreeStock> _entries;
};

// What one line has gathered: the discount adds up over the combos, while the pointer keeps just
// the latest.
struct ComboMark
{
    qint64 discount = 0;
    const KitCombo *combo = nullptr;
};

bool isFree(const LineBeforeTicket &line)
{
    return line.promotion == nullptr && line.lineDiscount == 0;
}

} // namespace

void applyKitCombos(std::span<LineBeforeTicket> lines, std::span<const KitCombo> combos)
{
    if (combos.empty()) {
        return;
    }
    FreeStockIndex stock(lines.size());
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (isFree(lines[index])) {
            // Lines of the same product add up: free lines of 2 and 1 units offer 3.
            stock.add(lines[index].line->product().id, lines[index].line->quantity, index);
        }
    }

    std::vector<ComboMark> marks(lines.size());
    std::vector<FreeStock *> componentStock;
    std::vector<qint64> regulars;
    std::vector<qint64> weights;
    std::vector<qint64> shares;
    bool anyCombo = false;
    for (const KitCombo &combo : combos) {
        // Quantities at or below 0 and negative prices cannot come from a valid kit; such a combo is
        // left out rather than dividing by zero or spreading more than the lines hold.
        if (combo.components.empty() || combo.price < 0) {
            continue;
        }
        componentStock.clear();
        // Starts unbounded, so the scarcest component decides: 5 units at 2 per set floor to 2
        // sets.
        double sets = INFINITY;
        for (const auto &[productId, quantity] : combo.components) {
            FreeStock *slot = stock.find(productId);
            componentStock.push_back(slot);
            // Written as a negation so that NaN is refused too.
            if (!(quantity > 0)) {
                sets = 0;
                break;
            }
            sets = std::min(sets, slot == nullptr ? 0.0 : std::floor(slot->available / quantity));
        }
        // Past this check every component has a stock entry, since a missing one gives 0 sets; the
        // pointers are used below without a null test.
        if (!(sets >= 1)) {
            continue;
        }
        const qint64 wholeSets = static_cast<qint64>(sets);

        regulars.clear();
        qint64 regularSum = 0;
        for (std::size_t component = 0; component < combo.components.size(); ++component) {
            const SaleLine &line = *lines[componentStock[component]->firstLine].line;
            const qint64 regular =
                roundToInt64(static_cast<double>(line.unitPrice) * combo.components[component].second);
            regulars.push_back(regular);
            regularSum += regular;
        }
        const qint64 saving = regularSum - combo.price;
        if (saving < 1
            || std::any_of(regulars.begin(), regulars.end(), [](qint64 regular) { return regular < 0; })) {
            continue;
        }
        weights.resize(regulars.size());
        // Regular prices of 300 and 100 against a combo price of 320 save 80 a set; two sets weigh
        // 600 and 200 and spread 160 as 120 and 40.
        std::transform(regulars.begin(), regulars.end(), weights.begin(),
                       [&](qint64 regular) { return wholeSets * regular; });
        shares.resize(weights.size());
        prorateInto(wholeSets * saving, weights, shares);

        for (std::size_t component = 0; component < combo.components.size(); ++component) {
            ComboMark &mark = marks[componentStock[component]->firstLine];
            mark.discount += shares[component];
            mark.combo = &combo;
            componentStock[component]->available -= combo.components[component].second * sets;
            anyCombo = true;
        }
    }
    if (!anyCombo) {
        return;
    }
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (marks[index].combo == nullptr) {
            continue;
        }
        LineBeforeTicket &line = lines[index];
        line.combo = marks[index].combo;
        // The mark may include savings earned by units on the product's other lines, so it is
        // capped at this line's gross.
        line.promotionDiscount = std::min(marks[index].discount, line.gross);
    }
}
