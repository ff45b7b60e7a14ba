#include "domain/base/ean13.h"

bool isValidEan13(const QString &code)
{
    if (code.size() != 13) {
        return false;
    }
    int sum = 0;
    for (int at = 0; at < 13; ++at) {
        const char16_t digit = code.at(at).unicode();
        if (digit < u'0' || digit > u'9') {
            return false;
        }
        if (at < 12) {
            sum += (digit - u'0') * (at % 2 == 0 ? 1 : 3);
        }
    }
    return (10 - sum % 10) % 10 == code.at(12).unicode() - u'0';
}
