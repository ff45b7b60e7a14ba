/*
 * Turns sets of products bought together into combo savings. The quantities of the free lines are
 * first pooled by product; each combo then takes as many whole sets as the pool allows, and what
 * it takes is gone for the combos after it. Savings gather in marks beside the lines, and only the
 * last loop writes them as promotions.
 */
#include "domain/kit_combo_pricing.h"

#include "domain/money.h"
#include "domain/sale_line.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What the free lines of one product offer to the combos.
struct FreeStock
{
    double available = 0;
    std::size_t firstLine = 0;
};

struct ComboMark
{
    qint64 discount = 0;
    const KitCombo *combo = nullptr;
};

bool isFree(const LineBeforeTicket &line)
{
    return !line.promo && line.lineDiscount == 0;
}

// Builds a promotion from the line itself, so that a combo saving can travel in the same
// AppliedPromotion as other promotions.
Promotion comboPromotion(const SaleLine &line)
{
    Promotion promotion;
    promotion.id = QStringLiteral("kit");
    promotion.productId = line.product().id;
    promotion.kind = PromotionKind::bundle;
    promotion.quantity = line.quantity;
    promotion.price = 0;
    promotion.active = true;
    return promotion;
}

} // namespace

// Take a combo of 2 A at 1000 and 1 B at 500 for 2000, with 5 A and 2 B free. The sets are
// min(floor(5/2), 2) = 2, the saving is 500 a set, 1000 in all, and the weights are 4000 and 1000,
// so A gets 800 and B 200. One A stays available for later combos.
void applyKitCombos(std::span<LineBeforeTicket> lines, std::span<const KitCombo> combos)
{
    if (combos.empty()) {
        return;
    }
    QHash<QString, FreeStock> stock;
    stock.reserve(static_cast<qsizetype>(lines.size()));
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!isFree(lines[index])) {
            continue;
        }
        auto slot = stock.find(lines[index].line->product().id);
        if (slot == stock.end()) {
            slot = stock.insert(lines[index].line->product().id, FreeStock{0, index});
        }
        slot->available += lines[index].line->quantity;
    }

    std::vector<ComboMark> marks(lines.size());
    std::vector<FreeStock *> componentStock;
    std::vector<qint64> regulars;
    bool anyCombo = false;
    for (const KitCombo &combo : combos) {
        // Quantities at or below 0 and negative prices cannot come from a valid kit; such a combo is
        // left out rather than dividing by zero or spreading more than the lines hold.
        if (combo.components.empty() || combo.price < 0) {
            continue;
        }
        componentStock.clear();
        double sets = INFINITY;
        for (const auto &[productId, quantity] : combo.components) {
            // The pointers into the hash stay valid because nothing is inserted after the pooling
            // loop.
            const auto found = stock.find(productId);
            FreeStock *slot = found == stock.end() ? nullptr : &found.value();
            componentStock.push_back(slot);
            // Written as a negation so that NaN is rejected too. The early exit leaves
            // componentStock short, which is harmless only because zero sets skip the combo below.
            if (!(quantity > 0)) {
                sets = 0;
                break;
            }
            sets = std::min(sets, slot == nullptr ? 0.0 : std::floor(slot->available / quantity));
        }
        if (!(sets >= 1)) {
            continue;
        }
        const qint64 wholeSets = static_cast<qint64>(sets);

        regulars.clear();
        qint64 regularSum = 0;
        for (std::size_t component = 0; component < combo.components.size(); ++component) {
            // No pointer is null here, since a product without stock gave zero sets. The price is
            // that of the product's first free line, even if its other lines have another.
            const SaleLine &line = *lines[componentStock[component]->firstLine].line;
            const qint64 regular = roundToInt64(static_cast<double>(line.unitPrice) * combo.components[component].second);
            regulars.push_back(regular);
            regularSum += regular;
        }
        const qint64 saving = regularSum - combo.price;
        if (saving < 1 || std::any_of(regulars.begin(), regulars.end(), [](qint64 regular) { return regular < 0; })) {
            continue;
        }
        std::vector<qint64> weights(regulars.size());
        std::transform(regulars.begin(), regulars.end(), weights.begin(),
                       [&](qint64 regular) { return wholeSets * regular; });
        const std::vector<qint64> shares = prorate(wholeSets * saving, weights);

        for (std::size_t component = 0; component < combo.components.size(); ++component) {
            ComboMark &mark = marks[componentStock[component]->firstLine];
            mark.discount += shares[component];
            // When several combos use the same line their discounts add up, but the label names
            // the last one.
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
        // The saving for units on several lines sits on one line, so it is capped at that line's
        // gross to keep the line from going below zero.
        line.promo.emplace(comboPromotion(*line.line), std::min(marks[index].discount, line.gross),
                           QStringLiteral("Paquete ") + marks[index].combo->name);
    }
}
