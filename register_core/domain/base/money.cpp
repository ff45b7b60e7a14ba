/*
 * Does money arithmetic in whole cents: rounded division, splitting an amount by weights, and
 * converting and writing figures. A split rounds every share down, then hands the cents left over
 * to the largest remainders, one each, so the shares add up to the amount unless all weights are
 * zero. Doubles are range-checked before they become integers.
 */
#include "domain/base/money.h"

#include "domain/base/errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// Wide enough for weight × amount of any two 64-bit values.
__extension__ using Wide = __int128;

// INT64_MIN has no positive counterpart in qint64; the unsigned subtraction gives 2^63 without
// overflow.
quint64 magnitude(qint64 value)
{
    return value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
}

} // namespace

qint64 roundedDivision(qint64 numerator, qint64 denominator)
{
    if (denominator == 0) {
        throw ArgumentError(QStringLiteral("denominator"), QStringLiteral("No se divide dinero entre cero"));
    }
    const quint64 n = magnitude(numerator);
    const quint64 d = magnitude(denominator);
    // floor((2n + d) / 2d) without the overflow of 2n: the quotient rises when the remainder is half or more.
    quint64 q = n / d;
    const quint64 r = n % d;
    // Same test as 2r >= d, without the overflow. For 7 / 2, q is 3 and r is 1, so the result is
    // 4; -7 / 2 gives -4, as the sign is applied last and halves go away from zero.
    if (r >= d - r) {
        ++q;
    }
    const bool sameSign = (numerator >= 0) == (denominator > 0);
    return sameSign ? static_cast<qint64>(q) : -static_cast<qint64>(q);
}

namespace {

// Up to this many weights, a split works in fixed arrays and needs no heap memory.
constexpr std::size_t fewWeights = 16;

// Raises by 1 the `left` shares of largest remainder, equal remainders by index. Those remainders are
// all positive (the remainders sum to left × total, each below total), so each such share is still
// below its weight: the "walk once, raising shares below their weight" ends exactly there.
void raiseLargestRemainders(std::span<qint64> shares, std::span<const Wide> remainders, qint64 left)
{
    // The index settles ties, so the same input always raises the same shares; nth_element alone
    // promises no order among equals.
    const auto before = [&](std::size_t a, std::size_t b) {
        return remainders[a] != remainders[b] ? remainders[a] > remainders[b] : a < b;
    };
    if (shares.size() <= fewWeights) {
        std::array<bool, fewWeights> raised{};
        for (; left > 0; --left) {
            std::size_t best = shares.size();
            for (std::size_t index = 0; index < shares.size(); ++index) {
                // `raised` keeps a share from being picked twice. As `left` is below the number of
                // shares, a free one is always found.
                if (!raised[index] && (best == shares.size() || before(index, best))) {
                    best = index;
                }
            }
            raised[best] = true;
            ++shares[best];
        }
        return;
    }
    std::vector<std::size_t> order(shares.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const auto head = order.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(left, order.size()));
    // It matters only which shares come before `head`, not their order, so a full sort is not
    // needed.
    std::nth_element(order.begin(), head, order.end(), before);
    for (auto index = order.begin(); index != head; ++index) {
        ++shares[*index];
    }
}

} // namespace

