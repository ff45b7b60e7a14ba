#include "domain/cash/shift.h"

#include "domain/base/errors.h"
#include "domain/cash/drawer_count.h"
#include "domain/cash/exchange_rate.h"

namespace {

constexpr qint64 longestShiftMicros = 18LL * 60 * 60 * 1000 * 1000;

} // namespace

bool Shift::needsCut(const Timestamp &now) const
{
    if (!isOpen()) {
        return false;
    }
    if (recovered) {
        return true;
    }
    // Either way round: a shift opened under a clock far ahead of this one is just as stale.
    const qint64 apart = now.micros() - openedAt.micros();
    return apart > longestShiftMicros || apart < -longestShiftMicros;
}

Json shiftClosedPayload(const std::vector<DrawerCount> &counts, const QString &note, const QString &shiftId)
{
    if (counts.empty()) {
        throw ArgumentError(QStringLiteral("counts"),
                            QStringLiteral("Falta el cajón de la moneda principal"));
    }
    Json list = Json::array();
    for (const DrawerCount &count : counts) {
        list.push_back(count.toJson());
    }
    Json payload{{"shiftId", shiftId.toStdString()},
                 {"countedCash", counts.front().counted()},
                 {"expectedCash", counts.front().expectedCash()},
                 {"counts", std::move(list)}};
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty()) {
        payload["note"] = trimmed.toStdString();
    }
    return payload;
}

Json shiftOpenedPayload(const Shift &shift, const QString &primaryCurrency,
                        const std::vector<ExchangeRate> &rates, std::optional<qint64> expectedFloat)
{
    Json payload = Json::object();
    payload["shiftId"] = shift.id.toStdString();
    payload["openingFloat"] = shift.openingFloat;
    payload["currency"] = primaryCurrency.toStdString();
    payload["cashierId"] = shift.cashierId.toStdString();
    payload["cashierName"] = shift.cashierName.toStdString();
    if (!rates.empty()) {
        Json list = Json::array();
        for (const ExchangeRate &rate : rates) {
            Json entry = Json::object();
            entry["currency"] = rate.currency.toStdString();
            entry["rate"] = rate.rate;
            list.push_back(std::move(entry));
        }
        payload["exchangeRates"] = std::move(list);
    }
    if (expectedFloat) {
        payload["expectedFloat"] = *expectedFloat;
    }
    return payload;
}
