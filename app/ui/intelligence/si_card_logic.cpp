/*
 * Turns a suggestion and its product into the words, colours and numbers a card shows, and an
 * edited number back into what an approval carries. A value goes from siValue to siValueText for
 * display, through siStepped when it changes, and an edit ends in siApprovalValues. Facts go from
 * siWhyFacts to siKeyFacts, which picks a few by label, and on to siFactsLine. Quantities,
 * percentages and prices in cents all travel as double, so the suggestion's kind has to go along
 * to give the number its meaning.
 */
#include "ui/intelligence/si_card_logic.h"

#include "domain/catalog/unit_quantity.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/intelligence/si_icons.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double siCardMaxStep = 1073741824;

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// A small pace keeps the decimals that tell it from none: "0.04", not "0.0", for what does sell.
QString dailyPace(double value)
{
    int decimals = 1;
    // Adds a decimal while the value would round to zero. 0.5 sold over 14 days is 0.0357: one
    // decimal gives 0, two give 4, so it reads "0.04". Three is the limit, so 0.0004 still reads
    // "0.000".
    while (decimals < 3 && std::llround(value * std::pow(10.0, decimals)) == 0) {
        ++decimals;
    }
    return QString::number(value, 'f', decimals);
}

// A price as the product is sold: by the kilo or litre it says so.
QString unitPrice(const SiMoneyText &money, qint64 cents, const QString &unitKey)
{
    return money(cents) + (isMeasuredUnit(unitKey) ? QLatin1Char('/') + unitShortOf(unitKey) : QString());
}

QString wholePercent(double value)
{
    return QString::number(std::llround(value)) + QStringLiteral(" %");
}

// A stock figure as the stock screens write it: pieces as "pz", a weight or volume in its unit.
QString stockFigure(double quantity, const QString &unitKey)
{
    return trimmedQuantityText(quantity, 2) + QLatin1Char(' ')
           + (isMeasuredUnit(unitKey) ? unitShortOf(unitKey) : QStringLiteral("pz"));
}

// The open lot with an expiry that runs out first, of those not expired yet: an expired lot's units
// can no longer be saved, and its days would read below zero. The first of equals in the store's order.
std::optional<std::pair<StockLot, qint64>> nearestLot(const std::vector<StockLot> &lots, const QDate &today)
{
    std::optional<std::pair<StockLot, qint64>> nearest;
    for (const StockLot &lot : lots) {
        const std::optional<qint64> days = lot.daysLeft(today);
        // A lot that expires today has 0 days left and still counts. Lots at -2, 6, 3 and 3 days
        // give the first one at 3, which the strict comparison below keeps.
        if (lot.remaining <= 0 || !days || *days < 0) {
            continue;
        }
        if (!nearest || *days < nearest->second) {
            nearest = std::make_pair(lot, *days);
        }
    }
    return nearest;
}

} // namespace

// Groups the kinds by what their amount stands for, so that the label over it and the sentence in
// the reasons agree. A kind without a case gets the neutral look and the words for an estimate.
SiCardLook siCardLook(InsightKind kind)
{
    const QString risk = QStringLiteral("Venta en riesgo");
    const QString lost = QStringLiteral("El monto es la venta que se perdería si no se atiende.");
    const QString estimate = QStringLiteral("Impacto estimado");
    const QString atStake = QStringLiteral("El monto es una estimación de lo que hay de por medio.");
    switch (kind) {
    case InsightKind::reorder:
    case InsightKind::stockout:
    case InsightKind::weatherDemand:
        return {risk, SiIcons::truck(), 0xFF0052CC, 0xFFEAF2FF, lost};
    case InsightKind::expiry:
        return {QStringLiteral("Merma evitable"), SiIcons::clock(), 0xFF8F5B00, 0xFFFFF4DF,
                QStringLiteral("El monto es lo que se perdería si caduca sin venderse.")};
    case InsightKind::phantomStock:
        return {risk, SiIcons::eye(), 0xFF8F5B00, 0xFFFFF4DF, lost};
    case InsightKind::creditRisk:
    case InsightKind::lapsedCustomer:
        return {QStringLiteral("Por cobrar"), SiIcons::person(), 0xFF04724D, 0xFFE9F9F2,
                QStringLiteral("El monto es lo que hay por cobrar.")};
    case InsightKind::belowCost:
    case InsightKind::costIncrease:
    case InsightKind::zonePrice:
    case InsightKind::priceTest:
        return {QStringLiteral("Más al mes"), LIcons::tag(), 0xFF5B3FD1, 0xFFEFEBFF,
                QStringLiteral("El monto es lo que dejaría de más al mes.")};
    case InsightKind::cashShortage:
    case InsightKind::voidAnomaly:
        return {estimate, SiIcons::shield(), 0xFF465369, 0xFFEEF0F4, atStake};
    default:
        return {estimate, SiIcons::barChart(), 0xFF465369, 0xFFE6EBF2, atStake};
    }
}

