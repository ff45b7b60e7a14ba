/*
 * Checks barcodes by their last digit. The entry points test for ASCII digits and length before
 * any arithmetic, because digitAt checks neither the character nor the position.
 */
#include "domain/base/ean13.h"

namespace {

bool allDigits(const QString &text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar character : text) {
        if (character.unicode() < u'0' || character.unicode() > u'9') {
            return false;
        }
    }
    return true;
}

int digitAt(const QString &text, qsizetype at)
{
    return text.at(at).unicode() - u'0';
}

// Weights start at 3 here: 96385074 sums 27+6+9+8+15+0+21 = 86, so the last digit must be 4.
bool isValidEan8(const QString &code)
{
    int sum = 0;
    for (qsizetype at = 0; at < 7; ++at) {
        sum += digitAt(code, at) * (at % 2 == 0 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == digitAt(code, 7);
}

} // namespace

int ean13CheckDigit(const QString &firstTwelve)
{
    int sum = 0;
    for (qsizetype at = 0; at < 12 && at < firstTwelve.size(); ++at) {
        sum += digitAt(firstTwelve, at) * (at % 2 == 0 ? 1 : 3);
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10;
}

bool isValidEan13(const QString &code)
{
    return code.size() == 13 && allDigits(code) && ean13CheckDigit(code.left(12)) == digitAt(code, 12);
}

bool isScannableBarcode(const QString &code)
{
    if (!allDigits(code)) {
        return false;
    }
    switch (code.size()) {
    case 13:
        return isValidEan13(code);
    case 12:
        // The added zero moves every digit to its EAN-13 weight.
        return isValidEan13(QLatin1Char('0') + code);
    case 8:
        return isValidEan8(code);
    default:
        return false;
    }
}
