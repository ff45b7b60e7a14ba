#pragma once

#include <QString>

#include <ostream>

// Failed expectations show Qt texts as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
