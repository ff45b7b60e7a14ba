#pragma once

#include <QString>

// Thirteen digits whose last is the check digit of the first twelve.
bool isValidEan13(const QString &code);
// The check digit of twelve digits weighted 1, 3, 1, 3, …; the characters are not checked.
int ean13CheckDigit(const QString &firstTwelve);
// A valid EAN-13, UPC-A or EAN-8 code, exactly as written: a space or a dash makes it unreadable.
bool isScannableBarcode(const QString &code);
