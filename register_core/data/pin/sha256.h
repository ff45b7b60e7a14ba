#pragma once

#include <QString>

// The SHA-256 digest of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256HexSync(const QString &text);
