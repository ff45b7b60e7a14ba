/*
 * Splits captured text at its first "*" into a prefix and a code. The amount form, "$" first, is
 * tried before the quantity form.
 */
#include "ui/sale/screen/capture_text.h"

#include "domain/base/typed_number.h"

#include <QRegularExpression>

std::optional<CaptureRequest> readAmountCapture(const QString &text)
{
    if (!text.startsWith(QLatin1Char('$'))) {
        return std::nullopt;
    }
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    // "$*7" has its star at 1 and so no amount; "$5*" has nothing after it.
    if (star < 2 || star == text.size() - 1) {
        return std::nullopt;
    }
    const std::optional<qint64> cents = parseMoneyInput(text.mid(1, star - 1));
    const QString code = text.mid(star + 1).trimmed();
    if (!cents || code.isEmpty()) {
        return std::nullopt;
    }
    return CaptureRequest{.amountCents = cents, .code = code};
}

CaptureRequest readCapture(const QString &text)
{
    // An amount that cannot be read falls through, and the "$" check below then leaves the
    // quantity unset.
    if (std::optional<CaptureRequest> amount = readAmountCapture(text)) {
        return *amount;
    }
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    // Without a star, or with one in front, the whole text is the code.
    if (star < 1) {
        return CaptureRequest{.code = text};
    }
    CaptureRequest request{.code = text.mid(star + 1), .hasPrefix = true};
    const QString prefix = text.left(star);
    // A quantity is a bare number: "$20" before the "*" is no quantity, unlike in a money field.
    if (prefix.contains(QLatin1Char('$'))) {
        return request;
    }
    const TypedNumber number = readTypedNumber(prefix);
    static const QRegularExpression figures(QStringLiteral("^[\\d,.\\s+-]+$"));
    if (number.value) {
        request.quantity = *number.value;
    } else if (prefix.contains(QLatin1Char(',')) && figures.match(prefix).hasMatch()) {
        request.refusal = number.error;
    }
    return request;
}
