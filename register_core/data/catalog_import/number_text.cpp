/*
 * Writes the numbers of spreadsheet cells as plain text. xlsxNumberText starts from the text
 * stored in the file and goes through a double only when that text has an exponent; xlsNumberText
 * starts from a double. Both hand generalNumberText the values that their shorter forms do not
 * cover.
 */
#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Below this bound a whole double fits in a long long, so the cast in wholeText is well defined.
constexpr double wholeLimit = 1e18;

bool isShortWhole(double value)
{
    return std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < wholeLimit;
}

QString wholeText(double value)
{
    return QString::number(static_cast<long long>(value));
}

} // namespace

QString generalNumberText(double value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    if (value == 0) {
        return QStringLiteral("0.0");
    }
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer.data(), result.ptr);
    const std::size_t mark = scientific.find('e');
    std::string digits = scientific.substr(0, mark);
    std::erase(digits, '.');
    const int exponent = std::stoi(scientific.substr(mark + 1));
    const int count = static_cast<int>(digits.size());
    // How many digits stand before the decimal point: 1234.5 is 1.2345e+03, so the digits are
    // 12345, the exponent 3 and the point 4.
    const int point = exponent + 1;
    std::string text = value < 0 ? "-" : "";
    if (point >= count && point <= 21) {
        text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    } else if (point > 0 && point <= 21) {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "."
                + digits.substr(static_cast<std::size_t>(point));
    } else if (point > -6 && point <= 0) {
        // 0.00015 is 1.5e-04, so the point is -3 and three zeros go before "15".
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
        // Left for values from 1e21 up, as "1e+21", and below 1e-6, as "1.5e-7".
        text += digits.substr(0, 1);
        if (count > 1) {
            text += "." + digits.substr(1);
        }
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
    }
    return QString::fromStdString(text);
}

QString xlsxNumberText(std::string_view stored)
{
    const auto isBlank = [](char character) {
        return character == ' ' || (character >= '\t' && character <= '\r');
    };
    while (!stored.empty() && isBlank(stored.front())) {
        stored.remove_prefix(1);
    }
    while (!stored.empty() && isBlank(stored.back())) {
        stored.remove_suffix(1);
    }
    // Text without an exponent never becomes a double, so a long code keeps all its digits; "12.0"
    // turns into "12", while "12.50" stays.
    if (stored.find_first_of("eE") == std::string_view::npos) {
        if (stored.ends_with(".0")) {
            stored.remove_suffix(2);
        }
        return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    }
    double value = 0;
    const auto result = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // The whole text must be a number: "TRUE" has an E as well and comes back as stored.
    if (result.ec != std::errc{} || result.ptr != stored.data() + stored.size()) {
        return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    }
    return isShortWhole(value) ? wholeText(value) : generalNumberText(value);
}

QString xlsxNumberText(const QString &stored)
{
    const QByteArray utf8 = stored.toUtf8();
    return xlsxNumberText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString xlsNumberText(double value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    if (isShortWhole(value)) {
        return wholeText(value);
    }
    // Fifteen significant digits hide the binary remainder: 0.30000000000000004 becomes "0.3".
    std::array<char, 64> buffer{};
    // to_chars, not printf: the process locale may write a decimal comma.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    // 0.00001 comes out as "1e-05" here, and generalNumberText writes it as "0.00001".
    if (text.find('e') != std::string::npos) {
        return generalNumberText(value);
    }
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return QString::fromStdString(text);
}
