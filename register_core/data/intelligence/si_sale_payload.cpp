/*
 * Turns the JSON payload of a recorded sale into the engine's sale types, and instants into stored
 * text and back. `soldSaleFromPayload` alone decides which lines count; `saleFromPayload` takes
 * its lines, reduces each to a rounded amount and adds customer and payments. The small readers
 * answer 0, nothing or null for a missing or mistyped member, so a payload of the wrong shape
 * needs no exception handling.
 */
#include "data/intelligence/si_sale_payload.h"

#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_rounding.h"

namespace {

// A value that cannot be rounded to a whole number counts 0.
std::int64_t centavos(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

// The pointer looks into `object` and lasts only as long as it does; null when the member is
// missing or not an array.
const Json *listIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

double siPayloadNumber(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::optional<std::string> siPayloadText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                       : std::nullopt;
}

SiInstant siInstantOf(Timestamp at)
{
    return SiInstant{std::chrono::microseconds{at.micros()}};
}

std::string storedTimeOf(SiInstant at)
{
    // `fromMicros` needs a count in microseconds, the unit in which `siInstantOf` builds an
    // instant.
    return Timestamp::fromMicros(at.time_since_epoch().count()).toIso().toStdString();
}

std::optional<SiInstant> siInstantOfStored(std::string_view text)
{
    // Reads a fixed run of digits and gives nothing on any other character. It does not check the
    // length, so the caller must do so first.
    const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The size is tested first, which keeps every index below within the text: 24 characters mean
    // three decimals, 27 mean six.
    if ((text.size() == 24 || text.size() == 27) && text[4] == '-' && text[7] == '-' && text[10] == 'T'
        && text[13] == ':' && text[16] == ':' && text[19] == '.' && text.back() == 'Z') {
        // Twenty characters stand before the decimals and the Z after them, so 24 leaves 3 and 27
        // leaves 6.
        const std::size_t decimals = text.size() - 21;
        const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
                   minute = digits(14, 2), second = digits(17, 2), fraction = digits(20, decimals);
        if (year && month && day && hour && minute && second && fraction && *year >= 1 && *month >= 1
            && *month <= 12 && *day >= 1 && *day <= 31 && *hour < 24 && *minute < 60 && *second < 60) {
            // The date is taken to a day number and back, and must return unchanged to be
            // accepted.
            const std::int64_t dayIndex = daysFromCivil(*year, *month, *day);
            const CivilDate date = civilFromDays(dayIndex);
            // A day the month does not have (30 February) is the general reader's to refuse.
            if (date.day == *day && date.month == *month) {
                // Three decimals are milliseconds: "250" becomes 250000 microseconds, while six
                // decimals already are microseconds.
                const std::int64_t micros = decimals == 3 ? std::int64_t{*fraction} * 1000 : *fraction;
                return SiInstant{std::chrono::days{dayIndex} + std::chrono::hours{*hour}
                                 + std::chrono::minutes{*minute} + std::chrono::seconds{*second}
                                 + std::chrono::microseconds{micros}};
            }
        }
    }
    // Reached by any other layout and by values out of range, so the quick path never refuses a
    // text by itself.
    const std::optional<Timestamp> parsed =
        Timestamp::tryParseIso(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return parsed ? std::optional(siInstantOf(*parsed)) : std::nullopt;
}

std::optional<SiSale> saleFromPayload(Timestamp at, const Json &payload)
{
    if (!payload.is_object()) {
        return std::nullopt;
    }
    SiSale sale{siInstantOf(at), {}, {}, siPayloadText(payload, "customerId")};
    for (SiSoldLine &line : soldSaleFromPayload(at, payload).lines) {
        // The gross and the discount are rounded apart, then subtracted. With 1.255 units at 999
        // and 100.4 off, 1253.745 becomes 1254 and the discount 100, giving 1154; rounding once at
        // the end would give 1153.
        const std::int64_t amount = centavos(line.unitPrice * line.quantity) - centavos(line.discount);
        sale.lines.push_back({std::move(line.productId), line.quantity, amount});
    }
    if (sale.lines.empty()) {
        return std::nullopt;
    }
    if (const Json *payments = listIn(payload, "payments")) {
        for (const Json &payment : *payments) {
            if (!payment.is_object()) {
                continue;
            }
            SiPayment tender;
            // A payment that names no method counts as cash.
            tender.method = siPayloadText(payment, "method").value_or("cash");
            tender.amount = centavos(siPayloadNumber(payment, "amount"));
            tender.currency = siPayloadText(payment, "currency");
            // Stays unset when absent, so that no figure is kept apart from a tendered amount of
            // 0.
            const auto tendered = payment.find("tendered");
            if (tendered != payment.end() && tendered->is_number()) {
                tender.tendered = roundHalfAwayFromZero(tendered->get<double>());
            }
            sale.payments.push_back(std::move(tender));
        }
    }
    return sale;
}

SiSoldSale soldSaleFromPayload(Timestamp at, const Json &payload)
{
    SiSoldSale sale{siInstantOf(at), {}};
    const Json *lines = payload.is_object() ? listIn(payload, "lines") : nullptr;
    // A payload without a list of lines gives a sale with its time and no lines, which
    // `saleFromPayload` turns into nothing.
    if (lines == nullptr) {
        return sale;
    }
    for (const Json &line : *lines) {
        if (!line.is_object()) {
            continue;
        }
        std::optional<std::string> productId = siPayloadText(line, "productId");
        if (!productId) {
            continue;
        }
        // A promotion member that is present but null counts as none.
        const auto promotion = line.find("promotion");
        sale.lines.push_back({std::move(*productId), siPayloadNumber(line, "quantity"),
                              siPayloadNumber(line, "unitPrice"), siPayloadNumber(line, "discount"),
                              promotion != line.end() && !promotion->is_null()});
    }
    return sale;
}