std::optional<QString> siApproveLabel(const SiSuggestion &suggestion)
{
    switch (suggestion.kind) {
    case SiSuggestionKind::markdown:
        return QStringLiteral("Aplicar rebaja");
    case SiSuggestionKind::reorder:
        return QStringLiteral("Crear pedido");
    case SiSuggestionKind::reprice:
        // A reprice without a price is labelled as taking the promotion away. This is tested
        // first, as priceTest only chooses between the labels of a suggestion that has a price.
        if (!suggestion.insight.price) {
            return QStringLiteral("Quitar promoción");
        }
        return suggestion.insight.priceTest ? QStringLiteral("Probar precio")
                                            : QStringLiteral("Aplicar precio");
    case SiSuggestionKind::addProduct:
        return QStringLiteral("Agregar");
    case SiSuggestionKind::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// The edit wins over the proposal: with 12 proposed and 15 edited the result is 15. It also counts
// when the insight proposes nothing, but a kind outside these three has no value and drops the
// edit.
std::optional<double> siValue(const SiSuggestion &suggestion, std::optional<double> edit)
{
    const SiInsight &insight = suggestion.insight;
    std::optional<double> proposed;
    switch (suggestion.kind) {
    case SiSuggestionKind::reorder:
        if (insight.reorder) {
            proposed = insight.reorder->quantity;
        }
        break;
    case SiSuggestionKind::markdown:
        if (insight.promotion) {
            proposed = insight.promotion->discountPct;
        }
        break;
    case SiSuggestionKind::reprice:
        if (insight.price) {
            proposed = double(*insight.price);
        }
        break;
    default:
        return std::nullopt;
    }
    return edit ? edit : proposed;
}

std::optional<QString> siValueText(SiSuggestionKind kind, double value, const SiMoneyText &money,
                                   const QString &unitKey)
{
    switch (kind) {
    case SiSuggestionKind::reorder:
        return stockFigure(value, unitKey);
    case SiSuggestionKind::markdown:
        return QString::number(std::llround(value)) + QStringLiteral(" %");
    case SiSuggestionKind::reprice:
        return money(std::llround(value));
    default:
        return std::nullopt;
    }
}

double siStepped(SiSuggestionKind kind, double value, int direction)
{
    switch (kind) {
    case SiSuggestionKind::reorder:
        return std::clamp(value + direction, 1.0, siCardMaxStep);
    case SiSuggestionKind::markdown:
        return std::clamp(value + 5.0 * direction, 5.0, 90.0);
    case SiSuggestionKind::reprice:
        return std::clamp(value + 100.0 * direction, 100.0, siCardMaxStep);
    default:
        return value;
    }
}

QString siQuantity(double value)
{
    return value == std::floor(value) ? QString::number(value, 'f', 0) : oneDecimal(value);
}

QString siSalesLine(const QList<double> &daily, const QString &unitKey)
{
    const double total = std::accumulate(daily.begin(), daily.end(), 0.0);
    // An empty list leaves here too, so the average below does not divide by zero.
    if (total <= 0 || daily.isEmpty()) {
        return QStringLiteral("Sin ventas en las últimas 2 semanas.");
    }
    const auto selling = std::count_if(daily.begin(), daily.end(), [](double day) { return day > 0; });
    const auto days = daily.size();
    // Fourteen days that add up to 21, with sales on 9 of them, give 21, an average of 1.5 and "9
    // de 14". The words fix two weeks, so the list has to hold 14 days.
    return QStringLiteral("Vendió ") + siQuantity(total) + QLatin1Char(' ') + unitShortOf(unitKey)
           + QStringLiteral(" en 2 semanas (") + oneDecimal(total / double(days))
           + QStringLiteral(" al día) · ") + QString::number(selling) + QStringLiteral(" de ")
           + QString::number(days) + QStringLiteral(" días con venta");
}

std::vector<SiFact> siWhyFacts(const SiSuggestion &suggestion, const SiProductView &product,
                               const std::optional<QList<double>> &daily, const QDate &today,
                               const SiMoneyText &money)
{
    const SiInsight &insight = suggestion.insight;
    std::vector<SiFact> facts;
    // siKeyFacts looks facts up by the exact text of these labels: one changed here and not there
    // drops out of its result.
    const auto add = [&facts](const char *label, QString value) {
        facts.push_back(SiFact{QString::fromUtf8(label), std::move(value)});
    };
    // A product that does not exist gets 0 for both, and the tests below take 0 as unknown and
    // leave out price and margin.
    const qint64 price = product.exists ? product.price : 0;
    const qint64 cost = product.exists ? product.cost : 0;
    const bool counted = product.exists && product.stockKept;
    if (counted) {
        add("Quedan", stockFigure(product.stock, product.unit));
    }
    if (daily) {
        const double total = std::accumulate(daily->begin(), daily->end(), 0.0);
        if (total > 0) {
            // The divisor is fixed, so daily has to cover 14 days: a total of 7 gives 0.5.
            add("Venta al día", dailyPace(total / 14.0) + QLatin1Char(' ') + unitShortOf(product.unit));
        }
    }
    // Stock already gone lasts no days: "Quedan" says it.
    if (insight.reorder && insight.reorder->daysLeft && *insight.reorder->daysLeft > 0) {
        const double days = *insight.reorder->daysLeft;
        add("Alcanza",
            days < 0.05 ? QStringLiteral("menos de un día") : oneDecimal(days) + QStringLiteral(" días"));
    }
    if (counted) {
        // The nearest lot decides for the others: if it is more than 30 days away, so are they,
        // and the fact is left out.
        if (const auto lot = nearestLot(product.lots, today); lot && lot->second <= 30) {
            add("Caducan", siQuantity(lot->first.remaining) + QLatin1Char(' ') + unitShortOf(product.unit)
                               + QStringLiteral(" en ") + QString::number(lot->second)
                               + (lot->second == 1 ? QStringLiteral(" día") : QStringLiteral(" días")));
        }
    }
    if (insight.reorder) {
        const int days = insight.reorder->daysUntilOrder;
        add("Pide en", days == 0   ? QStringLiteral("hoy")
                       : days == 1 ? QStringLiteral("mañana")
                                   : QString::number(days) + QStringLiteral(" días"));
    }
    if (price > 0) {
        add("Precio", unitPrice(money, price, product.unit));
    }
    if (price > 0 && cost > 0) {
        // Price 2500 and cost 1500 give 1000 * 100 / 2500 = 40 %. A cost above the price gives a
        // negative margin: 1000 against 1200 is -20 %.
        add("Margen", wholePercent(double(price - cost) * 100.0 / double(price)));
    }
    if (insight.promotion) {
        add("Rebaja sugerida", QString::number(insight.promotion->discountPct) + QStringLiteral(" %"));
        add("Queda en", unitPrice(money, insight.promotion->promoPrice, product.unit));
    }
    if (insight.price) {
        add("Precio sugerido", unitPrice(money, *insight.price, product.unit));
    }
    // certainty is a fraction, so 0.82 reads "82 %". With no condition on this fact, the list is
    // never empty.
    add("Certeza", wholePercent(insight.certainty * 100.0));
    return facts;
}

std::vector<SiFact> siKeyFacts(const std::vector<SiFact> &facts)
{
    // The order is also the priority, as only the first four found get in. With all six present,
    // Margen and Certeza stay out; without Alcanza and Caducan they take the free places.
    static const QStringList order{QStringLiteral("Quedan"),  QStringLiteral("Venta al día"),
                                   QStringLiteral("Alcanza"), QStringLiteral("Caducan"),
                                   QStringLiteral("Margen"),  QStringLiteral("Certeza")};
    std::vector<SiFact> key;
    for (const QString &label : order) {
        const auto found = std::find_if(facts.begin(), facts.end(),
                                        [&label](const SiFact &fact) { return fact.label == label; });
        if (found != facts.end() && key.size() < 4) {
            key.push_back(*found);
        }
    }
    return key;
}

QString siFactsLine(const std::vector<SiFact> &facts)
{
    QStringList parts;
    for (const SiFact &fact : facts) {
        parts.push_back(fact.label + QLatin1Char(' ') + fact.value);
    }
    return parts.join(QStringLiteral(" · "));
}

// The two empty results differ. Values with nothing set mean there is no edit to pass on, while
// nullopt means the edit cannot be turned into a price, so a caller has to tell them apart.
std::optional<SiApprovalValues> siApprovalValues(const SiSuggestion &suggestion, std::optional<double> edit,
                                                 std::optional<qint64> currentPrice)
{
    SiApprovalValues values;
    if (!edit) {
        return values;
    }
    switch (suggestion.kind) {
    case SiSuggestionKind::reprice:
        values.price = std::llround(*edit);
        break;
    case SiSuggestionKind::markdown:
        if (!currentPrice || *currentPrice <= 0) {
            return std::nullopt;
        }
        // The edit is the percentage taken off, but a price is what gets passed on: 2500 cents at
        // 15 % give 2500 * 85 / 100 = 2125, rounded to whole cents.
        values.price = std::llround(double(*currentPrice) * (100.0 - *edit) / 100.0);
        break;
    case SiSuggestionKind::reorder:
        values.quantity = *edit;
        break;
    default:
        break;
    }
    return values;
}
