/*
 * Puts the engine's cash arithmetic and currency tables within reach of code that counts in
 * qint64. Amounts and denominations are converted on the way in and results on the way out; the
 * rules themselves are the engine's.
 */
#include "data/intelligence/cash_options.h"

#include "intelligence/si_cash.h"
#include "intelligence/si_knowledge.h"

#include <map>
#include <string>

std::vector<qint64> cashOptions(qint64 amount, const std::vector<qint64> &denominations, int count)
{
    // The std::int64_t vector selects the engine's overload; passing the qint64 vector on would
    // call this function again.
    const std::vector<std::int64_t> options = cashOptions(
        std::int64_t{amount}, std::vector<std::int64_t>(denominations.begin(), denominations.end()), count);
    return {options.begin(), options.end()};
}

const std::vector<qint64> &denominationsOf(const QString &currencyCode)
{
    // The engine's table, in the register's integer type, read once.
    static const std::map<std::string, std::vector<qint64>> tables = [] {
        std::map<std::string, std::vector<qint64>> converted;
        for (const auto &[code, cents] : siKnowledge().denominations) {
            converted.emplace(code, std::vector<qint64>(cents.begin(), cents.end()));
        }
        return converted;
    }();
    const auto found = tables.find(currencyCode.toUpper().toStdString());
    // Codes match in upper case, so "mxn" finds "MXN". The reference points into the static map
    // and stays valid between calls.
    return found != tables.end() ? found->second : tables.at("MXN");
}

std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations)
{
    // The converted vector again selects the engine's overload, whose counts are then narrowed to
    // int.
    const std::vector<std::pair<std::int64_t, std::int64_t>> pieces = changeBreakdown(
        std::int64_t{change}, std::vector<std::int64_t>(denominations.begin(), denominations.end()));
    std::vector<std::pair<qint64, int>> converted;
    converted.reserve(pieces.size());
    for (const auto &[denomination, count] : pieces) {
        converted.emplace_back(denomination, static_cast<int>(count));
    }
    return converted;
}
