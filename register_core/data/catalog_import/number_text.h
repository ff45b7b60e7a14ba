#pragma once

#include <QString>

#include <string_view>

// The shortest decimal that reads back to the same number, written the way ECMAScript writes
// numbers (plain digits for exponents −6 to 20, else 1e+21 style); a plain whole form gets ".0".
QString generalNumberText(double value);

// A numeric cell of an XLSX sheet as the file stores it: "15.0" reads 15, exponents are resolved.
QString xlsxNumberText(std::string_view stored);
QString xlsxNumberText(const QString &stored);

// A floating-point cell of an XLS sheet: whole values without decimals, others with 15 significant
// digits and no trailing zeros; infinities and not-a-number are empty.
QString xlsNumberText(double value);
