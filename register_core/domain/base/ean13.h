#pragma once

#include <QString>

// Thirteen digits whose last is the check digit of the first twelve.
bool isValidEan13(const QString &code);
