#pragma once

#include <QString>

#include <exception>

// The text of an error carried as an exception pointer; "?" for one that is not a standard error.
inline QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}
