#pragma once

#include <QString>

#include <exception>

// What stopped start-up: the stage, the cashier's message and the technical text for support.
struct StartupFailure
{
    QString stage;
    QString message;
    QString detail;

    // The text of the error screen's box, the one support reads back.
    QString report() const;
};

// Reads the failure in words support can act on: the error's own text and, for the database,
// SQLite's text and result code. Never a type name of the compiler.
StartupFailure describeStartupFailure(const QString &stage, const std::exception_ptr &error);
