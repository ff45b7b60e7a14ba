/*
 * Works out what a cash block offers and says for a total, and holds the chosen tender. The static
 * helpers turn their arguments into amounts, labels and payment methods without touching any
 * state. The tender is stored with the total it was chosen for, so followTotal has to hear of a
 * new total before a tender picked for the old one is dropped.
 */
#include "ui/sale/rail/quick_cash_logic.h"

#include "data/intelligence/cash_options.h"
#include "l10n/money_format.h"

#include <algorithm>

namespace {

constexpr int optionCount = 8;
constexpr std::size_t shownAmounts = 2;

} // namespace

std::vector<qint64> QuickCashLogic::amountsFor(qint64 total, const std::optional<LikelyTenders> &ranking)
{
    if (total < 1) {
        return {};
    }
    std::vector<qint64> options = cashOptions(total, denominationsOf(QStringLiteral("MXN")), optionCount);
    // The total itself goes before the cut below, or it could use up one of the two places.
    std::erase(options, total);
    if (ranking && *ranking) {
        std::vector<qint64> ranked;
        for (const auto &[amount, chance] : (*ranking)(total)) {
            if (amount != total && std::find(ranked.begin(), ranked.end(), amount) == ranked.end()) {
                ranked.push_back(amount);
            }
        }
        const auto positionOf = [&ranked](qint64 amount) {
            // An unranked amount gets ranked.size(), one past the last rank, so it sorts behind
            // the ranked ones. A ranked amount that is not among the options is not added: options
            // 150, 200, 500 with a ranking of 500, 300, 200 sort to 500, 200, 150 and give 200,
            // 500.
            return static_cast<std::size_t>(std::find(ranked.begin(), ranked.end(), amount) - ranked.begin());
        };
        std::stable_sort(options.begin(), options.end(), [&](qint64 left, qint64 right) {
            const std::size_t leftAt = positionOf(left);
            const std::size_t rightAt = positionOf(right);
            if (leftAt != rightAt) {
                return leftAt < rightAt;
            }
            return left < right;
        });
    }
    if (options.size() > shownAmounts) {
        options.resize(shownAmounts);
    }
    std::sort(options.begin(), options.end());
    return options;
}

QString QuickCashLogic::chipText(qint64 amount, const CurrencyCatalog &currencies)
{
    QString text = formatMoney(amount, currencies);
    if (text.endsWith(QLatin1String(".00"))) {
        text.chop(3);
    }
    return text;
}

QString QuickCashLogic::chargeLabel(std::optional<qint64> tender, qint64 total,
                                    const CurrencyCatalog &currencies)
{
    if (!tender) {
        return QStringLiteral("Cobrar en efectivo");
    }
    const qint64 change = *tender - total;
    // A difference of zero or less reads as no change; a tender of 500 for a total of 300 leaves
    // 200 to name.
    return change < 1 ? QStringLiteral("Cobrar sin cambio")
                      : QStringLiteral("Cobrar y dar ") + formatMoneyCode(change, currencies);
}

std::vector<QuickCashMethod> QuickCashLogic::methods(const std::optional<QSet<QString>> &accepted,
                                                     bool creditModule)
{
    const auto accepts = [&accepted](const char *key) {
        // A missing set accepts every key, while an empty one accepts none and leaves just the
        // last entry.
        return !accepted || accepted->contains(QLatin1String(key));
    };
    std::vector<QuickCashMethod> shown;
    if (accepts("card")) {
        shown.push_back({QStringLiteral("card"), QStringLiteral("Tarjeta"), QStringLiteral("Tarjeta"),
                         QStringLiteral("card")});
    }
    if (accepts("transfer")) {
        shown.push_back({QStringLiteral("transfer"), QStringLiteral("Transfer."),
                         QStringLiteral("Transferencia"), QStringLiteral("transfer")});
    }
    if (creditModule && accepts("credit")) {
        shown.push_back({QStringLiteral("credit"), QString::fromUtf8("Crédito"), QString::fromUtf8("Crédito"),
                         QStringLiteral("credit")});
    }
    // No method of its own: the payment opens on the tender the shop's customers most likely use.
    shown.push_back({QStringLiteral("otro"), QStringLiteral("Otro pago"),
                     QString::fromUtf8("Vale, cheque, dólares o pago combinado"), QString()});
    return shown;
}

void QuickCashLogic::choose(qint64 amount, qint64 total)
{
    if (_tender == amount) {
        _tender.reset();
    } else {
        _tender = amount;
    }
    _totalWhenChosen = total;
}

void QuickCashLogic::followTotal(qint64 total)
{
    // A tender chosen for a total of 150 survives followTotal(150) and is dropped by
    // followTotal(180).
    if (_tender && total != _totalWhenChosen) {
        _tender.reset();
    }
}
