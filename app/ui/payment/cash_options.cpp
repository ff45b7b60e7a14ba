#include "ui/payment/cash_options.h"

#include <algorithm>

std::vector<qint64> cashOptions(qint64 amount, const std::vector<qint64> &denominations, int count)
{
    if (amount < 1) {
        return {};
    }
    std::vector<qint64> sorted = denominations;
    std::sort(sorted.begin(), sorted.end());
    std::vector<qint64> options{amount};
    for (const qint64 denomination : sorted) {
        if (denomination <= 0 || (amount >= 2001 && denomination <= 999)) {
            continue;
        }
        options.push_back((amount + denomination - 1) / denomination * denomination);
        if (denomination >= amount) {
            options.push_back(denomination);
        }
    }
    const qint64 ceiling = std::max(5 * amount, amount + 50000);
    std::erase_if(options, [&](qint64 option) { return option != amount && option > ceiling; });
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    if (options.size() > static_cast<size_t>(std::max(count, 0))) {
        options.resize(static_cast<size_t>(std::max(count, 0)));
    }
    return options;
}

std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations)
{
    std::vector<qint64> sorted = denominations;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::vector<std::pair<qint64, int>> pieces;
    qint64 rest = change;
    for (const qint64 denomination : sorted) {
        if (denomination <= 0 || rest < denomination) {
            continue;
        }
        pieces.emplace_back(denomination, static_cast<int>(rest / denomination));
        rest %= denomination;
    }
    if (rest > 0) {
        pieces.emplace_back(rest, 1);
    }
    return pieces;
}