void prorateInto(qint64 amount, std::span<const qint64> weights, std::span<qint64> shares)
{
    Q_ASSERT_X(shares.size() == weights.size(), "prorateInto", "one share per weight");
    if (amount < 0) {
        throw ArgumentError(QStringLiteral("amount"), QStringLiteral("No se reparte un monto negativo"));
    }
    if (std::any_of(weights.begin(), weights.end(), [](qint64 weight) { return weight < 0; })) {
        throw ArgumentError(QStringLiteral("weights"), QStringLiteral("Los pesos no pueden ser negativos"));
    }
    // The Wide start value makes the whole sum run in 128 bits; a plain 0 would add in int.
    const Wide total = std::accumulate(weights.begin(), weights.end(), Wide(0));
    // Cleared before the early return, so zero weights or a zero amount leave zeros and not the
    // caller's old values.
    std::fill(shares.begin(), shares.end(), 0);
    if (total == 0 || amount == 0) {
        return;
    }
    // With the amount no larger than the total, no share can exceed its weight, which also means
    // each quotient fits in 64 bits.
    if (total < amount) {
        throw ArgumentError(QStringLiteral("amount"),
                            QString::fromUtf8("No se reparte más de lo que suman los renglones"));
    }

    std::array<Wide, fewWeights> fewRemainders{};
    std::vector<Wide> manyRemainders(weights.size() > fewWeights ? weights.size() : 0);
    const std::span<Wide> remainders = weights.size() > fewWeights
                                           ? std::span<Wide>(manyRemainders)
                                           : std::span<Wide>(fewRemainders).first(weights.size());
    qint64 left = amount;
    // Carts never come near 64 bits; the wide division is only for the figures that would overflow.
    const bool narrow = total <= INT64_MAX;
    const qint64 narrowTotal = narrow ? static_cast<qint64>(total) : 0;
    // Splitting 10 over weights 10, 10, 10: each product is 100, over 30 gives 3 with remainder
    // 10. One cent is left and the tie goes to the first, so the shares are 4, 3, 3.
    for (std::size_t index = 0; index < weights.size(); ++index) {
        qint64 product = 0;
        if (narrow && !__builtin_mul_overflow(weights[index], amount, &product)) {
            shares[index] = product / narrowTotal;
            remainders[index] = product % narrowTotal;
        } else {
            const Wide wide = Wide(weights[index]) * amount;
            shares[index] = static_cast<qint64>(wide / total);
            remainders[index] = wide % total;
        }
        left -= shares[index];
    }
    if (left > 0) {
        raiseLargestRemainders(shares, remainders, left);
    }
}

std::vector<qint64> prorate(qint64 amount, const std::vector<qint64> &weights)
{
    std::vector<qint64> shares(weights.size(), 0);
    prorateInto(amount, weights, shares);
    return shares;
}

qint64 centsFromPesos(double pesos)
{
    const double cents = pesos * 100.0;
    // A NaN or an amount beyond any till would silently become garbage cents.
    if (!std::isfinite(cents) || std::fabs(cents) > 9.0e18) {
        throw ArgumentError(QStringLiteral("pesos"), QString::fromUtf8("El monto no es un número válido"));
    }
    return roundToInt64(cents);
}

QString formatCents(qint64 cents)
{
    const quint64 m = magnitude(cents);
    const QString digits = QString::number(m / 100);
    QString whole;
    whole.reserve(digits.size() + digits.size() / 3);
    for (qsizetype index = 0; index < digits.size(); ++index) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 cents has the whole
        // part 12345 and gives $12,345.67.
        if (index > 0 && (digits.size() - index) % 3 == 0) {
            whole += QLatin1Char(',');
        }
        whole += digits.at(index);
    }
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    return sign + QLatin1Char('$') + whole + QLatin1Char('.')
           + QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
}

// Drops trailing zeros: 406 gives 4.06%, 450 gives 4.5% and 400 gives 4%.
QString percentText(qint64 basisPoints)
{
    const QString sign = basisPoints < 0 ? QStringLiteral("-") : QString();
    const quint64 m = magnitude(basisPoints);
    if (m % 100 == 0) {
        return sign + QString::number(m / 100) + QLatin1Char('%');
    }
    QString fraction = QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
    if (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    return sign + QString::number(m / 100) + QLatin1Char('.') + fraction + QLatin1Char('%');
}

namespace {

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast.
qint64 clampToInt64(double whole)
{
    if (std::isnan(whole)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit) {
        return INT64_MAX;
    }
    // Strict, unlike the upper test, because -2^63 itself fits.
    if (whole < -limit) {
        return INT64_MIN;
    }
    return static_cast<qint64>(whole);
}

} // namespace

qint64 roundToInt64Slow(double value)
{
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return clampToInt64(std::round(value));
}

qint64 truncateToInt64(double value)
{
    return clampToInt64(std::trunc(value));
}
