#include "data/intelligence/cash_options.h"

#include <algorithm>

namespace {

// Nobody pays a large amount in coins.
constexpr qint64 largestCoin = 999;
constexpr qint64 coinFreeFrom = 2001;
constexpr qint64 farMargin = 50000;

} // namespace

std::vector<qint64> cashOptions(qint64 amount, const std::vector<qint64> &denominations, int count)
{
    if (amount < 1 || count < 1) {
        return {};
    }
    const qint64 ceiling = std::max(5 * amount, amount + farMargin);
    std::vector<qint64> options{amount};
    const auto offer = [&](qint64 option) {
        if (option <= ceiling && std::find(options.begin(), options.end(), option) == options.end()) {
            options.push_back(option);
        }
    };
    for (const qint64 denomination : denominations) {
        if (denomination < 1 || (amount >= coinFreeFrom && denomination <= largestCoin)) {
            continue;
        }
        offer((amount + denomination - 1) / denomination * denomination);
        if (denomination >= amount) {
            offer(denomination);
        }
    }
    std::sort(options.begin(), options.end());
    if (options.size() > static_cast<std::size_t>(count)) {
        options.resize(static_cast<std::size_t>(count));
    }
    return options;
}

const std::vector<qint64> &denominationsOf(const QString &currencyCode)
{
    static const std::vector<qint64> pesos{50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
    static const std::vector<qint64> dollars{100, 500, 1000, 2000, 5000, 10000};
    return currencyCode.compare(QLatin1String("USD"), Qt::CaseInsensitive) == 0 ? dollars : pesos;
}
