#pragma once

#include <QString>

#include <stdexcept>

// Base of every error that ends a user's operation: it carries the message the cashier reads,
// in Spanish; what() carries the same text in UTF-8 for the log.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &userMessage)
        : std::runtime_error(userMessage.toStdString())
        , _userMessage(userMessage)
    {
    }

    const QString &userMessage() const { return _userMessage; }

private:
    QString _userMessage;
};
