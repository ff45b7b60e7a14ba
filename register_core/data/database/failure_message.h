#pragma once

#include <QString>

#include <exception>

// What the cashier reads when an operation failed: a message written for them as it is, SQLite's
// own English turned into Spanish by its result code (the English goes to the log), anything
// else as it says.
QString failureMessageOf(const std::exception &error);

// The Spanish for one of SQLite's result codes, primary or extended.
QString sqliteFailureMessage(int code);
